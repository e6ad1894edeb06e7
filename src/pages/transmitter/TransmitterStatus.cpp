/*
 * Shows a device's command 48 status bytes as hexadecimal fields, with their decoded meanings
 * beneath them. It also runs the device actions configuration initialize (39), self test (41) and
 * master reset (42). Each action goes out through Send, sets its flag and opens a wait dialog; its
 * answer queues command 1, which is polled every kPollMs while the device answers 32. A 0 answer
 * clears the first set flag, announces completion and reads command 48 again. Command 48 is sent
 * once on construction and again by "Status", while OnFail and done stop the poll timer and the
 * wait dialog.
 */
#include "pages/transmitter/TransmitterStatus.h"

#include "pages/transmitter/Form.h"
#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/WaitDialog.h"
#include "hart/StatusMeaning.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace res;

namespace {

// One field of the command 48 answer: its caption, control, how many data bytes the answer needs
// for all of its bytes, and its width in hexadecimal digits.
struct StatusField {
    const char* caption;
    int id;
    // A field is filled only when the answer carries at least this many data bytes; e.g. a 9-byte
    // answer fills the first eight rows and leaves "A/O Sat" (11) and every later row showing
    // their old text.
    int minBytes;
    // 6 reads a 24-bit value into a 72-pixel edit; 2 reads one byte into a 40-pixel edit.
    int digits;
};

constexpr std::array<StatusField, CTransmitterStatus::kStatusFields> kStatusFieldRows = {{
    {"Stat 0 :", 1392, 1, 2},      {"Stat 1 :", 1008, 2, 2},     {"Stat 2 :", 1009, 3, 2},
    {"Stat 3 :", 1010, 4, 2},      {"Stat 4 :", 1011, 5, 2},     {"Stat 5 :", 1012, 6, 2},
    {"Op Mode 1 :", 1013, 7, 2},   {"Op Mode 2 :", 1014, 8, 2},  {"A/O Sat :", 1015, 11, 6},
    {"A/O Fixed :", 1016, 14, 6},  {"Stat 14 :", 1017, 15, 2},   {"Stat 15 :", 1018, 16, 2},
    {"Stat 16 :", 1019, 17, 2},    {"Stat 17 :", 1020, 18, 2},   {"Stat 18 :", 1021, 19, 2},
    {"Stat 19 :", 1022, 20, 2},    {"Stat 20 :", 1023, 21, 2},   {"Stat 21 :", 1024, 22, 2},
    {"Stat 22 :", 1025, 23, 2},    {"Stat 23 :", 1026, 24, 2},   {"Stat 24 :", 1027, 25, 2},
}};

// The EEPROM control list and the byte each entry sends with command 39.
struct EepromEntry {
    const char* text;
    int code;
};
// Listed in the drop list's order, because PrepareRequest indexes this array by the selected row.
constexpr EepromEntry kEepromEntries[] = {
    {"Burn EEPROM(T)", 0}, {"Restore Shadow RAM", 1}, {"Burn EEPROM(P)", 85}};

} // namespace

CTransmitterStatus::CTransmitterStatus(IPageHost& host, QWidget* parent)
    : CHartDialog(host, parent), m_wait(new cWaitDialog(this)) {
    setObjectName(QString::number(IDD_TRANSMITTER_STATUS));
    setWindowTitle(QStringLiteral("Transmitter Status"));

    auto* init = new QGroupBox(QStringLiteral("Configuration Data Initialize"), this);
    m_eepromList = form::DropList(init, IDC_STATUS_EEPROM_LIST);
    for (const auto& e : kEepromEntries)
        m_eepromList->addItem(QLatin1String(e.text));
    // Preselects row 2, so command 39 sends 85 unless the user picks another entry.
    m_eepromList->setCurrentIndex(2);
    auto* initButton =
        form::Button(init, IDC_STATUS_CONFIG_INIT, QStringLiteral("Configuration Data Initialize"));
    auto* extMem = form::Named(new QCheckBox(QStringLiteral("Ext. Mem. Write"), init), IDC_STATUS_EXT_MEM_WRITE);
    auto* initLayout = new QVBoxLayout(init);
    initLayout->addWidget(m_eepromList);
    initLayout->addWidget(initButton);
    initLayout->addWidget(extMem);

    auto* selfTest = form::Button(this, IDC_STATUS_SELF_TEST, QStringLiteral("Self Test"));
    auto* masterReset = form::Button(this, IDC_STATUS_MASTER_RESET, QStringLiteral("Master Reset"));
    auto* selfRecovery = form::Button(this, IDC_STATUS_SELF_RECOVERY, QStringLiteral("Self Recovery"));
    selfRecovery->hide();

    auto* statusGroup = new QGroupBox(QStringLiteral("Transmitter Status"), this);
    auto* grid = new QGridLayout(statusGroup);
    for (int i = 0; i < kStatusFields; ++i) {
        const StatusField& f = kStatusFieldRows[static_cast<std::size_t>(i)];
        QLineEdit* e = form::Edit(statusGroup, f.id, true);
        e->setAlignment(Qt::AlignCenter);
        e->setFixedWidth(f.digits == 6 ? 72 : 40);
        m_fields[static_cast<std::size_t>(i)] = e;
        // Three columns of seven.
        const int column = i / 7, row = i % 7;
        auto* label = new QLabel(QLatin1String(f.caption), statusGroup);
        grid->addWidget(label, row, column * 2);
        grid->addWidget(e, row, column * 2 + 1);
    }

    auto* mcu = form::Button(this, IDC_STATUS_MCU_STATUS, QStringLiteral("MCU Status"));
    auto* status = form::Button(this, IDC_STATUS_READ, QStringLiteral("Status"));
    auto* exit = form::Button(this, 1, QStringLiteral("Exit"));

    auto* actions = new QVBoxLayout;
    actions->addWidget(init);
    actions->addWidget(selfTest);
    actions->addWidget(masterReset);
    actions->addWidget(selfRecovery);
    actions->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(actions);
    top->addWidget(statusGroup, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mcu);
    buttons->addStretch(1);
    buttons->addWidget(status);
    buttons->addWidget(exit);
    m_meanings = form::Named(new QLabel(this), IDC_STATUS_MEANINGS);
    m_meanings->setWordWrap(true);
    m_meanings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_meanings);
    layout->addLayout(buttons);

    connect(initButton, &QPushButton::clicked, this, &CTransmitterStatus::OnConfigurationInitialize);
    connect(selfTest, &QPushButton::clicked, this, &CTransmitterStatus::OnSelfTest);
    connect(masterReset, &QPushButton::clicked, this, &CTransmitterStatus::OnMasterReset);
    connect(status, &QPushButton::clicked, this, &CTransmitterStatus::OnStatus);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);

    // Registered as receiver before the first Send(48), so that answer reaches OnReceive here.
    BecomeReceiver();
    mcu->hide();
    extMem->hide();
    Send(48);
}

