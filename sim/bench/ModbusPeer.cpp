/*
 * Runs a Modbus RTU slave on a pseudo-terminal, so the program under test talks to libmodbus.
 * Start creates the terminal, a libmodbus context and a register map, then starts Run on a thread
 * to receive frames. Each valid frame is served against the shared BenchWorld: the map is refilled
 * from the world, writes are applied to the world, the request is recorded, and libmodbus builds
 * the reply. Faults read from the world can silence a role or make it answer broadcast reads.
 * Tests read recorded requests under m_mutex and can wait on m_arrived; the counters are atomics
 * read without the lock.
 */
#include "sim/bench/ModbusPeer.h"

#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <modbus/modbus.h>

namespace sim {

namespace {
// World coil 0 sits at bit address 0x40.
constexpr int kCoilBase = 0x40;
// Holding and input registers 0x30 and 0x31 carry relay words 0 and 1.
constexpr int kRelayLow = 0x30;
constexpr int kRelayHigh = 0x31;
// The bit, holding and input register tables each hold 0x60 entries, addresses 0 to 0x5F; there
// are no input bits.
constexpr int kMapSize = 0x60;
} // namespace

// Holds the libmodbus context and mapping; the header only declares it.
struct ModbusPeer::Context {
    modbus_t* ctx = nullptr;
    modbus_mapping_t* map = nullptr;
};

ModbusPeer::ModbusPeer(BenchWorld& world, Role role) : m_world(world), m_role(role) {}

ModbusPeer::~ModbusPeer() {
    Stop();
}

// Restarts from nothing. If either libmodbus object cannot be made, whatever was made is freed and
// the terminal destroyed before false is returned.
bool ModbusPeer::Start(std::string* error) {
    Stop();
    if (!m_pty.Create(error)) return false;
    auto* c = new Context;
    // The line settings are the terminal's business; libmodbus only reads and writes the master.
    c->ctx = modbus_new_rtu(m_pty.DevicePath().c_str(), 19200, 'N', 8, 1);
    c->map = modbus_mapping_new(kMapSize, 0, kMapSize, kMapSize);
    if (!c->ctx || !c->map) {
        if (error) *error = "libmodbus: cannot create the peer";
        if (c->map) modbus_mapping_free(c->map);
        if (c->ctx) modbus_free(c->ctx);
        delete c;
        m_pty.Destroy();
        return false;
    }
    // Both roles answer as slave 1.
    modbus_set_slave(c->ctx, 1);
    modbus_set_socket(c->ctx, m_pty.MasterFd());
    modbus_set_indication_timeout(c->ctx, 0, 50000); // to look at the stop flag now and then
    m_ctx = c;
    // m_stop is cleared before the thread starts because the Stop at the top of Start set it.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Setting m_stop lets Run leave after its next 50 ms receive timeout. The thread is joined before
// the context is freed because Run uses it.
void ModbusPeer::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_ctx) {
        modbus_set_socket(m_ctx->ctx, -1); // the terminal is ours to close, not libmodbus's
        modbus_mapping_free(m_ctx->map);
        modbus_free(m_ctx->ctx);
        delete m_ctx;
        m_ctx = nullptr;
    }
    m_pty.Destroy();
}

std::vector<std::vector<std::uint8_t>> ModbusPeer::Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Already recorded requests count toward n; returns false if fewer than n exist when the timeout
// ends.
bool ModbusPeer::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return m_requests.size() >= n; });
}

void ModbusPeer::ClearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

// A timeout or an empty receive just loops to check m_stop again. A CRC error is counted and
// pending input flushed.
void ModbusPeer::Run() {
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!m_stop) {
        const int rc = modbus_receive(m_ctx->ctx, request);
        if (rc > 0) {
            Serve(request, rc);
        } else if (rc < 0 && errno == EMBBADCRC) {
            ++m_badCrc;
            modbus_flush(m_ctx->ctx);
        }
    }
}

// The notify comes after the lock is released; waiters recheck the count in their predicate.
void ModbusPeer::Record(const std::uint8_t* request, int length) {
    {
        std::lock_guard lock(m_mutex);
        m_requests.emplace_back(request, request + length);
    }
    m_arrived.notify_all();
}

