/*
 * Drives one instrument through the bus, choosing per address between the bus's TCP socket and a
 * GPIB descriptor from ibdev. OpenInstrument records the address and either connects or opens and
 * clears the device. Write and Read then route by the same IsNetworked test on the stored address,
 * so OpenInstrument must come first. Every failure goes through Fail, which stores the text the
 * pages show and logs it. QueryInstrument and WriteInstrument clear the reply and error before
 * each exchange, so both hold only the last call's result.
 */
#include "bench/instruments/InstrumentHandle.h"

#include "bench/instruments/GPIBControl.h"
#include "bench/instruments/NumberText.h"
#include "platform/Log.h"

#include <algorithm>

namespace bench {

bool CInstrumentHandle::Fail(const std::string& text) {
    m_strError = text;
    qCDebug(lcBench) << "instrument" << m_nAddress << text.c_str();
    return false;
}

// All state is reset first, so a descriptor or reply from an earlier open never survives a reopen.
int CInstrumentHandle::OpenInstrument(int address) {
    m_nAddress = address;
    m_nDescriptor = -1;
    m_bNetOpen = false;
    m_strReply.clear();
    m_strError.clear();
    std::string why;
    if (m_bus.IsNetworked(address)) {
        // The reason NetConnect puts in `why` is dropped; the page only sees "initialize error".
        if (!m_bus.NetConnect(address, &why)) return Fail("initialize error");
        m_bNetOpen = true;
        return 1;
    }
    vmc::GpibLibrary* gpib = m_bus.Gpib(&why);
    if (!gpib) return Fail(why);
    int ud = -1;
    vmc::GpibStatus s = gpib->ibdev(0, address, 0, vmc::T10s, 1, 0, &ud);
    if (s.Failed() || ud < 0) return Fail("initialize error");
    // The descriptor is stored before ibclr, so after "no clear error" IsOpen is true and
    // CloseInstrument still takes the device offline.
    m_nDescriptor = ud;
    s = gpib->ibclr(ud);
    if (s.Failed()) return Fail("no clear error");
    return 1;
}

bool CInstrumentHandle::Write(const std::string& command) {
    std::string why;
    if (m_bus.IsNetworked(m_nAddress))
        return m_bus.NetWrite(m_nAddress, command, &why) || Fail("ibwrt Error");
    vmc::GpibLibrary* gpib = m_bus.Gpib(&why);
    if (!gpib) return Fail(why);
    const vmc::GpibStatus s = gpib->ibwrt(m_nDescriptor, command.data(), static_cast<long>(command.size()));
    return !s.Failed() || Fail("ibwrt Error");
}

bool CInstrumentHandle::Read() {
    std::string why;
    if (m_bus.IsNetworked(m_nAddress)) {
        std::string answer;
        if (!m_bus.NetRead(m_nAddress, &answer, &why)) return Fail("ibrd Error");
        // The network answer is cut to kReplyBytes, the same limit as the GPIB buffer.
        m_strReply = StripLineEnd(answer.substr(0, static_cast<std::size_t>(kReplyBytes)));
        return true;
    }
    vmc::GpibLibrary* gpib = m_bus.Gpib(&why);
    if (!gpib) return Fail(why);
    char buffer[kReplyBytes + 1] = {};
    const vmc::GpibStatus s = gpib->ibrd(m_nDescriptor, buffer, kReplyBytes);
    if (s.Failed()) return Fail("ibrd Error");
    // The count is clamped to 0..kReplyBytes, so it cannot reach past the buffer; a count of 6 for
    // "1.23\r\n" gives the reply "1.23".
    const long n = std::clamp<long>(s.ibcntl, 0, kReplyBytes);
    m_strReply = StripLineEnd(std::string(buffer, static_cast<std::size_t>(n)));
    return true;
}

int CInstrumentHandle::QueryInstrument(const std::string& command) {
    m_strReply.clear();
    m_strError.clear();
    return Write(command) && Read() ? 1 : 0;
}

int CInstrumentHandle::WriteInstrument(const std::string& command, bool readAnswer) {
    m_strReply.clear();
    m_strError.clear();
    if (!Write(command)) return 0;
    if (readAnswer && !Read()) {
        // The command went out; only its answer is missing.
        qCDebug(lcBench) << "instrument" << m_nAddress << "no answer to" << command.c_str();
        // The error from Read is cleared, so the caller sees the write's success.
        m_strError.clear();
    }
    // The dropped answer is cleared too, so Reply() stays empty after a write.
    m_strReply.clear();
    return 1;
}

int CInstrumentHandle::CloseInstrument() {
    m_strError.clear();
    if (m_bNetOpen) {
        m_bus.NetClose(m_nAddress);
        m_bNetOpen = false;
        return 1;
    }
    if (m_nDescriptor < 0) return 1;
    std::string why;
    vmc::GpibLibrary* gpib = m_bus.Gpib(&why);
    // Fail always returns false, so this yields 0 with the library's reason stored.
    if (!gpib) return Fail(why) ? 1 : 0;
    bool ok = true;
    if (gpib->ibonl(m_nDescriptor, 0).Failed()) ok = Fail("ibonl Error");
    // The descriptor is forgotten even when ibonl failed, so the handle no longer counts as open;
    // the second ibonl takes board 0 offline.
    m_nDescriptor = -1;
    if (gpib->ibonl(0, 0).Failed()) ok = Fail("ibonl Error");
    return ok ? 1 : 0;
}

} // namespace bench
