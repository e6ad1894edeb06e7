#pragma once
// What the instruments are reached through: the GPIB library (loaded on first use), or, for the
// addresses the settings list with a network endpoint, raw SCPI over TCP. Lives on the
// instrument worker thread.
#include "platform/GpibLibrary.h"
#include "platform/ScpiSocket.h"

#include <map>
#include <memory>
#include <string>

namespace bench {

struct InstrumentSettings {
    std::string gpibLibrary;            // "" for the default (or VMC70_GPIB_LIBRARY)
    std::map<int, std::string> network; // GPIB address -> "host:port"
};

// The time-out of one transfer (the handles' T10s), before the time scale.
inline constexpr int kTransferTimeoutMs = 10000;

class CInstrumentBus {
public:
    explicit CInstrumentBus(InstrumentSettings settings);

    // The loaded library, or null with the reason in *error ("GPIB library ... not found").
    vmc::GpibLibrary* Gpib(std::string* error);
    bool IsNetworked(int address) const { return m_settings.network.count(address) != 0; }
    bool HasNetworkedInstruments() const { return !m_settings.network.empty(); }
    const InstrumentSettings& Settings() const { return m_settings; }

    // SCPI over TCP for a networked address (connects when needed).
    bool NetConnect(int address, std::string* error);
    bool NetWrite(int address, const std::string& message, std::string* error);
    bool NetRead(int address, std::string* answer, std::string* error);
    void NetClose(int address);

private:
    InstrumentSettings m_settings;
    vmc::GpibLibrary m_gpib;
    bool m_bTriedGpib = false;
    std::map<int, std::unique_ptr<vmc::ScpiSocket>> m_sockets;
};

} // namespace bench
