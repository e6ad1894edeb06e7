/*
 * Implements the maker service dialogs For Debug, Test Mode, CFG_MULT and Auto Zeroing on a shared
 * CServiceDialog base. Each dialog becomes the receiver when it opens and sends its read command,
 * then fills its controls from the answer; its write goes out from a button, which stays disabled
 * until an answer comes or the retries give up. The base class treats a refused answer and a link
 * failure alike: the first one is reported, the command ResendCommand names is queued again up to
 * kMaxResends times while the dialog is visible, and OnGaveUp runs when resending stops. For Debug
 * can also repeat its read on a timer.
 */
#include "pages/service/ServiceDialogs.h"

#include "hart/Codecs.h"
#include "hart/LinkRelay.h"
#include "hart/MakerCommands.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <bit>
#include <cmath>
#include <limits>

using namespace hart::maker;

namespace {

// Names the widget with its id in decimal and returns it, so creation and naming fit in one
// expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

void ErrorBox(const QString& text) { vmc::ShowBox(vmc::ProgramTitle(), text, vmc::BoxIcon::Error); }

// Bytes of the float's bit pattern, most significant first, e.g. 1.0f gives "3F 80 00 00".
QString FloatHex(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return QString::asprintf("%02X %02X %02X %02X", (bits >> 24) & 0xFF, (bits >> 16) & 0xFF, (bits >> 8) & 0xFF,
                             bits & 0xFF);
}

// Seven significant digits, e.g. 0.1f shows as "0.1" rather than its longer double expansion.
QString FloatText(float v) { return QString::number(static_cast<double>(v), 'g', 7); }

} // namespace

// An answer without data is always refused; code 0 is accepted, and so are the warning codes; any
// other code, e.g. 16 with data, is refused.
bool IsRefusedAnswer(int responseCode, int dataCount) {
    if (dataCount <= 0)
        return true;
    // 8 and 24..27 are warnings: the command was carried out.
    const bool warning = responseCode == 8 || (responseCode >= 24 && responseCode <= 27);
    return responseCode != 0 && !warning;
}

// ---- Shared ----

bool CServiceDialog::HandleRefusal(int command, int dataCount) {
    // Returns false for an accepted answer, which the caller then parses. For a refused one it
    // returns true, having reported only the first failure of a run and either resent or given up.
    if (!IsRefusedAnswer(Host().Relay().LastResponseCode(), dataCount)) {
        Answered();
        return false;
    }
    if (m_nFailures == 0)
        ReportCommandError(4, QString::number(command));
    if (!Resend())
        OnGaveUp();
    return true;
}

// Link failures count toward the same resend limit as refusals, and only the first one of a run
// shows a box.
void CServiceDialog::OnFail(int state) {
    if (m_nFailures == 0)
        ShowLinkFailure(state);
    if (!Resend())
        OnGaveUp();
}

// Stops when there is nothing to resend, the limit is reached or the dialog is hidden, and resets
// the count so that the next failure is reported again; otherwise the first failure is followed by
// up to kMaxResends resends.
bool CServiceDialog::Resend() {
    const int command = ResendCommand();
    if (command < 0 || m_nFailures >= kMaxResends || !isVisible()) {
        m_nFailures = 0;
        return false;
    }
    ++m_nFailures;
    QueueCommand(command);
    SendNext();
    return true;
}

// ---- For Debug ----

