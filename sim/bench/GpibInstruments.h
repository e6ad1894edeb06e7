#pragma once
// The simulated GPIB bus: the instruments by address (4: kind R controller, 10: kind D
// controller, 22: multimeter) with the world's fault switches applied, served to the simulated
// GPIB library. Safe from any thread.
#include "sim/bench/GpibSimBackend.h"
#include "sim/bench/SimInstruments.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

class GpibInstruments final : public simgpib::Backend {
public:
    static constexpr int kRuskaAddress = 4;
    static constexpr int kDhiAddress = 10;
    static constexpr int kMultimeterAddress = 22;

    explicit GpibInstruments(BenchWorld& world);

    // Puts an instrument at an address (replacing what was there), or takes it off the bus.
    void Place(int address, std::unique_ptr<SimInstrument> instrument);
    void Remove(int address);

    bool IsListener(int pad) override;
    bool Clear(int pad) override;
    bool Write(int pad, const std::string& data) override;
    simgpib::Reply Read(int pad) override;
    double TimeScale() override { return m_world.TimeScale(); }

    // Every message an instrument took, "address: message", for tests.
    std::vector<std::string> Messages();

private:
    struct Slot {
        std::unique_ptr<SimInstrument> instrument;
        std::string output;
    };
    BenchWorld& m_world;
    std::mutex m_mutex;
    std::map<int, Slot> m_slots;
    std::vector<std::string> m_messages;
};

} // namespace sim
