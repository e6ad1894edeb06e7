/*
 * The UI-thread side of the link. Request builds a frame for the device at the current polling
 * address and hands it to a LinkThread as a job tagged with a new serial. The thread's reports
 * come back through Relay as queued calls. Any report whose serial differs from m_nSerial is
 * dropped, so raising the serial in Disconnect, KillResponseTimer or a new Request makes older
 * reports stale. Accepted answers update the per-device records and are decoded into response
 * items. They are also announced to the owner window, the transaction hook and, when found, a
 * frame-debug window.
 */
#include "link/HartComm.h"

#include "hart/Codecs.h"
#include "hart/CodeTables.h"
#include "hart/ResponseDecoder.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <unistd.h>

using namespace hart;

// Carries the link thread's reports to the UI thread, in order, as queued calls.
class CHartComm::Relay final : public LinkEvents {
public:
    // Each report is wrapped in a lambda that holds its own copies or moved values. This way
    // nothing in it refers to the link thread's buffers once queued.
    explicit Relay(CHartComm* comm) : m_comm(comm) {}
    void OnState(std::uint64_t serial, int state, int attempt) override {
        Queue([c = m_comm, serial, state, attempt] { c->OnState(serial, state, attempt); });
    }
    void OnJudged(std::uint64_t serial, std::vector<std::uint8_t> raw, const JudgedFrame& f, int attempt) override {
        Queue([c = m_comm, serial, raw = std::move(raw), f, attempt] { c->OnJudged(serial, raw, f, attempt); });
    }
    void OnExhausted(std::uint64_t serial, int state) override {
        Queue([c = m_comm, serial, state] { c->OnExhausted(serial, state); });
    }
    void OnPortLost(int error) override {
        Queue([c = m_comm, error] { c->OnPortLost(error); });
    }
    void OnHeard(std::vector<std::uint8_t> frame) override {
        Queue([c = m_comm, frame = std::move(frame)] { c->OnHeard(frame); });
    }

private:
    // A functor posted with Qt::QueuedConnection runs in the event loop of the thread m_inbox
    // lives in, in the order the calls were posted.
    template <class F> void Queue(F&& f) {
        QMetaObject::invokeMethod(&m_comm->m_inbox, std::forward<F>(f), Qt::QueuedConnection);
    }
    CHartComm* m_comm;
};

// The frame monitor is looked up by the window name "FrameDebug" each time a frame is reported.
CHartComm::CHartComm(vmc::TargetHandle owner)
    : m_hOwner(std::move(owner)), m_relay(std::make_unique<Relay>(this)),
      m_frameMonitor(std::make_unique<vmc::RemoteWindow>(QStringLiteral("FrameDebug"))) {}

// Disconnect stops the link thread and closes the port before the members are destroyed.
CHartComm::~CHartComm() { Disconnect(); }

void CHartComm::Post(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) { vmc::PostMessage(m_hOwner, msg, w, l); }

// An explicit path wins, then the resolver, and finally a name built from the port number minus
// one: port 1 gives /dev/ttyS0.
std::string CHartComm::CurrentPortName() const {
    if (!m_strPortPath.empty())
        return m_strPortPath;
    if (m_portResolver)
        return m_portResolver(m_nComPort);
    return "/dev/ttyS" + std::to_string(m_nComPort - 1);
}

