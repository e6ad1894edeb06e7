#pragma once
// "Device Setting": configures the transmitters behind the relay bank, one grid row per relay.
// Choosing the "PLC Port :" identifies the ticked rows (commands 0 and 13 at polling address 0,
// each into its own address-table entry); "Start" writes the grid's unit, range, tag, display
// mode, transfer function and zero trim into each identified row's transmitter; "Read" fills the
// grid from them. Every row gets the full relay move before its first request; a command is
// tried three times, then the row is given up (coloured and unticked) and the walk goes on. Rows
// never identified are passed over, and every way a pass ends gives the link back its attempt
// count.
#include "pages/bench/RelayRows.h"
#include "pages/common/HartClient.h"

#include <QDialog>
#include <array>
#include <deque>

class CBenchGrid;
class CBenchPortBar;
class CStepSequencer;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

struct CDisplayModeRow {
    int code;
    const char* name;
};
// The display mode bytes: N "Normal" or E "Engr.", then the basic mode or the PV, % or mA display.
const std::array<CDisplayModeRow, 8>& DisplayModeTable();

class CDeviceSettingDlg : public QDialog, public CHartClient {
    Q_OBJECT
public:
    enum : int {
        IDD = 241,
        IDC_EXIT = 2,
        IDC_READ = 1003,
        IDC_LOWER = 1008,
        IDC_COUNT = 1009,
        IDC_UNIT = 1013,
        IDC_LCD = 1045,
        IDC_TRANSFER = 1046,
        IDC_PORT = 1047,
        IDC_ZERO = 1048,
        IDC_STATUS = 1085,
        IDC_COUNT_SPIN = 1163,
        IDC_START = 1180,
        IDC_ALL_ROWS = 1189,
        IDC_GRID = 1260,
        IDC_ALL_LCD = 1280,
        IDC_ALL_TRANSFER = 1281,
        IDC_ALL_UNIT = 1282,
        IDC_ALL_LOWER = 1283,
        IDC_ALL_ZERO = 1284,
        IDC_ALL_UPPER = 1438,
        IDC_UPPER = 1466,
    };
    enum Column { ColNo, ColId, ColUnit, ColLower, ColUpper, ColTag, ColLcd, ColTransfer, ColZero };
    enum class Pass { None, Identify, Write, Read };
    static constexpr int kTries = 3;
    static constexpr int kAnswerWaitMs = 1000;
    static constexpr int kRowSettleMs = 1000;
    static constexpr int kRunRowSettleMs = 1500;
    static constexpr int kIdentifyRetryCount = 2;

    explicit CDeviceSettingDlg(IPageHost& host, QWidget* parent = nullptr);
    ~CDeviceSettingDlg() override;

    CBenchGrid& Grid() const { return *m_grid; }
    CBenchPortBar& PortBar() const { return *m_portBar; }
    CRelayRows& Relays() { return m_relays; }
    Pass CurrentPass() const { return m_pass; }
    bool IsWriting() const { return m_bWriting; }
    bool IsReading() const { return m_bReading; }
    // The row's transmitter answered identification (its tag, descriptor and date are kept).
    bool IsIdentified(int row) const { return m_rows[static_cast<std::size_t>(row)].identified; }

    void reject() override;

protected:
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnFail(int state) override;
    // The pass sends its next command itself, after its wait; another window's answer must not
    // send it early.
    void OnForeignAnswer(int, int) override {}

private:
    struct RowRecord {
        bool identified = false;
        QString tag;
        QString descriptor;
        int day = -1, month = -1, year = -1;
    };

    void BuildControls();
    void OnPortChosen(const QString& path);
    void OnStart(bool reading);
    void OnComboChanged(QComboBox* combo, QCheckBox* allCheck, int column);
    void OnAllCheck(int column);
    void OnAllRows(bool on);
    // The value a column's header control puts into the grid.
    QString HeaderValue(int column) const;

    // The ticked rows become the pass's queue; the "No. :" field shows how many.
    bool TakeTickedRows();
    void StartPass(Pass pass);
    void MoveToNextRow();
    void StartRow();
    void SendNext();
    void AfterAnswer();
    void RetryOrGiveUp();
    void FinishRow(bool doneColour);
    void GiveUpRow(const QString& idText = {});
    // Ends the pass: flags cleared, attempt count given back; `status` replaces the port status.
    void EndPass(const QString& status = {}, const QString& detail = {});
    void QueueRowCommands(int row);
    bool RowNeedsRange(int row) const;
    static bool FiniteNumber(const QString& text, double* value = nullptr);

    CRelayRows m_relays;
    CBenchGrid* m_grid = nullptr;
    CBenchPortBar* m_portBar = nullptr;
    CStepSequencer* m_steps = nullptr;
    QSpinBox* m_count = nullptr;
    QCheckBox* m_allRows = nullptr;
    QComboBox* m_unit = nullptr;
    QLineEdit* m_lower = nullptr;
    QLineEdit* m_upper = nullptr;
    QComboBox* m_lcd = nullptr;
    QComboBox* m_transfer = nullptr;
    QComboBox* m_zero = nullptr;
    QCheckBox* m_allUnit = nullptr;
    QCheckBox* m_allLower = nullptr;
    QCheckBox* m_allUpper = nullptr;
    QCheckBox* m_allLcd = nullptr;
    QCheckBox* m_allTransfer = nullptr;
    QCheckBox* m_allZero = nullptr;

    std::array<RowRecord, 32> m_rows{};
    std::deque<int> m_queue; // rows of the pass still to do, ascending
    int m_nRow = -1;         // the row in hand
    int m_nCommand = -1;     // the command in hand
    int m_nTries = 0;        // of the command in hand
    Pass m_pass = Pass::None;
    bool m_bWriting = false;
    bool m_bReading = false;
    bool m_bRetryLowered = false;
    bool m_bPreviousTableMode = false;
};