CForDebugDlg::CForDebugDlg(IPageHost& host, QWidget* parent) : CServiceDialog(host, parent) {
    // Three two-row tables, DEC over HEX: one of eight byte columns and two of four float columns
    // each, so eight floats fit in all.
    setWindowTitle(QStringLiteral("For Debug"));
    m_byteCount = Named(new QLineEdit(this), IDC_BYTE_COUNT);
    m_floatCount = Named(new QLineEdit(this), IDC_FLOAT_COUNT);
    m_byteCount->setReadOnly(true);
    m_floatCount->setReadOnly(true);
    m_cycle = Named(new QLineEdit(this), IDC_CYCLE);

    const QStringList titles[3] = {
        {"Debug", "Mode", "Type", "BPROT", "", "", "", ""},
        {"CV_One", "CV_Two", "Vee", "Therm"},
        {"Max/ref[CNT]", "factor", "GND", ""},
    };
    const int ids[3] = {IDC_BYTE_LIST, IDC_FLOAT_LIST, IDC_FLOAT_LIST2};
    for (int i = 0; i < 3; ++i) {
        auto* t = Named(new QTableWidget(2, static_cast<int>(titles[i].size()), this), ids[i]);
        t->setHorizontalHeaderLabels(titles[i]);
        t->setVerticalHeaderLabels({QStringLiteral("DEC"), QStringLiteral("HEX")});
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->horizontalHeader()->setDefaultSectionSize(i == 0 ? 60 : 120);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tall enough for the header and both rows, so no vertical scroll bar is needed.
        t->setMinimumHeight(t->horizontalHeader()->sizeHint().height() + 2 * t->verticalHeader()->defaultSectionSize() + 6);
        m_lists[static_cast<std::size_t>(i)] = t;
    }

    auto* byteBox = new QGroupBox(QStringLiteral("Byte"), this);
    auto* byteLayout = new QVBoxLayout(byteBox);
    auto* byteRow = new QHBoxLayout;
    byteRow->addWidget(new QLabel(QStringLiteral("Byte :"), this));
    byteRow->addWidget(m_byteCount);
    byteRow->addStretch(1);
    byteLayout->addLayout(byteRow);
    byteLayout->addWidget(m_lists[0]);
    auto* floatBox = new QGroupBox(QStringLiteral("Float"), this);
    auto* floatLayout = new QVBoxLayout(floatBox);
    auto* floatRow = new QHBoxLayout;
    floatRow->addWidget(new QLabel(QStringLiteral("Float :"), this));
    floatRow->addWidget(m_floatCount);
    floatRow->addStretch(1);
    floatLayout->addLayout(floatRow);
    floatLayout->addWidget(m_lists[1]);
    floatLayout->addWidget(m_lists[2]);

    auto* apply = Named(new QPushButton(QStringLiteral("Apply"), this), IDC_APPLY);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), IDOK_);
    auto* request = Named(new QPushButton(QStringLiteral("Request"), this), IDC_REQUEST);
    apply->setAutoDefault(false);
    request->setAutoDefault(false);
    ok->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Cycle :"), this));
    buttons->addWidget(m_cycle);
    buttons->addWidget(new QLabel(QStringLiteral("(sec)"), this));
    buttons->addWidget(apply);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(request);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(byteBox);
    layout->addWidget(floatBox);
    layout->addLayout(buttons);
    resize(620, 420);

    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(request, &QPushButton::clicked, this, [this] { OnRequest(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ClearLists();
}

// Returns an empty string for a cell that was never filled.
QString CForDebugDlg::Cell(int list, int row, int column) const {
    const QTableWidgetItem* item = m_lists.at(static_cast<std::size_t>(list))->item(row, column);
    return item ? item->text() : QString();
}

void CForDebugDlg::OnInitDialog() {
    BecomeReceiver();
    Send(kDebugRead);
}

// The debug read carries no request data.
bool CForDebugDlg::PrepareRequest(int, int& byteCount) {
    byteCount = 0;
    return true;
}

void CForDebugDlg::ClearLists() {
    for (QTableWidget* t : m_lists)
        t->clearContents();
    m_byteCount->clear();
    m_floatCount->clear();
}

void CForDebugDlg::OnReceive(int command, int dataCount) {
    if (command != kDebugRead)
        return;
    // A refused answer empties the lists: what they showed belongs to an earlier answer.
    if (HandleRefusal(command, dataCount)) {
        ClearLists();
        return;
    }
    ShowBlock();
}

// The answer holds a byte count in item 0, a float count in item 1, the bytes from item 2 and the
// floats from item 2 + a.
void CForDebugDlg::ShowBlock() {
    ClearLists();
    const int items = Comm().ResponseItemCount();
    Comm().SetResponseOffset(0);
    const int a = Comm().GetXInt8();
    Comm().SetResponseOffset(1);
    const int b = Comm().GetXInt8();
    m_byteCount->setText(QString::number(a));
    m_floatCount->setText(QString::number(b));
    // Values the counts announce but the answer does not carry, and any beyond the eight places,
    // are not shown.
    const int bytes = std::min({a, kSlots, std::max(0, items - 2)});
    const int floats = std::min({b, kSlots, std::max(0, items - 2 - a)});
    auto set = [](QTableWidget* t, int column, const QString& dec, const QString& hex) {
        t->setItem(0, column, new QTableWidgetItem(dec));
        t->setItem(1, column, new QTableWidgetItem(hex));
    };
    for (int i = 0; i < kSlots; ++i) {
        if (i < bytes) {
            Comm().SetResponseOffset(2 + i);
            const int v = Comm().GetXInt8();
            set(m_lists[0], i, QString::number(v), QString::asprintf("%02X", v));
        } else {
            set(m_lists[0], i, QStringLiteral("0"), QStringLiteral("0"));
        }
    }
    for (int i = 0; i < kSlots; ++i) {
        // Floats 0 to 3 go to the first float table and 4 to 7 to the second, in column i % 4.
        QTableWidget* t = m_lists[i < 4 ? 1 : 2];
        if (i < floats) {
            Comm().SetResponseOffset(2 + a + i);
            const float v = Comm().GetFloat();
            set(t, i % 4, QString::asprintf("%f", static_cast<double>(v)), FloatHex(v));
        } else {
            set(t, i % 4, QStringLiteral("0"), QStringLiteral("0"));
        }
    }
}

// An empty field passes the first check as 0 and gets "No Data!"; text that is not a number, a
// negative value or one above kMaxCycleS gets "Invalid Data!".
void CForDebugDlg::OnApply() {
    bool ok = false;
    const int seconds = m_cycle->text().trimmed().toInt(&ok);
    if (!ok && !m_cycle->text().trimmed().isEmpty()) {
        ErrorBox(QStringLiteral("Invalid Data!"));
        return;
    }
    if (seconds == 0) {
        vmc::PlainBox(QStringLiteral("No Data!"));
        return;
    }
    if (seconds < 0 || seconds > kMaxCycleS) {
        ErrorBox(QStringLiteral("Invalid Data!"));
        return;
    }
    // The timer runs in milliseconds, e.g. 5 seconds gives 5000.
    SetTimer(kCycleTimer, seconds * 1000); // on the time scale
}

void CForDebugDlg::OnTimer(int id) {
    if (id != kCycleTimer)
        return;
    // A request still open (a slow line) is not stacked with another one.
    if (LinkFree() && m_CommandQueue.IsEmpty())
        Send(kDebugRead);
}

// A manual request ends the periodic reads and starts from empty lists.
void CForDebugDlg::OnRequest() {
    KillTimer(kCycleTimer);
    ClearLists();
    Send(kDebugRead);
}

void CForDebugDlg::keyPressEvent(QKeyEvent* e) {
    // Escape asks once more, as "Request" does; the window closes with "OK" or its close button.
    if (e->key() == Qt::Key_Escape) {
        OnRequest();
        return;
    }
    CServiceDialog::keyPressEvent(e);
}

// The timer stops however the dialog closes, so no periodic read is sent after it is gone.
void CForDebugDlg::done(int result) {
    KillTimer(kCycleTimer);
    CServiceDialog::done(result);
}

// ---- Test Mode ----

namespace {
// The code is stored as the combo item's data, so SelectCode finds the row by code, not by
// position.
struct TestModeRow {
    int code;
    const char* label;
};
constexpr TestModeRow kTestModes[] = {{0, "Mode 0 (Normal Mode)"}, {1, "Mode 1 (Button Status)"}};
} // namespace

CTestModeDlg::CTestModeDlg(IPageHost& host, QWidget* parent) : CServiceDialog(host, parent) {
    setWindowTitle(QStringLiteral("Test Mode"));
    m_mode = Named(new QComboBox(this), IDC_MODE);
    for (const TestModeRow& r : kTestModes)
        m_mode->addItem(QString::fromLatin1(r.label), r.code);
    m_mode->setCurrentIndex(0);
    auto* box = new QGroupBox(QStringLiteral("Mode Control Box"), this);
    (new QVBoxLayout(box))->addWidget(m_mode);
    m_ok = Named(new QPushButton(QStringLiteral("OK"), this), IDC_OK);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), IDC_CANCEL);
    m_ok->setDefault(true);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTestModeDlg::OnInitDialog() {
    BecomeReceiver();
    Send(kTestModeRead);
}

// A code that no row carries leaves the current selection as it is.
void CTestModeDlg::SelectCode(int code) {
    const int row = m_mode->findData(code);
    if (row >= 0)
        m_mode->setCurrentIndex(row);
}

void CTestModeDlg::OnOk() {
    // "OK" closes on the device's answer, so that a refused mode is not taken for a set one.
    m_ok->setEnabled(false);
    Send(kTestModeWrite);
}

// The read carries no data; the write sends the bytes EncodeTestMode gives for the selected code.
bool CTestModeDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    if (command != kTestModeWrite)
        return true;
    const hart::Bytes b = EncodeTestMode(static_cast<std::uint8_t>(m_mode->currentData().toInt()));
    for (std::size_t i = 0; i < b.size(); ++i) {
        Comm().SetRequestOffset(static_cast<int>(i));
        Comm().SetXInt8(b[i]);
    }
    byteCount = static_cast<int>(b.size());
    return true;
}