// Recorded after its effect on the world and before the answer: whoever sees the request recorded
// sees its effect too, and a master that has the answer finds its request recorded.
void ModbusPeer::Serve(const std::uint8_t* request, int length) {
    // A silenced role still records the request but neither touches the world nor answers.
    const BenchFaults faults = m_world.Faults();
    if ((m_role == Role::Plc && faults.plcSilent) || (m_role == Role::RelayBank && faults.relaySilent)) {
        Record(request, length);
        return;
    }
    modbus_mapping_t* map = m_ctx->map;
    // The PLC program's side of the registers: what the world measures now.
    for (int r = 0; r < BenchWorld::kCoils; ++r)
        map->tab_bits[kCoilBase + r] = m_world.Coil(r) ? 1 : 0;
    map->tab_registers[kRelayLow] = m_world.RelayRegister(0);
    map->tab_registers[kRelayHigh] = m_world.RelayRegister(1);
    // Loop i goes to input register 1 + i as (mA - 4) x 1000, floored at 0: 12.5 mA gives 8500 and
    // 3 mA gives 0.
    for (int i = 0; i < 16; ++i) {
        const double mA = m_world.LoopCurrent(i);
        map->tab_input_registers[1 + i] =
            static_cast<std::uint16_t>(std::lround(std::max(0.0, mA - 4.0) * 1000.0));
    }
    // The outputs read back where the monitor's "DO Read" looks for them.
    map->tab_input_registers[kRelayLow] = map->tab_registers[kRelayLow];
    map->tab_input_registers[kRelayHigh] = map->tab_registers[kRelayHigh];

    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    const bool read =
        function == MODBUS_FC_READ_HOLDING_REGISTERS || function == MODBUS_FC_READ_INPUT_REGISTERS;
    // Broadcast reads are recorded, and answered only when the answerBroadcastReads fault is set.
    if (address == MODBUS_BROADCAST_ADDRESS && read) {
        Record(request, length);
        if (!faults.answerBroadcastReads || length < 8) return;
        // Start and count are big-endian fields, and the read must fit in the map: start 0x30 with
        // count 2 is allowed and gives 4 data bytes.
        const int start = request[2] << 8 | request[3];
        const int count = request[4] << 8 | request[5];
        if (count < 1 || count > 125 || start + count > kMapSize) return;
        const std::uint16_t* table =
            function == MODBUS_FC_READ_INPUT_REGISTERS ? map->tab_input_registers : map->tab_registers;
        // The reply carries address 0, the function code and the byte count, then each register
        // high byte first.
        std::vector<std::uint8_t> raw{0, function, static_cast<std::uint8_t>(count * 2)};
        for (int i = 0; i < count; ++i) {
            raw.push_back(static_cast<std::uint8_t>(table[start + i] >> 8));
            raw.push_back(static_cast<std::uint8_t>(table[start + i] & 0xFF));
        }
        // libmodbus adds its own CRC.
        if (modbus_send_raw_request(m_ctx->ctx, raw.data(), static_cast<int>(raw.size())) > 0) ++m_answers;
        return;
    }
    // The world changes before the answer goes out, as a PLC switches before it confirms.
    ApplyWrite(request, length);
    Record(request, length);
    const int sent = modbus_reply(m_ctx->ctx, request, length, map);
    if (sent > 0) ++m_answers;
}

// Only frames of at least 8 bytes (address, function, four data bytes, CRC) are considered. A
// single-coil write to 0x42 with 0xFF00 sets world coil 2, and values other than 0xFF00 or 0x0000
// are ignored. For multiple coils the byte count must match: 10 coils need 2 bytes, and coil i is
// bit i%8 of data byte i/8. Register writes change the world only for the relay bank, and only at
// 0x30 or 0x31.
void ModbusPeer::ApplyWrite(const std::uint8_t* request, int length) {
    if (length < 8) return;
    const int function = request[1];
    const int start = request[2] << 8 | request[3];
    const int value = request[4] << 8 | request[5];
    if (function == MODBUS_FC_WRITE_SINGLE_COIL && (value == 0xFF00 || value == 0x0000)) {
        m_world.SetCoil(start - kCoilBase, value == 0xFF00);
    } else if (function == MODBUS_FC_WRITE_MULTIPLE_COILS && length >= 9 + request[6]) {
        const int count = value;
        if (count < 1 || count > 0x7B0 || request[6] != (count + 7) / 8) return;
        for (int i = 0; i < count; ++i)
            m_world.SetCoil(start + i - kCoilBase, (request[7 + i / 8] >> (i % 8)) & 1);
    } else if (function == MODBUS_FC_WRITE_SINGLE_REGISTER && m_role == Role::RelayBank) {
        if (start == kRelayLow || start == kRelayHigh)
            m_world.SetRelayRegister(start - kRelayLow, static_cast<std::uint16_t>(value));
    }
}

} // namespace sim