// A thread left from an earlier connection is stopped and its port closed first, so the port is
// free before it is reopened. Returns 1 on success. On 0, the reason is in m_strConnectError.
int CHartComm::Connect() {
    if (m_thread) { // a port still held: close it first
        auto port = m_thread->Stop();
        m_thread.reset();
        if (port)
            port->Close();
    }
    m_strConnectError.clear();
    std::unique_ptr<vmc::SerialPort> port = m_portFactory ? m_portFactory() : vmc::CreateTermiosPort();
    vmc::SerialSettings settings;
    settings.path = CurrentPortName();
    settings.baudRate = m_nBaudRate;
    if (!port || !port->Open(settings, &m_strConnectError)) {
        m_bConnected = false;
        return 0;
    }
    m_strOpenPortName = port->Name();
    m_nComState = IDLE_COM_STATE;
    m_nCurrentRetryCount = 1;
    m_thread = std::make_unique<LinkThread>(std::move(port), m_relay.get(), m_nBaudRate);
    m_thread->SetRetryCount(m_nRetryCount);
    m_thread->SetListening(m_bListening);
    m_bConnected = true;
    if (!m_thread->Start()) {
        m_bConnected = false;
        m_thread.reset();
        m_strConnectError = "cannot start the link thread";
        return 0;
    }
    // Posted only once the thread runs, so the owner never hears of a connection without a link
    // thread.
    Post(vmc::WM_HART_CONNECT, vmc::HART_CONNECTED, 0);
    return 1;
}

bool CHartComm::IsPortLost() const { return m_bConnected && m_thread && m_thread->IsLost(); }

// Drops pending request items, response items and every device record. After the thread stops, the
// port's DTR is dropped, its buffers purged, and then it is closed.
int CHartComm::Disconnect() {
    if (!m_bConnected)
        return 1;
    DeleteRequestItems();
    DeleteResponseItems();
    m_DeviceList.clear();
    m_bConnected = false;
    ++m_nSerial; // whatever the old thread queued is now stale
    if (m_thread) {
        auto port = m_thread->Stop();
        m_thread.reset();
        if (port) {
            port->SetDtr(false);
            port->Purge();
            port->Close();
        }
    }
    return 1;
}

// Negative counts are ignored. The value is kept so a later Connect hands it to the new thread.
void CHartComm::SetRetryCount(int n) {
    if (n < 0)
        return;
    m_nRetryCount = static_cast<short>(n);
    if (m_thread)
        m_thread->SetRetryCount(n);
}

// The posted LPARAM is the retry count minus one, so the first attempt reports 0. The reset to 1
// on idle happens after posting, so the idle message still carries the final count.
void CHartComm::SetComState(int state) {
    m_nComState = static_cast<short>(state);
    Post(vmc::WM_HART_COMSTATE, static_cast<vmc::WPARAM>(state), m_nCurrentRetryCount - 1);
    if (state == IDLE_COM_STATE)
        m_nCurrentRetryCount = 1;
}

