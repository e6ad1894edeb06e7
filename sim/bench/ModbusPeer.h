#pragma once
// The PLC and the relay bank as an independent Modbus RTU peer: libmodbus serves the master side
// of a pseudo-terminal, so every frame the program sends is judged (CRC included) by a Modbus
// implementation that is not ours. The PLC is slave 1 with coils 0x40 to 0x51; the relay bank
// takes register writes at address 0 (relays in 0x0030 and 0x0031) and holds 16 input registers
// from address 1 with the loops' currents ((mA - 4) x 1000). Every request received is kept for
// tests, byte for byte.
#include "sim/bench/BenchPty.h"
#include "sim/bench/BenchWorld.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class ModbusPeer {
public:
    enum class Role { Plc, RelayBank };

    ModbusPeer(BenchWorld& world, Role role);
    ~ModbusPeer();
    ModbusPeer(const ModbusPeer&) = delete;
    ModbusPeer& operator=(const ModbusPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    const std::string& DevicePath() const { return m_pty.DevicePath(); }
    Role GetRole() const { return m_role; }

    // Requests taken off the line (CRC checked), in order, CRC included.
    std::vector<std::vector<std::uint8_t>> Requests();
    // Waits until at least n requests have come (real time, at most `timeout`).
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout);
    void ClearRequests();
    // Frames libmodbus refused for their CRC.
    int BadCrcCount() const { return m_badCrc.load(); }
    // Answers sent.
    int AnswerCount() const { return m_answers.load(); }

private:
    void Run();
    void Serve(const std::uint8_t* request, int length);
    void Record(const std::uint8_t* request, int length);
    // What a write request changes in the world.
    void ApplyWrite(const std::uint8_t* request, int length);

    BenchWorld& m_world;
    Role m_role;
    BenchPty m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_badCrc{0};
    std::atomic<int> m_answers{0};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::vector<std::uint8_t>> m_requests;
    struct Context;
    Context* m_ctx = nullptr;
};

} // namespace sim
