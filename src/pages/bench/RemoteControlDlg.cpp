/*
 * Drives a multimeter and a transmitter together to hold or trim the transmitter's analog output.
 * Meter requests wait in m_meterQueue and go out one at a time through CMeterExchange; each answer
 * comes back as kMeterAnswer and starts the next request. Transmitter commands go through
 * CHartClient's queue: 2 reads the output, 40 sets or lets go of a fixed output, 45 and 46 send
 * the measured value at the low and high point. A lock fixes the output at a target, reads the
 * meter after a settling time, corrects the target until the reading is in band, holds it, and
 * rechecks it by timer. Closing waits until the fixed output has been let go.
 */
#include "pages/bench/RemoteControlDlg.h"

#include "bench/instruments/MeterReply.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Sets the object name to the decimal control id and returns the same pointer.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// The meter's worker posts this when an exchange ends; wParam is the request.
constexpr unsigned kMeterAnswer = vmc::WM_USER + 0x380;

// These arrays follow the order of the five combo items; a row outside 0 to 4 falls back to row 3.
constexpr const char* kNplcTexts[] = {".02", ".2", "1", "10", "100"};
constexpr double kNplcCycles[] = {0.02, 0.2, 1.0, 10.0, 100.0};
constexpr int kDefaultNplcRow = 3;

QString LockText(int index, bool pressed) {
    const int mA = static_cast<int>(CRemoteControlDlg::kLockCurrents[static_cast<std::size_t>(index)]);
    if (pressed) return QStringLiteral("UnLock %1mA").arg(mA);
    return QStringLiteral("Lock %1mA").arg(mA);
}

QString Milliamps(double mA) {
    return QString::number(mA, 'f', 4);
}

} // namespace

namespace remote_meter {

// Builds the meter's measurement text, for example row 0 gives ";:sens:curr:dc:nplc
// .02\n;:sens:zero:auto on\n;read?\n".
std::string Measurement(int nplcRow) {
    const char* nplc = nplcRow >= 0 && nplcRow < 5 ? kNplcTexts[nplcRow] : kNplcTexts[kDefaultNplcRow];
    return std::string(";:sens:curr:dc:nplc ") + nplc + "\n;:sens:zero:auto on\n;read?\n";
}

double ReadingSeconds(int nplcRow) {
    return (nplcRow >= 0 && nplcRow < 5 ? kNplcCycles[nplcRow] : kNplcCycles[kDefaultNplcRow]) / 50.0;
}

} // namespace remote_meter

