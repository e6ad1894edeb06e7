#pragma once
// "Remote Control - Multimeter": a multimeter in series with the transmitter's loop. It names the
// meter, compares its reading with the loop current the transmitter reports (command 2), holds
// the transmitter at a fixed current (40) and corrects the fixed value until the meter agrees,
// and trims the output at 4 and 20 mA (45, 46) with the meter as reference.
//
// One meter request is out at a time and its answer is the whole line, read as amperes. A step
// that loses the meter or the transmitter stops and says why; a fixed current is let go (40 with
// 0) when the window closes, however it is closed.
#include "pages/bench/MeterExchange.h"
#include "pages/common/HartClient.h"

#include <QDialog>
#include <array>
#include <deque>
#include <memory>

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QSpinBox;

// The meter's request texts.
namespace remote_meter {
inline constexpr const char* kIdentity = "*IDN?\n";
inline constexpr const char* kSetup = "syst:remote\n:sens:func \"curr:dc\"\n:sens:curr:dc:range:auto on\n";
// The measurement at the integration time of a "측정 주기 :" row (10 cycles for an unknown row).
std::string Measurement(int nplcRow);
// Seconds one reading takes at that row's integration time (50 Hz mains).
double ReadingSeconds(int nplcRow);
} // namespace remote_meter

class CRemoteControlDlg : public QDialog, public CHartClient {
    Q_OBJECT
public:
    enum : int {
        IDD = 282,
        IDC_CLOSE = 2,
        IDC_MODEL = 1044,
        IDC_MAKER = 1045,
        IDC_NPLC = 1046,
        IDC_MEASURE = 1431,
        IDC_RECHECK = 1464,
        IDC_MEASURED = 1428,
        IDC_DEVIATION = 1447,
        IDC_STATUS = 1274,
        IDC_TX = 1453,
        IDC_LOCK_5 = 1459, // the five lock buttons are 1459 to 1463
        IDC_CALIBRATION = 1186,
    };
    static constexpr std::array<float, 5> kLockCurrents = {5.0f, 8.0f, 12.0f, 16.0f, 19.0f};
    static constexpr float kTolerance = 0.0005f;
    // Readings in the band before the fixed value counts as held.
    static constexpr int kHeldCount = 5;
    // Answers that are not readings taken in a row before a step gives up.
    static constexpr int kReadingTries = 3;
    static constexpr int kRecheckTimer = 111;
    static constexpr int kSettleTimer = 112; // after a fixed current, before reading it
    static constexpr int kTrimTimer = 113;   // after a trim, before the fresh reading
    static constexpr int kSettleMs = 1000;
    // Beyond the reading's integration time, how long the meter may take to answer.
    static constexpr int kAnswerMarginMs = 2000;

    // `line` is the meter's serial line; the port is opened here (an empty path is no meter).
    CRemoteControlDlg(IPageHost& host, const vmc::SerialSettings& line, int portNumber,
                      QWidget* parent = nullptr, vmc::SerialPortFactory factory = {});
    ~CRemoteControlDlg() override;

    bool MeterOpen() const { return m_meter->IsOpen(); }
    bool IsLocked() const { return m_bLocked; }
    bool IsCalibrating() const { return m_bCalibration; }
    float Target() const { return m_fTarget; }
    float Correction() const { return m_fCorrection; }
    // True while a step is under way: a request to the meter or the transmitter out or queued, or
    // a wait running.
    bool Stepping() const;
    // True while the transmitter may be holding a fixed current this window set.
    bool HoldsFixedCurrent() const { return m_bFixed; }

    // The close box, Escape and "Close" all end here.
    void reject() override;

protected:
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnFail(int state) override;
    void OnTimer(int id) override;
    vmc::LRESULT OnOtherMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) override;

private:
    enum MeterRequest { kIdentityRequest = 0, kReadingRequest = 1 };

    void QueueMeter(MeterRequest r);
    void SendNextMeter();
    void OnMeterAnswer(int request);
    void OnReading(double mA);
    bool InBand() const;
    void HoldCheck();
    void CalibrationStep();
    // Sends the queue's head when the link is free; without a link the step stops.
    void SendHart();
    // Fixes the current at target + correction.
    void SendFixed();
    // Lets the fixed current go (40 with 0).
    void Release();
    void FinishClose();
    // Ends the hold loop or the calibration: timers and queues are dropped and `why` is shown.
    // A calibration also lets the fixed current go.
    void StopStep(const QString& why);
    void OnMeasure();
    void OnLock(int index, bool on);
    void OnCalibration();
    void EnableButtons(int keep);
    void ShowStatus(const QString& text);
    void ShowFields();

    int m_nPort = 0;
    std::unique_ptr<CMeterExchange> m_meter;
    std::deque<MeterRequest> m_meterQueue;
    bool m_bMeterOut = false;
    int m_nBadReadings = 0;

    float m_fTarget = 0.0f;
    float m_fCorrection = 0.0f;
    int m_nInTolerance = 0;
    double m_fMeasured = 0.0; // mA
    double m_fDeviation = 0.0;
    double m_fTx = 0.0;
    bool m_bLocked = false;
    bool m_bCalibration = false;
    bool m_bLeaveFixed = false;
    bool m_bReleaseOut = false; // the 40 out is the one with 0
    bool m_bHaveReading = false;
    bool m_bFixed = false;
    bool m_bClosing = false;

    QLineEdit* m_model = nullptr;
    QLineEdit* m_maker = nullptr;
    QComboBox* m_nplc = nullptr;
    QSpinBox* m_recheck = nullptr;
    QLineEdit* m_measured = nullptr;
    QLineEdit* m_deviation = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_tx = nullptr;
    std::array<QPushButton*, 5> m_lock{};
    QPushButton* m_calibration = nullptr;
};
