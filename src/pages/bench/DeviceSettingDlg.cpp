/*
 * Runs the Device Setting dialog's passes over the relay rows. A port choice or a button starts a
 * pass, the relays step from row to row, and each row's HART commands go out one at a time through
 * the client's command queue. Control runs StartPass, MoveToNextRow, StartRow and SendNext.
 * OnReceive or OnFail then chooses AfterAnswer, RetryOrGiveUp, FinishRow or GiveUpRow, and each of
 * these leads back to MoveToNextRow until the row queue is empty and EndPass clears the state.
 * While m_pass is set, header edits and the Read and Start buttons are ignored, and later write
 * and read passes depend on the tag, descriptor and date that identification keeps in m_rows.
 */
#include "pages/bench/DeviceSettingDlg.h"

#include "hart/CodeTables.h"
#include "pages/bench/BenchGrid.h"
#include "pages/common/StepSequencer.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("VMC70");
// Written into the ID cell when identification gives up on a row; because the text is non-empty,
// GiveUpRow also wipes that row's record.
const QString kNoDevice = QStringLiteral("NoDevice!");

// Sets the widget's object name to its decimal ID, for example "1013" for the unit box, and
// returns the widget so creation and naming fit in one expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

void Box(const QString& text) {
    vmc::ShowBox(kCaption, text, vmc::BoxIcon::None);
}

// An empty code string means the name is not in the table, so ok is false and the result is 0, the
// integer of an empty string.
int CodeOf(hart::CodeTable table, const QString& name, bool* ok) {
    const QString code = hart::GetNameCode(table, name);
    *ok = !code.isEmpty();
    return code.toInt();
}

// Linear search by name. Callers must test ok rather than the code, because a missing name returns
// 0, which is also N_Normal's real code.
int DisplayCodeOf(const QString& name, bool* ok) {
    for (const auto& row : DisplayModeTable())
        if (name == QLatin1String(row.name)) {
            *ok = true;
            return row.code;
        }
    *ok = false;
    return 0;
}

// An unknown code gives an empty string, and OnReceive then leaves the LCD cell untouched.
QString DisplayNameOf(int code) {
    for (const auto& row : DisplayModeTable())
        if (row.code == code) return QLatin1String(row.name);
    return {};
}

} // namespace

// Built once, on the first call, as a function-local static; each E code is its N code plus 128,
// for example E_PV 145 = 128 + 17.
const std::array<CDisplayModeRow, 8>& DisplayModeTable() {
    static const std::array<CDisplayModeRow, 8> table{{{0, "N_Normal"},
                                                       {17, "N_PV"},
                                                       {18, "N_%"},
                                                       {19, "N_mA"},
                                                       {128, "E_Normal"},
                                                       {145, "E_PV"},
                                                       {146, "E_%"},
                                                       {147, "E_mA"}}};
    return table;
}

CDeviceSettingDlg::CDeviceSettingDlg(IPageHost& host, QWidget* parent) : QDialog(parent), CHartClient(host) {
    setWindowTitle(QStringLiteral("Device Setting"));
    // Grid row r is address-table entry r while the dialog is open.
    m_bPreviousTableMode = Comm().GetUseAddressTable() != 0;
    Comm().SetUseAddressTable(1);
    m_steps = new CStepSequencer(this);
    // A Dropped signal from the sequencer ends whatever pass is running.
    connect(m_steps, &CStepSequencer::Dropped, this, [this] { EndPass(); });
    BuildControls();
    m_portBar->Fill(host);
}

// Ends any pass before the relays close, then gives the link back the address-table mode saved by
// the constructor.
CDeviceSettingDlg::~CDeviceSettingDlg() {
    EndPass();
    m_relays.Close();
    Comm().SetUseAddressTable(m_bPreviousTableMode ? 1 : 0);
}

