/*
 * Shows the identity of the current device and writes back its polling address (6), message (17),
 * tag, descriptor and date (18) and final assembly number (19). OnInitDialog fills what the link
 * already knows and queues reads 13, 12, 16 and 15, plus 20 for expanded identities. The answer to
 * 16 sets m_bLoaded, after which user edits queue writes through Edited. Each answered or refused
 * write queues its matching read first and records itself in m_readBacks, so the result text
 * reports what the device holds afterwards. A polling address change waits until the link's
 * records and, if needed, a command 0 probe show the new address free.
 */
#include "pages/transmitter/TransmitterInformation.h"

#include "hart/CodeTables.h"
#include "pages/common/UpperEdit.h"
#include "pages/transmitter/Form.h"
#include "pages/transmitter/PageText.h"
#include "pages/transmitter/TransmitterIds.h"
#include "platform/MessageBox.h"
#include "shell/LoopPrompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

using namespace res;

namespace {
// Equals 16777215, the upper bound the final assembly field accepts.
constexpr int kMaxFinalAssembly = 0xFFFFFF; // three bytes on the wire
}

CTransmitterInformation::CTransmitterInformation(IPageHost& host, QWidget* parent)
    : CTransmitterPage(host, QStringLiteral("Transmitter Information"), parent) {
    setObjectName(QString::number(IDD_TRANSMITTER_INFO));
    Build();
}

