#pragma once
// "Sensor Input Conversion" sheet of the maker's transmitters: the conversion table, the
// operating temperature compensation and the dynamic variables, with "Read", "Setup" and "Exit".
#include "pages/common/ReadSetupSheet.h"

class IPageHost;
class CSensorCalibrationADCount;
class COTCompensation;

class CCalibPropSheet : public CReadSetupSheet {
    Q_OBJECT
public:
    explicit CCalibPropSheet(IPageHost& host, QWidget* parent = nullptr);

    CSensorCalibrationADCount* ConversionPage() const { return m_conversion; }
    COTCompensation* CompensationPage() const { return m_compensation; }

private:
    CSensorCalibrationADCount* m_conversion;
    COTCompensation* m_compensation;
};