// The read answer carries the mode in item 0 and the write answer in item 4; only the write answer
// closes the dialog.
void CTestModeDlg::OnReceive(int command, int dataCount) {
    if (HandleRefusal(command, dataCount))
        return;
    if (command == kTestModeRead) {
        Comm().SetResponseOffset(0);
        SelectCode(Comm().GetXInt8());
    } else if (command == kTestModeWrite) {
        Comm().SetResponseOffset(4);
        SelectCode(Comm().GetXInt8());
        accept();
    }
}

// After resending stops, OK is enabled again so the user can retry.
void CTestModeDlg::OnGaveUp() { m_ok->setEnabled(true); }

// ---- CFG_MULT ----

CCfgMultDlg::CCfgMultDlg(IPageHost& host, QWidget* parent) : CServiceDialog(host, parent) {
    setWindowTitle(QStringLiteral("CFG_MULT"));
    m_mult = Named(new QLineEdit(this), IDC_MULT);
    m_avRate = Named(new QLineEdit(this), IDC_AVRATE);
    m_cycleTime = Named(new QLineEdit(this), IDC_CYCLETIME);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("CFG_MULT :"), this), 0, 0);
    form->addWidget(m_mult, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("CFG_AVRATE :"), this), 1, 0);
    form->addWidget(m_avRate, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("( 0 ~ 4095 )"), this), 1, 2);
    form->addWidget(new QLabel(QStringLiteral("CFG_CYCLETIME :"), this), 2, 0);
    form->addWidget(m_cycleTime, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("( us )"), this), 2, 2);
    m_apply = Named(new QPushButton(QStringLiteral("Apply"), this), IDC_APPLY);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), IDC_CANCEL);
    m_apply->setDefault(true);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Apply stays disabled until the read answers or the retries give up.
