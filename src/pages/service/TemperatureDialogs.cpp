/*
 * Two production-side temperature tools built on CServiceDialog. Initialize For Temp is a state
 * machine on m_nStep. Step 0 sends command 0, and steps 1 and 3 send 210 and check the PV against
 * a window. Steps 2 and 4 send 152 to switch the sensor, then wait on a settle timer before going
 * on. Refusals are resent by its own timer, and a silent link ends the run as Bad. CJ Change sends
 * one read or one write at a time, disables Read and Write until an answer or give-up, and shows
 * every answer in the read row.
 */
#include "pages/service/TemperatureDialogs.h"

#include "hart/Codecs.h"
#include "hart/LinkRelay.h"
#include "hart/MakerCommands.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <bit>

using namespace hart::maker;

namespace {

// Tags a widget with its resource id as decimal text in its object name, for example 1180 becomes
// "1180". It returns the widget so creation and tagging fit in one expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

const QString kPv1Hint = QStringLiteral("(PV : 63 ± 5℃)");
const QString kPv2Hint = QStringLiteral("(PV : 50 ± 5℃)");
// Each window is the hint's centre ± 5, so 63 gives 58..68 and 50 gives 45..55. Both ends count as
// in range.
constexpr float kPv1Low = 58.0f, kPv1High = 68.0f;
constexpr float kPv2Low = 45.0f, kPv2High = 55.0f;
// Consecutive refusals tolerated per run. The counter is pre-incremented and compared with >, so
// refusals 1 to 3 are resent and the fourth fails the check.
constexpr int kMaxRefusals = 3;

} // namespace

// ---- Initialize For Temp ----

CInitializeForTempDlg::CInitializeForTempDlg(IPageHost& host, QWidget* parent) : CServiceDialog(host, parent) {
    setWindowTitle(QStringLiteral("Initialize For Temp"));
    const struct {
        int id;
        const char* text;
    } checks[] = {{IDC_COMM_TEST, "Communication Test"},
                  {IDC_DATA_TEST1, "Data Test"},
                  {IDC_SENSOR_CHANGE, "Sensor Type Change"},
                  {IDC_DATA_TEST2, "Data Test"},
                  {IDC_SENSOR_BACK, "Sensor Type Change(RTD)"}};
    auto* grid = new QGridLayout;
    // The order matters: OnReceive and OnTimer tick m_checks[0..4] by step index. The boxes are
    // disabled, so only the code ticks them.
    for (std::size_t i = 0; i < m_checks.size(); ++i) {
        auto* c = Named(new QCheckBox(QString::fromUtf8(checks[i].text), this), checks[i].id);
        c->setEnabled(false);
        m_checks[i] = c;
        grid->addWidget(c, static_cast<int>(i), 0);
    }
    m_pv1 = Named(new QLabel(kPv1Hint, this), IDC_PV1);
    m_pv2 = Named(new QLabel(kPv2Hint, this), IDC_PV2);
    // The PV hints sit beside the two Data Test rows (rows 1 and 3), and the CJ note sits beside
    // the sensor change row.
    grid->addWidget(m_pv1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("( RTD -> T/C-E CJ off )"), this), 2, 1);
    grid->addWidget(m_pv2, 3, 1);

    auto* select = new QGroupBox(QStringLiteral("Select"), this);
    auto* selectRow = new QHBoxLayout(select);
    m_tc = Named(new QRadioButton(QStringLiteral("TC"), select), IDC_TC);
    auto* rtd = Named(new QRadioButton(QStringLiteral("RTD"), select), IDC_RTD);
    // TC is preselected. With it, a run ends after the second reading and never switches back to
    // RTD.
    m_tc->setChecked(true);
    selectRow->addWidget(m_tc);
    selectRow->addWidget(rtd);
    auto* resultBox = new QGroupBox(QStringLiteral("Result"), this);
    m_result = Named(new QLabel(resultBox), IDC_RESULT);
    m_result->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(resultBox))->addWidget(m_result);

    m_start = Named(new QPushButton(QStringLiteral("Start"), this), IDC_START);
    auto* exit = Named(new QPushButton(QStringLiteral("Exit"), this), IDC_EXIT);
    m_start->setDefault(true);
    exit->setAutoDefault(false);
    auto* side = new QHBoxLayout;
    side->addWidget(select);
    side->addWidget(resultBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(side);
    layout->addLayout(buttons);
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Resets every per-run field before the first send. Killing both timers stops a leftover settle or
// resend from an earlier run from firing into this one.
void CInitializeForTempDlg::OnStart() {
    if (vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Are you ready?"), vmc::BoxIcon::Question, vmc::MB_OKCANCEL) !=
        vmc::IDOK)
        return;
    for (QAbstractButton* c : m_checks)
        c->setChecked(false);
    m_pv1->setText(kPv1Hint);
    m_pv2->setText(kPv2Hint);
    m_result->clear();
    KillTimer(kSettleTimer);
    KillTimer(kResendTimer);
    m_nStep = 0;
    m_nRefusals = 0;
    m_bRunning = true;
    m_start->setEnabled(false);
    // The transmitter under test is alone on the line at address 0.
    Comm().SetPollingAddress(0);
    Host().UpdatePollingPane();
    BecomeReceiver();
    // Step 0 sends command 0; any accepted answer to it is the communication test.
    SendStep(0);
}

// Stores the sensor so PrepareRequest can build 152's body at send time. Other commands get sensor
// 0.
void CInitializeForTempDlg::SendStep(int command, std::uint8_t sensor) {
    m_nSensor = sensor;
    QueueCommand(command);
    SendWhenFree(); // or when the transaction in flight ends
}

bool CInitializeForTempDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    // Only 152 carries request data: item 0 is the fixed value 1 and item 1 is the sensor code,
    // for example kTcSensor 49. Every other command goes out empty.
    if (command == 152) {
        Comm().SetRequestOffset(0);
        Comm().SetXInt8(1);
        Comm().SetRequestOffset(1);
        Comm().SetXInt8(m_nSensor);
        byteCount = 2;
    }
    return true;
}