CTransmitterStatus::~CTransmitterStatus() {
    StopWaiting();
}

QString CTransmitterStatus::FieldText(int item) const {
    return m_fields.at(static_cast<std::size_t>(item))->text();
}

// Returns true while the link is busy, since the queued command goes out after the pending answer;
// otherwise returns SendNextCommand's result.
bool CTransmitterStatus::Send(int command) {
    QueueCommand(command);
    if (!LinkFree())
        return true; // goes out after the answer on its way
    return SendNextCommand();
}

// The flag and the wait dialog are set only after Send succeeds, so a refused send leaves no flag
// for OnTimer to poll on and no dialog to hide.
void CTransmitterStatus::StartAction(int command, bool& flag, const QString& message) {
    if (!Send(command))
        return; // the link took nothing: no action to wait for
    flag = true;
    m_wait->Show(message);
    m_bWaitShown = true;
}

void CTransmitterStatus::OnConfigurationInitialize() {
    if (m_eepromList->currentIndex() < 0) {
        vmc::PlainBox(QStringLiteral("Select a value"));
        m_eepromList->setFocus();
        return;
    }
    StartAction(39, m_bConfigInit, QStringLiteral("Processing configuration data initializing... Please wait..."));
}

void CTransmitterStatus::OnSelfTest() {
    if (vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Do you run Self Test?"), vmc::BoxIcon::None,
                     vmc::MB_OKCANCEL) != vmc::IDOK)
        return;
    StartAction(41, m_bSelfTest, QStringLiteral("Processing Self Test... Please wait..."));
}

void CTransmitterStatus::OnMasterReset() {
    if (vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Do you run Master Reset?"), vmc::BoxIcon::None,
                     vmc::MB_OKCANCEL) != vmc::IDOK)
        return;
    StartAction(42, m_bMasterReset, QStringLiteral("Processing Master Reset. Please wait..."));
}

void CTransmitterStatus::OnStatus() { Send(48); }

bool CTransmitterStatus::PrepareRequest(int command, int& byteCount) {
    // Every command other than 39 goes out with no data bytes.
    byteCount = 0;
    if (command == 39) {
        const int row = m_eepromList->currentIndex();
        // With no row selected, false is returned for command 39.
        if (row < 0)
            return false;
        Comm().SetRequestOffset(0);
        // One data byte: the selected entry's code, e.g. 85 for "Burn EEPROM(P)".
        Comm().SetXInt8(kEepromEntries[row].code);
        byteCount = 1;
    }
    return true;
}

void CTransmitterStatus::OnReceive(int command, int dataCount) {
    switch (command) {
    case 39:
    case 41:
    case 42:
        // An action's answer only starts it; command 1 is queued to learn when it finishes, and
        // SendWhenIdle below sends it.
        QueueCommand(1);
        break;
    case 1:
        OnPollAnswer();
        break;
    case 48:
        ShowStatus(dataCount);
        ShowMeanings();
        break;
    default: break;
    }
    // Sends whatever was queued above or in OnPollAnswer, such as the command 1 poll or the
    // follow-up command 48.
    SendWhenIdle();
}

