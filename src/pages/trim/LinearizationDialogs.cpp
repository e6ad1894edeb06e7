/*
 * Edits a linearization table of points (measured value, modified value, used flag) for either a
 * transmitter variable or the cold junction, and moves it to and from the device. One base dialog
 * is configured by a LinearizationKind that supplies its texts, row widgets, command pair and
 * header colour. The rows go into a point form whose changes redraw the plot. Read and Write are
 * driven by a point transfer that splits the table into frames and calls SendFrame for each one,
 * while OnReceive and OnFail report answers and failures back to it. A separate setup dialog reads
 * and writes the transfer-function choice of a variable with commands 165 and 155.
 */
#include "pages/trim/LinearizationDialogs.h"

#include "hart/CodeTables.h"
#include "hart/widgets/CodeCombos.h"
#include "pages/trim/LinearizationPlot.h"
#include "pages/trim/TrimIds.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

using namespace res;

namespace {

// Two configurations of the same dialog. They differ in row widget ids, the number of rows in the
// left block, the read and write commands, the texts, whether Write clears flags, and the header
// colour.
const LinearizationKind kVariableKind{
    "Transmitter Variable Linearzation",
    IDD_VARIABLE_LINEARIZATION,
    kVariableLinRows,
    11,
    151,
    161,
    "Transmitter Variable :",
    "Transfer FN Setup",
    "Current",
    "Modify",
    "Select a Transmitter Variable!",
    "Select a Unit!",
    "No fixed data!",
    false,
    QColor(0, 0, 0),
};

const LinearizationKind kCJKind{
    "CJ  Temperature Linearization",
    IDD_CJ_LINEARIZATION,
    kCJLinRows,
    5,
    173,
    183,
    "Xmitter Variable :",
    "Transfer Fn Setup",
    "Meas. Temp.",
    "Fixed Temp.",
    "Select Transmitter Variable!",
    "Select Transmitter Unit!",
    "No Fixed Data!",
    true,
    QColor(127, 127, 127),
};

// Maps a combo row to its device code, or to -1 when the row is out of range, which includes index
// -1 for an empty selection.
int CodeAt(hart::CodeTable table, int row) {
    return row >= 0 && row < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(row)].code : -1;
}

QString Text(const char* s) { return QString::fromUtf8(s); }

} // namespace

