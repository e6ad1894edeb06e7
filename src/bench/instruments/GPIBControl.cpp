/*
 * Scans a GPIB board and the networked instruments from the settings through one shared
 * CInstrumentBus. FindDevices fills the public state: the addresses found go in m_addrList, their
 * *IDN? replies in m_strIDArray at the same index, and the last error text in m_strError.
 * WriteString and ReadString then send each address to its network socket when the bus lists it as
 * networked, and to board 0 otherwise. m_addrList is kept ended by NOADDR after the last entry,
 * which is the form the list calls FindLstn, DevClearList and SendList take.
 */
#include "bench/instruments/GPIBControl.h"

#include "bench/instruments/NumberText.h"
#include "platform/Log.h"

#include <algorithm>

namespace bench {

namespace {

void LogFailure(const char* what, const vmc::GpibStatus& s) {
    qCDebug(lcBench) << what << vmc::DescribeGpibStatus(s).c_str();
}

} // namespace

CGPIBControl::CGPIBControl(CInstrumentBus& bus) : m_bus(bus) {
    // Filling the list with NOADDR makes it read as empty, both for GetDeviceAddress and for the
    // list calls, before any scan has run.
    std::fill(std::begin(m_addrList), std::end(m_addrList), vmc::NOADDR);
}

vmc::Addr4882 CGPIBControl::GetDeviceAddress(int index) const {
    // 32 is the array's size. Entries past m_nDeviceCount hold NOADDR, so an index that is in
    // range but past the listeners also gives NOADDR.
    if (index < 0 || index >= 32) return vmc::NOADDR;
    return m_addrList[index];
}

bool CGPIBControl::IsListener(int address) const {
    // The bound of 31 keeps the last slot, which holds the end mark, out of the search.
    for (int i = 0; i < m_nDeviceCount && i < 31; ++i)
        if (m_addrList[i] == address) return true;
    return false;
}

int CGPIBControl::FindDevices() {
    m_strIDArray.clear();
    m_nDeviceCount = 0;
    m_strError.clear();
    std::fill(std::begin(m_addrList), std::end(m_addrList), vmc::NOADDR);
    std::string why;
    // Gpib loads the library only on its first call. After that it hands back the loaded library,
    // or null together with the load error.
    vmc::GpibLibrary* gpib = m_bus.Gpib(&why);
    if (!gpib) {
        // Without a board, the networked instruments are still scanned. The scan fails with -1
        // only when the settings list none.
        if (!m_bus.HasNetworkedInstruments()) {
            m_strError = why;
            return -1;
        }
        ScanNetwork();
        return m_nDeviceCount;
    }
    vmc::GpibStatus s = gpib->SendIFC(0);
    if (s.Failed()) {
        LogFailure("SendIFC", s);
        m_strError = "Unable to open board";
        return -1;
    }
    // The candidate addresses are 1 to kMaxListeners (30), followed by NOADDR as the end of the
    // list.
    vmc::Addr4882 pads[kMaxListeners + 1];
    for (int i = 0; i < kMaxListeners; ++i)
        pads[i] = static_cast<vmc::Addr4882>(i + 1);
    pads[kMaxListeners] = vmc::NOADDR;
    s = gpib->FindLstn(0, pads, m_addrList, kMaxListeners);
    if (s.Failed()) {
        LogFailure("FindLstn", s);
        m_strError = "Unable to issue FindLstn call";
        return -2;
    }
    // ibcntl carries the number of listeners found. It is clamped to 0..30, and NOADDR is written
    // right after the last one so the list stays ended.
    m_nDeviceCount = static_cast<int>(std::clamp<long>(s.ibcntl, 0, kMaxListeners));
    m_addrList[m_nDeviceCount] = vmc::NOADDR;
    // With nobody found there is nothing to clear or ask: an empty list would clear the whole bus.
    if (m_nDeviceCount > 0) {
        s = gpib->DevClearList(0, m_addrList);
        if (s.Failed()) {
            LogFailure("DevClearList", s);
            m_strError = "Unable to clear devices";
            return -3;
        }
        s = gpib->SendList(0, m_addrList, "*IDN?", 5, vmc::NLend);
        if (s.Failed()) {
            LogFailure("SendList", s);
            m_strError = "Unable to write to devices";
            return -4;
        }
    }
    // A failed read still pushes an entry, the error text, so m_strIDArray[i] keeps matching
    // m_addrList[i]. m_strError keeps the last failure, but the count is still returned.
    for (int i = 0; i < m_nDeviceCount; ++i) {
        char buffer[kReplyBytes + 1] = {};
        s = gpib->Receive(0, m_addrList[i], buffer, kReplyBytes, vmc::STOPend);
        if (s.Failed()) {
            LogFailure("Receive", s);
            m_strError = "Unable to read from a device Address : " + std::to_string(m_addrList[i]);
            m_strIDArray.push_back(m_strError);
            continue;
        }
        // The count is clamped to the buffer. The buffer is one byte larger and zeroed, so it
        // always holds a terminator.
        const long n = std::clamp<long>(s.ibcntl, 0, kReplyBytes);
        m_strIDArray.push_back(StripLineEnd(std::string(buffer, static_cast<std::size_t>(n))));
    }
    ScanNetwork();
    return m_nDeviceCount;
}

void CGPIBControl::ScanNetwork() {
    for (const auto& [address, endpoint] : m_bus.Settings().network) {
        // This skips addresses the board already found, and stops adding once 31 entries exist,
        // which leaves slot 31 for NOADDR.
        if (m_nDeviceCount >= 31 || IsListener(address)) continue;
        std::string reply, why;
        if (!m_bus.NetWrite(address, "*IDN?", &why) || !m_bus.NetRead(address, &reply, &why)) {
            qCDebug(lcBench) << "network instrument" << address << endpoint.c_str() << why.c_str();
            continue;
        }
        // A networked instrument joins the list only after both its write and its read have
        // succeeded.
        m_addrList[m_nDeviceCount++] = static_cast<vmc::Addr4882>(address);
        m_addrList[m_nDeviceCount] = vmc::NOADDR;
        m_strIDArray.push_back(StripLineEnd(reply));
    }
}

int CGPIBControl::WriteString(int address, const std::string& command) {
    if (command.empty()) return 0;
    std::string why;
    // Networked addresses never touch the board, so they work even when the GPIB library cannot be
    // loaded.
    if (m_bus.IsNetworked(address)) {
        if (!m_bus.NetWrite(address, command, &why)) {
            m_strError = "Unable to write to devices";
            return -1;
        }
        m_strError.clear();
        return 1;
    }
    vmc::GpibLibrary* gpib = m_bus.Gpib(&why);
    if (!gpib) {
        m_strError = why;
        return -1;
    }
    const vmc::GpibStatus s = gpib->Send(0, static_cast<vmc::Addr4882>(address), command.data(),
                                         static_cast<long>(command.size()), vmc::NLend);
    if (s.Failed()) {
        LogFailure("Send", s);
        m_strError = "Unable to write to devices";
        return -1;
    }
    m_strError.clear();
    return 1;
}

std::string CGPIBControl::ReadString(int address) {
    std::string why;
    if (m_bus.IsNetworked(address)) {
        std::string reply;
        if (!m_bus.NetRead(address, &reply, &why)) {
            m_strError = "Unable to read from a device";
            return {};
        }
        m_strError.clear();
        return StripLineEnd(reply);
    }
    vmc::GpibLibrary* gpib = m_bus.Gpib(&why);
    if (!gpib) {
        m_strError = why;
        return {};
    }
    char buffer[kReplyBytes + 1] = {};
    const vmc::GpibStatus s =
        gpib->Receive(0, static_cast<vmc::Addr4882>(address), buffer, kReplyBytes, vmc::STOPend);
    if (s.Failed()) {
        LogFailure("Receive", s);
        m_strError = "Unable to read from a device";
        return {};
    }
    m_strError.clear();
    const long n = std::clamp<long>(s.ibcntl, 0, kReplyBytes);
    return StripLineEnd(std::string(buffer, static_cast<std::size_t>(n)));
}

} // namespace bench