void CCfgMultDlg::OnInitDialog() {
    BecomeReceiver();
    m_apply->setEnabled(false);
    Send(kCfgMultRead);
}

void CCfgMultDlg::OnApply() {
    bool okMult = false, okRate = false, okCycle = false;
    const double mult = m_mult->text().trimmed().toDouble(&okMult);
    const int avRate = m_avRate->text().trimmed().toInt(&okRate);
    const double cycle = m_cycleTime->text().trimmed().toDouble(&okCycle);
    // An empty or unreadable field is not 0; a value past its twelve bits would change the other.
    const auto word = okRate && okCycle ? PackCfgWord(avRate, cycle) : std::nullopt;
    // The float-range check keeps the cast below from overflowing, e.g. "1e39" reads as a double
    // but is refused.
    if (!okMult || !std::isfinite(mult) || std::fabs(mult) > std::numeric_limits<float>::max() || !word) {
        ErrorBox(QStringLiteral("Wrong Number!"));
        return;
    }
    m_fMult = static_cast<float>(mult);
    m_nWord = *word;
    m_apply->setEnabled(false);
    Send(kCfgMultWrite);
}

// Four bytes of float in item 0 and a 32-bit word in item 1 make the 8 bytes.
bool CCfgMultDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    if (command != kCfgMultWrite)
        return true;
    Comm().SetRequestOffset(0);
    Comm().SetFloat(m_fMult);
    Comm().SetRequestOffset(1);
    Comm().SetULONG(m_nWord);
    byteCount = 8;
    return true;
}

