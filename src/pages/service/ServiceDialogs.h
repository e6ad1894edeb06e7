#pragma once
// The maker's service dialogs for one transmitter: "For Debug" (the debug block, 220, read once
// or every few seconds), "Test Mode" (167/157), "CFG_MULT" (248/238) and "Auto Zeroing"
// (249/239). Each sends one command at a time; a refused answer is reported with the standard
// command-error box and never shown as data; a command that fails or is refused is sent again at
// most three times, with one box for the whole run.
#include "pages/misc/QueueDialog.h"

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Whether an answer is a refusal: no data bytes, or a response code that is an error rather
// than a warning.
bool IsRefusedAnswer(int responseCode, int dataCount);

// Shared by the four: a failed or refused command goes out again at most kMaxResends times, and
// only the first failure of a run is reported.
class CServiceDialog : public CQueueDialog {
    Q_OBJECT
public:
    static constexpr int kMaxResends = 3;
    using CQueueDialog::CQueueDialog;

protected:
    // True when the answer in hand is a refusal; reports it (once per run) and resends while
    // allowed.
    bool HandleRefusal(int command, int dataCount);
    void OnFail(int state) override;
    // A good answer ends the run of failures.
    void Answered() { m_nFailures = 0; }
    // After a run ended without an answer (resends spent); the dialog brings its buttons back.
    virtual void OnGaveUp() {}
    // The command to send again after a failure; -1 for none.
    virtual int ResendCommand() const { return m_nLastCommand; }
    void Send(int command) {
        m_nLastCommand = command;
        QueueCommand(command);
        SendWhenFree();
    }

private:
    bool Resend();
    int m_nFailures = 0;
    int m_nLastCommand = -1;
};

class CForDebugDlg : public CServiceDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 235,
        IDOK_ = 1,
        IDC_REQUEST = 2,
        IDC_APPLY = 1004,
        IDC_BYTE_COUNT = 1007,
        IDC_FLOAT_COUNT = 1008,
        IDC_CYCLE = 1309,
        IDC_BYTE_LIST = 1345,
        IDC_FLOAT_LIST = 1346,
        IDC_FLOAT_LIST2 = 1347,
        kCycleTimer = 100,
    };
    static constexpr int kSlots = 8;    // byte columns, and float places
    static constexpr int kMaxCycleS = 5;

    explicit CForDebugDlg(IPageHost& host, QWidget* parent = nullptr);

    bool IsCycling() const { return IsTimerActive(kCycleTimer); }
    // Text of a cell: list 0 bytes, 1 floats 0..3, 2 floats 4..7; row 0 DEC, 1 HEX.
    QString Cell(int list, int row, int column) const;

protected:
    void OnInitDialog() override;
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnTimer(int id) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;
    // A device that keeps refusing or stays silent also ends the cycle: one box, not one a cycle.
    void OnGaveUp() override { KillTimer(kCycleTimer); }

private:
    void OnApply();
    void OnRequest();
    void ClearLists();
    void ShowBlock();

    std::array<QTableWidget*, 3> m_lists{};
    QLineEdit* m_byteCount = nullptr;
    QLineEdit* m_floatCount = nullptr;
    QLineEdit* m_cycle = nullptr;
};

class CTestModeDlg : public CServiceDialog {
    Q_OBJECT
public:
    enum : int { IDD = 251, IDC_OK = 1, IDC_CANCEL = 2, IDC_MODE = 1045 };
    explicit CTestModeDlg(IPageHost& host, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnGaveUp() override;
    // Reading the mode is not worth repeating; a failed 157 is not sent again behind the user's back.
    int ResendCommand() const override { return -1; }

private:
    void OnOk();
    void SelectCode(int code);
    QComboBox* m_mode = nullptr;
    QPushButton* m_ok = nullptr;
};

class CCfgMultDlg : public CServiceDialog {
    Q_OBJECT
public:
    enum : int { IDD = 268, IDC_APPLY = 1, IDC_CANCEL = 2, IDC_MULT = 1044, IDC_AVRATE = 1045, IDC_CYCLETIME = 1046 };
    explicit CCfgMultDlg(IPageHost& host, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnGaveUp() override;

private:
    void OnApply();
    QLineEdit* m_mult = nullptr;
    QLineEdit* m_avRate = nullptr;
    QLineEdit* m_cycleTime = nullptr;
    QPushButton* m_apply = nullptr;
    float m_fMult = 0.0f;
    std::uint32_t m_nWord = 0;
};

class CAutoZeroingDlg : public CServiceDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 271,
        IDC_APPLY = 1,
        IDC_CLOSE = 2,
        IDC_CHECK_COUNT = 1044,
        IDC_ZERO_BAND = 1263,
        IDC_SHIFT_LIMIT = 1264,
        IDC_VARIATION = 1265,
        IDC_ESCAPE = 1266,
        IDC_AVOID_BAND = 1381,
    };
    explicit CAutoZeroingDlg(IPageHost& host, QWidget* parent = nullptr);

    int m_nCheckCount = 0;
    std::array<float, 5> m_fRates{}; // zero band, avoid band, shift limit, variation, escape

protected:
    void OnInitDialog() override;
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnGaveUp() override;

private:
    void OnApply();
    QPushButton* m_apply = nullptr;
};
