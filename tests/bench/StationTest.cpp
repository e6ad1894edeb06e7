// The instrument worker: a transfer that runs into the GPIB time-out leaves the window free, and
// results come back on the window's thread in the order the jobs were given.
#include "GpibFixture.h"
#include "bench/instruments/InstrumentStation.h"
#include "platform/TimeScale.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace bench;
using testing_support::SimulatedGpib;

// Opens the instrument at address 22 normally, then makes it silent. A reading then waits out the
// GPIB time-out while the test clicks a button on the same thread.
TEST_F(SimulatedGpib, WindowAnswersClicksDuringATimeOut) {
    CInstrumentStation station(settings);
    std::string identity;
    station.OpenMultimeter(22, [&](std::string id) { identity = std::move(id); });
    // qWaitFor runs the event loop while it waits, which is what lets the worker's result reach
    // the callback on this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !identity.empty(); }, 10000));
    EXPECT_EQ(identity, "HEWLETT-PACKARD,34401A,0,SIM22");

    // From here instrument 22 no longer answers, so the next transfer can only end by the
    // time-out.
    world.ChangeFaults([](sim::BenchFaults& f) { f.silentInstruments.insert(22); });
    QPushButton button(QStringLiteral("Stop"));
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    std::optional<CMultimeter::Reading> reading;
    Qt::HANDLE resultThread = nullptr;
    int clicksBeforeResult = -1;
    QElapsedTimer clock;
    clock.start();
    station.ReadCurrent([&](CMultimeter::Reading r) {
        reading = std::move(r);
        resultThread = QThread::currentThreadId();
        clicksBeforeResult = clicks;
    });
    // ReadCurrent only queues the job and returns at once; the station stays busy until the result
    // is handed back.
    EXPECT_TRUE(station.IsBusy());
    // Clicks while the worker waits out the time-out: each is handled at once.
    for (int i = 0; i < 3; ++i) {
        // mouseClick delivers the click synchronously, so the count rising at once shows this
        // thread is not held by the transfer.
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(clicks, i + 1);
        // The three waits of a tenth of the time-out each add up to well under the time-out, so
        // all three clicks land before the reading can return.
        QTest::qWait(vmc::ScaledMs(kTransferTimeoutMs) / 10);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading.has_value(); }, 60000));
    EXPECT_EQ(clicksBeforeResult, 3) << "the clicks came while the reading was still out";
    // The 20 ms margin allows for timer granularity, and the time-out is scaled the same way as
    // the waits above.
    EXPECT_GE(clock.elapsed(), vmc::ScaledMs(kTransferTimeoutMs) - 20) << "the time-out ran its course";
    EXPECT_EQ(reading->text, "error");
    EXPECT_EQ(reading->status, "Error!");
    // The callback ran on the test's own thread, not on the worker's.
    EXPECT_EQ(resultThread, QThread::currentThreadId());
    EXPECT_FALSE(station.IsBusy());
}

TEST_F(SimulatedGpib, ResultsComeBackInOrder) {
    CInstrumentStation station(settings);
    std::vector<std::string> order;
    // Five jobs of different kinds are queued back to back before the event loop gets a chance to
    // run.
    station.IdentifyController(ControllerKind::Ruska, 4, false, [&](CInstrumentStation::Outcome o) {
        EXPECT_TRUE(o.ok) << o.message;
        order.push_back("identify");
    });
    station.SetPressure(ControllerKind::Ruska, 40.0, [&](CInstrumentStation::Outcome o) {
        EXPECT_TRUE(o.ok) << o.message;
        order.push_back("set");
    });
    station.OpenMultimeter(22, [&](std::string) { order.push_back("open"); });
    station.ReadCurrent([&](CMultimeter::Reading r) {
        EXPECT_TRUE(r.ok);
        order.push_back("read");
    });
    station.ReadPressure([&](std::string text, CInstrumentStation::Outcome o) {
        EXPECT_TRUE(o.ok) << o.message;
        EXPECT_FALSE(text.empty());
        order.push_back("pressure");
    });
    // This is checked before any event processing, so no result has been handed back yet and all
    // five jobs are still counted.
    EXPECT_EQ(station.Pending(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 5; }, 20000));
    EXPECT_EQ(order, (std::vector<std::string>{"identify", "set", "open", "read", "pressure"}));
    // The set point reached the simulated bench, not just the callback.
    EXPECT_DOUBLE_EQ(world.PressureSetPoint(), 40.0);
}

TEST_F(SimulatedGpib, ClosingTheStationTakesTheInstrumentsOffline) {
    {
        // The station is destroyed at the closing brace while the silent reading is still out.
        CInstrumentStation station(settings);
        bool opened = false;
        station.OpenMultimeter(22, [&](std::string) { opened = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 10000));
        // A reading still out when the window closes brings no result back to it.
        world.ChangeFaults([](sim::BenchFaults& f) { f.silentInstruments.insert(22); });
        station.ReadCurrent(
            [](CMultimeter::Reading) { ADD_FAILURE() << "no result after the window closed"; });
    }
    // The recorded GPIB calls must end with ibonl with a second argument of 0, which takes a
    // descriptor offline, first for 1 and then for 0.
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "ibonl(1,0)");
    EXPECT_EQ(calls.back(), "ibonl(0,0)");
    // Runs the event loop briefly, so a result posted late would still reach the callback and fail
    // the test.
    QTest::qWait(50);
}