void CTransmitterInformation::Build() {
    auto* grid = new QGridLayout;
    // Tag, message and descriptor use CUpperEdit.
    auto upper = [this](int id) { return form::Named(new CUpperEdit(this), id); };
    m_pollingEdit = form::Edit(this, IDC_INFO_POLLING);
    m_tagEdit = upper(IDC_INFO_TAG);
    m_manufacturer = form::TextCombo(this, IDC_INFO_MANUFACTURER);
    m_type = form::TextCombo(this, IDC_INFO_TYPE);
    auto* productId = form::Edit(this, IDC_INFO_PRODUCT_ID);
    m_distributor = form::TextCombo(this, IDC_INFO_DISTRIBUTOR);
    auto* uniqueId = form::Edit(this, IDC_INFO_UNIQUE_ID, true);
    m_messageEdit = upper(IDC_INFO_MESSAGE);
    m_descriptorEdit = upper(IDC_INFO_DESCRIPTOR);
    m_finalEdit = form::Edit(this, IDC_INFO_FINAL_ASSEMBLY);

    m_yearEdit = form::Edit(this, IDC_INFO_YEAR);
    m_monthEdit = form::Edit(this, IDC_INFO_MONTH);
    m_dayEdit = form::Edit(this, IDC_INFO_DAY);
    auto* date = new QHBoxLayout;
    // Each date field gets a fixed width and its own spin. The spin is stored in m_spins under its
    // id, so OnInitDialog and the Stepped connections find it again.
    for (auto [edit, spinId, width] : {std::tuple{m_yearEdit, IDC_INFO_YEAR_SPIN, 48},
                                       std::tuple{m_monthEdit, IDC_INFO_MONTH_SPIN, 32},
                                       std::tuple{m_dayEdit, IDC_INFO_DAY_SPIN, 32}}) {
        edit->setFixedWidth(width);
        auto* spin = new CSpinBuddy(edit, spinId, this);
        m_spins[spinId] = spin;
        date->addWidget(edit);
        date->addWidget(spin);
    }
    date->addStretch(1);
    auto* today = form::Button(this, IDC_INFO_TODAY, QStringLiteral("Today"));
    today->hide();

    int row = 0;
    form::Row(grid, row++, QStringLiteral("Polling Address:"), m_pollingEdit);
    form::Row(grid, row++, QStringLiteral("Tag:"), m_tagEdit);
    form::Row(grid, row++, QStringLiteral("Manufacturer :"), m_manufacturer);
    form::Row(grid, row++, QStringLiteral("Type :"), m_type);
    form::Row(grid, row++, QStringLiteral("Product ID :"), productId);
    form::Row(grid, row++, QStringLiteral("Private Distributor:"), m_distributor);
    form::Row(grid, row++, QStringLiteral("Unique ID :"), uniqueId);
    form::Row(grid, row++, QStringLiteral("Message :"), m_messageEdit);
    grid->addWidget(new QLabel(QStringLiteral("Date :")), row, 0);
    grid->addLayout(date, row++, 1);
    form::Row(grid, row++, QStringLiteral("Descriptor :"), m_descriptorEdit);
    form::Row(grid, row++, QStringLiteral("Final Assembly No. :"), m_finalEdit);
    // The long tag of a HART 7 device (command 20), shown, not edited here.
    m_longTagEdit = form::Edit(this, IDC_INFO_LONG_TAG, true);
    m_longTagLabel = new QLabel(QStringLiteral("Long Tag :"), this);
    grid->addWidget(m_longTagLabel, row, 0);
    grid->addWidget(m_longTagEdit, row++, 1);
    // Both stay hidden until OnInitDialog finds an expanded identity.
    m_longTagLabel->setVisible(false);
    m_longTagEdit->setVisible(false);

    auto* revisions = new QGroupBox(QStringLiteral("Revision Level"), this);
    auto* revGrid = new QGridLayout(revisions);
    const std::pair<const char*, int> revRows[] = {{"Universal Cmd:", IDC_INFO_UNIVERSAL_REV},
                                                   {"Specfic Cmd:", IDC_INFO_DEVICE_REV},
                                                   {"Software:", IDC_INFO_SOFTWARE_REV},
                                                   {"Hardware:", IDC_INFO_HARDWARE_REV}};
    // The member array lines up with revRows by index, so the four edits bind to universal,
    // device, software and hardware revision in that order.
    int* revMembers[] = {&m_nUniversalRevision, &m_nDeviceRevision, &m_nSoftwareRevision, &m_nHardwareRevision};
    for (int i = 0; i < 4; ++i) {
        auto* e = form::Edit(revisions, revRows[i].second, true);
        form::Row(revGrid, i, QLatin1String(revRows[i].first), e);
        Fields().Int(revMembers[i], e);
    }

    auto* preambles = new QGroupBox(QStringLiteral("Preambles"), this);
    auto* preGrid = new QGridLayout(preambles);
    auto* request = form::Edit(preambles, IDC_INFO_REQUEST_PREAMBLES, true);
    auto* response = form::Edit(preambles, IDC_INFO_RESPONSE_PREAMBLES);
    auto* requestSpin = new CSpinBuddy(request, IDC_INFO_REQUEST_SPIN, preambles);
    // The request preamble spin is disabled; only the response preambles get a working spin.
    requestSpin->setEnabled(false);
    auto* responseSpin = new CSpinBuddy(response, IDC_INFO_RESPONSE_SPIN, preambles);
    m_spins[IDC_INFO_REQUEST_SPIN] = requestSpin;
    m_spins[IDC_INFO_RESPONSE_SPIN] = responseSpin;
    form::Row(preGrid, 0, QStringLiteral("Request:"), request, requestSpin);
    form::Row(preGrid, 1, QStringLiteral("Response:"), response, responseSpin);

    auto* right = new QVBoxLayout;
    right->addWidget(revisions);
    right->addWidget(preambles);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(grid, 3);
    columns->addLayout(right, 2);
    m_result = form::Label(this, IDC_INFO_RESULT);
    m_result->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(m_result);

    // 0 to 15 is the starting polling range, widened by OnInitDialog. The 8, 32 and 16 below are
    // the same numbers as the string lengths PrepareRequest sets for tag, message and descriptor.
    Fields().Int(&m_nPollingAddress, m_pollingEdit, 0, 15);
    Fields().Text(&m_strTag, m_tagEdit, 8);
    Fields().Text(&m_strProductId, productId);
    Fields().Text(&m_strUniqueId, uniqueId);
    Fields().Text(&m_strMessage, m_messageEdit, 32);
    // The date's limits are for typing: a date the device keeps outside them (never set, read as
    // 1900) is shown and written back as it is.
    Fields().Int(&m_nYear, m_yearEdit, 1970, 2050, FieldBinding::Shown::Passes);
    Fields().Int(&m_nMonth, m_monthEdit, 1, 12, FieldBinding::Shown::Passes);
    Fields().Int(&m_nDay, m_dayEdit, 1, 31, FieldBinding::Shown::Passes);
    Fields().Text(&m_strDescriptor, m_descriptorEdit, 16);
    // The final assembly number is bounded by kMaxFinalAssembly.
    Fields().UInt(&m_nFinalAssembly, m_finalEdit, 0, kMaxFinalAssembly);
    Fields().Int(&m_nRequestPreambles, request);
    Fields().Int(&m_nResponsePreambles, response);

    // User edits only: the fields filled from answers queue nothing. The response preambles,
    // identifiers and name boxes have no write command.
    connect(m_pollingEdit, &QLineEdit::textEdited, this, [this] { Edited(6); });
    // Tag, descriptor and the three date fields all go out together in command 18.
    for (QLineEdit* e : {static_cast<QLineEdit*>(m_tagEdit), static_cast<QLineEdit*>(m_descriptorEdit),
                         m_yearEdit, m_monthEdit, m_dayEdit})
        connect(e, &QLineEdit::textEdited, this, [this] { Edited(18); });
    connect(m_messageEdit, &QLineEdit::textEdited, this, [this] { Edited(17); });
    connect(m_finalEdit, &QLineEdit::textEdited, this, [this] { Edited(19); });
    // A spin step changes its field by program, which emits no textEdited, so Stepped queues
    // command 18 itself.
    for (int spin : {IDC_INFO_YEAR_SPIN, IDC_INFO_MONTH_SPIN, IDC_INFO_DAY_SPIN})
        connect(m_spins[spin], &CSpinBuddy::Stepped, this, [this] { Edited(18); });
}

