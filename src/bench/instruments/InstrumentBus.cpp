/*
 * Gives access to the GPIB library, which is loaded once on first use, and to one SCPI socket for
 * each networked instrument address in the settings. Each socket is opened only when needed and
 * then reused.
 */
#include "bench/instruments/InstrumentBus.h"

#include "platform/TimeScale.h"

namespace bench {

CInstrumentBus::CInstrumentBus(InstrumentSettings settings) : m_settings(std::move(settings)) {}

vmc::GpibLibrary* CInstrumentBus::Gpib(std::string* error) {
    // The load is tried only once. After a failure, every later call returns the same error text.
    if (!m_bTriedGpib) {
        m_bTriedGpib = true;
        m_gpib.Load(vmc::GpibLibrary::ResolveName(m_settings.gpibLibrary));
    }
    if (m_gpib.IsLoaded()) return &m_gpib;
    if (error) *error = m_gpib.Error();
    return nullptr;
}

bool CInstrumentBus::NetConnect(int address, std::string* error) {
    auto it = m_settings.network.find(address);
    if (it == m_settings.network.end()) {
        if (error) *error = "no network instrument at " + std::to_string(address);
        return false;
    }
    auto& socket = m_sockets[address];
    // The socket is created on first use. Connect runs only while it is closed, so a socket closed
    // by NetClose reopens on the next write or read.
    if (!socket) socket = std::make_unique<vmc::ScpiSocket>();
    if (socket->IsOpen()) return true;
    return socket->Connect(it->second, vmc::ScaledMs(kTransferTimeoutMs), error);
}

bool CInstrumentBus::NetWrite(int address, const std::string& message, std::string* error) {
    if (!NetConnect(address, error)) return false;
    return m_sockets[address]->WriteLine(message, error);
}

bool CInstrumentBus::NetRead(int address, std::string* answer, std::string* error) {
    if (!NetConnect(address, error)) return false;
    return m_sockets[address]->ReadLine(answer, vmc::ScaledMs(kTransferTimeoutMs), error);
}

void CInstrumentBus::NetClose(int address) {
    if (auto it = m_sockets.find(address); it != m_sockets.end() && it->second) it->second->Close();
}

} // namespace bench