// Header controls go into a grid layout keyed by the Column value: the "All Check" box in layout
// row 0 and the input in row 1.
void CDeviceSettingDlg::BuildControls() {
    m_grid = new CBenchGrid({{QStringLiteral("No."), 45},
                             {QStringLiteral("Product ID"), 110},
                             {QStringLiteral("Unit"), 90},
                             {QStringLiteral("Lower Range"), 90},
                             {QStringLiteral("Upper Range"), 90},
                             {QStringLiteral("Tag"), 100, true, 8},
                             {QStringLiteral("LCD Display"), 100},
                             {QStringLiteral("Tr. Func"), 110},
                             {QStringLiteral("Zero Trim"), 60}},
                            IDC_GRID, this);
    m_portBar = new CBenchPortBar(IDC_PORT, IDC_STATUS, this);

    m_count = Named(new QSpinBox(this), IDC_COUNT);
    // OnAllRows ticks this many rows, counting from the top of the grid.
    m_count->setRange(0, kBenchRows);
    m_allRows = Named(new QCheckBox(QStringLiteral("All Check"), this), IDC_ALL_ROWS);
    m_unit = Named(new QComboBox(this), IDC_UNIT);
    for (const auto& row : hart::UnitTable())
        m_unit->addItem(QString::fromUtf8(row.label));
    m_lower = Named(new QLineEdit(this), IDC_LOWER);
    m_upper = Named(new QLineEdit(this), IDC_UPPER);
    // C locale with standard notation, so the range fields take '.' as the decimal point on any
    // system, matching the QLocale::c() parsing in FiniteNumber and PrepareRequest.
    for (QLineEdit* e : {m_lower, m_upper}) {
        auto* v = new QDoubleValidator(e);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        e->setValidator(v);
    }
    m_lcd = Named(new QComboBox(this), IDC_LCD);
    for (const auto& row : DisplayModeTable())
        m_lcd->addItem(QLatin1String(row.name));
    m_transfer = Named(new QComboBox(this), IDC_TRANSFER);
    for (const auto& row : hart::TransferFunctionTable())
        m_transfer->addItem(QString::fromUtf8(row.label));
    m_zero = Named(new QComboBox(this), IDC_ZERO);
    // The zero-trim column offers only "O"; in a write pass, a row whose zero cell holds "O" gets
    // command 43.
    m_zero->addItem(QStringLiteral("O"));
    const auto allCheck = [this](int id) {
        return Named(new QCheckBox(QStringLiteral("All Check"), this), id);
    };
    m_allUnit = allCheck(IDC_ALL_UNIT);
    m_allLower = allCheck(IDC_ALL_LOWER);
    m_allUpper = allCheck(IDC_ALL_UPPER);
    m_allLcd = allCheck(IDC_ALL_LCD);
    m_allTransfer = allCheck(IDC_ALL_TRANSFER);
    m_allZero = allCheck(IDC_ALL_ZERO);

    auto* header = new QGridLayout;
    // With a label, the input is placed beside it in a nested row and given the stretch; without
    // one, it sits alone in row 1 of its column.
    const auto place = [&](int column, QCheckBox* all, QWidget* input, const QString& label = {}) {
        header->addWidget(all, 0, column);
        if (!label.isEmpty()) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(label, this));
            row->addWidget(input, 1);
            header->addLayout(row, 1, column);
        } else {
            header->addWidget(input, 1, column);
        }
    };
    place(ColNo, m_allRows, m_count, QStringLiteral("No. :"));
    place(ColUnit, m_allUnit, m_unit);
    place(ColLower, m_allLower, m_lower);
    place(ColUpper, m_allUpper, m_upper);
    place(ColLcd, m_allLcd, m_lcd);
    place(ColTransfer, m_allTransfer, m_transfer);
    place(ColZero, m_allZero, m_zero);

    auto* read = Named(new QPushButton(QStringLiteral("Read"), this), IDC_READ);
    auto* start = Named(new QPushButton(QStringLiteral("Start"), this), IDC_START);
    auto* exit = Named(new QPushButton(QStringLiteral("Exit"), this), IDC_EXIT);
    // With autoDefault off, pressing Enter in a header field does not trigger Read, Start or Exit.
    for (QPushButton* b : {read, start, exit})
        b->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_portBar, 1);
    bottom->addWidget(read);
    bottom->addWidget(start);
    bottom->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(900, 700);

    connect(m_portBar, &CBenchPortBar::PortChosen, this,
            [this](int, const QString& path) { OnPortChosen(path); });
    connect(read, &QPushButton::clicked, this, [this] { OnStart(true); });
    connect(start, &QPushButton::clicked, this, [this] { OnStart(false); });
    // Exit goes through reject, which ends the pass and closes the relays.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_allRows, &QCheckBox::toggled, this, [this](bool on) { OnAllRows(on); });
    // QComboBox::activated fires only on a user's choice, so filling the combos in code never
    // writes into the grid.
    const std::pair<QComboBox*, std::pair<QCheckBox*, int>> combos[] = {
        {m_unit, {m_allUnit, ColUnit}},
        {m_lcd, {m_allLcd, ColLcd}},
        {m_transfer, {m_allTransfer, ColTransfer}},
        {m_zero, {m_allZero, ColZero}}};
    for (const auto& [combo, target] : combos)
        connect(combo, &QComboBox::activated, this,
                [this, combo, all = target.first, column = target.second] {
                    OnComboChanged(combo, all, column);
                });
    const std::pair<QCheckBox*, int> allChecks[] = {{m_allUnit, ColUnit},         {m_allLower, ColLower},
                                                    {m_allUpper, ColUpper},       {m_allLcd, ColLcd},
                                                    {m_allTransfer, ColTransfer}, {m_allZero, ColZero}};
    // Only ticking an "All Check" box fills its column; unticking it changes nothing in the grid.
    for (const auto& [box, column] : allChecks)
        connect(box, &QCheckBox::toggled, this, [this, column](bool on) {
            if (on) OnAllCheck(column);
        });
}

