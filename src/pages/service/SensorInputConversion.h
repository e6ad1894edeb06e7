#pragma once
// "Sensor Input Conversion": the table of up to 20 points by which the maker's transmitters turn
// the raw count of their converter into a process value, with the variable, sensor type, unit and
// base value the table belongs to. Read (163) two points a frame from point 0 on; Setup (153)
// writes the rows the user changed, two a frame, with the delay time between frames.
#include "pages/common/HartPage.h"
#include "pages/common/PointTable.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CSensorCalibrationADCount : public CHartPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 137,
        IDC_BASE_UNIT = 1043,
        IDC_VARIABLE = 1045,
        IDC_DELAY = 1165,
        IDC_SENSOR = 1213,
        IDC_UNIT = 1013,
        IDC_BASE = 1323,
        IDC_BASE_SPIN = 1324,
        IDC_SENSOR_LIST = 1369,
    };
    struct RowIds {
        int count;
        int value;
        int use;
    };
    static constexpr int kRows = 20;
    static const std::array<RowIds, kRows> kRowIds;

    explicit CSensorCalibrationADCount(IPageHost& host, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;

    const CPointTableForm& Form() const { return m_form; }
    const CPointTransfer& Transfer() const { return m_transfer; }
    bool IsBusy() const { return m_transfer.IsBusy(); }
    bool IsMSMode() const { return m_bMSMode; }

protected:
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnForeignAnswer(int command, int dataCount) override;
    void OnFail(int state) override;
    vmc::LRESULT OnOtherMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) override;

private:
    // What every frame of one write carries besides its points, checked before the first frame.
    struct Header {
        int variable = 0;
        int sensor = 0;
        int unit = 0;
        float base = 0.0f;
    };
    int DeviceType() const;
    bool TakeHeader(Header& h);
    bool TakeDelay(int& ms);
    void OnRead();
    void OnWrite();
    bool SendFrame(CPointTransfer::Op op, int index, int count);
    void FillSensors(bool ms);
    void OnSensorList();

    CPointTableForm m_form;
    CPointTransfer m_transfer;
    struct Frame {
        CPointTransfer::Op op = CPointTransfer::Op::None;
        int index = 0;
        int count = 0;
    };
    Frame m_frame; // the frame to send next
    Header m_header;    // of the write in hand
    int m_nReadVariable = 0; // of the read in hand
    int m_nDelayMs = 0;
    float m_fBase = 0.0f;
    bool m_bMSMode = false;

    QComboBox* m_wndVariable = nullptr;
    QComboBox* m_wndSensor = nullptr;
    QComboBox* m_wndUnit = nullptr;
    QLineEdit* m_wndBase = nullptr;
    QSpinBox* m_wndBaseSpin = nullptr;
    QLabel* m_wndBaseUnit = nullptr;
    QLineEdit* m_wndDelay = nullptr;
    QPushButton* m_wndSensorList = nullptr;
};
