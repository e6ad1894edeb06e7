/*
 * Edits a device's flow range, pulse scale and pulse width, and resets its total, through the
 * command queue of the CQueueDialog base. On opening it queues three reads whose answers fill the
 * widgets inside Showing, so the change signals leave the three changed flags alone. Only edits by
 * the user set those flags, and Apply queues a write for each flagged group. PrepareRequest packs
 * each write's bytes from the widgets. OnReceive parses the answer to a write the same way as the
 * matching read, so the view shows what the device answered. The total reset asks about the loop
 * first and offers to hand it back after the answer.
 */
#include "pages/misc/TotalizeDlg.h"

#include "hart/LinkRelay.h"
#include "hart/ResponseText.h"
#include "hart/widgets/CodeCombos.h"
#include "platform/MessageBox.h"
#include "shell/LoopPrompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// One entry of the pulse scale list: the text shown, the float written, and the band (above, upTo]
// that a value read back must fall in. The bands leave slack around each value, so a float that
// comes back slightly off still finds its row. For example, 0.0995 lands in the 0.1 row because
// 0.098 < 0.0995 <= 0.2.
struct ScaleRow {
    const char* text;
    float value;
    float above; // a value read back selects the row when above < v <= upTo
    float upTo;
};
// Single precision throughout, as the device keeps them.
constexpr ScaleRow kScales[] = {
    {"0.001", 0.001f, 0.00098f, 0.002f}, {"0.01", 0.01f, 0.0098f, 0.02f}, {"0.1", 0.1f, 0.098f, 0.2f},
    {"1", 1.0f, 0.98f, 2.0f},            {"10", 10.0f, 9.8f, 20.0f},      {"100", 100.0f, 99.8f, 200.0f},
    {"1000", 1000.0f, 999.8f, 2000.0f},  {"10000", 10000.0f, 9999.8f, 20000.0f},
};
// Byte written for the pulse width when no width row is selected. The list has three rows (0 to
// 2), so 255 cannot be taken for one of them, and on read-back it is past the list.
constexpr int kNoWidth = 255;

// Ties each widget to its IDC_ number through its object name, in decimal. It returns the same
// pointer so creating and naming fit in one expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

} // namespace