// A range field must parse as a finite C-locale number and is rewritten with two decimals, for
// example " 5 " becomes "5.00"; any other text, and any column without a header input, gives an
// empty string.
QString CDeviceSettingDlg::HeaderValue(int column) const {
    switch (column) {
    case ColUnit:
        return m_unit->currentText();
    case ColLcd:
        return m_lcd->currentText();
    case ColTransfer:
        return m_transfer->currentText();
    case ColZero:
        return m_zero->currentText();
    case ColLower:
    case ColUpper: {
        double v = 0;
        if (!FiniteNumber((column == ColLower ? m_lower : m_upper)->text(), &v)) return {};
        return QString::asprintf("%.2f", v);
    }
    default:
        return {};
    }
}

// Needs a clicked grid row and no pass running. With the column's "All Check" ticked, the value
// goes into every ticked row and the count shows what FillTicked returns; otherwise only the
// clicked row changes and the selection is cleared.
void CDeviceSettingDlg::OnComboChanged(QComboBox* combo, QCheckBox* allCheck, int column) {
    const int clicked = m_grid->ClickedRow();
    if (clicked < 0 || m_pass != Pass::None) return;
    if (allCheck->isChecked()) {
        m_count->setValue(m_grid->FillTicked(column, combo->currentText()));
        return;
    }
    m_grid->SetText(clicked, column, combo->currentText());
    m_grid->Table()->clearSelection();
}

void CDeviceSettingDlg::OnAllCheck(int column) {
    if (m_pass != Pass::None) return;
    const QString value = HeaderValue(column);
    if (value.isEmpty()) return; // a range field without a number fills nothing
    m_count->setValue(m_grid->FillTicked(column, value));
}

// Ticking selects rows 0 to count − 1 and unticks the rest, so a count of 5 ticks rows 0 to 4;
// unticking clears all kBenchRows rows.
void CDeviceSettingDlg::OnAllRows(bool on) {
    if (m_pass != Pass::None) return;
    for (int row = 0; row < kBenchRows; ++row)
        m_grid->SetTicked(row, on && row < m_count->value());
}

// Rejects text that does not parse, or that parses to infinity or NaN. The value is written only
// on success and may be null when only the check is wanted.
bool CDeviceSettingDlg::FiniteNumber(const QString& text, double* value) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    if (value) *value = v;
    return true;
}

// The queue and the count are overwritten even when nothing is ticked; for example, 3 ticked rows
// give a queue of 3 and a count of 3.
bool CDeviceSettingDlg::TakeTickedRows() {
    const std::vector<int> rows = m_grid->TickedRows();
    m_queue.assign(rows.begin(), rows.end());
    m_count->setValue(static_cast<int>(rows.size()));
    if (rows.empty()) {
        Box(QStringLiteral("Please Check List!"));
        return false;
    }
    return true;
}