CRemoteControlDlg::CRemoteControlDlg(IPageHost& host, const vmc::SerialSettings& line, int portNumber,
                                     QWidget* parent, vmc::SerialPortFactory factory)
    : QDialog(parent), CHartClient(host), m_nPort(portNumber),
      m_meter(std::make_unique<CMeterExchange>(Handle(), kMeterAnswer, std::move(factory))) {
    setWindowTitle(QStringLiteral("Remote Control - Multimeter"));

    auto readOnly = [this](int id) {
        auto* e = Named(new QLineEdit(this), id);
        e->setReadOnly(true);
        return e;
    };
    m_model = readOnly(IDC_MODEL);
    m_maker = readOnly(IDC_MAKER);
    m_nplc = Named(new QComboBox(this), IDC_NPLC);
    m_nplc->addItems({QStringLiteral("0.02"), QStringLiteral("0.2"), QStringLiteral("1"),
                      QStringLiteral("10"), QStringLiteral("100")});
    auto* measure = Named(new QPushButton(QStringLiteral("측정"), this), IDC_MEASURE);
    measure->setDefault(true);
    m_recheck = Named(new QSpinBox(this), IDC_RECHECK);
    // Sets the seconds between rechecks of a held output; HoldCheck uses this value for its timer.
    m_recheck->setRange(5, 60);
    m_recheck->setValue(5);
    m_measured = readOnly(IDC_MEASURED);
    m_deviation = readOnly(IDC_DEVIATION);
    m_status = Named(new QLabel(QStringLiteral("측정중..."), this), IDC_STATUS);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_tx = readOnly(IDC_TX);

    auto* output = new QGroupBox(QStringLiteral(" Analog Output Calibration "), this);
    auto* outputGrid = new QGridLayout(output);
    // Each of the five checkable lock buttons passes its index and pressed state to OnLock.
    for (int i = 0; i < 5; ++i) {
        auto* b = Named(new QPushButton(i == 1 ? QStringLiteral("Lock8mA") : LockText(i, false), output),
                        IDC_LOCK_5 + i);
        b->setCheckable(true);
        b->setAutoDefault(false);
        connect(b, &QPushButton::toggled, this, [this, i](bool on) { OnLock(i, on); });
        m_lock[static_cast<std::size_t>(i)] = b;
        outputGrid->addWidget(b, 0, i);
    }
    m_calibration = Named(new QPushButton(QStringLiteral("Calibration"), output), IDC_CALIBRATION);
    m_calibration->setAutoDefault(false);
    outputGrid->addWidget(m_calibration, 1, 0, 1, 5);
    auto* close = Named(new QPushButton(QStringLiteral("Close"), this), IDC_CLOSE);
    close->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("기기 명칭 :"), m_model);
    form->addRow(QStringLiteral("생산 업체 :"), m_maker);
    form->addRow(QStringLiteral("측정 주기 :"), m_nplc);
    form->addRow(QStringLiteral("재측정 시간 :"), m_recheck);
    form->addRow(QStringLiteral("측정값 :"), m_measured);
    form->addRow(QStringLiteral("오차:"), m_deviation);
    form->addRow(QStringLiteral("Tx 값:"), m_tx);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(measure);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(output);
    layout->addLayout(buttons);

    connect(measure, &QPushButton::clicked, this, [this] { OnMeasure(); });
    connect(m_calibration, &QPushButton::clicked, this, [this] { OnCalibration(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Set before the first meter request, because SendNextMeter reads this index to build a
    // measurement.
    m_nplc->setCurrentIndex(kDefaultNplcRow);
    std::string error;
    // A missing path or a failed open only shows a box. The identity request is still queued, and
    // SendNextMeter then finds the meter closed and stops the step with a message.
    if (line.path.empty() || !m_meter->Open(line, &error))
        vmc::PlainBox(QStringLiteral("Com%1 사용중").arg(m_nPort));
    QueueMeter(kIdentityRequest);
    SendNextMeter();
}

CRemoteControlDlg::~CRemoteControlDlg() {
    // The worker may still be waiting for the meter; it posts to this window, so it ends first.
    m_meter.reset();
}

// True while any exchange or timer is pending on either device: a meter request out or queued, a
// transmitter command queued, the link busy, or one of the three step timers running.
bool CRemoteControlDlg::Stepping() const {
    return m_bMeterOut || !m_meterQueue.empty() || !m_CommandQueue.IsEmpty() || !LinkFree() ||
           IsTimerActive(kRecheckTimer) || IsTimerActive(kSettleTimer) || IsTimerActive(kTrimTimer);
}

void CRemoteControlDlg::ShowStatus(const QString& text) {
    m_status->setText(text);
}

// The measured field is refreshed only while a reading is valid, so a field cleared after a bad
// reading stays empty.
void CRemoteControlDlg::ShowFields() {
    if (m_bHaveReading) m_measured->setText(Milliamps(m_fMeasured));
    m_deviation->setText(Milliamps(m_fDeviation));
    m_tx->setText(Milliamps(m_fTx));
}

// ---- the meter

void CRemoteControlDlg::QueueMeter(MeterRequest r) {
    // One reading waiting is enough: a second would only answer the same question again.
    if (r == kReadingRequest && !m_meterQueue.empty() && m_meterQueue.back() == kReadingRequest) return;
    // Identity requests are always queued; only repeated reading requests are merged.
    m_meterQueue.push_back(r);
}

// Allows only one meter exchange at a time and none while closing. An identity request has no
// setup and waits only kAnswerMarginMs. A reading sends the setup and the measurement and waits
// for the reading time plus the margin, for example row 3 gives 200 ms plus the margin.
void CRemoteControlDlg::SendNextMeter() {
    if (m_bMeterOut || m_meterQueue.empty() || m_bClosing) return;
    if (!m_meter->IsOpen()) {
        m_meterQueue.clear();
        StopStep(QStringLiteral("No multimeter: Com%1 is not open").arg(m_nPort));
        return;
    }
    const MeterRequest r = m_meterQueue.front();
    m_meterQueue.pop_front();
    const int row = m_nplc->currentIndex();
    const bool started =
        r == kIdentityRequest
            ? m_meter->Start(r, {}, remote_meter::kIdentity, kAnswerMarginMs)
            : m_meter->Start(r, remote_meter::kSetup, remote_meter::Measurement(row),
                             static_cast<int>(remote_meter::ReadingSeconds(row) * 1000.0) + kAnswerMarginMs);
    // The request was already popped, so one that does not start is not retried here.
    m_bMeterOut = started;
}

// The out flag is cleared even while closing, so SendNextMeter stays stopped but nothing is left
// marked as pending.
vmc::LRESULT CRemoteControlDlg::OnOtherMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM) {
    if (msg != kMeterAnswer) return 0;
    m_bMeterOut = false;
    if (m_bClosing) return 0;
    OnMeterAnswer(static_cast<int>(w));
    SendNextMeter();
    return 0;
}

void CRemoteControlDlg::OnMeterAnswer(int request) {
    const CMeterExchange::Outcome out = m_meter->Take();
    // A reading that failed clears the displayed value before anything else runs.
    if (request == kReadingRequest && !(out.answered && bench::ParseMeterReading(out.reply).ok)) {
        m_bHaveReading = false;
        m_measured->clear(); // the last reading is not the current one any more
    }
    if (!out.answered) {
        // The line failed (nothing written, no answer, the port gone): the step cannot go on.
        StopStep(QString::fromStdString(out.error));
        return;
    }
    if (request == kIdentityRequest) {
        const bench::MeterIdentity id = bench::ParseMeterIdentity(out.reply);
        m_maker->setText(QString::fromStdString(id.maker));
        m_model->setText(QString::fromStdString(id.model));
        return;
    }
    const bench::MeterReading reading = bench::ParseMeterReading(out.reply);
    if (!reading.ok) {
        // Shown, never taken for a current; a loop that is running asks again a few times (a
        // range change answers once with the overload value).
        const QString why = QString::fromStdString(reading.error);
        // While locked, bad readings are retried until kReadingTries of them have come in a row;
        // that one stops the step.
        if (m_bLocked && ++m_nBadReadings < kReadingTries) {
            ShowStatus(why);
            QueueMeter(kReadingRequest);
            return;
        }
        m_nBadReadings = 0;
        StopStep(why);
        return;
    }
    m_nBadReadings = 0;
    // Converts amperes to mA, for example 0.004 A becomes 4.0 mA.
    OnReading(reading.amperes * 1000.0);
}

// When locked, the deviation is taken against the target; otherwise it is taken against the
// transmitter's own reported output. A deviation under 0.0001 mA in size is snapped to 0.
void CRemoteControlDlg::OnReading(double mA) {
    m_fMeasured = mA;
    m_bHaveReading = true;
    if (m_bLocked) {
        m_fDeviation = mA - m_fTarget;
        ShowStatus(QStringLiteral("측정중.."));
    } else {
        m_fDeviation = mA - m_fTx;
        ShowStatus(QStringLiteral(" "));
    }
    if (m_fDeviation > -0.0001 && m_fDeviation < 0.0001) {
        m_fDeviation = 0.0;
        ShowStatus(QStringLiteral("0.0001이하"));
    }
    ShowFields();
    if (m_bLocked) {
        if (m_bCalibration)
            CalibrationStep();
        else
            HoldCheck();
    }
}

// The band is inclusive: m_fTarget ± kTolerance.
bool CRemoteControlDlg::InBand() const {
    return m_fMeasured >= m_fTarget - kTolerance && m_fMeasured <= m_fTarget + kTolerance;
}

// An out-of-band reading resets the hold count, subtracts the error from the correction and fixes
// the output again. For example, with a target of 12 and a reading of 12.05, the correction
// becomes -0.05 and command 40 carries 11.95. The settling timer then leads to command 2 and a new
// reading.
void CRemoteControlDlg::HoldCheck() {
    if (!InBand()) {
        KillTimer(kRecheckTimer);
        ShowStatus(QStringLiteral("재측정중..."));
        m_nInTolerance = 0;
        m_fCorrection -= static_cast<float>(m_fMeasured - m_fTarget);
        SendFixed();
        return;
    }
    // A hold needs kHeldCount in-band readings in a row before the recheck timer starts.
    if (++m_nInTolerance < kHeldCount) {
        QueueMeter(kReadingRequest);
        SendNextMeter();
        return;
    }
    ShowStatus(QStringLiteral("유지"));
    SetTimer(kRecheckTimer, m_recheck->value() * 1000);
}

// A target below 12 counts as the low point and is trimmed with 45, otherwise with 46, sending the
// measured value. When the low point is in band, the target moves to 20; when 20 is in band,
// calibration ends and the output is let go.
void CRemoteControlDlg::CalibrationStep() {
    ShowStatus(QStringLiteral("교정중..."));
    const bool zero = m_fTarget < 12.0f;
    if (!InBand()) {
        QueueCommand(zero ? 45 : 46);
        SendHart();
        return;
    }
    if (zero) {
        // Hides the low-point reading while the output moves to 20.
        m_bHaveReading = false;
        m_fTarget = 20.0f;
        SendFixed();
        return;
    }
    ShowStatus(QStringLiteral("교정 완료"));
    m_bCalibration = false;
    m_CommandQueue.RemoveAll();
    Release();
    EnableButtons(-1);
}

// ---- the transmitter

void CRemoteControlDlg::SendHart() {
    if (!Comm().IsConnected() || Comm().IsPortLost()) {
        // Without the link the queue would be dropped in silence and the step would wait forever.
        m_CommandQueue.RemoveAll();
        StopStep(QStringLiteral("The HART port is not open"));
        return;
    }
    SendWhenIdle();
}

// Clears the leave flag so that this command 40 carries target plus correction rather than the
// release value.
void CRemoteControlDlg::SendFixed() {
    m_bLeaveFixed = false;
    m_bFixed = true; // from here on the transmitter may hold it
    QueueCommand(40);
    SendHart();
}

// Empties the queue so only the release goes out; m_bLeaveFixed makes PrepareRequest send 0.
void CRemoteControlDlg::Release() {
    m_CommandQueue.RemoveAll();
    m_bLeaveFixed = true;
    m_bLocked = false;
    QueueCommand(40);
    SendHart();
}

// Fills the 4-byte float payload for commands 40, 45 and 46. m_bReleaseOut records whether this
// command 40 carries the release, because m_bLeaveFixed may change before its answer arrives.
bool CRemoteControlDlg::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    switch (command) {
    case 40:
        m_bReleaseOut = m_bLeaveFixed;
        Comm().SetRequestOffset(0);
        Comm().SetFloat(m_bReleaseOut ? 0.0f : m_fTarget + m_fCorrection);
        byteCount = 4;
        break;
    case 45:
    case 46:
        Comm().SetRequestOffset(0);
        Comm().SetFloat(static_cast<float>(m_fMeasured));
        byteCount = 4;
        break;
    default:
        break;
    }
    return true;
}