void CTransmitterInformation::OnInitDialog() {
    CTransmitterPage::OnInitDialog();
    CHartComm& comm = Comm();
    // With address -1 nothing is filled, no read is queued and the polling range stays 0 to 15.
    const int address = comm.GetPollingAddress();
    m_nPollingAddress = m_nOldPollingAddress = address;
    if (address != -1) {
        m_strTag = TrimRight(comm.GetTag(address));
        m_manufacturer->setEditText(comm.GetManufacturerName(address));
        const bool expanded = comm.HasExpandedIdentity(address);
        const QString typeName = comm.GetDeviceTypeName(address);
        // An expanded device type no table names is shown as its code.
        m_type->setEditText(expanded && typeName == QLatin1String("Unknown")
                                ? QStringLiteral("0x") + QStringLiteral("%1").arg(comm.GetDeviceTypeCode(address), 4, 16, QLatin1Char('0')).toUpper()
                                : typeName);
        // An expanded identity without a maker name shows the maker code the same way as the type,
        // so code 26 reads 0x001A.
        if (expanded && comm.GetManufacturerName(address).isEmpty())
            m_manufacturer->setEditText(QStringLiteral("0x") + QStringLiteral("%1").arg(comm.GetManufacturerCode(address), 4, 16, QLatin1Char('0')).toUpper());
        // The long tag row appears only for expanded identities.
        m_longTagLabel->setVisible(expanded);
        m_longTagEdit->setVisible(expanded);
        m_strProductId = QString::number(comm.GetDeviceId(address));
        m_strUniqueId = comm.GetUniqueIdText(address);
        // In GetRevisions' arguments the hardware revision comes before the software revision.
        comm.GetRevisions(address, m_nUniversalRevision, m_nDeviceRevision, m_nHardwareRevision,
                          m_nSoftwareRevision);
        // HART 6 and later devices take polling addresses up to 63.
        m_nMaxPollingAddress = m_nUniversalRevision >= 6 ? 63 : 15;
        Fields().SetIntRange(m_pollingEdit, 0, m_nMaxPollingAddress);
        m_nRequestPreambles = comm.GetRequestPreambles(address);
        m_nResponsePreambles = comm.GetResponsePreambles(address);
        // Reads are sent in this order. The answer to 16 marks the page loaded, so edits queue
        // writes from then on.
        for (int c : {13, 12, 16, 15})
            QueueCommand(c);
        if (comm.HasExpandedIdentity(address))
            QueueCommand(20);
    }
    // Shows the values known so far; ShowFieldsOf repeats this with the first answer.
    UpdateData(false);
    // The spins start at their lowest positions; the fields show them until the answers come.
    const std::tuple<int, int, int> ranges[] = {{IDC_INFO_YEAR_SPIN, 1970, 2038},
                                                {IDC_INFO_MONTH_SPIN, 1, 12},
                                                {IDC_INFO_DAY_SPIN, 1, 31},
                                                {IDC_INFO_REQUEST_SPIN, 2, 20},
                                                {IDC_INFO_RESPONSE_SPIN, 2, 20}};
    // The year spin stops at 2038, while the year field's binding takes up to 2050.
    for (auto [id, low, high] : ranges) {
        m_spins[id]->SetRange(low, high);
        m_spins[id]->SetPos(low);
    }
}

