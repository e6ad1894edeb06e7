// The simulated bench's world and its fault switches: where the pressure settles, how fast the
// chamber follows its set-point, and a relay bank that ignores its frames. The world runs on a
// time scale of its own here, so a bench minute passes in a few real milliseconds.
#include "sim/bench/BenchWorld.h"
#include "bench/links/ModbusPort.h"
#include "bench/links/RegisterFrames.h"
#include "sim/bench/SimBench.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr double kFastScale = 1e-4; // 1 real ms is 10 bench seconds

// Lets bench time pass until `until` (bench seconds).
void RunUntil(sim::BenchWorld& world, double until) {
    while (world.Now() < until)
        std::this_thread::yield();
}

} // namespace

TEST(BenchWorld, PressureSettlesOnItsSetPointOrBesideItWithTheOffsetFault) {
    struct Case {
        const char* name;
        bool offset;
        double settlesAt;
    };
    const Case cases[] = {{"normal", false, 50.0}, {"offset", true, 50.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BenchWorld world;
        world.SetTimeScaleSource([] { return kFastScale; });
        world.ChangeFaults([&](sim::BenchFaults& f) { f.controllerOffset = c.offset; });
        world.SetPressureSetPoint(50.0);
        world.SetControllerOutput(true);
        RunUntil(world, world.Now() + 10.0); // 50 at 25 per second: settled after 2 s
        EXPECT_NEAR(world.Pressure(), c.settlesAt, 0.002);
        world.Vent();
        RunUntil(world, world.Now() + 10.0);
        EXPECT_NEAR(world.Pressure(), 0.0, 0.002) << "venting reaches 0 either way";
    }
}

TEST(BenchWorld, ChamberFollowsItsSetPointNormallySlowlyOrNotAtAll) {
    struct Case {
        const char* name;
        bool slow, stuck;
        double tauS; // of the first-order lag; 0 for a chamber that does not move
    };
    const Case cases[] = {
        {"normal", false, false, 300.0},
        {"slow", true, false, 3000.0},
        {"stuck", false, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BenchWorld world;
        world.SetTimeScaleSource([] { return kFastScale; });
        world.ChangeFaults([&](sim::BenchFaults& f) {
            f.chamberSlow = c.slow;
            f.chamberStuck = c.stuck;
        });
        world.SetChamberSetPoint(50.0);
        // The chamber sits at room temperature until it runs; the run starts between these two.
        const double startEarliest = world.Now();
        world.SetChamberRunning(true);
        const double startLatest = world.Now();
        RunUntil(world, startLatest + 300.0);
        const double before = world.Now();
        const double t = world.ChamberTemperature();
        const double after = world.Now();
        if (c.tauS == 0.0) {
            EXPECT_DOUBLE_EQ(t, sim::BenchWorld::kAmbient);
            continue;
        }
        // 20 °C towards 50 °C: 50 - 30 e^(-elapsed / tau), elapsed within what was measured.
        auto lag = [&](double elapsed) { return 50.0 - 30.0 * std::exp(-elapsed / c.tauS); };
        EXPECT_GE(t, lag(before - startLatest) - 1e-9);
        EXPECT_LE(t, lag(after - startEarliest) + 1e-9);
        // Stopped, it goes back towards the room.
        world.SetChamberRunning(false);
        world.SetTimeScaleSource([] { return kFastScale / 100.0; });
        RunUntil(world, world.Now() + 10.0 * c.tauS);
        EXPECT_NEAR(world.ChamberTemperature(), sim::BenchWorld::kAmbient, 0.01);
    }
}

// A relay bank that ignores its frames: the frame is on the line, no relay moves and no read is
// answered.
TEST(BenchWorld, SilentRelayBankMovesNoRelay) {
    sim::BenchWorld world;
    world.ChangeFaults([](sim::BenchFaults& f) {
        f.relaySilent = true;
        f.answerBroadcastReads = true;
    });
    sim::SimBench bench(world);
    std::string error;
    ASSERT_TRUE(bench.Start(&error)) << error;
    bench::CModbusPort port;
    ASSERT_TRUE(port.Open(bench.RelayBank().DevicePath(), bench::kRelayBankBaud, &error)) << error;
    ASSERT_TRUE(port.SelectRelay(2, &error)) << error;
    ASSERT_TRUE(port.Send(bench::CMonitorRequest().Build(4, 1, 16), &error)) << error;
    ASSERT_TRUE(bench.RelayBank().WaitForRequests(2, 5s));
    EXPECT_EQ(world.RelaysOn(), 0);
    EXPECT_EQ(bench.RelayBank().AnswerCount(), 0);
    // Back on, the same frame switches the relay.
    world.ChangeFaults([](sim::BenchFaults& f) { f.relaySilent = false; });
    ASSERT_TRUE(port.SelectRelay(2, &error)) << error;
    ASSERT_TRUE(bench.RelayBank().WaitForRequests(3, 5s));
    EXPECT_EQ(world.SelectedPosition(), 2);
    bench.Stop();
}
