/*
 * Runs a two-tab bench dialog that calibrates temperature transmitters wired through a relay bank,
 * one grid row per transmitter. CRelayCalibrationPage is the shared engine: TakeTickedRows turns
 * the ticked rows into a queue, Begin resets the relays, MoveToHead switches on the head row's
 * relay and points the link at that row's address-table entry, then Send, RetryOrGiveUp and
 * NextRow walk the queue until Finish. The two derived pages plug in through PrepareRunRequest,
 * which fills each run request, and OnRunAnswer, which reads each answer. CAutoColdJunction
 * derives an offset from the transmitter's reading and a reference instrument's temperature and
 * writes it back; CAutoTC measures a mV ratio and sends a table of points one by one. EndMode ends
 * any mode and bumps a generation counter, so a late instrument reply to a run that has stopped is
 * dropped.
 */
#include "pages/bench/AutoCalibrationForTemp.h"

#include "pages/bench/BenchProfile.h"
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
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("VMC70");
const QString kCheckPort = QStringLiteral("Check COM Port!");

// Gives the widget its numeric control id as object name and hands it back, so a widget is made
// and tagged in one expression.
template <class W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

// Every message of this dialog shows under the same caption, with no icon.
void Box(const QString& text) {
    vmc::ShowBox(kCaption, text, vmc::BoxIcon::None);
}

// With auto-default off, pressing Enter in the dialog does not click the button.
QPushButton* Button(const QString& text, int id, QWidget* parent) {
    auto* b = Named(new QPushButton(text, parent), id);
    b->setAutoDefault(false);
    return b;
}

// A reference reading or a typed value: a finite number in the C locale, blanks around it allowed.
bool FiniteNumber(const QString& text, double* value) {
    bool ok = false;
    // The C locale makes "20.5" parse whatever the system locale is, while "20,5" fails; an
    // infinity or NaN the parser takes is refused by the finiteness check.
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Writes each value as a one-byte request item at item 0, 1, 2 and so on; {1, 0, 1, 3} fills items
// 0 to 3.
void SetItemBytes(CHartComm& comm, std::initializer_list<int> bytes) {
    int item = 0;
    for (int b : bytes) {
        comm.SetRequestOffset(item++);
        comm.SetXInt8(b);
    }
}

} // namespace

// ---- CRelayCalibrationPage ----

CRelayCalibrationPage::CRelayCalibrationPage(IPageHost& host, CRelayRows& relays,
                                             std::vector<CBenchGrid::Column> columns, QWidget* parent)
    : QWidget(parent), CHartClient(host), m_relays(relays) {
    m_grid = new CBenchGrid(std::move(columns), IDC_GRID, this);
    m_steps = new CStepSequencer(this);
    m_count = Named(new QSpinBox(this), IDC_COUNT);
    m_count->setRange(0, kBenchRows);
    m_allCheck = Named(new QCheckBox(QStringLiteral("All Check"), this), IDC_ALL_CHECK);
    // While a mode runs, toggling All Check leaves the row ticks as they are.
    connect(m_allCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (m_mode != Mode::Idle) return;
        for (int row = 0; row < kBenchRows; ++row)
            m_grid->SetTicked(row, on);
    });
}

CRelayCalibrationPage::~CRelayCalibrationPage() = default;

void CRelayCalibrationPage::Lay(QLayout* top, QLayout* bottom) {
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("No. :"), this));
    count->addWidget(m_count);
    count->addWidget(m_allCheck);
    count->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    if (top) layout->addLayout(top);
    layout->addLayout(count);
    layout->addWidget(m_grid, 1);
    if (bottom) layout->addLayout(bottom);
}

bool CRelayCalibrationPage::CheckPort() {
    if (m_relays.IsOpen()) return true;
    Box(kCheckPort);
    return false;
}

// The queue is rebuilt from the ticked rows in grid order, replacing any earlier queue, and the
// count box shows how many there are.
bool CRelayCalibrationPage::TakeTickedRows() {
    const std::vector<int> rows = m_grid->TickedRows();
    m_queue.assign(rows.begin(), rows.end());
    m_count->setValue(static_cast<int>(rows.size()));
    if (!rows.empty()) return true;
    Box(QStringLiteral("Please Check List!"));
    return false;
}

