#pragma once
// "Operating Temperature Compensation": the ten-point compensation table of one transmitter
// variable and compensation type, read with 181 (two points an answer, the next request after
// "Delay Time") and written with 171 (one edited point a frame). It is a page of the "Sensor Input
// Conversion" sheet and works with that sheet's "Read" and "Setup" buttons.
//
// A read stops on an answer without points and never reads past the ten rows, whatever count the
// device reports; point numbers outside the table are not shown. A write checks every edited point
// before its first frame, advances by the frames it sent, and keeps the edit marks when it does
// not finish. Every ending brings the sheet's buttons back (the shared point-table transfer).
#include "pages/common/HartPage.h"
#include "pages/common/PointTable.h"

#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class CBaseSpin;

class COTCompensation : public CHartPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 234,
        IDC_VARIABLE = 1045,
        IDC_VALUE_UNIT = 1321,
        IDC_TYPE = 1174,
        IDC_BASE = 1323,
        IDC_BASE_SPIN = 1324,
        IDC_BASE_UNIT = 1327,
        IDC_DELAY = 1165,
        kDelayTimer = 1,
    };
    static constexpr int kPoints = 10;
    static constexpr std::array<int, kPoints> kFirstIds{1044, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055};
    static constexpr std::array<int, kPoints> kSecondIds{1126, 1096, 1097, 1098, 1099, 1100, 1101, 1102, 1103, 1104};
    // Rows of the type combo whose base value the user sets.
    static constexpr int kCapTypeRow = 6;
    static constexpr int kPiezoRow = 8;

    explicit COTCompensation(IPageHost& host, QWidget* parent = nullptr);

    bool IsBusy() const { return m_transfer->IsBusy(); }
    bool IsModifiedPoint(int point) const { return m_form->RowModified(point); }
    // Cell k of the twenty: first values 0..9, second values 10..19.
    QLineEdit* Cell(int k) const { return m_cells.at(static_cast<std::size_t>(k)); }
    int SpinLower() const { return m_nSpinLower; }
    int SpinUpper() const { return m_nSpinUpper; }

    void OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;

protected:
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnFail(int state) override;
    void OnTimer(int id) override;
    vmc::LRESULT OnOtherMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) override;

private:
    void OnRead();
    void OnWrite();
    // Variable and type codes, or a box and nothing.
    bool Selection(int& variable, int& type);
    // The transfer's sender: a read frame after the first waits "Delay Time" on a timer.
    bool SendFrame(CPointTransfer::Op op, int index);
    bool SendNow(int command);
    void ApplyTypeRule();
    // The header of a 181 or 171 answer into the controls, then its points.
    std::vector<CPointRecord> TakeAnswer(int command, int& total);
    void FocusForRefusal(int code);
    void StepBase(int delta);

    QComboBox* m_variable = nullptr;
    QLabel* m_valueUnit = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_base = nullptr;
    CBaseSpin* m_spin = nullptr;
    QLabel* m_baseUnit = nullptr;
    QLineEdit* m_delay = nullptr;
    std::array<QLineEdit*, 2 * kPoints> m_cells{};
    CPointTableForm* m_form = nullptr;
    CPointTransfer* m_transfer = nullptr;

    int m_nLastCommand = -1;
    int m_nIndex = 0; // first point of the frame being built
    int m_nDelayMs = 0;
    int m_nVariable = 1;
    int m_nType = 0;
    float m_fBase = 0.0f;
    std::optional<int> m_unitCode; // base unit from the last answer
    int m_nSpinLower = -10;
    int m_nSpinUpper = 10;
    int m_nSpinPos = 1;
};