// Command 18's five fields in one order, used both for checking before the write and for showing
// after the read.
std::array<QWidget*, 5> CTransmitterInformation::Command18Fields() const {
    return {m_tagEdit, m_descriptorEdit, m_dayEdit, m_monthEdit, m_yearEdit};
}

// Edits made before command 16 answers queue nothing. Each later edit queues its write and marks
// the page modified for Apply.
void CTransmitterInformation::Edited(int command) {
    if (!m_bLoaded)
        return;
    QueueCommand(command);
    SetModified(true);
}

// A write and its matching read share one field, which gets the focus when either is answered
// without data. Commands 0, 15 and 20 have no field.
QWidget* CTransmitterInformation::FieldOf(int command) const {
    switch (command) {
    case 6: return m_pollingEdit;
    case 12:
    case 17: return m_messageEdit;
    case 13:
    case 18: return m_tagEdit;
    case 16:
    case 19: return m_finalEdit;
    default: return nullptr;
    }
}

bool CTransmitterInformation::PrepareRequest(int command, int& byteCount) {
    CHartComm& comm = Comm();
    byteCount = 0;
    switch (command) {
    case 6: {
        // UpdateOne with true takes the typed text into m_nPollingAddress and stops on a value the
        // binding rejects.
        if (!Fields().UpdateOne(m_pollingEdit, true))
            return false;
        // Checked again against the limit taken from the device's revision, 15 or 63.
        if (m_nPollingAddress < 0 || m_nPollingAddress > m_nMaxPollingAddress) {
            vmc::ShowBox(vmc::ProgramTitle(),
                         QStringLiteral("Input between 0 and %1.").arg(m_nMaxPollingAddress),
                         vmc::BoxIcon::Error);
            m_pollingEdit->setFocus();
            return false;
        }
        // Only a real move needs the free-address check and the loop prompt; writing the same
        // address goes straight out.
        const bool moves = m_nPollingAddress != comm.GetPollingAddress();
        // CheckAddressFree may queue a probe, put 6 back in the queue and return false, which
        // drops this attempt.
        if (moves && !CheckAddressFree())
            return false;
        // A device leaving address 0 parks its loop current (and one coming back frees it).
        if (moves && !loop_prompts::ConfirmManual(Host(), comm.GetPollingAddress())) {
            m_nPollingAddress = comm.GetPollingAddress();
            Fields().UpdateOne(m_pollingEdit, false);
            // m_nFreeAddress is cleared on each path, so any later move to an address is probed
            // afresh.
            m_nFreeAddress = -1;
            ContinueAfterDrop();
            return false;
        }
        m_bLoopPromptAfter = moves;
        m_nFreeAddress = -1;
        // The row to move is the one of the address the device answers at now, whatever the
        // field held before.
        m_nOldPollingAddress = comm.GetPollingAddress();
        // The new address goes out as one byte.
        comm.SetRequestOffset(0);
        comm.SetXInt8(m_nPollingAddress);
        byteCount = 1;
        return true;
    }
    case 0:
        // Only ever the check of an address before a polling address change.
        if (m_nProbeAddress < 0) {
            ContinueAfterDrop();
            return false;
        }
        // The link is pointed at the probed address for this one command; EndProbe points it back
        // at m_nProbeReturn.
        m_nProbeReturn = comm.GetPollingAddress();
        comm.SetPollingAddress(m_nProbeAddress);
        return true;
    case 17:
        if (!Fields().UpdateOne(m_messageEdit, true))
            return false;
        comm.SetRequestOffset(0);
        comm.SetXStringLength(32);
        comm.SetXString(m_strMessage);
        // Packed ASCII takes six bits per character, so 32 characters fill 24 bytes.
        byteCount = 24;
        return true;
    case 18:
        for (QWidget* w : Command18Fields())
            if (!Fields().UpdateOne(w, true))
                return false;
        comm.SetRequestOffset(0);
        comm.SetXStringLength(8);
        comm.SetXString(m_strTag);
        comm.SetRequestOffset(1);
        comm.SetXStringLength(16);
        comm.SetXString(m_strDescriptor);
        comm.SetRequestOffset(2);
        comm.SetXInt8(m_nDay);
        comm.SetRequestOffset(3);
        comm.SetXInt8(m_nMonth);
        comm.SetRequestOffset(4);
        // The year travels as an offset from 1900, so the field's 1970 to 2050 go out as 70 to
        // 150.
        comm.SetXInt8(m_nYear - 1900);
        // 8 tag characters pack into 6 bytes and 16 descriptor characters into 12. Day, month and
        // year add one byte each: 6 + 12 + 3 = 21.
        byteCount = 21;
        return true;
    case 19:
        if (!Fields().UpdateOne(m_finalEdit, true))
            return false;
        comm.SetRequestOffset(0);
        // 0 to 16777215 fits the three bytes.
        comm.SetXInt24(static_cast<std::int32_t>(m_nFinalAssembly));
        byteCount = 3;
        return true;
    default: return true;
    }
}

