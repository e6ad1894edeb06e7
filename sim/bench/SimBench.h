#pragma once
// The simulated bench's serial side in one piece: the PLC and the relay bank (libmodbus peers)
// and the chamber, each on a pseudo-terminal of its own, all acting on one world. Used in
// process by tests and served by benchsim.
#include "sim/bench/BenchWorld.h"
#include "sim/bench/ChamberPeer.h"
#include "sim/bench/ModbusPeer.h"


#include <string>

namespace sim {

class SimLoop;

class SimBench {
public:
    explicit SimBench(BenchWorld& world, int chamberNumber = 1);

    bool Start(std::string* error);
    void Stop();

    // The loop's devices with a bench position hear the line only while that relay is on.
    void Carry(SimLoop& loop);

    BenchWorld& World() { return m_world; }
    ModbusPeer& Plc() { return m_plc; }
    ModbusPeer& RelayBank() { return m_relays; }
    ChamberPeer& Chamber() { return m_chamber; }

private:
    BenchWorld& m_world;
    ModbusPeer m_plc;
    ModbusPeer m_relays;
    ChamberPeer m_chamber;
};

} // namespace sim
