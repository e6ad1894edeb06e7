/*
 * Drives the loop-current DAC trim wizard as a property sheet whose pages each send single-float
 * commands. The sheet builds the page sequence for the chosen kind and owns the shared state: the
 * resistor value the voltage pages convert with, and a flag saying the wizard has fixed the loop
 * current. Output pages fix the current with command 40, and meter pages send the reading with 45
 * or 46. Every page queues its commands, keeps their float values in a per-command map, and moves
 * to the next queued command after each answer or failure. Finish and Cancel both release the loop
 * through the sheet.
 */
#include "pages/trim/DACTrimWizard.h"

#include "pages/transmitter/PageText.h"
#include "pages/trim/Controls.h"
#include "pages/trim/TrimIds.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace res;

namespace {

constexpr float kLowMilliamperes = 4.0f;
constexpr float kHighMilliamperes = 20.0f;

} // namespace

CDACTrimPropSheet::CDACTrimPropSheet(IPageHost& host, Kind kind, QWidget* parent)
    : CPropertySheet(kind == Kind::Current ? QStringLiteral("DAC Trim for Current") : QStringLiteral("DAC Trim for Voltage"),
                     parent),
      m_host(host), m_kind(kind) {
    SetWizardMode();
    // The voltage form starts with the resistance page. Both forms then run connect meter, 4 mA,
    // zero trim, 20 mA and gain trim.
    if (kind == Kind::Voltage) {
        AddPage(new CDACTrimVoltageWizard0(*this));
        AddPage(new CDACTrimWizard1(*this));
        AddPage(new CDACTrimWizard2(*this));
        AddPage(new CDACTrimVoltageWizard3(*this));
        AddPage(new CDACTrimWizard4(*this));
        AddPage(new CDACTrimVoltageWizard5(*this));
    } else {
        AddPage(new CDACTrimWizard1(*this));
        AddPage(new CDACTrimWizard2(*this));
        AddPage(new CDACTrimCurrentWizard3(*this));
        AddPage(new CDACTrimWizard4(*this));
        AddPage(new CDACTrimCurrentWizard5(*this));
    }
}

void CDACTrimPropSheet::ReleaseLoop() {
    // Returns at once unless an output page fixed the current, so a second call (Finish followed
    // by closing) sends nothing.
    if (!m_bFixedByWizard)
        return;
    // Cleared before the request goes out, so the release is tried only once, whatever its
    // outcome.
    m_bFixedByWizard = false;
    CHartComm& comm = m_host.Comm();
    comm.DeleteRequestItems();
    comm.SetRequestOffset(0);
    // Command 40 with 0.0 as its only float is the request this sheet uses to let the loop go.
    comm.SetFloat(0.0f);
    if (!comm.Request(40, 4))
        ReportRequestFailure(comm, 40);
}

void CDACTrimPropSheet::reject() {
    // Cancel and closing release the loop before the sheet goes away.
    ReleaseLoop();
    CPropertySheet::reject();
}

CDACTrimPage::CDACTrimPage(CDACTrimPropSheet& sheet, int resourceId, const QString& text)
    : CHartPage(sheet.Host(), QStringLiteral("DAC Trim")), m_wizard(sheet) {
    setObjectName(IdName(resourceId));
    m_body = new QVBoxLayout(this);
    auto* prompt = new QLabel(text, this);
    QFont f = prompt->font();
    f.setBold(true);
    prompt->setFont(f);
    m_body->addWidget(prompt);
    m_body->addSpacing(12);
    m_result = trim::Label(this, IDC_DACTRIM_RESULT, QString());
    m_result->setWordWrap(true);
    m_body->addWidget(m_result);
}

void CDACTrimPage::SetResult(const QString& text) {
    // Kept at the bottom of the page whatever the page added after construction.
    m_body->removeWidget(m_result);
    m_body->addWidget(m_result);
    m_result->setText(text);
}

QString CDACTrimPage::ResultText() const {
    return m_result->text();
}

bool CDACTrimPage::OnSetActive() {
    CHartPage::OnSetActive();
    Wizard().SetWizardButtons(WizardButtons());
    return true;
}

// Keeps the last value per command, so sending the same command again overwrites it.
void CDACTrimPage::SendFloat(int command, float value) {
    m_values[command] = value;
    QueueCommand(command);
    SendWhenIdle();
}