// Any running pass is ended first. An empty path closes the relays, refills the port list, resets
// the grid and forgets every identification. Otherwise the port is opened only if some row is
// ticked, and a successful open starts identification at once.
void CDeviceSettingDlg::OnPortChosen(const QString& path) {
    EndPass();
    if (path.isEmpty()) {
        m_relays.Close();
        m_portBar->Fill(Host());
        m_portBar->SetStatus(QStringLiteral("Closed"));
        m_grid->Reset();
        m_rows = {};
        return;
    }
    if (!TakeTickedRows()) return;
    std::string error;
    if (!m_relays.Open(path.toStdString(), &error)) {
        m_portBar->SetStatus(QStringLiteral("Fail"), QString::fromStdString(error));
        return;
    }
    m_portBar->SetStatus(QStringLiteral("Success!"));
    StartPass(Pass::Identify);
}

// Refused while a pass runs or while the relay port is closed; after that, the ticked rows become
// the queue.
void CDeviceSettingDlg::OnStart(bool reading) {
    if (m_pass != Pass::None) return;
    if (!m_relays.IsOpen()) {
        Box(QStringLiteral("Please check COM Port!"));
        return;
    }
    if (!TakeTickedRows()) return;
    StartPass(reading ? Pass::Read : Pass::Write);
}

// Identify lowers the link's own retry count to kIdentifyRetryCount and sets m_bRetryLowered, so
// EndPass restores the host's configured count however the pass ends. Setting m_nRow to −1 tells
// MoveToNextRow that no row has been handled yet.
void CDeviceSettingDlg::StartPass(Pass pass) {
    m_pass = pass;
    m_bWriting = pass == Pass::Write;
    m_bReading = pass == Pass::Read;
    if (pass == Pass::Identify) {
        Comm().SetRetryCount(kIdentifyRetryCount);
        m_bRetryLowered = true;
    }
    m_nRow = -1;
    m_relays.Begin([this](bool ok, const std::string& error) {
        // A relay failure ends the pass with "Fail" and the relay's error text as the detail.
        if (!ok) {
            EndPass(QStringLiteral("Fail"), QString::fromStdString(error));
            return;
        }
        MoveToNextRow();
    });
}

void CDeviceSettingDlg::MoveToNextRow() {
    // Rows that identification never reached have no table entry: nothing may be sent to them.
    while (m_pass != Pass::Identify && !m_queue.empty() &&
           !m_rows[static_cast<std::size_t>(m_queue.front())].identified)
        m_queue.pop_front();
    if (m_queue.empty()) {
        EndPass();
        return;
    }
    // Every identification row, and the first row of a write or read, settles for kRowSettleMs;
    // later write and read rows settle for kRunRowSettleMs. For a write over rows 2 and 5, row 2
    // waits 1000 ms and row 5 waits 1500 ms.
    const bool first = m_nRow < 0;
    m_nRow = m_queue.front();
    m_nTries = 0;
    // Commands left over from the previous row are dropped before the relay moves.
    m_CommandQueue.RemoveAll();
    const int settle = m_pass == Pass::Identify || first ? kRowSettleMs : kRunRowSettleMs;
    m_relays.MoveTo(m_nRow, settle, [this](bool ok, const std::string& error) {
        if (!ok) {
            EndPass(QStringLiteral("Fail"), QString::fromStdString(error));
            return;
        }
        StartRow();
    });
}

// Points the link at this row's address-table entry and polls address 0. Identification begins
// with command 0, and OnReceive adds 13; a read asks for 15 and 207; a write row with nothing
// valid to send is finished without the done colour.
void CDeviceSettingDlg::StartRow() {
    Comm().SetAddressIndex(m_nRow);
    Comm().SetPollingAddress(0);
    switch (m_pass) {
    case Pass::Identify:
        Host().UpdatePollingPane();
        QueueCommand(0);
        break;
    case Pass::Write:
        QueueRowCommands(m_nRow);
        if (m_CommandQueue.IsEmpty()) {
            FinishRow(false); // nothing to write: passed over
            return;
        }
        break;
    case Pass::Read:
        QueueCommand(15);
        QueueCommand(207);
        break;
    case Pass::None:
        return;
    }
    SendNext();
}

