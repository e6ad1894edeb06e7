#pragma once
// The relay bank as the bench grids walk it: the port opened at 38400, a walk that starts with
// every relay off, and for each row the full move (the bank change when the walk crosses into
// relays 16 to 31, the relay, the settling time) before the caller talks to the transmitter. A
// move on a closed port, or a write that fails, ends with ok false: the run must stop there.
#include "bench/links/ModbusPort.h"
#include "bench/links/RelayBank.h"

#include <functional>
#include <string>

class CRelayRows {
public:
    using Done = std::function<void(bool ok, const std::string& error)>;

    CRelayRows() : m_bank(m_port) {}

    bool Open(const std::string& path, std::string* error);
    void Close();
    bool IsOpen() const { return m_port.IsOpen(); }
    bench::CModbusPort& Port() { return m_port; }

    // Every relay off, then the settling time; the next move is the first of a new walk.
    void Begin(Done done);
    // Row r's relay on (and the settling time after it), the rows before it off.
    void MoveTo(int row, int settleMs, Done done);
    // Drops a move in progress without calling its `done`.
    void Cancel() { m_bank.Cancel(); }
    bool IsMoving() const { return m_bank.IsRunning(); }

private:
    void Play(std::vector<bench::RelayStep> steps, Done done);

    bench::CModbusPort m_port;
    bench::CRelayBank m_bank;
    bench::CRelayWalk m_walk;
};