// A command this page never stored a value for is not prepared, so only commands sent through
// SendFloat go out. The value becomes a 4-byte float at request offset 0.
bool CDACTrimPage::PrepareRequest(int command, int& byteCount) {
    auto it = m_values.find(command);
    if (it == m_values.end())
        return false;
    Comm().SetRequestOffset(0);
    Comm().SetFloat(it->second);
    byteCount = 4;
    return true;
}

namespace {

QString DacCommandName(int command) {
    switch (command) {
    case 40:
        return QStringLiteral("Fixed current");
    case 45:
        return QStringLiteral("DAC zero trim");
    case 46:
        return QStringLiteral("DAC gain trim");
    default:
        return QStringLiteral("Command %1").arg(command);
    }
}

} // namespace

void CDACTrimPage::OnReceive(int command, int dataCount) {
    // A refusal shows the command's name, the reason for the device's last response code and what
    // the device kept, then reports the error.
    if (dataCount <= 0) {
        const int code = Host().Relay().LastResponseCode();
        SetResult(RefusedText(DacCommandName(command), RefusalReason(command, code),
                              command == 40 ? QStringLiteral("its loop current")
                                            : QStringLiteral("its previous trim")));
        ReportCommandError(4, QString::number(command));
    } else if (m_values.count(command)) {
        Comm().SetResponseOffset(0);
        const float applied = Comm().GetFloat();
        SetResult(
            command == 40
                ? QStringLiteral("Loop current fixed at %1 mA").arg(applied, 0, 'f', 3)
                : WrittenText(
                      QStringLiteral("%1 at %2 mA").arg(DacCommandName(command)).arg(applied, 0, 'f', 3)));
        OnAnswer(command);
    }
    // Runs in every branch so the queued commands keep going out.
    SendNextCommand();
}

void CDACTrimPage::OnFail(int state) {
    // Lets the base report the failure, then moves on to the next queued command.
    CHartPage::OnFail(state);
    SendNextCommand();
}

CDACTrimVoltageWizard0::CDACTrimVoltageWizard0(CDACTrimPropSheet& sheet)
    : CDACTrimPage(sheet, IDD_DACTRIM_VOLTAGE0, QStringLiteral("Input a resistance.")),
      m_fResistance(sheet.m_fDACTrimResistance) {
    auto* row = new QHBoxLayout;
    m_wndValue = trim::ValueEdit(this, IDC_DACTRIM_VALUE);
    row->addWidget(m_wndValue);
    row->addWidget(new QLabel(QStringLiteral("(Ohm)"), this));
    row->addStretch(1);
    Body()->addLayout(row);
    Body()->addStretch(1);
    // The range of 1 to 100000 Ohm keeps the divisor in the meter pages' conversion above zero.
    Fields().Float(&m_fResistance, m_wndValue, 1.0f, 100000.0f);
}

bool CDACTrimVoltageWizard0::OnWizardNext() {
    // Copies the page's value into the sheet, where both voltage meter pages read it.
    Wizard().m_fDACTrimResistance = m_fResistance;
    return true;
}

CDACTrimWizard1::CDACTrimWizard1(CDACTrimPropSheet& sheet)
    : CDACTrimPage(sheet, IDD_DACTRIM_WIZARD1, QStringLiteral("Connect reference meter.")) {
    Body()->addStretch(1);
}

CDACTrimOutputPage::CDACTrimOutputPage(CDACTrimPropSheet& sheet, int resourceId, float milliamperes)
    : CDACTrimPage(sheet, resourceId, QStringLiteral("Setting field device output to %1mA.").arg(milliamperes)),
      m_fOutput(milliamperes) {
    Body()->addStretch(1);
}

bool CDACTrimOutputPage::OnWizardNext() {
    // Set before the request so that Cancel releases the loop even when the answer to 40 has not
    // come yet. Returning true moves on without waiting for that answer.
    Wizard().m_bFixedByWizard = true;
    SendFloat(40, m_fOutput);
    return true;
}

CDACTrimWizard2::CDACTrimWizard2(CDACTrimPropSheet& sheet)
    : CDACTrimOutputPage(sheet, IDD_DACTRIM_WIZARD2, kLowMilliamperes) {}

CDACTrimWizard4::CDACTrimWizard4(CDACTrimPropSheet& sheet)
    : CDACTrimOutputPage(sheet, IDD_DACTRIM_WIZARD4, kHighMilliamperes) {}