void CRelayCalibrationPage::OnSearch() {
    if (m_mode != Mode::Idle || !CheckPort()) return;
    if (!TakeTickedRows()) {
        OnNothingTicked();
        return;
    }
    // Search raises the link's retry count; the flag makes EndMode put the configured count back
    // exactly once.
    Comm().SetRetryCount(kSearchRetryCount);
    m_bRetryChanged = true;
    Begin(Mode::Search);
}

void CRelayCalibrationPage::Begin(Mode mode) {
    m_mode = mode;
    m_nRow = -1;
    // The same relay call ClearRelaysThen uses; only when it succeeds does the first queued row
    // start, otherwise the mode ends with the port warning.
    m_relays.Begin([this](bool ok, const std::string&) {
        if (!ok) {
            EndMode();
            Box(kCheckPort);
            return;
        }
        MoveToHead();
    });
}

// The head row stays in the queue while it is worked on; only NextRow pops it, and an empty queue
// means the run is done.
void CRelayCalibrationPage::MoveToHead() {
    if (m_queue.empty()) {
        Finish();
        return;
    }
    m_nRow = m_queue.front();
    // No command is pending while the relay switches, so OnReceive drops any answer that arrives
    // in between.
    m_nCommand = -1;
    if (m_mode == Mode::Run) BeforeRunRow(m_nRow);
    // Whatever ended the row before, the next request goes to this row's transmitter alone.
    m_relays.MoveTo(m_nRow, kWaitMs, [this](bool ok, const std::string&) {
        if (!ok) {
            EndMode();
            Box(kCheckPort);
            return;
        }
        // The dialog keeps the link in address-table mode, so row r's transmitter is addressed
        // through table entry r.
        Comm().SetAddressIndex(m_nRow);
        // Search always starts with command 0; the run command comes from RunCommand.
        Send(m_mode == Mode::Search ? 0 : RunCommand());
    });
}

void CRelayCalibrationPage::NextRow() {
    // The retry step and queued commands of the row just ended are dropped, so nothing of it
    // reaches the next row.
    m_steps->Cancel();
    m_CommandQueue.RemoveAll();
    if (!m_queue.empty()) m_queue.pop_front();
    MoveToHead();
}

void CRelayCalibrationPage::Send(int command) {
    // The try count starts over for each new command; SendAgain repeats the same command and keeps
    // the count.
    m_nTries = 0;
    m_nCommand = command;
    SendAgain();
}

void CRelayCalibrationPage::SendAgain() {
    // Command 0 is sent to polling address 0, and the polling pane is refreshed to show it.
    if (m_nCommand == 0) {
        Comm().SetPollingAddress(0);
        Host().UpdatePollingPane();
    }
    m_CommandQueue.RemoveAll();
    QueueCommand(m_nCommand);
    // A command that cannot be sent ends the whole mode, not just the row.
    if (!SendNextCommand()) EndMode();
}

void CRelayCalibrationPage::RetryOrGiveUp() {
    // The first send counts as a try: with kTries of 3, the third failure gives up the row, so a
    // command goes out at most kTries times.
    if (++m_nTries >= kTries) {
        // Search marks a silent row "NoDevice!"; a run keeps the id text and only colours it.
        GiveUpRow(m_mode == Mode::Search ? QStringLiteral("NoDevice!") : QString());
        return;
    }
    // The resend waits kWaitMs on the step sequencer, where NextRow or EndMode can still cancel
    // it.
    m_steps->Then(kWaitMs, [this] { SendAgain(); });
}

void CRelayCalibrationPage::GiveUpRow(const QString& idText) {
    if (!idText.isEmpty()) m_grid->SetText(m_nRow, ColId, idText);
    m_grid->SetColour(m_nRow, ColId, CBenchGrid::GivenUpColour());
    // "Clear EEPROM" leaves the rows it could not reach ticked, for another go.
    if (m_mode != Mode::Clear) m_grid->SetTicked(m_nRow, false);
    NextRow();
}