CLinearizationDlg::CLinearizationDlg(IPageHost& host, const LinearizationKind& kind, QWidget* parent)
    : CTrimDialog(host, parent), m_kind(kind), m_form(this), m_transfer(this, m_form, lin::kPointsPerFrame) {
    setWindowTitle(Text(kind.caption));
    setObjectName(IdName(kind.resourceId));

    m_wndVariable = trim::Named(new QComboBox(this), IDC_LIN_VARIABLE);
    m_wndUnit = trim::Named(new QComboBox(this), IDC_LIN_UNIT);
    auto* transfer = trim::Button(this, IDC_LIN_TRANSFER_FN, Text(kind.transferLabel));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Text(kind.variableLabel), this));
    top->addWidget(m_wndVariable, 1);
    top->addWidget(new QLabel(QStringLiteral("Unit :"), this));
    top->addWidget(m_wndUnit);
    top->addWidget(transfer);

    auto* table = new QGroupBox(QStringLiteral("Linearization Table"), this);
    auto* blocks = new QHBoxLayout(table);
    auto* left = new QGridLayout;
    auto* right = new QGridLayout;
    // Splits the table into two side-by-side blocks, each with its own header line: rows 0 to
    // leftRows-1 on the left and the rest on the right.
    BuildBlock(left, 0, kind.leftRows - 1);
    BuildBlock(right, kind.leftRows, static_cast<int>(kind.rows.size()) - 1);
    blocks->addLayout(left);
    blocks->addSpacing(12);
    blocks->addLayout(right);

    m_wndPlot = new CLinearizationPlot(this);
    m_wndPlot->SetAxisTitles(Text(kind.currentHeading), Text(kind.modifiedHeading));

    m_wndRead = trim::Button(this, IDC_LIN_READ, QStringLiteral("Read"));
    m_wndWrite = trim::Button(this, IDC_LIN_WRITE, QStringLiteral("Write"));
    auto* exit = trim::Button(this, IDCANCEL_BUTTON, QStringLiteral("Exit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {m_wndRead, m_wndWrite, exit})
        buttons->addWidget(b);

    auto* body = new QHBoxLayout;
    body->addWidget(table);
    body->addWidget(m_wndPlot, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    m_transfer.SetButtons(m_wndRead, m_wndWrite);
    // The transfer calls this for each frame, and SendFrame's result tells it whether the frame
    // actually went out.
    m_transfer.SetSender([this](CPointTransfer::Op op, int index, int count) { return SendFrame(op, index, count); });
    // A read that got no answer leaves an empty table: Write waits for the next read.
    m_transfer.SetWriteAfterSilentRead(false);
    // Any edit in the table, whether by the user or by a read, redraws the plot.
    connect(&m_form, &CPointTableForm::Changed, this, &CLinearizationDlg::RefreshPlot);
    connect(m_wndRead, &QPushButton::clicked, this, [this] { m_transfer.StartRead(); });
    connect(m_wndWrite, &QPushButton::clicked, this,
            [this] { m_transfer.StartWrite(m_kind.clearFlagsOnWrite, Text(m_kind.nothingToWriteText)); });
    connect(transfer, &QPushButton::clicked, this, &CLinearizationDlg::OnTransferFn);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

CLinearizationDlg::~CLinearizationDlg() = default;

// Header and row-number cells use the kind's background colour with white text.
QLabel* CLinearizationDlg::ColourLabel(const QString& text) {
    auto* l = new QLabel(text, this);
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, m_kind.labelBack);
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    return l;
}

void CLinearizationDlg::BuildBlock(QGridLayout* grid, int firstRow, int lastRow) {
    grid->addWidget(ColourLabel(QStringLiteral("No.")), 0, 0);
    grid->addWidget(ColourLabel(Text(m_kind.currentHeading)), 0, 1);
    grid->addWidget(ColourLabel(Text(m_kind.modifiedHeading)), 0, 2);
    grid->addWidget(ColourLabel(QStringLiteral("Use")), 0, 3);
    for (int row = firstRow; row <= lastRow; ++row) {
        const LinRowIds& ids = m_kind.rows[static_cast<std::size_t>(row)];
        auto* current = trim::ValueEdit(this, ids.current, true);
        auto* modified = trim::ValueEdit(this, ids.modified, true);
        auto* use = trim::Check(this, ids.use, QString());
        current->setMinimumWidth(80);
        modified->setMinimumWidth(80);
        m_form.AddRow(current, modified, use);
        const int line = row - firstRow + 1;
        grid->addWidget(ColourLabel(QString::number(row)), line, 0);
        grid->addWidget(current, line, 1);
        grid->addWidget(modified, line, 2);
        grid->addWidget(use, line, 3, Qt::AlignCenter);
    }
    grid->setRowStretch(lastRow - firstRow + 2, 1);
}

void CLinearizationDlg::OnInitDialog() {
    BecomeReceiver();
    hart::FillCodeCombo(hart::VariableCodeTable(), m_wndVariable);
    m_wndVariable->setCurrentIndex(1); // "PV"
    hart::FillAllUnitCombo(m_wndUnit);
    // No unit is chosen until the user picks one or a read answers, so a Write before then stops
    // with the no-unit message.
    m_wndUnit->setCurrentIndex(-1);
    m_form.ClearModified();
    m_form.SetTracking(false);
}

void CLinearizationDlg::RefreshPlot() {
    std::vector<CPointRecord> points;
    // Plots only rows that were set and whose two texts both parse as floats, each numbered by its
    // table row.
    for (int row = 0; row < RowCount(); ++row) {
        if (!m_form.RowSet(row))
            continue; // never set: nothing to draw
        bool okC = false, okM = false;
        const float c = m_form.First(row)->text().toFloat(&okC);
        const float m = m_form.Second(row)->text().toFloat(&okM);
        if (okC && okM)
            points.push_back({static_cast<short>(row), c, m, m_form.RowUsed(row)});
    }
    m_wndPlot->SetPoints(std::move(points));
}

bool CLinearizationDlg::SendFrame(CPointTransfer::Op op, int index, int count) {
    const int command = op == CPointTransfer::Op::Write ? m_kind.writeCommand : m_kind.readCommand;
    // The variable is checked for every frame and the unit only for writes. Returning false tells
    // the transfer nothing was sent.
    const int variable = CodeAt(hart::VariableCodeTable(), m_wndVariable->currentIndex());
    if (variable < 0) {
        vmc::PlainBox(Text(m_kind.noVariableText));
        m_wndVariable->setFocus();
        return false;
    }
    CHartComm& comm = Comm();
    comm.DeleteRequestItems();
    int byteCount = 0;
    if (command == m_kind.writeCommand) {
        const int unit = CodeAt(hart::UnitTable(), m_wndUnit->currentIndex());
        if (unit < 0) {
            vmc::PlainBox(Text(m_kind.noUnitText));
            m_wndUnit->setFocus();
            return false;
        }
        // Write frame items are the variable, the unit, a zero and the point count, then three
        // items per point (point byte, current float, modified float) taken from the transfer's
        // write list starting at index.
        const int n = count;
        int item = 0;
        comm.SetRequestOffset(item++);
        comm.SetXInt8(variable);
        comm.SetRequestOffset(item++);
        comm.SetXInt8(unit);
        comm.SetRequestOffset(item++);
        comm.SetXInt8(0);
        comm.SetRequestOffset(item++);
        comm.SetXInt8(n);
        for (int k = 0; k < n; ++k) {
            const CPointRecord& p = m_transfer.WriteList()[static_cast<std::size_t>(index + k)];
            comm.SetRequestOffset(item++);
            comm.SetXInt8(lin::PointByte(p.m_nPoint, p.m_bUsed));
            comm.SetRequestOffset(item++);
            comm.SetFloat(p.m_fCurrent);
            comm.SetRequestOffset(item++);
            comm.SetFloat(p.m_fModified);
        }
        // Four one-byte header items plus 1 + 4 + 4 bytes per point, so a frame of 3 points is 4 +
        // 27 = 31 bytes.
        byteCount = 4 + 9 * n;
    } else {
        // A read asks for one frame by variable code and the low byte of the first point index.
        comm.SetRequestOffset(0);
        comm.SetXInt8(variable);
        comm.SetRequestOffset(1);
        comm.SetXInt8(index & 0xFF);
        byteCount = 2;
    }
    // Taken again before each request so the answer comes to this dialog, even after the setup
    // dialog has used the link.
    BecomeReceiver();
    if (!comm.Request(command, byteCount)) {
        ReportRequestFailure(comm, command);
        return false;
    }
    m_nLastCommand = command;
    return true;
}

void CLinearizationDlg::OnReceive(int command, int dataCount) {
    // Drops answers to other commands and any answer that arrives while no read or write is in
    // progress.
    if ((command != m_kind.writeCommand && command != m_kind.readCommand) || !m_transfer.IsBusy())
        return;
    if (dataCount <= 0) {
        ReportCommandError(4, QString::number(command));
        m_transfer.Refused();
        return;
    }
    CHartComm& comm = Comm();
    // The answer uses the same item layout as the write request, except that item 2 holds a bound,
    // which is passed to the transfer on reads.
    comm.SetResponseOffset(0);
    const int variableRow = hart::FindCodeIndex(hart::VariableCodeTable(), comm.GetXInt8());
    comm.SetResponseOffset(1);
    const int unitRow = hart::FindCodeIndex(hart::UnitTable(), comm.GetXInt8());
    comm.SetResponseOffset(2);
    const int bound = comm.GetXInt8();
    comm.SetResponseOffset(3);
    const int n = comm.GetXInt8();
    std::vector<CPointRecord> points;
    // Stops at the last complete point when the answer is shorter than its count says. With n = 5
    // and 13 items, points 0 to 2 are read (up to item 12), and point 3, which would need item 15,
    // is not.
    for (int k = 0; k < n && 6 + 3 * k < comm.ResponseItemCount(); ++k) {
        comm.SetResponseOffset(4 + 3 * k);
        const int pointByte = comm.GetXInt8();
        comm.SetResponseOffset(5 + 3 * k);
        const float current = comm.GetFloat();
        comm.SetResponseOffset(6 + 3 * k);
        const float modified = comm.GetFloat();
        points.push_back(lin::DecodePoint(pointByte, current, modified));
    }
    // The combos follow the device's answer, not what the user had chosen.
    m_wndVariable->setCurrentIndex(variableRow);
    m_wndUnit->setCurrentIndex(unitRow);
    // A write answer is the device's echo of the frame: it is shown in the table with tracking
    // off, and its point count confirms the frame. A read answer hands the points and the bound to
    // the transfer.
    if (command == m_kind.writeCommand) {
        m_form.SetTracking(false);
        for (const CPointRecord& p : points)
            m_form.ShowPoint(p);
        m_transfer.WriteAnswered(static_cast<int>(points.size()));
    } else {
        m_transfer.ReadAnswered(points, bound);
    }
}

void CLinearizationDlg::OnFail(int state) {
    // Only failure states 5 and 6 get a message and end the transfer. Any other state leaves the
    // transfer as it was.
    if (state == 5)
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Communication Error!"), vmc::BoxIcon::Error);
    else if (state == 6)
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("No Response!"), vmc::BoxIcon::Error);
    else
        return;
    m_transfer.Failed(state);
}

void CLinearizationDlg::OnTransferFn() {
    // Does nothing while a read or write is running.
    if (m_transfer.IsBusy())
        return;
    {
        // The inner scope destroys the setup dialog before this dialog takes the link back.
        CTransferFnSetupDlg dlg(Host(), m_wndVariable->currentIndex(), this);
        dlg.DoModal();
    }
    BecomeReceiver();
}

CVariableLinearizationDlg::CVariableLinearizationDlg(IPageHost& host, QWidget* parent)
    : CLinearizationDlg(host, kVariableKind, parent) {}

CCJLinearizationDlg::CCJLinearizationDlg(IPageHost& host, QWidget* parent) : CLinearizationDlg(host, kCJKind, parent) {}

// ---- Transfer-function setup ----

namespace {
// Maps a radio index to its transfer-function code. RadioOfCode inverts the mapping and gives -1
// for a code outside the list.
constexpr int kTransferCodes[] = {0, 241, 250};
const char* const kTransferCaptions[] = {"Linearization", "User Defined", "Not Used"};
} // namespace

int CTransferFnSetupDlg::CodeOfRadio(int index) { return index >= 0 && index < 3 ? kTransferCodes[index] : -1; }

int CTransferFnSetupDlg::RadioOfCode(int code) {
    for (int i = 0; i < 3; ++i)
        if (kTransferCodes[i] == code)
            return i;
    return -1;
}

CTransferFnSetupDlg::CTransferFnSetupDlg(IPageHost& host, int variableRow, QWidget* parent)
    : CTrimDialog(host, parent), m_nVariableRow(variableRow) {
    setWindowTitle(QStringLiteral("Transmitter Transfer FN Setup"));
    setObjectName(IdName(IDD_TRANSFER_FN_SETUP));
    m_wndVariable = trim::Named(new QComboBox(this), IDC_TFN_VARIABLE);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Transmitter Variable :"), this));
    top->addWidget(m_wndVariable, 1);

    // Builds one group of three radios with consecutive ids from firstId, in the order of
    // kTransferCodes.
    auto makeGroup = [this](const QString& title, int firstId, trim::RadioGroup& group) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(box);
        for (int i = 0; i < 3; ++i) {
            auto* r = trim::Radio(box, firstId + i, QString::fromLatin1(kTransferCaptions[i]));
            group.Add(r);
            l->addWidget(r);
        }
        return box;
    };
    auto* groups = new QHBoxLayout;
    groups->addWidget(makeGroup(QStringLiteral("Transmitter Variable Linearization"), IDC_TFN_VAR_LINEARIZATION, m_variable));
    groups->addWidget(makeGroup(QStringLiteral("Cold Junction"), IDC_TFN_CJ_LINEARIZATION, m_coldJunction));

    auto* setup = trim::Button(this, IDC_TFN_SETUP, QStringLiteral("Setup"));
    setup->setDefault(true);
    auto* exit = trim::Button(this, IDCANCEL_BUTTON, QStringLiteral("Exit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(setup);
    buttons->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    // Picking another variable reads its settings again (165), and Setup writes the radio choices
    // (155).
    connect(m_wndVariable, &QComboBox::activated, this, [this] { Send(165); });
    connect(setup, &QPushButton::clicked, this, [this] { Send(155); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void CTransferFnSetupDlg::OnInitDialog() {
    hart::FillCodeCombo(hart::VariableCodeTable(), m_wndVariable);
    m_wndVariable->setCurrentIndex(m_nVariableRow);
    // Both groups start with no choice until the first read answers.
    m_variable.Select(-1);
    m_coldJunction.Select(-1);
    BecomeReceiver();
    Send(165);
}

void CTransferFnSetupDlg::Send(int command) {
    QueueCommand(command);
    SendWhenIdle();
}

bool CTransferFnSetupDlg::PrepareRequest(int command, int& byteCount) {
    const int variable = CodeAt(hart::VariableCodeTable(), m_wndVariable->currentIndex());
    if (variable < 0) {
        vmc::PlainBox(QStringLiteral("Select a Transmitter Variable!"));
        m_wndVariable->setFocus();
        return false;
    }
    Comm().SetRequestOffset(0);
    Comm().SetXInt8(variable);
    byteCount = 1;
    // After the variable, the write items are 0, the variable-linearization code, 3 and the
    // cold-junction code. Choosing Linearization and Not Used gives 0, 0, 3, 250, five bytes in
    // all.
    if (command == 155) {
        // No choice goes out as 255 (the low byte of -1); the transmitter refuses it.
        const int codes[] = {0, CodeOfRadio(m_variable.Selected()), 3, CodeOfRadio(m_coldJunction.Selected())};
        for (int i = 0; i < 4; ++i) {
            Comm().SetRequestOffset(i + 1);
            Comm().SetXInt8(codes[i] & 0xFF);
        }
        byteCount = 5;
    }
    return true;
}

void CTransferFnSetupDlg::OnReceive(int command, int dataCount) {
    if (command != 155 && command != 165)
        return;
    if (dataCount <= 0) {
        // Response code 9 puts focus on the variable combo before the error is reported.
        if (Host().Relay().LastResponseCode() == 9)
            m_wndVariable->setFocus();
        ReportCommandError(4, QString::number(command));
        SendNextCommand();
        return;
    }
    Comm().SetResponseOffset(0);
    m_wndVariable->setCurrentIndex(hart::FindCodeIndex(hart::VariableCodeTable(), Comm().GetXInt8()));
    Comm().SetResponseOffset(2);
    m_variable.Select(RadioOfCode(Comm().GetXInt8()));
    // The cold-junction choice at offset 4 is read only when the answer has more than three data
    // items. Otherwise its radios stay as they were.
    if (dataCount > 3) {
        Comm().SetResponseOffset(4);
        m_coldJunction.Select(RadioOfCode(Comm().GetXInt8()));
    }
    // Runs after every handled answer so the queue keeps draining.
    SendNextCommand();
}