void CRemoteControlDlg::OnReceive(int command, int dataCount) {
    if (m_bClosing) {
        // Waiting to let the fixed current go: the answer in flight is not of interest any more.
        if ((command == 40 && m_bReleaseOut) || !SendNextCommand()) FinishClose();
        return;
    }
    // A reply without data stops the step, then any queued command still goes out.
    if (dataCount <= 0) {
        const bool release = command == 40 && m_bReleaseOut;
        m_bLeaveFixed = false;
        StopStep(QStringLiteral("The transmitter refused command %1%2")
                     .arg(command)
                     .arg(release ? QStringLiteral(" (leaving the fixed current)") : QString()));
        SendWhenIdle();
        return;
    }
    switch (command) {
    // The transmitter's own output value arrives here, and a meter reading is asked for to compare
    // with it.
    case 2:
        Comm().SetResponseOffset(0);
        m_fTx = Comm().GetFloat();
        ShowFields();
        QueueMeter(kReadingRequest);
        SendNextMeter();
        break;
    case 40:
        if (m_bReleaseOut) {
            // Unless a new fixed current was asked for while the release was out.
            if (m_bLeaveFixed) m_bFixed = false;
            m_bLeaveFixed = false;
        } else if (!m_bLeaveFixed) {
            // A new fixed output gets a settling time, then a read of the transmitter's value,
            // before the meter is read.
            SetTimer(kSettleTimer, kSettleMs);
        }
        break;
    case 45:
    case 46:
        // The output moved: what the meter read before the trim is stale.
        SetTimer(kTrimTimer, kSettleMs);
        break;
    default:
        break;
    }
    SendWhenIdle();
}