// The outcome of the relay call is ignored: `after` runs whether or not the relays answered.
void CRelayCalibrationPage::ClearRelaysThen(std::function<void()> after) {
    m_relays.Begin([after = std::move(after)](bool, const std::string&) {
        if (after) after();
    });
}

void CRelayCalibrationPage::Finish() {
    // The mode is kept before EndMode sets it to Idle: a search ends silently, a run reports
    // through OnRunFinished, and any other mode only turns the relays off.
    const Mode mode = m_mode;
    EndMode();
    if (mode == Mode::Search) return;
    if (mode == Mode::Run)
        OnRunFinished();
    else
        ClearRelaysThen({});
}

void CRelayCalibrationPage::OnRunFinished() {
    ClearRelaysThen([] { Box(QStringLiteral("Complete!")); });
}

void CRelayCalibrationPage::EndMode() {
    const bool active = m_mode != Mode::Idle;
    // The generation bump makes pending instrument replies of this run recognisably stale.
    ++m_nGeneration;
    m_steps->Cancel();
    m_relays.Cancel();
    // The response timer is killed only when this page is the link's receiver and a request is
    // still in flight, that is, the state is none of idle, error or no response.
    if (active && IsReceiver()) {
        const int state = Comm().GetComState();
        if (state != hart::IDLE_COM_STATE && state != hart::COMERROR_COM_STATE &&
            state != hart::NORESPONSE_COM_STATE)
            Comm().KillResponseTimer();
    }
    if (std::exchange(m_bRetryChanged, false)) Comm().SetRetryCount(Host().ConfiguredRetryCount());
    m_mode = Mode::Idle;
    m_queue.clear();
    m_CommandQueue.RemoveAll();
    m_nRow = -1;
    m_nCommand = -1;
    m_nTries = 0;
}

void CRelayCalibrationPage::Stop() {
    EndMode();
}

bool CRelayCalibrationPage::PrepareRequest(int command, int& byteCount) {
    byteCount = 0;
    // No row means nothing to address, so the request is refused.
    if (m_nRow < 0) return false;
    // Search commands 0 and 3 carry no request data.
    if (m_mode == Mode::Search) return true;
    return PrepareRunRequest(command, byteCount);
}

void CRelayCalibrationPage::OnReceive(int command, int dataCount) {
    // Answers while idle, or to a command other than the pending one, are ignored.
    if (m_mode == Mode::Idle || command != m_nCommand) return;
    // An answer without data counts as a failed try.
    if (dataCount <= 0) {
        RetryOrGiveUp();
        return;
    }
    if (m_mode != Mode::Search) {
        OnRunAnswer(command, dataCount);
        return;
    }
    // A search answer to command 0 is followed by command 3 to the same row; the answer to command
    // 3 writes the device id and clears the given-up colour.
    if (command == 0) {
        Send(3);
        return;
    }
    m_grid->SetText(m_nRow, ColId, QString::asprintf("%d", Comm().GetDeviceId(0)));
    m_grid->SetColour(m_nRow, ColId, QColor());
    NextRow();
}

void CRelayCalibrationPage::OnFail(int state) {
    if (m_mode == Mode::Idle) {
        // While idle, failures go to the base client's handling.
        CHartClient::OnFail(state);
        return;
    }
    // The link has spent its own attempts on a silent address: nobody is on this relay.
    if (m_mode == Mode::Search && state == hart::NORESPONSE_COM_STATE) {
        GiveUpRow(QStringLiteral("NoDevice!"));
        return;
    }
    RetryOrGiveUp();
}

// ---- CAutoColdJunction ----