// A command is queued only when its cells hold values it can send. 44 needs a known unit; 35 needs
// that unit plus finite lower and upper values; 18 needs a non-blank tag and an identified year of
// at least 1900, because the year travels as year − 1900; 197 and 47 need names found in their
// tables; 43 needs "O".
void CDeviceSettingDlg::QueueRowCommands(int row) {
    bool unitOk = false;
    CodeOf(hart::UnitTable(), m_grid->Text(row, ColUnit), &unitOk);
    if (unitOk) QueueCommand(44);
    if (unitOk && RowNeedsRange(row)) QueueCommand(35);
    const RowRecord& rec = m_rows[static_cast<std::size_t>(row)];
    if (!m_grid->Text(row, ColTag).trimmed().isEmpty() && rec.year >= 1900) QueueCommand(18);
    bool ok = false;
    DisplayCodeOf(m_grid->Text(row, ColLcd), &ok);
    if (ok) QueueCommand(197);
    CodeOf(hart::TransferFunctionTable(), m_grid->Text(row, ColTransfer), &ok);
    if (ok) QueueCommand(47);
    if (m_grid->Text(row, ColZero) == QLatin1String("O")) QueueCommand(43);
}

bool CDeviceSettingDlg::RowNeedsRange(int row) const {
    return FiniteNumber(m_grid->Text(row, ColLower)) && FiniteNumber(m_grid->Text(row, ColUpper));
}

void CDeviceSettingDlg::SendNext() {
    // m_nCommand is what OnReceive matches answers against and what RetryOrGiveUp sends again. If
    // the send cannot start, the pass ends with "Fail".
    m_nCommand = m_CommandQueue.GetAt(0);
    if (!SendNextCommand()) EndPass(QStringLiteral("Fail"));
}

// Each field gets its own SetRequestOffset. Returns false when no row is in hand or a name cell is
// not in its table. Commands that carry no data (0, 13, 15, 207 and 43) fall through with a
// byteCount of 0.
bool CDeviceSettingDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    const int row = m_nRow;
    if (row < 0) return false;
    bool ok = true;
    int item = 0;
    const auto next = [&] { Comm().SetRequestOffset(item++); };
    switch (command) {
    case 44:
        next();
        Comm().SetXInt8(CodeOf(hart::UnitTable(), m_grid->Text(row, ColUnit), &ok));
        byteCount = 1;
        break;
    case 35:
        next();
        Comm().SetXInt8(CodeOf(hart::UnitTable(), m_grid->Text(row, ColUnit), &ok));
        next();
        Comm().SetFloat(static_cast<float>(QLocale::c().toDouble(m_grid->Text(row, ColUpper).trimmed())));
        next();
        Comm().SetFloat(static_cast<float>(QLocale::c().toDouble(m_grid->Text(row, ColLower).trimmed())));
        // 9 bytes: the 1-byte unit code, then the upper and the lower value as 4-byte floats,
        // upper first.
        byteCount = 9;
        break;
    case 18: {
        // The descriptor and date go back as identification read them, so only the tag changes on
        // the transmitter.
        const RowRecord& rec = m_rows[static_cast<std::size_t>(row)];
        next();
        Comm().SetXStringLength(8);
        Comm().SetXString(m_grid->Text(row, ColTag).toUpper()); // packed ASCII has no lower case
        next();
        Comm().SetXStringLength(16);
        Comm().SetXString(rec.descriptor);
        for (int v : {rec.day, rec.month, rec.year - 1900}) {
            next();
            Comm().SetXInt8(v);
        }
        // 21 bytes: the 8-character tag packs into 6 bytes and the 16-character descriptor into 12
        // (packed ASCII puts 4 characters into 3 bytes), plus one byte each for day, month and
        // year − 1900.
        byteCount = 21;
        break;
    }
    case 197:
        next();
        Comm().SetXInt8(DisplayCodeOf(m_grid->Text(row, ColLcd), &ok));
        byteCount = 1;
        break;
    case 47:
        next();
        Comm().SetXInt8(CodeOf(hart::TransferFunctionTable(), m_grid->Text(row, ColTransfer), &ok));
        byteCount = 1;
        break;
    default:
        break;
    }
    return ok;
}