// Creates a record for the polling address if none exists, so every answer has a place to go. The
// frame is built and sent to the frame monitor even when not connected; the return is then 0.
// Command and byte count are cut to their low byte, so 256 becomes 0.
int CHartComm::Request(int nCmd, int nDatacount) {
    std::fill(std::begin(m_WriteBuffer), std::end(m_WriteBuffer), std::uint8_t{0});
    m_nWriteDataSize = 0;
    CHartDevice* rec = FindDevice(m_nPollingAddress);
    if (!rec) {
        m_DeviceList.push_back(std::make_unique<CHartDevice>(m_nPollingAddress));
        rec = m_DeviceList.back().get();
    }
    rec->m_nLastCommand = static_cast<short>(nCmd & 0xFF);

    RequestAddress address;
    // Only command 0, the probe, goes out as a short frame. A primary master (type 0) sets 0x80 in
    // the address byte.
    address.shortFrame = (nCmd & 0xFF) == 0;
    if (address.shortFrame)
        address.shortAddress = static_cast<std::uint8_t>((m_nMasterType == 0 ? 0x80 : 0x00) | (rec->m_nPollingAddress & 0xFF));
    else
        address.longAddress = m_bUseAddressTable ? m_AddressTable[static_cast<std::size_t>(m_nAddressIndex)]
                                                 : rec->m_LongAddress;
    m_nWriteDataSize = BuildRequestFrame(m_WriteBuffer, rec->m_nRequestPreambles, address, nCmd & 0xFF,
                                         nDatacount & 0xFF, RequestBytes());
    ReportRequest(nCmd & 0xFF);

    m_nCurrentRetryCount = 1;
    if (!m_bConnected || !m_thread)
        return 0;
    LinkJob job;
    job.serial = ++m_nSerial;
    job.frame.assign(m_WriteBuffer, m_WriteBuffer + m_nWriteDataSize);
    job.judge.masterType = m_nMasterType;
    job.judge.lastCommand = rec->m_nLastCommand;
    job.judge.request = address;
    // Answers longer than HART 5's are taken from a device that said it speaks HART 6 or later.
    if (rec->m_nUniversalRevision >= 6)
        job.judge.maxByteCount = kMaxByteCount;
    if (m_responseTiming == ResponseTiming::Hart)
        job.firstByteWindow = HartFirstByteWindow(m_nMasterType, m_nBaudRate);
    SetComState(SEND_COM_STATE);
    qCDebug(lcLink) << "request" << nCmd << "to" << m_nPollingAddress << HexText(job.frame.data(), m_nWriteDataSize);
    // The request data is taken before Send, because DeleteRequestItems clears the items once the
    // job is handed over.
    std::vector<std::uint8_t> data = m_transactionHook ? RequestBytes() : std::vector<std::uint8_t>{};
    if (!m_thread->Send(std::move(job)))
        return 0;
    m_nOpenCommand = nCmd & 0xFF;
    Notify(hart::LinkEvent::Sent, m_nOpenCommand, std::move(data));
    DeleteRequestItems(); // the frame stays in the write buffer for retries
    return 1;
}

// Raising the serial stops reports already queued from reaching OnJudged or OnExhausted after the
// cancel.
void CHartComm::KillResponseTimer() {
    ++m_nSerial; // whatever the thread already queued for it is stale now
    if (m_thread)
        m_thread->Cancel();
    m_nCurrentRetryCount = 1;
    if (m_nComState != IDLE_COM_STATE)
        SetComState(IDLE_COM_STATE);
}

void CHartComm::OnState(std::uint64_t serial, int state, int attempt) {
    if (serial != m_nSerial)
        return;
    m_nCurrentRetryCount = static_cast<short>(attempt);
    SetComState(state);
}