float CInitializeForTempDlg::ReadPv() {
    // The PV is taken from item 2 of command 210's answer.
    Comm().SetResponseOffset(2);
    return Comm().GetFloat();
}

// Ends the run. Clearing the command queue keeps a step that is queued but not yet sent from going
// out after the result is shown.
void CInitializeForTempDlg::Finish(bool good) {
    m_bRunning = false;
    KillTimer(kSettleTimer);
    KillTimer(kResendTimer);
    m_CommandQueue.RemoveAll();
    m_result->setText(good ? QStringLiteral("Good!!") : QStringLiteral("Bad!!"));
    m_start->setEnabled(true);
}

void CInitializeForTempDlg::OnReceive(int command, int dataCount) {
    // Answers that arrive after Finish or done are dropped.
    if (!m_bRunning)
        return;
    // On a refusal the command is parked in m_nPending and the resend timer started. Any good
    // answer resets the count, so the limit applies to one run of refusals in a row.
    if (IsRefusedAnswer(Host().Relay().LastResponseCode(), dataCount)) {
        // Asked again after a pause a few times; a transmitter that keeps refusing fails the test.
        if (++m_nRefusals > kMaxRefusals) {
            ReportCommandError(4, QString::number(command));
            Finish(false);
            return;
        }
        m_nPending = command;
        SetTimer(kResendTimer, kResendMs);
        return;
    }
    m_nRefusals = 0;
    switch (command) {
    case 0:
        // The step guards drop stray or repeated answers that don't match the step in hand.
        if (m_nStep != 0)
            return;
        m_checks[0]->setChecked(true);
        m_nStep = 1;
        SendStep(210);
        break;
    // Step 1 is the RTD reading and step 3 the thermocouple reading. For example, 62.5 at step 1
    // is inside 58..68 and leads to step 2, while 70 ends the run as Bad.
    case 210: {
        if (m_nStep != 1 && m_nStep != 3)
            return;
        const float pv = ReadPv();
        const bool first = m_nStep == 1;
        (first ? m_pv1 : m_pv2)->setText(QString::asprintf("%.4f", static_cast<double>(pv)));
        const bool inRange = first ? (pv >= kPv1Low && pv <= kPv1High) : (pv >= kPv2Low && pv <= kPv2High);
        if (!inRange) {
            Finish(false);
            return;
        }
        if (first) {
            m_nStep = 2;
            m_checks[1]->setChecked(true);
            SendStep(152, kTcSensor);
            return;
        }
        // With TC chosen the run is Good here. With RTD it switches back with kRtdSensor, and the
        // settle timer later ticks the last box.
        m_nStep = 4;
        m_checks[3]->setChecked(true);
        if (m_tc->isChecked())
            Finish(true);
        else
            SendStep(152, kRtdSensor);
        break;
    }
    case 152:
        // The switch-over answer only starts the 10 s settle timer. The next step comes from
        // OnTimer, which gives the sensor time before it is read.
        if (m_nStep == 2 || m_nStep == 4)
            SetTimer(kSettleTimer, kSettleMs);
        break;
    default:
        break;
    }
}