void CDeviceSettingDlg::OnReceive(int command, int dataCount) {
    // Answers to a command other than the one in hand, or arriving when no pass runs, are ignored.
    if (m_pass == Pass::None || command != m_nCommand) return;
    const int row = m_nRow;
    const int address = Comm().GetPollingAddress();
    if (m_pass == Pass::Identify) {
        // During identification, an answer with no data from command 0 or 13 counts as a failed
        // attempt.
        if (dataCount <= 0) {
            RetryOrGiveUp();
            return;
        }
        m_nTries = 0;
        // After command 0 answers, command 13 follows on the same row at once, without the
        // AfterAnswer wait.
        if (command == 0) {
            QueueCommand(13);
            SendNext();
            return;
        }
        // After command 13 answers, the row's record is filled and the ID cell shows the device ID
        // with its default colour. The row is then unticked and finished without the done colour.
        RowRecord& rec = m_rows[static_cast<std::size_t>(row)];
        rec.identified = true;
        rec.tag = Comm().GetTag(address);
        rec.descriptor = Comm().GetDescriptor(address);
        rec.day = Comm().GetDateDay(address);
        rec.month = Comm().GetDateMonth(address);
        rec.year = Comm().GetDateYear(address);
        m_grid->SetText(row, ColId, QString::asprintf("%d", Comm().GetDeviceId(address)));
        m_grid->SetColour(row, ColId, QColor());
        m_grid->SetTicked(row, false);
        FinishRow(false);
        return;
    }
    // Command 43's answer carries no data bytes: its response code alone says whether it was done.
    const bool done = command == 43 ? Comm().GetResponseCode() == 0 : dataCount > 0;
    if (!done) {
        RetryOrGiveUp();
        return;
    }
    // In a write, each answered command colours the cells it wrote; command 18 stores the
    // upper-cased tag in the record and writes it back into the grid, so the grid matches what was
    // sent.
    const QColor colour = CBenchGrid::DoneColour();
    if (m_pass == Pass::Write) {
        switch (command) {
        case 44:
            m_grid->SetColour(row, ColUnit, colour);
            break;
        case 35:
            m_grid->SetColour(row, ColLower, colour);
            m_grid->SetColour(row, ColUpper, colour);
            break;
        case 18:
            m_rows[static_cast<std::size_t>(row)].tag = m_grid->Text(row, ColTag).toUpper();
            m_grid->SetText(row, ColTag, m_rows[static_cast<std::size_t>(row)].tag);
            m_grid->SetColour(row, ColTag, colour);
            break;
        case 197:
            m_grid->SetColour(row, ColLcd, colour);
            break;
        case 47:
            m_grid->SetColour(row, ColTransfer, colour);
            break;
        case 43:
            m_grid->SetColour(row, ColZero, colour);
            break;
        default:
            break;
        }
    } else if (command == 15) {
        Comm().SetResponseOffset(1);
        m_grid->SetText(row, ColTransfer,
                        hart::GetCodeName(hart::TransferFunctionTable(), Comm().GetXInt8()));
        Comm().SetResponseOffset(2);
        m_grid->SetText(row, ColUnit, hart::GetCodeName(hart::UnitTable(), Comm().GetXInt8()));
        Comm().SetResponseOffset(3);
        m_grid->SetText(row, ColUpper, QString::asprintf("%g", static_cast<double>(Comm().GetFloat())));
        Comm().SetResponseOffset(4);
        m_grid->SetText(row, ColLower, QString::asprintf("%g", static_cast<double>(Comm().GetFloat())));
        // The link keeps one record for address 0; the tag is the one this row's transmitter gave.
        m_grid->SetText(row, ColTag, m_rows[static_cast<std::size_t>(row)].tag);
        for (int c : {ColTransfer, ColUnit, ColUpper, ColLower, ColTag})
            m_grid->SetColour(row, c, colour);
    } else if (command == 207) {
        Comm().SetResponseOffset(0);
        const QString name = DisplayNameOf(Comm().GetXInt8());
        if (!name.isEmpty()) {
            m_grid->SetText(row, ColLcd, name);
            m_grid->SetColour(row, ColLcd, colour);
        }
    }
    AfterAnswer();
}