// The raw bytes are copied and reported to the frame monitor before any verdict check, so rejected
// frames show up there too. The record is looked up by the polling address current now, not the
// one at send time.
void CHartComm::OnJudged(std::uint64_t serial, const std::vector<std::uint8_t>& raw, const JudgedFrame& f, int attempt) {
    if (serial != m_nSerial)
        return;
    std::fill(std::begin(m_ReadBuffer), std::end(m_ReadBuffer), std::uint8_t{0});
    m_nReadDataSize = static_cast<int>(std::min<std::size_t>(raw.size(), kFrameBufferSize));
    std::copy_n(raw.begin(), m_nReadDataSize, m_ReadBuffer);
    ReportResponse(raw);

    CHartDevice* rec = FindDevice(m_nPollingAddress);
    if (!rec)
        return; // the address changed while the request was open: the answer has no home
    if (f.preambles >= 2)
        rec->m_nResponsePreambles = static_cast<short>(f.preambles);
    // The response code goes to the owner by a synchronous message. Nothing else is stored, and
    // the com state is not set to idle here.
    if (f.verdict == Verdict::DeviceCommError) {
        vmc::SendMessage(m_hOwner, vmc::WM_HART_COMMERRORBYTE, static_cast<vmc::WPARAM>(f.responseCode), 0);
        return;
    }
    // A rejected frame changes nothing further. The com state stays as the last OnState report
    // left it.
    if (f.verdict != Verdict::Accepted)
        return;
    m_nCurrentRetryCount = static_cast<short>(attempt);
    // Kept per device so the device list can show each one's health, not just the last talker's.
    rec->m_nLastFieldStatus = f.deviceStatus & 0xFF;
    // Data bytes 6 and 8 are read only when the answer is long enough. Example: byteCount 11 gives
    // 9 data bytes, so both are present. A shorter answer leaves the stored values unchanged.
    if (f.command == 48 && rec->m_nUniversalRevision >= 6) {
        const int dataBytes = f.byteCount - 2;
        const std::uint8_t* data = m_ReadBuffer + f.dataIndex;
        if (dataBytes > 6 && f.dataIndex + 6 < kFrameBufferSize)
            rec->m_nExtendedStatus48 = data[6];
        if (dataBytes > 8 && f.dataIndex + 8 < kFrameBufferSize)
            rec->m_nStandardized0 = data[8];
    }
    // A short-frame answer, which comes only for command 0, sets both the current polling address
    // and the record's to the address the device answered with.
    if (f.shortFrame) {
        m_nPollingAddress = static_cast<short>(f.shortAddress);
        rec->m_nPollingAddress = static_cast<short>(f.shortAddress);
    }
    if (f.byteCount > 2) {
        DecodeContext ctx;
        ctx.masterType = m_nMasterType;
        ctx.useAddressTable = m_bUseAddressTable;
        ctx.addressIndex = m_nAddressIndex;
        ctx.addressTable = m_AddressTable.data();
        ctx.pollingAddress = &m_nPollingAddress;
        CHartDataList items;
        DecodeResponse(f.command, m_ReadBuffer + f.dataIndex, f.byteCount - 2, rec, ctx, items);
        SetResponseItems(std::move(items));
        if (ctx.selectItemAfter >= 0)
            SetResponseOffset(ctx.selectItemAfter);
        if (ctx.unknownCommand && m_bAnnounceUnknownCommands)
            vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("have not Command!!  "));
    }
    // The end is capped at the buffer size so a large byte count never reads past the read buffer.
    // WM_HART_FRAME below carries the data byte count, without the status bytes.
    m_LastAnswerData.assign(m_ReadBuffer + f.dataIndex, m_ReadBuffer + std::min(f.dataIndex + f.byteCount - 2, kFrameBufferSize));
    m_nResponseCode = static_cast<std::uint16_t>(f.responseCode);
    m_nDeviceStatus = static_cast<std::uint16_t>(f.deviceStatus);
    Notify(hart::LinkEvent::Answered, f.command, m_LastAnswerData);
    Post(vmc::WM_HART_FRAME, static_cast<vmc::WPARAM>(f.command), f.byteCount - 2);
    SetComState(IDLE_COM_STATE);
}

// The NORESPONSE branch removes the record only when the unanswered command was 0, since a probe
// with no answer means no device at that address. Any other state is handled as a communication
// error.
void CHartComm::OnExhausted(std::uint64_t serial, int state) {
    if (serial != m_nSerial)
        return;
    if (state == NORESPONSE_COM_STATE) {
        if (const CHartDevice* rec = FindDevice(m_nPollingAddress); rec && rec->m_nLastCommand == 0)
            DeleteDevice(m_nPollingAddress);
        m_nCurrentRetryCount = 1;
        DeleteRequestItems();
        Notify(hart::LinkEvent::Failed, m_nOpenCommand, {}, NORESPONSE_COM_STATE);
        SetComState(NORESPONSE_COM_STATE);
    } else {
        // The owner's modal box runs an event loop, so queued calls, including a new Request, can
        // run before this returns. That is why the serial is checked again.
        vmc::SendMessage(m_hOwner, vmc::WM_HART_SHOWCOMMERROR, 0, 0); // modal; continues when closed
        if (serial != m_nSerial)
            return; // a new request was made while the box was open
        m_nCurrentRetryCount = 1;
        Notify(hart::LinkEvent::Failed, m_nOpenCommand, {}, COMERROR_COM_STATE);
        SetComState(COMERROR_COM_STATE);
        DeleteRequestItems();
    }
}