void CInitializeForTempDlg::OnTimer(int id) {
    // Both timers are used as one-shots.
    KillTimer(id);
    if (!m_bRunning)
        return;
    if (id == kResendTimer) {
        // The exchange clears the parked command, so one refusal yields one resend. m_nSensor
        // still holds the refused 152's code, so a resent switch-over carries the same sensor.
        const int command = std::exchange(m_nPending, -1);
        if (command >= 0)
            SendStep(command, m_nSensor);
        return;
    }
    if (id != kSettleTimer)
        return;
    // Settling after step 2 leads to the second reading. Settling after step 4 (the RTD
    // switch-back) ends the run as Good.
    if (m_nStep == 2) {
        m_checks[2]->setChecked(true);
        m_nStep = 3;
        SendStep(210);
    } else if (m_nStep == 4) {
        m_checks[4]->setChecked(true);
        Finish(true);
    }
}

// This override replaces the base resend logic: a link failure ends the run as Bad at once.
void CInitializeForTempDlg::OnFail(int state) {
    if (!m_bRunning)
        return;
    // No answer to the first command is the result itself; later it is worth a box.
    if (m_nStep > 0)
        ShowLinkFailure(state);
    Finish(false);
}

// Stops the run and both timers before closing, so neither a timer nor a late answer acts on a
// closing dialog.
void CInitializeForTempDlg::done(int result) {
    m_bRunning = false;
    KillTimer(kSettleTimer);
    KillTimer(kResendTimer);
    CServiceDialog::done(result);
}

// ---- CJ Change ----