// While closing, a failed exchange ends the dialog instead of leaving it waiting for a release
// that cannot arrive.
void CRemoteControlDlg::OnFail(int state) {
    if (m_bClosing) {
        FinishClose();
        return;
    }
    CHartClient::OnFail(state);
    m_bLeaveFixed = false;
    StopStep(QStringLiteral("No answer from the transmitter"));
}

void CRemoteControlDlg::OnTimer(int id) {
    // Killing the timer first makes every timer fire only once.
    KillTimer(id);
    switch (id) {
    case kSettleTimer:
        QueueCommand(2);
        SendHart();
        break;
    case kTrimTimer:
        QueueMeter(kReadingRequest);
        SendNextMeter();
        break;
    case kRecheckTimer:
        // Starts the recheck from a count of 2, so a recheck needs fewer in-band readings than the
        // first hold.
        m_nInTolerance = 2;
        QueueMeter(kReadingRequest);
        SendNextMeter();
        break;
    default:
        break;
    }
}

// Stops all timers and pending meter reads. During calibration it also re-enables the buttons and
// lets go of the output if it is fixed. A lock stays pressed.
void CRemoteControlDlg::StopStep(const QString& why) {
    for (int id : {kRecheckTimer, kSettleTimer, kTrimTimer})
        KillTimer(id);
    m_meterQueue.clear();
    m_nInTolerance = 0;
    m_nBadReadings = 0;
    ShowStatus(why);
    if (m_bCalibration) {
        m_bCalibration = false;
        EnableButtons(-1);
        if (m_bFixed) Release();
    }
}

