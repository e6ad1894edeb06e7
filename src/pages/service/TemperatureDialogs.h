#pragma once
// Two tools for the maker's temperature transmitters on the production side: "Initialize For
// Temp" (a fixed check: the transmitter answers at address 0, reads 63 ± 5 °C on its RTD, is
// switched to a type E thermocouple with the cold junction off, reads 50 ± 5 °C, and is switched
// back to the RTD when asked) and "CJ Change" (the cold-junction block, 223/224).
#include "pages/service/ServiceDialogs.h"

class QAbstractButton;
class QLabel;
class QRadioButton;

class CInitializeForTempDlg : public CServiceDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 249,
        IDC_EXIT = 2,
        IDC_START = 1180,
        IDC_TC = 1310,
        IDC_RTD = 1311,
        IDC_RESULT = 1332,
        IDC_COMM_TEST = 1333,
        IDC_DATA_TEST1 = 1334,
        IDC_SENSOR_CHANGE = 1335,
        IDC_DATA_TEST2 = 1336,
        IDC_SENSOR_BACK = 1337,
        IDC_PV1 = 1340,
        IDC_PV2 = 1341,
        kSettleTimer = 100,
        kResendTimer = 101,
    };
    static constexpr int kSettleMs = 10000; // after each sensor switch-over
    static constexpr int kResendMs = 1500;  // after a refusal
    static constexpr std::uint8_t kTcSensor = 49;  // T/C-E CJ Off
    static constexpr std::uint8_t kRtdSensor = 65; // PT-100 3W DIN

    explicit CInitializeForTempDlg(IPageHost& host, QWidget* parent = nullptr);

    int Step() const { return m_nStep; }
    bool IsRunning() const { return m_bRunning; }

protected:
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnFail(int state) override;
    void OnTimer(int id) override;
    void done(int result) override;

private:
    void OnStart();
    void Finish(bool good);
    void SendStep(int command, std::uint8_t sensor = 0);
    float ReadPv();

    std::array<QAbstractButton*, 5> m_checks{};
    QLabel* m_pv1 = nullptr;
    QLabel* m_pv2 = nullptr;
    QLabel* m_result = nullptr;
    QRadioButton* m_tc = nullptr;
    QPushButton* m_start = nullptr;
    int m_nStep = 0;
    bool m_bRunning = false;
    std::uint8_t m_nSensor = 0; // of the 152 in hand
    int m_nRefusals = 0;
    int m_nPending = -1; // command to send again after a refusal
};

class CCJChangeDlg : public CServiceDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 236,
        IDC_EXIT = 2,
        IDC_READ = 1003,
        IDC_WRITE = 1006,
        IDC_COPY = 1007,
        IDC_EXTRA = 1044,
        IDC_READ_COUNT = 1045,  // 1046..1049 the read row's values
        IDC_WRITE_MODE = 1050,
        IDC_WRITE_COUNT = 1051, // 1052..1055 the write row's values
        IDC_EXTRA_HEX = 1165,
        IDC_READ_MODE = 1228,
    };
    explicit CCJChangeDlg(IPageHost& host, QWidget* parent = nullptr);

    // The write row.
    int m_nMode = 0;
    float m_fCount = 0.0f;
    std::array<float, 4> m_fValues{};

protected:
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnGaveUp() override;
    // Neither a read nor a write is repeated behind the user's back.
    int ResendCommand() const override { return -1; }

private:
    void OnRead();
    void OnWrite();
    void OnCopy();
    void Busy(bool busy);
    std::array<QLineEdit*, 6> m_readRow{};  // mode, count, four values
    std::array<QLineEdit*, 6> m_writeRow{};
    QLineEdit* m_extra = nullptr;
    QLineEdit* m_extraHex = nullptr;
    std::array<QPushButton*, 3> m_buttons{};
};