// Read and write answers share one layout: the float, then the word split into average rate and
// cycle time.
void CCfgMultDlg::OnReceive(int command, int dataCount) {
    if (HandleRefusal(command, dataCount))
        return;
    Comm().SetResponseOffset(0);
    const float mult = Comm().GetFloat();
    Comm().SetResponseOffset(1);
    const std::uint32_t word = Comm().GetULONG();
    m_mult->setText(FloatText(mult));
    m_avRate->setText(QString::number(CfgAvRate(word)));
    m_cycleTime->setText(QString::number(CfgCycleTime(word)));
    m_apply->setEnabled(true);
}

void CCfgMultDlg::OnGaveUp() { m_apply->setEnabled(true); }

// ---- Auto Zeroing ----

CAutoZeroingDlg::CAutoZeroingDlg(IPageHost& host, QWidget* parent) : CServiceDialog(host, parent) {
    // The check count is limited to the int16 range because it is sent with SetInt16.
    setWindowTitle(QStringLiteral("Auto Zeroing"));
    auto* count = Named(new QLineEdit(this), IDC_CHECK_COUNT);
    const struct {
        int id;
        const char* label;
    } rates[] = {{IDC_ZERO_BAND, "Zero Band :"},
                 {IDC_AVOID_BAND, "Avoid Band :"},
                 {IDC_SHIFT_LIMIT, "Shift Limit :"},
                 {IDC_VARIATION, "Variation :"},
                 {IDC_ESCAPE, "Escape :"}};
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Check Count :"), count);
    Fields().Int(&m_nCheckCount, count, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
    auto* box = new QGroupBox(QStringLiteral("Rate Setting"), this);
    auto* rateForm = new QFormLayout(box);
    // The rate edits are bound to m_fRates in table order, which is also the order they take in
    // the request and the answer.
    for (std::size_t i = 0; i < std::size(rates); ++i) {
        auto* edit = Named(new QLineEdit(this), rates[i].id);
        rateForm->addRow(QString::fromLatin1(rates[i].label), edit);
        Fields().Float(&m_fRates[i], edit);
    }
    m_apply = Named(new QPushButton(QStringLiteral("Apply"), this), IDC_APPLY);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), IDC_CLOSE);
    m_apply->setDefault(true);
    close->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(box);
    layout->addLayout(buttons);
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CAutoZeroingDlg::OnInitDialog() {
    BecomeReceiver();
    m_apply->setEnabled(false);
    Send(kAutoZeroRead);
}

// A bad field gets its box from Fields().Update(true), and nothing is sent.
void CAutoZeroingDlg::OnApply() {
    if (!Fields().Update(true))
        return;
    m_apply->setEnabled(false);
    Send(kAutoZeroWrite);
}

// Item 0 holds the check count as int16, and items 1 onward hold one float per rate.
bool CAutoZeroingDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    if (command != kAutoZeroWrite)
        return true;
    Comm().SetRequestOffset(0);
    Comm().SetInt16(m_nCheckCount);
    for (std::size_t i = 0; i < m_fRates.size(); ++i) {
        Comm().SetRequestOffset(static_cast<int>(i) + 1);
        Comm().SetFloat(m_fRates[i]);
    }
    byteCount = kAutoZeroBytes;
    return true;
}

// The answer uses the same layout as the request; ShowFields then writes the values into the
// edits.
void CAutoZeroingDlg::OnReceive(int command, int dataCount) {
    if (HandleRefusal(command, dataCount))
        return;
    Comm().SetResponseOffset(0);
    m_nCheckCount = Comm().GetInt16();
    for (std::size_t i = 0; i < m_fRates.size(); ++i) {
        Comm().SetResponseOffset(static_cast<int>(i) + 1);
        m_fRates[i] = Comm().GetFloat();
    }
    ShowFields();
    m_apply->setEnabled(true);
}

// After resending stops, Apply is enabled again.
void CAutoZeroingDlg::OnGaveUp() { m_apply->setEnabled(true); }