CCJChangeDlg::CCJChangeDlg(IPageHost& host, QWidget* parent) : CServiceDialog(host, parent) {
    setWindowTitle(QStringLiteral("CJ Change"));
    auto* grid = new QGridLayout;
    const QStringList heads = {"Mode", "Count", "Value", "Value", "Value", "Value"};
    // The read row's ids are not consecutive: mode is 1228, count 1045, values 1046..1049. The
    // write row counts up from 1050.
    const int readIds[6] = {IDC_READ_MODE, IDC_READ_COUNT, 1046, 1047, 1048, 1049};
    for (int c = 0; c < 6; ++c) {
        grid->addWidget(new QLabel(heads[c], this), 0, c + 1, Qt::AlignCenter);
        m_readRow[static_cast<std::size_t>(c)] = Named(new QLineEdit(this), readIds[c]);
        m_readRow[static_cast<std::size_t>(c)]->setReadOnly(true);
        m_writeRow[static_cast<std::size_t>(c)] = Named(new QLineEdit(this), IDC_WRITE_MODE + c);
        grid->addWidget(m_readRow[static_cast<std::size_t>(c)], 1, c + 1);
        grid->addWidget(m_writeRow[static_cast<std::size_t>(c)], 2, c + 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("Read"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Write"), this), 2, 0);
    m_extra = Named(new QLineEdit(this), IDC_EXTRA);
    m_extraHex = Named(new QLineEdit(this), IDC_EXTRA_HEX);
    m_extra->setReadOnly(true);
    m_extraHex->setReadOnly(true);
    auto* extraRow = new QHBoxLayout;
    extraRow->addWidget(m_extra);
    extraRow->addWidget(m_extraHex);
    extraRow->addStretch(1);

    // Mode is bound as an integer limited to 0..255, and the other five cells as floats. OnWrite's
    // Update(true) copies them into these members before the write goes out.
    Fields().Int(&m_nMode, m_writeRow[0], 0, 255);
    Fields().Float(&m_fCount, m_writeRow[1]);
    for (std::size_t i = 0; i < m_fValues.size(); ++i)
        Fields().Float(&m_fValues[i], m_writeRow[i + 2]);

    const struct {
        int id;
        const char* text;
    } buttons[] = {{IDC_READ, "Read"}, {IDC_COPY, "Copy"}, {IDC_WRITE, "Write"}};
    auto* row = new QHBoxLayout;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = Named(new QPushButton(QString::fromLatin1(buttons[i].text), this), buttons[i].id);
        m_buttons[i]->setAutoDefault(false);
        row->addWidget(m_buttons[i]);
    }
    row->addStretch(1);
    auto* exit = Named(new QPushButton(QStringLiteral("Exit"), this), IDC_EXIT);
    exit->setAutoDefault(false);
    row->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(extraRow);
    layout->addLayout(row);
    connect(m_buttons[0], &QPushButton::clicked, this, [this] { OnRead(); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { OnWrite(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Only Read and Write are disabled while a command is out. Copy stays usable.
void CCJChangeDlg::Busy(bool busy) {
    m_buttons[0]->setEnabled(!busy);
    m_buttons[2]->setEnabled(!busy);
}

void CCJChangeDlg::OnRead() {
    BecomeReceiver();
    Busy(true);
    Send(kColdJunctionRead);
}

void CCJChangeDlg::OnWrite() {
    // Every field of the write row must hold a value: an empty one is not 0.
    if (!Fields().Update(true))
        return;
    BecomeReceiver();
    Busy(true);
    Send(kColdJunctionWrite);
}

// Copies the text of all six cells, not parsed values. An empty read cell makes the matching write
// field empty, which then blocks OnWrite.
void CCJChangeDlg::OnCopy() {
    for (std::size_t i = 0; i < m_readRow.size(); ++i)
        m_writeRow[i]->setText(m_readRow[i]->text());
}

bool CCJChangeDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    if (command != kColdJunctionWrite)
        return true;
    // Write body: item 0 is the mode byte, item 1 the count and items 2..5 the four values as
    // floats.
    Comm().SetRequestOffset(0);
    Comm().SetXInt8(m_nMode);
    Comm().SetRequestOffset(1);
    Comm().SetFloat(m_fCount);
    for (std::size_t i = 0; i < m_fValues.size(); ++i) {
        Comm().SetRequestOffset(static_cast<int>(i) + 2);
        Comm().SetFloat(m_fValues[i]);
    }
    byteCount = kColdJunctionWriteBytes;
    return true;
}

void CCJChangeDlg::OnReceive(int command, int dataCount) {
    // A refusal leaves the read row and the extra fields as they were.
    if (HandleRefusal(command, dataCount))
        return;
    Busy(false);
    auto number = [](float v) { return QString::number(static_cast<double>(v), 'g', 7); };
    // Read and write answers are both shown in the read row: item 0 is the mode and items 1..5 are
    // floats at up to 7 significant digits.
    Comm().SetResponseOffset(0);
    m_readRow[0]->setText(QString::number(Comm().GetXInt8()));
    for (int i = 1; i < 6; ++i) {
        Comm().SetResponseOffset(i);
        m_readRow[static_cast<std::size_t>(i)]->setText(number(Comm().GetFloat()));
    }
    // Only a read answer with more than six items carries the extra float. It is shown as a number
    // and as its four IEEE bytes, most significant first; for example, 1.0 shows "3F 80 00 00".
    if (command == kColdJunctionRead && Comm().ResponseItemCount() > 6) {
        Comm().SetResponseOffset(6);
        const float extra = Comm().GetFloat();
        const auto bits = std::bit_cast<std::uint32_t>(extra);
        m_extra->setText(number(extra));
        m_extraHex->setText(QString::asprintf("%02X %02X %02X %02X", (bits >> 24) & 0xFF, (bits >> 16) & 0xFF,
                                              (bits >> 8) & 0xFF, bits & 0xFF));
    }
}

// Once the resends are spent, the buttons come back so the user can try again.
void CCJChangeDlg::OnGaveUp() { Busy(false); }