void CTransmitterInformation::OnReceive(int command, int dataCount) {
    // Any answer to command 0 during a probe means some device sits at that address.
    if (command == 0 && m_nProbeAddress >= 0) {
        OnProbeAnswered();
        return;
    }
    const bool write = command == 6 || command == 17 || command == 18 || command == 19;
    if (dataCount <= 0) {
        // The first reads are answered even when the device lacks command 16: what the user
        // changes from now on is written.
        if (command == 16)
            m_bLoaded = true;
        ReportCommandError(4, QString::number(command));
        if (QWidget* field = FieldOf(command))
            field->setFocus();
        m_readBacks.erase(command); // a read the device refused shows nothing new
        // A refused write still queues its read, so the result shows what the device kept.
        if (write)
            QueueReadBack(command, true);
        // std::exchange clears the flag as it reads it, so the loop prompt after a move is given
        // at most once.
        if (command == 6 && std::exchange(m_bLoopPromptAfter, false))
            loop_prompts::MayReturnToAutomatic(Host(), Comm().GetPollingAddress());
        SendQueued();
        return;
    }
    // The read is queued before this answer is parsed but is answered later, after the members
    // below are set.
    if (write)
        QueueReadBack(command, false);
    CHartComm& comm = Comm();
    switch (command) {
    case 6: {
        comm.SetResponseOffset(0);
        // The device's echo is taken as the new address, and the tree row is renamed from the old
        // address to it.
        m_nPollingAddress = comm.GetXInt8();
        // The link has moved the device record; the tree and the list follow.
        vmc::PostMessage(Host().DeviceTree(), vmc::WM_TREE_RENAME, static_cast<vmc::WPARAM>(m_nOldPollingAddress),
                         m_nPollingAddress);
        Host().UpdatePollingPane();
        // The new address becomes the old one for the next move.
        m_nOldPollingAddress = m_nPollingAddress;
        if (std::exchange(m_bLoopPromptAfter, false))
            loop_prompts::MayReturnToAutomatic(Host(), m_nPollingAddress);
        break;
    }
    case 12:
    case 17:
        comm.SetResponseOffset(0);
        m_strMessage = TrimRight(comm.GetXString());
        break;
    case 13:
    case 18: {
        comm.SetResponseOffset(0);
        m_strTag = TrimRight(comm.GetXString());
        comm.SetResponseOffset(1);
        m_strDescriptor = TrimRight(comm.GetXString());
        comm.SetResponseOffset(2);
        m_nDay = comm.GetXInt8();
        comm.SetResponseOffset(3);
        m_nMonth = comm.GetXInt8();
        comm.SetResponseOffset(4);
        // Adds back the 1900 that PrepareRequest took off.
        m_nYear = comm.GetXInt8() + 1900;
        const int address = comm.GetPollingAddress();
        vmc::PostMessage(Host().DeviceTree(), vmc::WM_TREE_RENAME, static_cast<vmc::WPARAM>(address), address);
        break;
    }
    case 15:
        comm.SetResponseOffset(7);
        // Byte 7 of command 15's answer is named through the manufacturer table.
        m_distributor->setEditText(hart::GetCodeName(hart::ManufacturerTable(), comm.GetXInt8()));
        break;
    case 16:
    case 19:
        comm.SetResponseOffset(0);
        m_nFinalAssembly = static_cast<quint32>(comm.GetXInt24());
        // The page counts as loaded with 16's answer, even while 15 and 20 may still be waiting.
        if (command == 16)
            m_bLoaded = true;
        break;
    case 20: m_longTagEdit->setText(comm.GetLongTag(comm.GetPollingAddress())); break;
    default: break;
    }
    // The read-back text is built after the members took this answer, so it quotes the device's
    // values.
    if (m_readBacks.count(command))
        ShowReadBack(command);
    SendQueued();
    ShowFieldsOf(command);
}

