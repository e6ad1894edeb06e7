#pragma once
// A directly opened instrument: board 0, the primary address, no secondary address, a 10 s
// time-out, EOI on the last byte, no end-of-string character. Errors are the texts the pages
// show in their message field.
#include "bench/instruments/InstrumentBus.h"

#include <string>

namespace bench {

class CInstrumentHandle {
public:
    explicit CInstrumentHandle(CInstrumentBus& bus) : m_bus(bus) {}

    // 1, or 0 with "initialize error" (ibdev) or "no clear error" (ibclr).
    int OpenInstrument(int address);
    // Writes the command and reads up to 100 bytes: 1, or 0 with "ibwrt Error" / "ibrd Error".
    int QueryInstrument(const std::string& command);
    // Writes only; an instrument that answers every command is read and its answer dropped, so
    // it does not pile up in its output queue. 1, or 0 with "ibwrt Error".
    int WriteInstrument(const std::string& command, bool readAnswer);
    // Takes the device and the board offline: 1, or 0 with "ibonl Error".
    int CloseInstrument();

    bool IsOpen() const { return m_nDescriptor >= 0 || m_bNetOpen; }
    int Address() const { return m_nAddress; }
    const std::string& Reply() const { return m_strReply; }
    const std::string& Error() const { return m_strError; }

private:
    bool Fail(const std::string& text);
    bool Write(const std::string& command);
    bool Read();

    CInstrumentBus& m_bus;
    int m_nAddress = -1;
    int m_nDescriptor = -1;
    bool m_bNetOpen = false;
    std::string m_strReply;
    std::string m_strError;
};

} // namespace bench
