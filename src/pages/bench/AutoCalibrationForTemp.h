#pragma once
// "Auto Calibration for Temp": the temperature transmitters behind the relay bank, one grid row
// per relay, calibrated one after the other. "Auto ColdJunction" compares each transmitter's
// cold-junction reading (223) with the reference thermometer ("FETC?") and writes the correction
// (224); "Auto TC" derives an offset from the debug block (220) and writes the eight-point
// reference-voltage table (181, 171 point by point, 182). Both pages identify their rows first
// (0 and 3, each into its own address-table entry).
//
// Every row gets the full relay move before its first request. A refused or failed command is
// tried three times, then the row is given up (coloured and unticked) and the walk goes on with
// the next row; the link's attempt count is given back at every ending.
#include "bench/instruments/InstrumentStation.h"
#include "pages/bench/BenchGrid.h"
#include "pages/bench/RelayRows.h"
#include "pages/common/HartClient.h"

#include <QDialog>
#include <QWidget>
#include <array>
#include <deque>
#include <memory>

class QLayout;
class CStepSequencer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// What both pages share: the grid, the row queue, identification and the walk over the rows.
class CRelayCalibrationPage : public QWidget, public CHartClient {
    Q_OBJECT
public:
    enum : int { IDC_COUNT = 1009, IDC_SEARCH = 1180, IDC_GRID = 1260, IDC_ALL_CHECK = 1556 };
    enum class Mode { Idle, Search, Run, Clear };
    static constexpr int kTries = 3;
    static constexpr int kWaitMs = 1000;
    static constexpr int kSearchRetryCount = 5;
    static constexpr int ColNo = 0;
    static constexpr int ColId = 1;

    CRelayCalibrationPage(IPageHost& host, CRelayRows& relays, std::vector<CBenchGrid::Column> columns,
                          QWidget* parent);
    ~CRelayCalibrationPage() override;

    CBenchGrid& Grid() const { return *m_grid; }
    Mode CurrentMode() const { return m_mode; }
    bool IsRunning() const { return m_mode == Mode::Run; }
    // A mode in progress, or the relays still being cleared after it.
    virtual bool IsBusy() const { return m_mode != Mode::Idle || m_relays.IsMoving(); }
    // "&Start" of the sheet while this page is shown.
    virtual void OnStart() = 0;
    void OnSearch();
    // Ends whatever is going on: timers and relay moves dropped, the attempt count given back.
    void Stop();

protected:
    // The ticked rows become the queue; "No. :" shows how many. False (with the box) when none.
    bool TakeTickedRows();
    bool CheckPort();
    // Every relay off, then the head row's move and the first command of the mode.
    void Begin(Mode mode);
    // The head row is finished (or given up): off the queue, and on to the next row.
    void NextRow();
    // The full move to the head row, its address-table entry, then its first command.
    void MoveToHead();
    void Send(int command);
    // The command in hand once more, as one more of its tries.
    void SendAgain();
    // The queue is done: the search gives the attempt count back, a run clears the relays.
    void Finish();
    // Once more after the wait, or the row is given up after the last try.
    void RetryOrGiveUp();
    void GiveUpRow(const QString& idText = {});
    // Every relay off; `after` runs once they are (or at once when the port is gone).
    void ClearRelaysThen(std::function<void()> after);
    void EndMode();

    // The first command of a row in the page's run, and what happens before it.
    virtual int RunCommand() const = 0;
    virtual void BeforeRunRow(int) {}
    virtual void OnRunAnswer(int command, int dataCount) = 0;
    virtual void OnRunFinished();

    bool PrepareRequest(int command, int& byteCount) override;
    virtual bool PrepareRunRequest(int command, int& byteCount) = 0;
    void OnReceive(int command, int dataCount) override;
    void OnFail(int state) override;
    void OnForeignAnswer(int, int) override {}

    virtual void OnNothingTicked() {}
    // "No. :" and "All Check" above the grid, the grid, and the page's own button row below.
    void Lay(QLayout* top, QLayout* bottom);

    CRelayRows& m_relays;
    CBenchGrid* m_grid = nullptr;
    CStepSequencer* m_steps = nullptr;
    QSpinBox* m_count = nullptr;
    QCheckBox* m_allCheck = nullptr;
    std::deque<int> m_queue;
    int m_nRow = -1;     // the row in hand
    int m_nCommand = -1; // the command in hand
    int m_nTries = 0;    // of the command in hand
    Mode m_mode = Mode::Idle;
    bool m_bRetryChanged = false;
    int m_nGeneration = 0; // a relay move or wait of an ended mode must not act
};