CTotalizeDlg::CTotalizeDlg(IPageHost& host, QWidget* parent) : CQueueDialog(host, parent) {
    setWindowTitle(QStringLiteral("Totalize"));
    m_unit = Named(new QComboBox(this), IDC_UNIT);
    m_upper = Named(new QLineEdit(this), IDC_UPPER);
    m_lower = Named(new QLineEdit(this), IDC_LOWER);
    m_scale = Named(new QComboBox(this), IDC_SCALE);
    m_width = Named(new QComboBox(this), IDC_WIDTH);
    for (const ScaleRow& r : kScales)
        m_scale->addItem(QString::fromLatin1(r.text));
    m_width->addItems({QStringLiteral("10 ms"), QStringLiteral("50 ms"), QStringLiteral("100 ms")});
    // No scale or width is selected until the device answers, so nothing appears as the device's
    // value before the reads are done.
    m_scale->setCurrentIndex(-1);
    m_width->setCurrentIndex(-1);
    auto* reset = Named(new QPushButton(QStringLiteral("Total Reset"), this), IDC_TOTAL_RESET);
    auto* apply = Named(new QPushButton(QStringLiteral("Apply"), this), IDC_APPLY);
    auto* exit = Named(new QPushButton(QStringLiteral("EXIT"), this), IDC_EXIT);
    // Apply alone is the default button, so Enter applies the changes rather than resetting the
    // total or closing.
    reset->setAutoDefault(false);
    exit->setAutoDefault(false);
    apply->setDefault(true);

    auto* flowBox = new QGroupBox(QStringLiteral(" Flow Rate "), this);
    auto* flow = new QFormLayout(flowBox);
    flow->addRow(QStringLiteral("Unit :"), m_unit);
    flow->addRow(QStringLiteral("Upper Range :"), m_upper);
    flow->addRow(QStringLiteral("Lower Range :"), m_lower);
    auto* pulseBox = new QGroupBox(QStringLiteral(" Pulse "), this);
    auto* pulse = new QFormLayout(pulseBox);
    pulse->addRow(QStringLiteral("Pulse Scale :"), m_scale);
    pulse->addRow(QStringLiteral("Pulse Width :"), m_width);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(exit);
    m_result = new QLabel(this);
    m_result->setObjectName(QString::number(IDC_RESULT));
    m_result->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(flowBox);
    layout->addWidget(pulseBox);
    layout->addWidget(m_result);
    layout->addLayout(buttons);

    // The range boxes go through the field helper. OnReceive sets these floats and calls
    // ShowFields. Fields().Update(true) takes the text back into them before a range write and
    // returns false when it cannot.
    Fields().Float(&m_fUpper, m_upper);
    Fields().Float(&m_fLower, m_lower);

    // Only the user's changes count: values the dialog shows from the device are not written back.
    auto range = [this] {
        if (!IsShowing())
            m_bRangeChanged = true;
    };
    connect(m_unit, &QComboBox::currentIndexChanged, this, range);
    connect(m_upper, &QLineEdit::textChanged, this, range);
    connect(m_lower, &QLineEdit::textChanged, this, range);
    connect(m_scale, &QComboBox::currentIndexChanged, this, [this] {
        if (!IsShowing())
            m_bScaleChanged = true;
    });
    connect(m_width, &QComboBox::currentIndexChanged, this, [this] {
        if (!IsShowing())
            m_bWidthChanged = true;
    });
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnTotalReset(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

int CTotalizeDlg::ScaleRowOf(float value) {
    for (int i = 0; i < static_cast<int>(std::size(kScales)); ++i)
        if (value > kScales[i].above && value <= kScales[i].upTo)
            return i;
    return -1;
}

void CTotalizeDlg::OnInitDialog() {
    BecomeReceiver();
    // The unit list is filled and cleared inside Showing, so doing so does not count as a user
    // change of the range.
    Showing([this] {
        hart::FillFlowUnitCombo(m_unit);
        m_unit->setCurrentIndex(-1);
        ShowFields();
    });
    // Range, scale and width are read in that order; each answer's OnReceive sends the next queued
    // command.
    QueueCommand(189);
    QueueCommand(188);
    QueueCommand(237);
    SendNext();
}

void CTotalizeDlg::OnApply() {
    // A range that cannot be taken is not queued; the box named the field and the change stays.
    if (m_bRangeChanged && !Fields().Update(true))
        return;
    // Anything still queued is dropped, so only the flagged writes go out, in the order scale,
    // range, width. Each flag is cleared as its write is queued. PrepareRequest sets the range
    // flag again if that write cannot be built.
    m_CommandQueue.RemoveAll();
    if (m_bScaleChanged) {
        m_bScaleChanged = false;
        QueueCommand(178);
    }
    if (m_bRangeChanged) {
        m_bRangeChanged = false;
        QueueCommand(179);
    }
    if (m_bWidthChanged) {
        m_bWidthChanged = false;
        QueueCommand(247);
    }
    SendWhenFree();
}

void CTotalizeDlg::OnTotalReset() {
    // The result line is cleared before the prompt, so a cancelled reset shows nothing left over
    // from an earlier one.
    m_result->clear();
    // The total may be a variable the control system reads.
    if (!loop_prompts::ConfirmManual(Host(), Host().CurrentDevice()))
        return;
    // Set only after the user confirms, so the answer to 177 offers the return of the loop only
    // for a reset that was really sent.
    m_bLoopPromptAfter = true;
    QueueCommand(177);
    SendWhenFree();
}

// Builds the data of a write just before it is sent. Reads fall to the default case and go out
// with no data (byteCount 0). Returning false after DropCommand keeps the command from being sent.
bool CTotalizeDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    switch (command) {
    case 179: {
        const int row = m_unit->currentIndex();
        // With no unit chosen the write is dropped and the range flag is set again, so the next
        // Apply tries it again.
        if (row < 0) {
            vmc::PlainBox(QStringLiteral("Select a Unit!"));
            m_unit->setFocus();
            m_bRangeChanged = true;
            DropCommand();
            return false;
        }
        // The text is checked again here because it can change between Apply and the moment the
        // request is built.
        if (!Fields().Update(true)) {
            m_bRangeChanged = true;
            DropCommand();
            return false;
        }
        Comm().SetRequestOffset(0);
        // The combo row is used directly as an index into FlowUnitTable, so the list must be
        // filled in that table's order. The 9 bytes are the unit byte plus two 4-byte floats,
        // lower before upper.
        Comm().SetXInt8(hart::FlowUnitTable()[static_cast<std::size_t>(row)].code);
        Comm().SetRequestOffset(1);
        Comm().SetFloat(m_fLower);
        Comm().SetRequestOffset(2);
        Comm().SetFloat(m_fUpper);
        byteCount = 9;
        return true;
    }
    case 178: {
        const int row = m_scale->currentIndex();
        Comm().SetRequestOffset(0);
        // With no scale chosen, 0.0 is written; ScaleRowOf maps it to no row when it is read back.
        Comm().SetFloat(row >= 0 ? kScales[row].value : 0.0f);
        byteCount = 4;
        return true;
    }
    case 247:
        Comm().SetRequestOffset(0);
        // The selected width's row index is sent as one byte, or kNoWidth when none is selected.
        Comm().SetXInt8(m_width->currentIndex() >= 0 ? m_width->currentIndex() : kNoWidth);
        byteCount = 1;
        return true;
    default:
        return true;
    }
}

// Reports the command as an error with code 4 and its number, then moves focus to the field that
// the refused command concerns.
void CTotalizeDlg::Refused(int command, QWidget* focus) {
    ReportCommandError(4, QString::number(command));
    if (focus)
        focus->setFocus();
}

// Answers to reads and writes share a branch. Every path, including the early returns on an empty
// answer, ends with SendNext so the queue keeps moving.
void CTotalizeDlg::OnReceive(int command, int dataCount) {
    switch (command) {
    case 177: {
        // A device that could not reset says so by its response code or by leaving out the data.
        const int code = Host().Relay().LastResponseCode();
        if (dataCount <= 0 || code == 9 || code == 10) {
            ReportCommandError(4, QStringLiteral("177"));
            // An "Error: " prefix is dropped from the code's text. When the text is empty or
            // "UnDefined", or the code is 0 (which reaches here only when the data was missing),
            // the bare number is shown instead, as "response code 0".
            QString reason = hart::ResponseCodeText(177, code).trimmed();
            if (reason.startsWith(QLatin1String("Error: ")))
                reason = reason.mid(7);
            if (reason.isEmpty() || reason == QLatin1String("UnDefined") || code == 0)
                reason = QStringLiteral("response code %1").arg(code);
            m_result->setText(QStringLiteral("Total Reset refused: %1. The total was not reset").arg(reason));
        } else {
            m_result->setText(QStringLiteral("Total reset: the transmitter has cleared its total"));
        }
        // std::exchange clears the flag, so the return prompt is offered once per confirmed reset,
        // whether the device reset its total or refused.
        if (std::exchange(m_bLoopPromptAfter, false))
            loop_prompts::MayReturnToAutomatic(Host(), Host().CurrentDevice());
        break;
    }
    case 178:
    case 188:
        if (dataCount <= 0) {
            Refused(command, m_scale);
            SendNext();
            return;
        }
        Comm().SetResponseOffset(0);
        // A scale outside every band clears the selection and warns, rather than picking the
        // nearest row.
        if (const int row = ScaleRowOf(Comm().GetFloat()); row >= 0) {
            Showing([&] { m_scale->setCurrentIndex(row); });
        } else {
            Showing([&] { m_scale->setCurrentIndex(-1); });
            vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Can not support scale to this VMC70 version.  "));
        }
        break;
    case 179:
    case 189:
        if (dataCount <= 0) {
            Refused(command, m_upper);
            SendNext();
            return;
        }
        Comm().SetResponseOffset(0);
        // FindCodeIndex maps the unit code read from the device to its row in the unit list.
        Showing([&] { m_unit->setCurrentIndex(hart::FindCodeIndex(hart::FlowUnitTable(), Comm().GetXInt8())); });
        Comm().SetResponseOffset(1);
        m_fLower = Comm().GetFloat();
        Comm().SetResponseOffset(2);
        m_fUpper = Comm().GetFloat();
        ShowFields(); // only the range has fields; other answers leave what the user is typing
        break;
    case 237:
    case 247:
        if (dataCount <= 0) {
            Refused(command, m_width);
            SendNext();
            return;
        }
        Comm().SetResponseOffset(0);
        Showing([&] {
            const int index = Comm().GetXInt8();
            // A byte past the end of the list, such as the 255 written for no width, shows no
            // selection.
            m_width->setCurrentIndex(index < m_width->count() ? index : -1);
        });
        break;
    default:
        break;
    }
    SendNext();
}