CDACTrimMeterPage::CDACTrimMeterPage(CDACTrimPropSheet& sheet, int resourceId, int command, bool volts, bool last)
    : CDACTrimPage(sheet, resourceId, last && !volts ? QStringLiteral("Enter meter Value.") : QStringLiteral("Enter meter value.")),
      m_nCommand(command), m_bVolts(volts), m_bLast(last) {
    // The default reading is the nominal current of the step: 4 mA for zero trim (45) and 20 mA
    // for gain trim (46).
    m_fValue = command == 45 ? kLowMilliamperes : kHighMilliamperes;
    auto* row = new QHBoxLayout;
    m_wndValue = trim::ValueEdit(this, IDC_DACTRIM_VALUE);
    auto* setup = trim::Button(this, IDC_DACTRIM_SETUP, QStringLiteral("Setup"));
    row->addWidget(m_wndValue);
    row->addWidget(new QLabel(volts ? QStringLiteral("(V)") : QStringLiteral("(mA)"), this));
    row->addWidget(setup);
    row->addStretch(1);
    Body()->addLayout(row);
    Body()->addStretch(1);
    // UpdateData rejects readings outside 0 to 30 mA or 0 to 1000 V, and OnSetup then sends
    // nothing.
    Fields().Float(&m_fValue, m_wndValue, 0.0f, volts ? 1000.0f : 30.0f);
    connect(setup, &QPushButton::clicked, this, &CDACTrimMeterPage::OnSetup);
}

float CDACTrimMeterPage::ToMilliamperes(float meter) const {
    // Divides volts across the resistor by ohms and multiplies by 1000 to get milliamperes: 1.0 V
    // across 250 Ohm gives 1.0 / 250 * 1000 = 4 mA.
    return m_bVolts ? meter / Wizard().m_fDACTrimResistance * 1000.0f : meter;
}

float CDACTrimMeterPage::FromMilliamperes(float ma) const {
    // The inverse of ToMilliamperes: 20 mA through 250 Ohm reads 20 * 250 / 1000 = 5.0 V.
    return m_bVolts ? ma * Wizard().m_fDACTrimResistance / 1000.0f : ma;
}

bool CDACTrimMeterPage::OnSetActive() {
    if (m_bVolts) {
        // What the meter should read across this resistor.
        m_fValue = FromMilliamperes(m_nCommand == 45 ? kLowMilliamperes : kHighMilliamperes);
        UpdateData(false);
    }
    CDACTrimPage::OnSetActive();
    // The last page's Finish button reads "Exit", and finishing releases the loop.
    if (m_bLast)
        Wizard().SetFinishText(QStringLiteral("Exit"));
    return true;
}

int CDACTrimMeterPage::WizardButtons() const {
    return m_bLast ? CPropertySheet::PSWIZB_BACK | CPropertySheet::PSWIZB_FINISH
                   : CPropertySheet::PSWIZB_BACK | CPropertySheet::PSWIZB_NEXT;
}

void CDACTrimMeterPage::OnSetup() {
    if (!UpdateData(true))
        return;
    SendFloat(m_nCommand, ToMilliamperes(m_fValue));
}

void CDACTrimMeterPage::OnAnswer(int command) {
    // Echoes of other commands, such as a fixed current, leave the reading untouched.
    if (command != m_nCommand)
        return;
    // The value the transmitter applied, shown in the unit the user reads.
    Comm().SetResponseOffset(0);
    m_fValue = FromMilliamperes(Comm().GetFloat());
    UpdateData(false);
}

bool CDACTrimMeterPage::OnWizardFinish() {
    Wizard().ReleaseLoop();
    return true;
}

// The four meter pages differ only in the command they send, whether they read volts and whether
// they end the wizard.
CDACTrimCurrentWizard3::CDACTrimCurrentWizard3(CDACTrimPropSheet& sheet)
    : CDACTrimMeterPage(sheet, IDD_DACTRIM_CURRENT3, 45, false, false) {}

CDACTrimVoltageWizard3::CDACTrimVoltageWizard3(CDACTrimPropSheet& sheet)
    : CDACTrimMeterPage(sheet, IDD_DACTRIM_VOLTAGE3, 45, true, false) {}

CDACTrimCurrentWizard5::CDACTrimCurrentWizard5(CDACTrimPropSheet& sheet)
    : CDACTrimMeterPage(sheet, IDD_DACTRIM_CURRENT5, 46, false, true) {}

CDACTrimVoltageWizard5::CDACTrimVoltageWizard5(CDACTrimPropSheet& sheet)
    : CDACTrimMeterPage(sheet, IDD_DACTRIM_VOLTAGE5, 46, true, true) {}