// A loss reported after Disconnect is ignored. Otherwise the error code goes to the owner.
void CHartComm::OnPortLost(int error) {
    if (!m_bConnected)
        return;
    Post(vmc::WM_HART_CONNECT, vmc::HART_PORT_LOST, error);
}

// Listening between transactions is turned on only when a listener is actually set, even if asked
// for.
void CHartComm::SetFrameListener(FrameListener listener, bool listenBetweenTransactions) {
    m_frameListener = std::move(listener);
    m_bListening = listenBetweenTransactions && m_frameListener;
    if (m_thread)
        m_thread->SetListening(m_bListening);
}

void CHartComm::OnHeard(const std::vector<std::uint8_t>& frame) {
    if (m_bConnected && m_frameListener)
        m_frameListener(frame);
}

// The event takes the identity of the record at the current polling address, if any. The response
// code and device status are those of the last accepted answer, even for Sent and Failed events.
void CHartComm::Notify(hart::LinkEvent::Kind kind, int command, std::vector<std::uint8_t> data, int state) {
    if (!m_transactionHook)
        return;
    hart::LinkEvent e;
    e.kind = kind;
    e.address = m_nPollingAddress;
    e.command = command;
    if (const CHartDevice* rec = FindDevice(m_nPollingAddress)) {
        e.uniqueId = rec->m_UniqueId;
        e.manufacturer = rec->m_nManufacturerCode;
    }
    e.data = std::move(data);
    e.responseCode = m_nResponseCode;
    e.deviceStatus = m_nDeviceStatus;
    e.state = state;
    m_transactionHook(e);
}

// Sends, in order, the command, the frame size, one message per frame byte, and an end mark. Each
// message is tagged with this process's id.
void CHartComm::ReportRequest(int command) {
    if (!m_frameMonitor || !m_frameMonitor->Find())
        return;
    const qint64 instance = ::getpid();
    std::vector<vmc::RemoteMessage> m;
    m.reserve(static_cast<std::size_t>(m_nWriteDataSize) + 3);
    m.push_back({vmc::WM_FRAMEDEBUG_REQ_COMMAND, instance, command});
    m.push_back({vmc::WM_FRAMEDEBUG_REQ_SIZE, instance, m_nWriteDataSize});
    for (int i = 0; i < m_nWriteDataSize; ++i)
        m.push_back({vmc::WM_FRAMEDEBUG_REQ_BYTE, instance, m_WriteBuffer[i]});
    m.push_back({vmc::WM_FRAMEDEBUG_REQ_BYTE, instance, vmc::kFrameDebugEndMark});
    m_frameMonitor->Send(m);
}

// Same pattern as ReportRequest, but with no command message: size, the bytes, then the end mark.
void CHartComm::ReportResponse(const std::vector<std::uint8_t>& raw) {
    if (!m_frameMonitor || !m_frameMonitor->Find())
        return;
    const qint64 instance = ::getpid();
    std::vector<vmc::RemoteMessage> m;
    m.reserve(raw.size() + 2);
    m.push_back({vmc::WM_FRAMEDEBUG_RSP_SIZE, instance, static_cast<qint64>(raw.size())});
    for (std::uint8_t b : raw)
        m.push_back({vmc::WM_FRAMEDEBUG_RSP_BYTE, instance, b});
    m.push_back({vmc::WM_FRAMEDEBUG_RSP_BYTE, instance, vmc::kFrameDebugEndMark});
    m_frameMonitor->Send(m);
}

// Linear search that returns the first record with that polling address. The const overload below
// does the same.
CHartDevice* CHartComm::FindDevice(int address) {
    for (auto& d : m_DeviceList)
        if (d->m_nPollingAddress == address)
            return d.get();
    return nullptr;
}