void CTransmitterStatus::OnPollAnswer() {
    // The timer is stopped first, so only the busy answer (32) arms it again.
    KillTimer(kPollTimer);
    switch (Host().Relay().LastResponseCode()) {
    case 0: {
        StopWaiting();
        const std::pair<bool*, const char*> done[] = {{&m_bSelfTest, "Complete Self Test!"},
                                                      {&m_bConfigInit, "Complete Configuration data initialize!"},
                                                      {&m_bMasterReset, "Complete Master Reset!"},
                                                      {&m_bExtMemWrite, "Complete Ext. Mem. Write!"}};
        // Only the first set flag is handled per answer, in the order self test, configuration
        // initialize, master reset, ext. mem. write.
        for (auto [flag, text] : done) {
            if (!*flag)
                continue;
            *flag = false;
            vmc::PlainBox(QLatin1String(text));
            QueueCommand(48);
            break;
        }
        break;
    }
    // Device busy: command 1 is sent again by OnTimer after kPollMs.
    case 32: SetTimer(kPollTimer, kPollMs); break;
    // Code 1 shows the error but leaves the action flags and the wait dialog as they are.
    case 1: vmc::ShowBox(QStringLiteral("VMC70"), QStringLiteral("Analog EEPROM Write Error!!")); break;
    default: break;
    }
}

void CTransmitterStatus::ShowStatus(int dataCount) {
    CHartComm& comm = Comm();
    for (int i = 0; i < kStatusFields; ++i) {
        const StatusField& f = kStatusFieldRows[static_cast<std::size_t>(i)];
        // Each field is read only when the answer is long enough for all of its bytes.
        if (dataCount < f.minBytes) continue; // keeps what it showed
        comm.SetResponseOffset(i);
        // Six-digit fields are masked to 24 bits; all other fields read one byte.
        const quint32 v = f.digits == 6 ? static_cast<quint32>(comm.GetXInt24()) & 0xFFFFFF : comm.GetXInt8();
        // Zero-padded upper-case hex, e.g. 0x5 as two digits gives "05" and 0xAB12 as six gives
        // "00AB12".
        const QString text = QStringLiteral("%1").arg(v, f.digits, 16, QLatin1Char('0')).toUpper();
        m_fields[static_cast<std::size_t>(i)]->setText(text);
    }
}

QString CTransmitterStatus::MeaningsText() const { return m_meanings->text(); }

void CTransmitterStatus::ShowMeanings() {
    const CHartDevice* rec = Comm().FindDevice(Host().CurrentDevice());
    // Without a record for the current device the previous meanings text stays.
    if (!rec)
        return;
    const auto hex = [](int v) { return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
    const auto line = [&](const char* caption, int v, const QString& meaning) {
        return QStringLiteral("%1 %2: %3").arg(QLatin1String(caption), hex(v), meaning);
    };
    QStringList lines;
    // A negative stored field status is shown and decoded as 0.
    const int field = std::max(rec->m_nLastFieldStatus, 0);
    lines << line("Device status", field, hart::MeaningsText(hart::FieldDeviceStatusMeanings(field)));
    // The link keeps command 48's standard bytes only for devices that define them (HART 6 on).
    const int extended = rec->m_nExtendedStatus48;
    const int standardized = rec->m_nStandardized0;
    // Extended status and operating mode are listed only when the record holds a non-negative
    // extended status.
    if (extended >= 0) {
        lines << line("Extended device status", extended, hart::MeaningsText(hart::ExtendedDeviceStatusMeanings(extended)));
        const auto& answer = Comm().LastAnswerData();
        // The operating mode is byte 7 of the last answer, read only when that answer has more
        // than 7 bytes.
        if (answer.size() > 7)
            lines << line("Device operating mode", answer[7], hart::OperatingModeText(answer[7]));
    }
    if (standardized >= 0)
        lines << line("Standardized status 0", standardized, hart::MeaningsText(hart::StandardizedStatus0Meanings(standardized)));
    // Health always gets a line, from all three values, with negative extended or standardized
    // values passed on unchanged.
    lines << QStringLiteral("Health: ") + hart::HealthText(hart::DeviceHealth(field, extended, standardized));
    m_meanings->setText(lines.join(QLatin1Char('\n')));
}

void CTransmitterStatus::OnTimer(int id) {
    if (id != kPollTimer)
        return;
    // Polls only while an action is marked, so a tick after completion or failure sends nothing.
    if (m_bSelfTest || m_bConfigInit || m_bMasterReset || m_bExtMemWrite)
        Send(1);
}

void CTransmitterStatus::OnFail(int state) {
    CHartDialog::OnFail(state);
    KillTimer(kPollTimer);
    StopWaiting();
    // Clears all four action flags, so no later tick or poll answer announces a completion.
    m_bSelfTest = m_bConfigInit = m_bMasterReset = m_bExtMemWrite = false;
    SendWhenIdle();
}

void CTransmitterStatus::StopWaiting() {
    // Hide is called only when the dialog was shown, which lets the destructor, OnFail and done
    // all call StopWaiting.
    if (m_bWaitShown)
        m_wait->Hide();
    m_bWaitShown = false;
}

void CTransmitterStatus::done(int result) {
    // The poll timer and the wait dialog are stopped before the base class closes the dialog.
    KillTimer(kPollTimer);
    StopWaiting();
    CHartDialog::done(result);
}