void CTransmitterInformation::ShowFieldsOf(int command) {
    if (!m_bShown) {
        // The first answer replaces what the spins showed since the start; nothing is recorded
        // as an edit before the page has loaded, so nothing the user typed can be lost here.
        m_bShown = true;
        UpdateData(false);
        return;
    }
    switch (command) {
    // After the first answer each command refreshes only its own fields, leaving unsent edits in
    // the other fields alone.
    case 6: Fields().UpdateOne(m_pollingEdit, false); break;
    case 12:
    case 17:
        Fields().UpdateOne(m_messageEdit, false);
        break;
    case 13:
    case 18:
        for (QWidget* w : Command18Fields())
            Fields().UpdateOne(w, false);
        break;
    case 16:
    case 19:
        Fields().UpdateOne(m_finalEdit, false);
        break;
    default: break;
    }
}

void CTransmitterInformation::OnFail(int state) {
    if (m_nProbeAddress >= 0) {
        const int address = m_nProbeAddress;
        EndProbe();
        // With no answer at all the address counts as free. SendQueued then reaches the waiting 6,
        // whose CheckAddressFree now passes on m_nFreeAddress.
        if (state == hart::NORESPONSE_COM_STATE) {
            // Nobody answers there: the change may go out.
            m_nFreeAddress = address;
            SendQueued();
            return;
        }
        // Something answered, garbled: the address cannot be called free.
        m_CommandQueue.RemoveValue(6);
        m_nPollingAddress = Comm().GetPollingAddress();
        Fields().UpdateOne(m_pollingEdit, false);
        const QString text = QStringLiteral("Polling address %1 could not be checked (the answer there was garbled). "
                                            "Nothing was written.").arg(address);
        m_resultLines << text;
        m_result->setText(m_resultLines.join(QLatin1Char('\n')));
        vmc::ShowBox(vmc::ProgramTitle(), text, vmc::BoxIcon::Error);
        SendQueued();
        return;
    }
    // A failed command may leave the loop prompt after a move still owed; it is given here once.
    if (std::exchange(m_bLoopPromptAfter, false))
        loop_prompts::MayReturnToAutomatic(Host(), Comm().GetPollingAddress());
    CTransmitterPage::OnFail(state);
    // After a faulty answer the loop still works: go on. Silence waits for the next "&Apply".
    if (state == 5)
        SendQueued();
}

bool CTransmitterInformation::OnApply() {
    // Cleared so the result lines cover only this apply.
    m_resultLines.clear();
    m_result->clear();
    return CTransmitterPage::OnApply();
}

QString CTransmitterInformation::ResultText() const { return m_result->text(); }