const CHartDevice* CHartComm::FindDevice(int address) const {
    for (const auto& d : m_DeviceList)
        if (d->m_nPollingAddress == address)
            return d.get();
    return nullptr;
}

// Removes only the first matching record. Returns 1 when one was removed, 0 otherwise.
int CHartComm::DeleteDevice(int address) {
    auto it = std::find_if(m_DeviceList.begin(), m_DeviceList.end(),
                           [address](const auto& d) { return d->m_nPollingAddress == address; });
    if (it == m_DeviceList.end())
        return 0;
    m_DeviceList.erase(it);
    return 1;
}

void CHartComm::RemoveAllDevices() { m_DeviceList.clear(); }

// A record with expanded identity answers with its expanded manufacturer id. Otherwise it answers
// with its one-byte code, and 0 when there is no record.
int CHartComm::GetManufacturerCode(int address) const {
    const auto* d = FindDevice(address);
    if (!d)
        return 0;
    return d->HasExpandedIdentity() ? d->m_nManufacturerId : d->m_nManufacturerCode;
}
int CHartComm::GetDeviceTypeCode(int address) const {
    const auto* d = FindDevice(address);
    if (!d)
        return 0;
    return d->HasExpandedIdentity() ? d->m_nExpandedDeviceType : d->m_nDeviceTypeCode;
}
bool CHartComm::HasExpandedIdentity(int address) const {
    const auto* d = FindDevice(address);
    return d && d->HasExpandedIdentity();
}
QString CHartComm::GetLongTag(int address) const {
    const auto* d = FindDevice(address);
    return d ? d->m_strLongTag : QString();
}
std::int32_t CHartComm::GetDeviceId(int address) const {
    const auto* d = FindDevice(address);
    return d ? static_cast<std::int32_t>(d->m_nDeviceId) : 0;
}
int CHartComm::GetRequestPreambles(int address) const {
    const auto* d = FindDevice(address);
    return d ? d->m_nRequestPreambles : 0;
}
int CHartComm::GetResponsePreambles(int address) const {
    const auto* d = FindDevice(address);
    return d ? d->m_nResponsePreambles : 0;
}
// On a missing record it returns 0 and leaves all four out-parameters untouched.
int CHartComm::GetRevisions(int address, int& universal, int& device, int& hardware, int& software) const {
    const auto* d = FindDevice(address);
    if (!d)
        return 0;
    universal = d->m_nUniversalRevision;
    device = d->m_nDeviceRevision;
    hardware = d->m_nHardwareRevision;
    software = d->m_nSoftwareRevision;
    return 1;
}
QString CHartComm::GetTag(int address) const {
    const auto* d = FindDevice(address);
    return d ? d->m_strTag : QString();
}
QString CHartComm::GetDescriptor(int address) const {
    const auto* d = FindDevice(address);
    return d ? d->m_strDescriptor : QString();
}
// The five unique-id bytes as hex. An empty string when there is no record.
QString CHartComm::GetUniqueIdText(int address) const {
    const auto* d = FindDevice(address);
    return d ? HexText(d->m_UniqueId.data(), 5) : QString();
}

