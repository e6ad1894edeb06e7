#pragma once
// The bus-scanning side of the instruments: finds the listeners, asks each for its identity, and
// writes and reads plain text at an address. Networked instruments from the settings take part
// in the scan like listeners.
#include "bench/instruments/InstrumentBus.h"

#include <string>
#include <vector>

namespace bench {

inline constexpr int kMaxListeners = 30;
inline constexpr long kReplyBytes = 100;

class CGPIBControl {
public:
    explicit CGPIBControl(CInstrumentBus& bus);

    // The number of listeners (0 or more), or -1 "Unable to open board" (also when the GPIB
    // library is missing: then the library's text), -2 "Unable to issue FindLstn call", -3
    // "Unable to clear devices", -4 "Unable to write to devices".
    int FindDevices();
    // 1 sent, 0 empty command (nothing sent), -1 "Unable to write to devices".
    int WriteString(int address, const std::string& command);
    // The reply without its line end; "" with "Unable to read from a device" on a bus error.
    std::string ReadString(int address);
    std::string GetErrorText() const { return m_strError; }
    // Entry of the list; NOADDR past the listeners found.
    vmc::Addr4882 GetDeviceAddress(int index) const;
    bool IsListener(int address) const;

    std::vector<std::string> m_strIDArray;
    vmc::Addr4882 m_addrList[32];
    int m_nDeviceCount = 0;
    std::string m_strError;

private:
    void ScanNetwork();

    CInstrumentBus& m_bus;
};

} // namespace bench