// Two devices on one address would answer together and neither could be reached. The link's
// records know the devices found; any other address is asked with command 0 first.
bool CTransmitterInformation::CheckAddressFree() {
    CHartComm& comm = Comm();
    // A device already in the link's records blocks the change without asking the loop.
    if (comm.FindDevice(m_nPollingAddress)) {
        vmc::ShowBox(vmc::ProgramTitle(), PollingAddressInUseText(m_nPollingAddress), vmc::BoxIcon::Error);
        m_resultLines << PollingAddressInUseText(m_nPollingAddress) + QStringLiteral(" Nothing was written.");
        m_result->setText(m_resultLines.join(QLatin1Char('\n')));
        m_nPollingAddress = comm.GetPollingAddress();
        Fields().UpdateOne(m_pollingEdit, false);
        m_pollingEdit->setFocus();
        ContinueAfterDrop();
        return false;
    }
    // The probe has already found this address silent.
    if (m_nFreeAddress == m_nPollingAddress)
        return true;
    m_nProbeAddress = m_nPollingAddress;
    QueueCommandFirst(6);
    // QueueCommandFirst puts each at the front, so after these two calls 0 runs first and 6
    // follows it.
    QueueCommandFirst(0);
    ContinueAfterDrop();
    return false;
}

// m_nProbeAddress goes back to -1 first, so OnReceive and OnFail treat later answers as ordinary
// ones.
void CTransmitterInformation::EndProbe() {
    CHartComm& comm = Comm();
    m_nProbeAddress = -1;
    if (m_nProbeReturn >= 0)
        comm.SetPollingAddress(m_nProbeReturn);
    m_nProbeReturn = -1;
}

void CTransmitterInformation::OnProbeAnswered() {
    const int address = m_nProbeAddress;
    EndProbe();
    // The 6 waiting behind the probe is dropped.
    m_CommandQueue.RemoveValue(6);
    const QString text = PollingAddressInUseText(address);
    m_resultLines << text + QStringLiteral(" Nothing was written.");
    m_result->setText(m_resultLines.join(QLatin1Char('\n')));
    vmc::ShowBox(vmc::ProgramTitle(), text, vmc::BoxIcon::Error);
    m_nPollingAddress = Comm().GetPollingAddress();
    Fields().UpdateOne(m_pollingEdit, false);
    SendQueued();
}

void CTransmitterInformation::QueueReadBack(int write, bool refused) {
    // 6 is read back by asking the device at its new address for its tag.
    const int read = write == 17 ? 12 : write == 19 ? 16 : 13;
    // A second write of the same kind before its read answers overwrites this record.
    m_readBacks[read] = {write, refused, Host().Relay().LastResponseCode()};
    QueueCommandFirst(read);
}

QString CTransmitterInformation::WrittenValue(int write) const {
    switch (write) {
    // For 6 the address quoted is the one the link now uses.
    case 6: return QStringLiteral("Polling address %1").arg(Comm().GetPollingAddress());
    case 17: return QStringLiteral("Message \"%1\"").arg(m_strMessage);
    case 18:
        // The year is padded to four digits, and month 3 and day 7 show as 03 and 07.
        return QStringLiteral("Tag \"%1\", Descriptor \"%2\", Date %3-%4-%5")
            .arg(m_strTag, m_strDescriptor)
            .arg(m_nYear, 4, 10, QLatin1Char('0'))
            .arg(m_nMonth, 2, 10, QLatin1Char('0'))
            .arg(m_nDay, 2, 10, QLatin1Char('0'));
    case 19: return QStringLiteral("Final Assembly No. %1").arg(m_nFinalAssembly);
    default: return {};
    }
}

void CTransmitterInformation::ShowReadBack(int read) {
    // Copied, then erased, so each read-back is reported once.
    const ReadBack rb = m_readBacks[read];
    m_readBacks.erase(read);
    const QString value = WrittenValue(rb.write);
    if (!rb.refused) {
        m_resultLines << WrittenText(value);
    } else {
        // Any write other than 6, 17 and 18 is named "Final Assembly No.".
        const char* name = rb.write == 6    ? "Polling address"
                           : rb.write == 17 ? "Message"
                           : rb.write == 18 ? "Tag, Descriptor, Date"
                                            : "Final Assembly No.";
        m_resultLines << RefusedText(QLatin1String(name), RefusalReason(rb.write, rb.responseCode), value);
    }
    m_result->setText(m_resultLines.join(QLatin1Char('\n')));
}