// An expanded manufacturer id above 0xFF gives an empty name, since it is not looked up.
QString CHartComm::GetManufacturerName(int address) const {
    const auto* d = FindDevice(address);
    if (!d)
        return {};
    if (d->HasExpandedIdentity())
        return d->m_nManufacturerId <= 0xFF ? hart::GetManufacturerName(d->m_nManufacturerId) : QString();
    return hart::GetManufacturerName(d->m_nManufacturerCode);
}
// Example: expanded type 0x2A07 with manufacturer id 0x2A looks up type 0x07 for manufacturer
// 0x2A. An expanded type whose high byte differs gives "Unknown".
QString CHartComm::GetDeviceTypeName(int address) const {
    const auto* d = FindDevice(address);
    if (!d)
        return QStringLiteral("Unknown");
    if (d->HasExpandedIdentity()) {
        // A device type registered before expansion is its manufacturer code and old type.
        if ((d->m_nExpandedDeviceType >> 8) == d->m_nManufacturerId)
            return hart::GetDeviceTypeName(d->m_nManufacturerId, d->m_nExpandedDeviceType & 0xFF);
        return QStringLiteral("Unknown");
    }
    return hart::GetDeviceTypeName(d->m_nManufacturerCode, d->m_nDeviceTypeCode);
}
bool CHartComm::IsPressureDevice(int address) const {
    const auto* d = FindDevice(address);
    return d && hart::IsPressureDevice(d->m_nManufacturerCode, d->m_nDeviceTypeCode);
}
bool CHartComm::IsTemperatureOrLevelDevice(int address) const {
    const auto* d = FindDevice(address);
    return d && hart::IsTemperatureOrLevelDevice(d->m_nDeviceTypeCode);
}
bool CHartComm::IsKorvexDevice(int address) const {
    const auto* d = FindDevice(address);
    return d && hart::IsKorvexDevice(d->m_nManufacturerCode);
}

namespace {
// Only ranges are checked: any day from 1 to 31 passes in any month, and a null record fails.
bool ValidDate(const CHartDevice* d) {
    return d && d->m_nDateYear >= 1900 && d->m_nDateYear <= 2038 && d->m_nDateMonth >= 1 && d->m_nDateMonth <= 12 &&
           d->m_nDateDay >= 1 && d->m_nDateDay <= 31;
}
} // namespace

// Zero-padded year, month and day joined by " / ". Empty when there is no record or the date fails
// ValidDate.
QString CHartComm::GetDateText(int address) const {
    const auto* d = FindDevice(address);
    if (!ValidDate(d))
        return {};
    return QStringLiteral("%1 / %2 / %3")
        .arg(d->m_nDateYear, 4, 10, QLatin1Char('0'))
        .arg(d->m_nDateMonth, 2, 10, QLatin1Char('0'))
        .arg(d->m_nDateDay, 2, 10, QLatin1Char('0'));
}
// The day, month and year getters each return -1 for a missing record or an invalid date, never a
// partial value.
int CHartComm::GetDateDay(int address) const {
    const auto* d = FindDevice(address);
    return ValidDate(d) ? d->m_nDateDay : -1;
}
int CHartComm::GetDateMonth(int address) const {
    const auto* d = FindDevice(address);
    return ValidDate(d) ? d->m_nDateMonth : -1;
}
int CHartComm::GetDateYear(int address) const {
    const auto* d = FindDevice(address);
    return ValidDate(d) ? d->m_nDateYear : -1;
}

// Both indices must lie in 0 to kAddressTableSize - 1, or nothing is copied and 0 is returned.
int CHartComm::CopyAddressEntry(int from, int to) {
    if (from < 0 || from >= kAddressTableSize || to < 0 || to >= kAddressTableSize)
        return 0;
    m_AddressTable[static_cast<std::size_t>(to)] = m_AddressTable[static_cast<std::size_t>(from)];
    return 1;
}

// No box is shown while the port is lost.
void ReportRequestFailure(const CHartComm& comm, int command) {
    if (!comm.IsPortLost())
        ReportCommandError(3, QString::number(command));
}

// Only kinds 3 and 4 show a box, each prefixed with "[Cmd#n] ". Any other kind does nothing.
void ReportCommandError(int kind, const QString& command) {
    const QString prefix = QStringLiteral("[Cmd#%1] ").arg(command);
    if (kind == 3)
        vmc::ShowBox(QStringLiteral("Error"), prefix + QStringLiteral("The request could not be sent to the modem."),
                     vmc::BoxIcon::Error);
    else if (kind == 4)
        vmc::ShowBox(QStringLiteral("Error"), prefix + QStringLiteral("Because occur an error, fail a command!"),
                     vmc::BoxIcon::Error);
}