// ---- buttons

void CRemoteControlDlg::EnableButtons(int keep) {
    for (int i = 0; i < 5; ++i)
        m_lock[static_cast<std::size_t>(i)]->setEnabled(keep < 0 || i == keep);
    m_calibration->setEnabled(keep < 0);
}

// Reads the transmitter's output; its answer in OnReceive then asks the meter for a reading.
void CRemoteControlDlg::OnMeasure() {
    QueueCommand(2);
    SendHart();
}

// Each press or release resets all loop state. A press fixes the output at the button's current; a
// release re-enables the buttons and lets go of the output.
void CRemoteControlDlg::OnLock(int index, bool on) {
    QPushButton* b = m_lock[static_cast<std::size_t>(index)];
    b->setText(LockText(index, on));
    for (int id : {kRecheckTimer, kSettleTimer, kTrimTimer})
        KillTimer(id);
    m_meterQueue.clear();
    m_fCorrection = 0.0f;
    m_nInTolerance = 0;
    m_nBadReadings = 0;
    if (on) {
        EnableButtons(index);
        m_fTarget = kLockCurrents[static_cast<std::size_t>(index)];
        m_bLocked = true;
        m_CommandQueue.RemoveAll();
        SendFixed();
        return;
    }
    EnableButtons(-1);
    ShowStatus(QString());
    Release();
}

// Calibration starts at 4 mA, with the correction at 0 and no previous reading.
void CRemoteControlDlg::OnCalibration() {
    for (int id : {kRecheckTimer, kSettleTimer, kTrimTimer})
        KillTimer(id);
    m_meterQueue.clear();
    m_bCalibration = true;
    m_bHaveReading = false;
    m_bLocked = true;
    m_fTarget = 4.0f;
    m_fCorrection = 0.0f;
    m_nInTolerance = 0;
    EnableButtons(5); // none: a lock pressed mid-trim would fight it
    m_CommandQueue.RemoveAll();
    SendFixed();
}

// ---- closing

void CRemoteControlDlg::reject() {
    if (m_bClosing) return; // already letting the fixed current go
    m_bClosing = true;
    for (int id : {kRecheckTimer, kSettleTimer, kTrimTimer})
        KillTimer(id);
    m_meterQueue.clear();
    m_CommandQueue.RemoveAll();
    // With nothing fixed or no link, the dialog closes at once.
    if (!m_bFixed || !Comm().IsConnected() || Comm().IsPortLost()) {
        FinishClose();
        return;
    }
    // The window stays until the transmitter has the release (or the link gives up on it).
    m_bLeaveFixed = true;
    QueueCommand(40);
    // A busy link reaches the release through OnReceive once the answer in flight arrives; a
    // command that cannot be sent closes the dialog now.
    if (LinkFree() && !SendNextCommand()) FinishClose();
}

// Clears the output state, then closes the dialog.
void CRemoteControlDlg::FinishClose() {
    m_bFixed = false;
    m_bLocked = false;
    m_bLeaveFixed = false;
    QDialog::reject();
}