CAutoColdJunction::CAutoColdJunction(IPageHost& host, CRelayRows& relays, bench::InstrumentSettings instruments,
                                     QWidget* parent)
    : CRelayCalibrationPage(host, relays,
                            {{QStringLiteral("No."), 45},
                             {QStringLiteral("Product ID"), 85},
                             {QStringLiteral("Vee"), 100},
                             {QStringLiteral("HART"), 75},
                             {QStringLiteral("Mode"), 50},
                             {QStringLiteral("Count"), 85},
                             {QStringLiteral("Status"), 50}},
                            parent),
      m_station(std::make_unique<bench::CInstrumentStation>(std::move(instruments))) {
    m_portBar = new CBenchPortBar(IDC_PORT, IDC_STATUS, this);
    // Shows the reference instrument's fixed address; it cannot be edited.
    auto* gpib = Named(new QLineEdit(QString::number(kReferenceAddress), this), IDC_GPIB_ADDR);
    gpib->setReadOnly(true);
    gpib->setMaximumWidth(40);
    m_identity = Named(new QLineEdit(this), IDC_IDENTITY);
    m_identity->setReadOnly(true);
    auto* clear = Button(QStringLiteral("Clear EEPROM"), IDC_CLEAR_EEPROM, this);
    auto* uidCopy = Button(QStringLiteral("UID Copy"), IDC_UID_COPY, this);
    auto* search = Button(QStringLiteral("Device Search"), IDC_SEARCH, this);

    auto* top = new QHBoxLayout;
    top->addWidget(clear);
    top->addWidget(new QLabel(QStringLiteral("GPIB Addr :"), this));
    top->addWidget(gpib);
    top->addWidget(m_identity, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(uidCopy);
    bottom->addWidget(search);
    bottom->addWidget(m_portBar, 1);
    Lay(top, bottom);

    connect(clear, &QPushButton::clicked, this, [this] { OnClearEeprom(); });
    connect(uidCopy, &QPushButton::clicked, this, [this] { OnUidCopy(); });
    connect(search, &QPushButton::clicked, this, [this] { OnSearch(); });
    connect(m_portBar, &CBenchPortBar::PortChosen, this,
            [this](int, const QString& path) { OnPortChosen(path); });
    m_portBar->Fill(host);

    // The first function works on the instruments and the second gets its result: here the
    // reference's *IDN? reply, its open error, or "Error!" when the query fails.
    m_station->Run<std::string>(
        [](bench::CBenchInstruments& in) -> std::string {
            bench::CInstrumentHandle& h = in.reference.Handle();
            if (!h.OpenInstrument(kReferenceAddress)) return h.Error();
            return h.QueryInstrument("*IDN?") ? h.Reply() : std::string("Error!");
        },
        [this](std::string identity) { m_identity->setText(QString::fromStdString(identity)); });
}

QString CAutoColdJunction::Identity() const {
    return m_identity->text();
}

void CAutoColdJunction::OnNothingTicked() {
    // Clearing the port combo's selection is this page's response to a search with nothing ticked.
    m_portBar->Combo()->setCurrentIndex(-1);
}

void CAutoColdJunction::OnPortChosen(const QString& path) {
    // Any mode is stopped before the relay port changes; an empty path closes the port, refills
    // the port list and resets the grid.
    Stop();
    if (path.isEmpty()) {
        m_relays.Close();
        m_portBar->Fill(Host());
        m_portBar->SetStatus(QStringLiteral("Closed"));
        m_grid->Reset();
        return;
    }
    std::string error;
    if (m_relays.Open(path.toStdString(), &error))
        m_portBar->SetStatus(QStringLiteral("Success!"));
    else
        m_portBar->SetStatus(QStringLiteral("Fail"), QString::fromStdString(error));
}

void CAutoColdJunction::OnUidCopy() {
    if (m_mode != Mode::Idle) return;
    // The ticks are read before TakeTickedRows, which returns at once when nothing is ticked, so
    // front() is only reached with at least one row.
    const std::vector<int> ticked = m_grid->TickedRows();
    if (!TakeTickedRows()) return;
    // The first ticked row is the source; it is also in the queue, so it is copied onto itself as
    // well.
    const int source = ticked.front();
    const QString id = m_grid->Text(source, ColId);
    for (int row : m_queue) {
        Comm().CopyAddressEntry(source, row);
        m_grid->SetText(row, ColId, id);
    }
    // No mode runs for a copy, so the queue is emptied straight away.
    m_queue.clear();
}

void CAutoColdJunction::OnClearEeprom() {
    if (m_mode != Mode::Idle || !CheckPort() || !TakeTickedRows()) return;
    Begin(Mode::Clear);
}

void CAutoColdJunction::OnStart() {
    if (m_mode != Mode::Idle || !CheckPort() || !TakeTickedRows()) return;
    // A new run starts with no low readings counted.
    m_nLowReadings = 0;
    Begin(Mode::Run);
}

bool CAutoColdJunction::PrepareRunRequest(int command, int& byteCount) {
    switch (command) {
    case 39:
        // Command 39 takes one data byte, 0.
        SetItemBytes(Comm(), {0});
        byteCount = 1;
        return true;
    case 223:
        return true;
    case 224: {
        // Command 224 takes a one-byte item 1, the offset found for the row as item 1, then the
        // coefficients as the following float items; 21 is the byte count declared for all of
        // them.
        SetItemBytes(Comm(), {1});
        Comm().SetRequestOffset(1);
        Comm().SetFloat(static_cast<float>(m_dOffset));
        int item = 2;
        for (float c : kCoefficients) {
            Comm().SetRequestOffset(item++);
            Comm().SetFloat(c);
        }
        byteCount = 21;
        return true;
    }
    default:
        return false;
    }
}

void CAutoColdJunction::OnRunAnswer(int command, int) {
    const int row = m_nRow;
    // A 39 answer unticks the row and moves on.
    if (command == 39) {
        m_grid->SetTicked(row, false);
        NextRow();
        return;
    }
    // A 224 answer means the offset was written: the row turns done-coloured from the id to the
    // count column and reads GOOD!.
    if (command == 224) {
        for (int c = ColId; c <= ColCount; ++c)
            m_grid->SetColour(row, c, CBenchGrid::DoneColour());
        m_grid->SetText(row, ColStatus, QStringLiteral("GOOD!"));
        m_grid->SetTicked(row, false);
        NextRow();
        return;
    }
    // Any other answer is the 223 reading, a float at response item 6.
    Comm().SetResponseOffset(6);
    const float v = Comm().GetFloat();
    // A reading that is no number counts as a low one.
    if (!(v >= kLowestReading)) {
        // A low reading sends 223 again; with kLowReadingRetries of 2, the third low reading in a
        // row gives up the row.
        if (++m_nLowReadings <= kLowReadingRetries) {
            Send(223);
            return;
        }
        m_nLowReadings = 0;
        GiveUpRow();
        return;
    }
    m_nLowReadings = 0;
    m_grid->SetText(row, ColVee, QString::asprintf("%f", static_cast<double>(v)));
    // The reply is used only if no EndMode has run since and the page is still running.
    const int generation = m_nGeneration;
    m_station->Run<std::pair<bool, std::string>>(
        [](bench::CBenchInstruments& in) -> std::pair<bool, std::string> {
            bench::CInstrumentHandle& h = in.reference.Handle();
            // The handle is reopened only when it is closed or set to another address.
            if ((!h.IsOpen() || h.Address() != kReferenceAddress) && !h.OpenInstrument(kReferenceAddress))
                return {false, h.Error()};
            if (!h.QueryInstrument("FETC?")) return {false, h.Error()};
            return {true, h.Reply()};
        },
        [this, generation, v](std::pair<bool, std::string> r) {
            if (generation != m_nGeneration || m_mode != Mode::Run) return;
            const int at = m_nRow;
            if (!r.first) {
                m_identity->setText(QString::fromStdString(r.second));
                m_grid->SetText(at, ColHart, QStringLiteral("Error"));
                BadRow();
                return;
            }
            // The line end is gone already; what is left must be the temperature.
            const QString text = QString::fromStdString(r.second).trimmed();
            m_grid->SetText(at, ColHart, text);
            double reference = 0.0;
            if (!FiniteNumber(text, &reference)) {
                BadRow();
                return;
            }
            // The offset is the transmitter's reading less the count the reference temperature
            // should give; when reference equals kReferenceAt the expected count is
            // kCountAtReference, so offset = v - kCountAtReference.
            const double offset = static_cast<double>(v) -
                                  ((reference - kReferenceAt) * kReferenceSlope + kCountAtReference);
            // The offset is sent as a float, so a value too large for a float becomes infinite
            // here and the row is bad.
            if (!std::isfinite(static_cast<float>(offset))) {
                BadRow();
                return;
            }
            m_dOffset = offset;
            m_grid->SetText(at, ColMode, QStringLiteral("1"));
            m_grid->SetText(at, ColCount, QString::asprintf("%g", offset));
            Send(224);
        });
}

// A bad row is not retried: it is marked BAD!, unticked and left.
void CAutoColdJunction::BadRow() {
    m_grid->SetText(m_nRow, ColStatus, QStringLiteral("BAD!"));
    m_grid->SetTicked(m_nRow, false);
    NextRow();
}

// ---- CAutoTC ----

CAutoTC::CAutoTC(IPageHost& host, CRelayRows& relays, CAutoColdJunction& coldJunction, QWidget* parent)
    : CRelayCalibrationPage(host, relays,
                            {{QStringLiteral("No."), 45},
                             {QStringLiteral("Product ID"), 85},
                             {QStringLiteral("Vref_Prog"), 70},
                             {QStringLiteral("FV"), 65},
                             {QStringLiteral("M-Reset"), 85},
                             {QStringLiteral("OT Compensation"), 130}},
                            parent),
      m_coldJunction(coldJunction) {
    // The applied mV starts at 20.0 and only accepts plain decimal numbers in the C locale.
    m_applied = Named(new QLineEdit(QStringLiteral("20.0"), this), IDC_APPLIED);
    auto* validator = new QDoubleValidator(m_applied);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    m_applied->setValidator(validator);
    auto* labels = new QGridLayout;
    // Each table point gets a header with its index and a value label below it, kept in m_labels
    // by point.
    for (int i = 0; i < kPoints; ++i) {
        labels->addWidget(new QLabel(QString::number(i), this), 0, i, Qt::AlignCenter);
        auto* label = Named(new QLabel(this), IDC_FIRST_LABEL + i);
        label->setAutoFillBackground(true);
        label->setMinimumWidth(70);
        label->setAlignment(Qt::AlignCenter);
        m_labels[static_cast<std::size_t>(i)] = label;
        labels->addWidget(label, 1, i);
    }
    ResetLabels();
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Applied mV :"), this));
    top->addWidget(m_applied);
    top->addLayout(labels, 1);
    auto* copy = Button(QStringLiteral("Device Copy"), IDC_DEVICE_COPY, this);
    auto* search = Button(QStringLiteral("Search Device"), IDC_SEARCH, this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(copy);
    bottom->addWidget(search);
    bottom->addStretch(1);
    Lay(top, bottom);
    connect(copy, &QPushButton::clicked, this, [this] { OnDeviceCopy(); });
    connect(search, &QPushButton::clicked, this, [this] { OnSearch(); });
}

void CAutoTC::ResetLabels() {
    for (QLabel* label : m_labels) {
        QPalette p = label->palette();
        p.setColor(QPalette::Window, Qt::white);
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
        label->clear();
    }
}

void CAutoTC::OnDeviceCopy() {
    if (m_mode != Mode::Idle) return;
    // Rows ticked on the cold-junction page become ticked here with their ids; rows already ticked
    // here stay ticked, and OnStart rebuilds the queue from the ticks anyway.
    m_queue.clear();
    const CBenchGrid& source = m_coldJunction.Grid();
    for (int row : source.TickedRows()) {
        m_grid->SetTicked(row, true);
        m_grid->SetText(row, ColId, source.Text(row, ColId));
        m_queue.push_back(row);
    }
}

void CAutoTC::OnStart() {
    if (m_mode != Mode::Idle || !CheckPort() || !TakeTickedRows()) return;
    Begin(Mode::Run);
}

void CAutoTC::BeforeRunRow(int row) {
    m_grid->SetText(row, ColVref, QStringLiteral("20mV"));
}

bool CAutoTC::PrepareRunRequest(int command, int& byteCount) {
    switch (command) {
    // Commands 220 and 182 carry no request data; 181 carries the four bytes 1, 0, 1 and the point
    // index.
    case 220:
    case 182:
        return true;
    case 181:
        SetItemBytes(Comm(), {1, 0, 1, m_nTransfer});
        byteCount = 4;
        return true;
    case 171: {
        // Points can be sent only after a 181 answer set m_bPointsReady and with an index inside
        // the table; a refusal ends the mode in SendAgain.
        if (!m_bPointsReady || m_nTransfer < 0 || m_nTransfer >= kPoints) return false;
        // The value sent is the point's base plus the row's offset.
        const float value = kTable[static_cast<std::size_t>(m_nTransfer)].base + Offset(m_nRow);
        SetItemBytes(Comm(), {1, 0, 1});
        Comm().SetRequestOffset(3);
        Comm().SetFloat(20.0f);
        int item = 4;
        for (int b : {1, 0, 1, m_nTransfer}) {
            Comm().SetRequestOffset(item++);
            Comm().SetXInt8(b);
        }
        Comm().SetRequestOffset(item++);
        Comm().SetFloat(kTable[static_cast<std::size_t>(m_nTransfer)].count);
        Comm().SetRequestOffset(item);
        Comm().SetFloat(value);
        // Seven one-byte items and three 4-byte floats: 7 + 12 = 19 bytes.
        byteCount = 10 + 9;
        return true;
    }
    default:
        return false;
    }
}

void CAutoTC::OnRunAnswer(int command, int) {
    const int row = m_nRow;
    const QColor done = CBenchGrid::DoneColour();
    const auto floatAt = [this](int item) {
        Comm().SetResponseOffset(item);
        return static_cast<double>(Comm().GetFloat());
    };
    switch (command) {
    case 220: {
        // Items 6 to 10 are read below, so an answer with fewer than 11 items is one more failed
        // try.
        if (Comm().ResponseItemCount() < 11) {
            RetryOrGiveUp();
            return;
        }
        const double mean = (floatAt(6) + floatAt(7)) / 2;
        double applied = 0.0;
        if (!FiniteNumber(m_applied->text(), &applied) || applied == 0.0) {
            // Nothing to compare the readings with: the run ends here, relays off.
            EndMode();
            ClearRelaysThen({});
            Box(QStringLiteral("입력!!"));
            return;
        }
        // The applied mV is scaled by item 10 over the mean of items 6 and 7; with 20 applied,
        // item 10 at 1.0 and a mean of 1.0, the ratio is 20.
        const double ratio = applied * (floatAt(10) / mean);
        const double b = floatAt(8);
        m_grid->SetText(row, ColFv, QString::asprintf("%.4f", b));
        // A count outside its window, NaN included, skips the row without a retry and leaves it
        // ticked.
        if (!(b >= kLowestCount && b <= kHighestCount)) {
            m_grid->SetColour(row, ColVref, Qt::white);
            m_grid->SetColour(row, ColFv, Qt::white);
            NextRow();
            return;
        }
        // A ratio that is no number is outside the window too.
        if (!(ratio >= kLowestRatio && ratio <= kHighestRatio)) {
            m_grid->SetColour(row, ColVref, Qt::white);
            RetryOrGiveUp();
            return;
        }
        m_grid->SetColour(row, ColFv, done);
        // The count b shifts the expected ratio: at b = 19245 the offset is just ratio - 62.323.
        const float offset = static_cast<float>(ratio - (62.323 + (19245 - b) * 0.0000807938550660436));
        m_offsets[static_cast<std::size_t>(row)] = offset;
        // The labels preview every point's value with the new offset before any point is sent.
        for (int i = 0; i < kPoints; ++i)
            m_labels[static_cast<std::size_t>(i)]->setText(
                QString::asprintf("%f", static_cast<double>(kTable[static_cast<std::size_t>(i)].base + offset)));
        m_grid->SetText(row, ColReset, QStringLiteral("OK"));
        m_grid->SetColour(row, ColReset, done);
        // Points are sent from index 0 once 181 is answered.
        m_nTransfer = 0;
        Send(181);
        return;
    }
    case 181:
        m_nTransfer = 0;
        m_bPointsReady = true;
        Send(171);
        return;
    case 171: {
        Comm().SetResponseOffset(6);
        // Item 6 is the number of points the device took; a short answer counts as none.
        const int taken = Comm().ResponseItemCount() > 6 ? Comm().GetXInt8() : 0;
        // A point not taken is sent again, as one more try.
        if (taken <= 0) {
            RetryOrGiveUp();
            return;
        }
        // Only the label at the current index is greyed, even when several points were taken.
        QLabel* label = m_labels[static_cast<std::size_t>(m_nTransfer)];
        QPalette p = label->palette();
        p.setColor(QPalette::Window, QColor(127, 127, 127));
        p.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(p);
        // The index moves on by the count taken: 2 taken at point 3 makes 5 the next point sent.
        m_nTransfer += taken;
        if (m_nTransfer < kPoints) {
            Send(171);
            return;
        }
        // After the last point the row is complete and unticked; the 182 answer then resets the
        // labels and moves to the next row.
        m_bPointsReady = false;
        m_grid->SetText(row, ColOt, QStringLiteral("Complete!"));
        m_grid->SetColour(row, ColOt, done);
        m_grid->SetTicked(row, false);
        Send(182);
        return;
    }
    case 182:
        ResetLabels();
        NextRow();
        return;
    default:
        return;
    }
}

// ---- CAutoCalibrationForTemp ----

CAutoCalibrationForTemp::CAutoCalibrationForTemp(IPageHost& host, QWidget* parent)
    : QDialog(parent), m_host(host) {
    setWindowTitle(QStringLiteral("Auto Calibration for Temp"));
    // Grid row r is address-table entry r while the sheet is open.
    m_bPreviousTableMode = host.Comm().GetUseAddressTable() != 0;
    host.Comm().SetUseAddressTable(1);
    m_tabs = new QTabWidget(this);
    // The cold-junction page is made first because the TC page holds a reference to it.
    m_coldJunction = new CAutoColdJunction(host, m_relays, InstrumentSettingsFrom(host.Profile()), m_tabs);
    m_tc = new CAutoTC(host, m_relays, *m_coldJunction, m_tabs);
    m_tabs->addTab(m_coldJunction, QStringLiteral("Auto ColdJunction"));
    m_tabs->addTab(m_tc, QStringLiteral("Auto TC"));
    auto* start = Button(QStringLiteral("&Start"), IDC_START, this);
    auto* exit = Button(QStringLiteral("&Exit"), IDC_EXIT, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    resize(760, 760);
    connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
    // Exit goes through this dialog's reject, which stops both pages and closes the relays.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
}

CAutoCalibrationForTemp::~CAutoCalibrationForTemp() {
    // The pages use the relays and the link: they go before either.
    disconnect(m_tabs, nullptr, this, nullptr);
    m_coldJunction->Stop();
    m_tc->Stop();
    // The TC page is deleted first because it refers to the cold-junction page.
    delete m_tc;
    delete m_coldJunction;
    m_relays.Close();
    m_host.Comm().SetUseAddressTable(m_bPreviousTableMode ? 1 : 0);
}

void CAutoCalibrationForTemp::ShowPage(int index) {
    m_tabs->setCurrentIndex(index);
}

void CAutoCalibrationForTemp::OnTabChanged(int index) {
    // Returns at once when the page already shown is chosen again.
    if (index == m_nShown) return;
    auto* shown = static_cast<CRelayCalibrationPage*>(m_tabs->widget(m_nShown));
    // A page with rows in hand keeps the link; the cold-junction page keeps the user until the
    // relay bank's port is open.
    const bool refuse = shown->IsBusy() || (m_nShown == 0 && !m_relays.IsOpen());
    if (refuse) {
        if (!shown->IsBusy()) Box(kCheckPort);
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_nShown);
        return;
    }
    m_nShown = index;
}

void CAutoCalibrationForTemp::OnStart() {
    // Start goes to the page on the current tab, which itself refuses when busy, the port is
    // closed or nothing is ticked.
    auto* page = static_cast<CRelayCalibrationPage*>(m_tabs->currentWidget());
    page->OnStart();
}

void CAutoCalibrationForTemp::reject() {
    // Both pages stop and the relays close before the dialog closes; the destructor stops and
    // closes them again.
    m_coldJunction->Stop();
    m_tc->Stop();
    m_relays.Close();
    QDialog::reject();
}
