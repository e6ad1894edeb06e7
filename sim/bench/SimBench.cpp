/*
 * Starts the PLC, relay bank and chamber peers in that order, stopping all three if any of them
 * fails, and lets a HART loop follow the world's relays.
 */
#include "sim/bench/SimBench.h"

#include "sim/SimLoop.h"

namespace sim {

SimBench::SimBench(BenchWorld& world, int chamberNumber)
    : m_world(world), m_plc(world, ModbusPeer::Role::Plc), m_relays(world, ModbusPeer::Role::RelayBank),
      m_chamber(world, chamberNumber) {}

bool SimBench::Start(std::string* error) {
    // The chain stops at the first failure, so only the peer that failed writes into error.
    if (m_plc.Start(error) && m_relays.Start(error) && m_chamber.Start(error)) return true;
    Stop();
    return false;
}

void SimBench::Carry(SimLoop& loop) {
    // The lambda holds a reference to the world rather than to this bench, so the world, not the
    // bench, must outlive the loop.
    loop.SetRelayState([&world = m_world](int position) { return world.RelayOn(position); });
}

void SimBench::Stop() {
    m_plc.Stop();
    m_relays.Stop();
    m_chamber.Stop();
}

} // namespace sim