// Waits kAnswerWaitMs before anything else goes out. Then an empty command queue finishes the row
// with the done colour on its ID cell; otherwise the next command is sent.
void CDeviceSettingDlg::AfterAnswer() {
    m_nTries = 0;
    m_steps->Then(kAnswerWaitMs, [this] {
        if (m_CommandQueue.IsEmpty())
            FinishRow(true);
        else
            SendNext();
    });
}

void CDeviceSettingDlg::RetryOrGiveUp() {
    // Attempts are counted per command: with kTries at 3, the first and second failures resend and
    // the third gives up the row. Identification resends at once and writes "NoDevice!" into the
    // ID cell; write and read wait kAnswerWaitMs and keep the row's record and ID text.
    if (++m_nTries >= kTries) {
        GiveUpRow(m_pass == Pass::Identify ? kNoDevice : QString());
        return;
    }
    const auto again = [this] {
        // QueueCommandFirst puts the failed command back at the front, so SendNext takes it again.
        QueueCommandFirst(m_nCommand);
        SendNext();
    };
    if (m_pass == Pass::Identify)
        again();
    else
        m_steps->Then(kAnswerWaitMs, again);
}

void CDeviceSettingDlg::OnFail(int state) {
    // Outside a pass, the base class handles the failure.
    if (m_pass == Pass::None) {
        CHartClient::OnFail(state);
        return;
    }
    // The link has spent its own attempts on a silent transmitter: nobody is there.
    if (m_pass == Pass::Identify && state == hart::NORESPONSE_COM_STATE) {
        GiveUpRow(kNoDevice);
        return;
    }
    RetryOrGiveUp();
}

// Only AfterAnswer passes true; identification and an empty write row finish without the done
// colour.
void CDeviceSettingDlg::FinishRow(bool doneColour) {
    if (doneColour) m_grid->SetColour(m_nRow, ColId, CBenchGrid::DoneColour());
    if (!m_queue.empty()) m_queue.pop_front();
    MoveToNextRow();
}

// A non-empty ID text replaces the ID cell and wipes the record, so a row given up in
// identification counts as unidentified and later passes skip it. In every case the row is
// coloured, unticked and stripped of its remaining commands before the walk moves on.
void CDeviceSettingDlg::GiveUpRow(const QString& idText) {
    const int row = m_nRow;
    if (!idText.isEmpty()) {
        m_grid->SetText(row, ColId, idText);
        m_rows[static_cast<std::size_t>(row)] = {};
    }
    m_grid->SetColour(row, ColId, CBenchGrid::GivenUpColour());
    m_grid->SetTicked(row, false);
    m_CommandQueue.RemoveAll();
    if (!m_queue.empty()) m_queue.pop_front();
    MoveToNextRow();
}

// Works with no pass running: it still cancels waits and relay moves and resets the state. The
// response timer is killed only if a pass was running, this client is the link's receiver, and the
// link is in a state other than idle, comm error or no response. std::exchange makes sure the
// retry count is restored only once.
void CDeviceSettingDlg::EndPass(const QString& status, const QString& detail) {
    const bool running = m_pass != Pass::None;
    m_steps->Cancel();
    m_relays.Cancel();
    if (running && IsReceiver()) {
        const int state = Comm().GetComState();
        if (state != hart::IDLE_COM_STATE && state != hart::COMERROR_COM_STATE &&
            state != hart::NORESPONSE_COM_STATE)
            Comm().KillResponseTimer();
    }
    if (std::exchange(m_bRetryLowered, false)) Comm().SetRetryCount(Host().ConfiguredRetryCount());
    m_pass = Pass::None;
    m_bWriting = false;
    m_bReading = false;
    m_queue.clear();
    m_CommandQueue.RemoveAll();
    m_nRow = -1;
    m_nCommand = -1;
    m_nTries = 0;
    if (!status.isEmpty()) m_portBar->SetStatus(status, detail);
}

// Exit, Esc and the window's close button all end the pass and close the relays before the dialog
// closes.
void CDeviceSettingDlg::reject() {
    EndPass();
    m_relays.Close();
    QDialog::reject();
}