class CAutoColdJunction final : public CRelayCalibrationPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 246,
        IDC_GPIB_ADDR = 1044,
        IDC_PORT = 1047,
        IDC_STATUS = 1085,
        IDC_IDENTITY = 1086,
        IDC_UID_COPY = 1336,
        IDC_CLEAR_EEPROM = 1345,
    };
    enum Column { ColVee = 2, ColHart, ColMode, ColCount, ColStatus };
    static constexpr int kReferenceAddress = 4;
    static constexpr int kLowReadingRetries = 3;
    static constexpr float kLowestReading = 17000.0f;
    static constexpr double kReferenceAt = 20.1;
    static constexpr double kReferenceSlope = -91.842;
    static constexpr double kCountAtReference = 19245.2;
    static constexpr std::array<float, 4> kCoefficients{179.742f, -0.00283572f, -4.34251E-07f, 7.78656E-12f};

    CAutoColdJunction(IPageHost& host, CRelayRows& relays, bench::InstrumentSettings instruments,
                      QWidget* parent = nullptr);

    CBenchPortBar& PortBar() const { return *m_portBar; }
    QString Identity() const;
    double LastOffset() const { return m_dOffset; }
    void OnStart() override;
    void OnUidCopy();
    void OnClearEeprom();
    bool IsBusy() const override { return CRelayCalibrationPage::IsBusy() || m_station->IsBusy(); }

protected:
    int RunCommand() const override { return m_mode == Mode::Clear ? 39 : 223; }
    bool PrepareRunRequest(int command, int& byteCount) override;
    void OnRunAnswer(int command, int dataCount) override;
    void OnNothingTicked() override;

private:
    void OnPortChosen(const QString& path);
    void OnReference(bool ok, const std::string& reply, int generation);
    // The row could not be calibrated: "BAD!", unticked, and the walk goes on.
    void BadRow();

    CBenchPortBar* m_portBar = nullptr;
    QLineEdit* m_identity = nullptr;
    std::unique_ptr<bench::CInstrumentStation> m_station;
    int m_nLowReadings = 0;
    double m_dOffset = 0.0;
};

class CAutoTC final : public CRelayCalibrationPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 247,
        IDC_APPLIED = 1044,
        IDC_FIRST_LABEL = 1323,
        IDC_DEVICE_COPY = 1331,
    };
    enum Column { ColVref = 2, ColFv, ColReset, ColOt };
    static constexpr int kPoints = 8;
    struct TablePoint {
        float base;
        float count;
    };
    static constexpr std::array<TablePoint, kPoints> kTable{{{61.562f, 25057.0f},
                                                              {61.836f, 23195.0f},
                                                              {62.112f, 21178.0f},
                                                              {62.323f, 19245.0f},
                                                              {62.397f, 18318.0f},
                                                              {62.497f, 17329.0f},
                                                              {62.543f, 15488.0f},
                                                              {62.738f, 13476.0f}}};
    static constexpr float kLowestCount = 18318.0f;
    static constexpr float kHighestCount = 19245.0f;
    static constexpr double kLowestRatio = 60.0;
    static constexpr double kHighestRatio = 64.0;

    CAutoTC(IPageHost& host, CRelayRows& relays, CAutoColdJunction& coldJunction, QWidget* parent = nullptr);

    QLabel* PointLabel(int i) const { return m_labels[static_cast<std::size_t>(i)]; }
    float Offset(int row) const { return m_offsets[static_cast<std::size_t>(row)]; }
    void OnStart() override;
    void OnDeviceCopy();

protected:
    int RunCommand() const override { return 220; }
    void BeforeRunRow(int row) override;
    bool PrepareRunRequest(int command, int& byteCount) override;
    void OnRunAnswer(int command, int dataCount) override;

private:
    void ResetLabels();

    CAutoColdJunction& m_coldJunction;
    QLineEdit* m_applied = nullptr;
    std::array<QLabel*, kPoints> m_labels{};
    std::array<float, kBenchRows> m_offsets{};
    int m_nTransfer = 0; // next point of the table to send
    bool m_bPointsReady = false;
};

class CAutoCalibrationForTemp final : public QDialog {
    Q_OBJECT
public:
    enum : int { IDC_START = 0x3021, IDC_EXIT = 2 };

    explicit CAutoCalibrationForTemp(IPageHost& host, QWidget* parent = nullptr);
    ~CAutoCalibrationForTemp() override;

    CAutoColdJunction& ColdJunction() const { return *m_coldJunction; }
    CAutoTC& Tc() const { return *m_tc; }
    CRelayRows& Relays() { return m_relays; }
    QTabWidget* Tabs() const { return m_tabs; }
    void ShowPage(int index);

    void reject() override;

private:
    void OnStart();
    void OnTabChanged(int index);

    IPageHost& m_host;
    CRelayRows m_relays;
    QTabWidget* m_tabs = nullptr;
    CAutoColdJunction* m_coldJunction = nullptr;
    CAutoTC* m_tc = nullptr;
    int m_nShown = 0;
    bool m_bPreviousTableMode = false;
};
