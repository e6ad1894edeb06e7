#include "pages/service/CalibPropSheet.h"

#include "monitor/trend/DataDV.h"
#include "pages/service/SensorInputConversion.h"

CCalibPropSheet::CCalibPropSheet(IPageHost& host, QWidget* parent)
    : CReadSetupSheet(QStringLiteral("Sensor Input Conversion"), Writer::Setup, parent),
      m_conversion(new CSensorCalibrationADCount(host)) {
    AddPage(m_conversion);
    AddPage(new CDataDV(host));
}
