/*
 * Maps each GPIB primary address to a simulated instrument and its pending answer, under one
 * mutex. Write logs the message, passes it to the instrument's Take and stores the answer. Read
 * applies the world's fault switches and hands the stored answer over once.
 */
#include "sim/bench/GpibInstruments.h"

namespace sim {

GpibInstruments::GpibInstruments(BenchWorld& world) : m_world(world) {
    Place(kRuskaAddress, std::make_unique<SimRuskaController>(world, kRuskaAddress));
    Place(kDhiAddress, std::make_unique<SimDhiController>(world, kDhiAddress));
    Place(kMultimeterAddress, std::make_unique<SimMultimeter>(world, kMultimeterAddress));
}

void GpibInstruments::Place(int address, std::unique_ptr<SimInstrument> instrument) {
    std::lock_guard lock(m_mutex);
    m_slots[address] = Slot{std::move(instrument), {}};
}

void GpibInstruments::Remove(int address) {
    std::lock_guard lock(m_mutex);
    m_slots.erase(address);
}

bool GpibInstruments::IsListener(int pad) {
    std::lock_guard lock(m_mutex);
    return m_slots.count(pad) != 0;
}

bool GpibInstruments::Clear(int pad) {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(pad);
    if (it == m_slots.end()) return false;
    it->second.output.clear();
    return true;
}

bool GpibInstruments::Write(int pad, const std::string& data) {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(pad);
    if (it == m_slots.end()) return false;
    m_messages.push_back(std::to_string(pad) + ": " + data);
    std::string answer;
    it->second.instrument->Take(data, answer);
    // Assigned even when empty, so a command with no answer also discards an earlier unread one.
    it->second.output = answer; // an unread answer is replaced by the next one
    return true;
}

simgpib::Reply GpibInstruments::Read(int pad) {
    // Copied before m_mutex is taken, so this call never holds its own lock and the world's lock
    // together.
    const BenchFaults faults = m_world.Faults();
    std::lock_guard lock(m_mutex);
    simgpib::Reply r;
    auto it = m_slots.find(pad);
    if (it == m_slots.end() || faults.silentInstruments.count(pad)) return r; // time-out
    // The error leaves the stored answer in place, so a later read gets it once the fault is off.
    if (it->second.instrument->IsMultimeter() && faults.multimeterError) {
        r.kind = simgpib::Reply::Error;
        return r;
    }
    if (it->second.output.empty()) return r;
    r.kind = simgpib::Reply::Data;
    r.data = std::move(it->second.output);
    it->second.output.clear();
    return r;
}

std::vector<std::string> GpibInstruments::Messages() {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

} // namespace sim
