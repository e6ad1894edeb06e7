#pragma once
// Switching the transmitters' loops onto the multimeter one at a time. ClearRelays writes
// register 0x0030 with 0, waits 1000 ms, writes 0x0031 with 0; a walk over rows in ascending
// order clears both banks and waits 1000 ms more before its first row of 16 or above, so at most
// one relay is ever on. The steps are plain data; CRelayBank plays them on a port with the
// program's timers, so no window blocks while the relays settle.
#include "bench/links/ModbusPort.h"

#include <QObject>
#include <functional>
#include <vector>

namespace bench {

inline constexpr int kRelaySettleMs = 1000;

struct RelayStep {
    enum Kind { Write, Wait } kind = Write;
    std::uint16_t reg = 0;
    std::uint16_t value = 0;
    int ms = 0;

    static RelayStep WriteRegister(std::uint16_t reg, std::uint16_t value) { return {Write, reg, value, 0}; }
    static RelayStep Pause(int ms) { return {Wait, 0, 0, ms}; }
    bool operator==(const RelayStep&) const = default;
};

std::vector<RelayStep> ClearRelaySteps();
// One relay: the register write alone.
std::vector<RelayStep> SelectRelaySteps(int relay);

// A walk over the ticked rows in ascending order.
class CRelayWalk {
public:
    // The steps that make row r the one selected.
    std::vector<RelayStep> StepsFor(int relay);
    // A new walk (the next one starts in the low bank again).
    void Restart() { m_bHighBank = false; }

private:
    bool m_bHighBank = false;
};

class CRelayBank {
public:
    explicit CRelayBank(CModbusPort& port) : m_port(port) {}

    // Plays the steps; `done` gets false and the reason at the first write that fails (a closed
    // port sends nothing). A new Run cancels the one in progress without calling its `done`.
    void Run(std::vector<RelayStep> steps, std::function<void(bool ok, const std::string& error)> done);
    bool IsRunning() const { return m_bRunning; }
    void Cancel();

private:
    void Step();

    CModbusPort& m_port;
    std::vector<RelayStep> m_steps;
    std::size_t m_next = 0;
    std::function<void(bool, const std::string&)> m_done;
    bool m_bRunning = false;
    std::unique_ptr<QObject> m_timerContext = std::make_unique<QObject>();
};

} // namespace bench
