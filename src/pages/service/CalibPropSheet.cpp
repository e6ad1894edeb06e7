/*
 * Builds the "Sensor Input Conversion" read/setup sheet from three pages. It keeps the conversion
 * and compensation pages so the accessors can return them.
 */
#include "pages/service/CalibPropSheet.h"

#include "monitor/trend/DataDV.h"
#include "pages/service/OTCompensation.h"
#include "pages/service/SensorInputConversion.h"

CCalibPropSheet::CCalibPropSheet(IPageHost& host, QWidget* parent)
    : CReadSetupSheet(QStringLiteral("Sensor Input Conversion"), Writer::Setup, parent),
      m_conversion(new CSensorCalibrationADCount(host)), m_compensation(new COTCompensation(host)) {
    AddPage(m_conversion);
    AddPage(m_compensation);
    AddPage(new CDataDV(host));
}
