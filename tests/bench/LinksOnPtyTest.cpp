// The bench links against the simulated bench on pseudo-terminals: the bytes the PLC, the relay
// bank and the chamber take off the line (the PLC and relay bank judged by libmodbus), what they
// answer, and what the links make of silence and damaged answers.
#include "bench/links/ChamberFrames.h"
#include "bench/links/ModbusPort.h"
#include "bench/links/PlcFrames.h"
#include "bench/links/RegisterFrames.h"
#include "bench/links/RelayBank.h"
#include "bench/links/SerialLink.h"
#include "common/Recorder.h"
#include "platform/CustomBaud.h"
#include "platform/TimeScale.h"
#include "sim/bench/SimBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace bench;
using namespace std::chrono_literals;

namespace {

// Upper-case hex text for each frame a peer recorded, so it can be compared with literal wire
// strings.
std::vector<std::string> AsText(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames)
        out.push_back(HexText(f.data(), f.size()));
    return out;
}

class BenchOnPty : public ::testing::Test {
protected:
    // Start brings up the simulated PLC, relay bank and chamber. If that fails, the test stops
    // here with the error.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bench.Start(&error)) << error;
    }
    void TearDown() override { bench.Stop(); }

    sim::BenchWorld world;
    // Built on world, so it must be declared after world.
    sim::SimBench bench{world};
};

} // namespace

TEST_F(BenchOnPty, PlcCoilWritesAreExactAndConfirmed) {
    CSerialLink plc;
    plc.SetPlcAnswerWait(2000, 2); // a loaded machine must not turn into a retry on the wire
    // Open returns 1 on success.
    ASSERT_EQ(plc.Open(bench.Plc().DevicePath(), kPlcBaud, kParityNone), 1) << plc.LastError();
    struct Step {
        int kind, coil, off;
        const char* wire;
    };
    const Step steps[] = {
        {5, 0, 0, "01 05 00 40 FF 00 8D EE"},
        {5, 10, 0, "01 05 00 4A FF 00 AD EC"},
        {5, 0, 1, "01 05 00 40 00 00 CC 1E"},
        {15, 0, 0, "01 0F 00 40 00 0C 02 00 00 EB 70"},
    };
    std::vector<std::string> expected;
    for (const auto& s : steps) {
        const auto r = plc.SendPlcCommand(s.kind, s.coil, s.off);
        EXPECT_TRUE(r.ok) << s.wire << ": " << r.error;
        expected.push_back(s.wire);
        if (s.coil == 10 && s.kind == 5) {
            // The reply text is the command text in its lower-case form.
            EXPECT_EQ(r.text, "01 05 00 4a FF 00");
            EXPECT_TRUE(world.Coil(10));
            EXPECT_FALSE(world.Coil(1));
        }
    }
    // The peer saw each frame exactly once, with no retries.
    EXPECT_EQ(AsText(bench.Plc().Requests()), expected);
    for (int c = 0; c < 12; ++c)
        EXPECT_FALSE(world.Coil(c)) << "Clear switches the 12 coils off";
    EXPECT_EQ(bench.Plc().BadCrcCount(), 0);
}

TEST_F(BenchOnPty, SilentPlcIsReportedAndLeftWithCoilsOff) {
    CSerialLink plc;
    plc.SetPlcAnswerWait(2000, 2);
    ASSERT_EQ(plc.Open(bench.Plc().DevicePath(), kPlcBaud, kParityNone), 1);
    ASSERT_TRUE(plc.SendPlcCommand(5, 3, 0).ok);
    // The first command turns coil 3 on. Waiting for the peer to log it keeps it out of the count
    // after ClearRequests.
    ASSERT_TRUE(bench.Plc().WaitForRequests(1, 5s));
    world.ChangeFaults([](sim::BenchFaults& f) { f.plcSilent = true; });
    bench.Plc().ClearRequests();
    // A 100 ms wait keeps the failing tries short.
    plc.SetPlcAnswerWait(100, 2);
    const auto r = plc.SendPlcCommand(5, 4, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kPlcNoAnswer);
    EXPECT_EQ(r.text, "01 05 00 44 FF 00") << "the text is still returned";
    // The link can give up before the peer has logged the clear, so wait for all four frames.
    ASSERT_TRUE(bench.Plc().WaitForRequests(4, 5s));
    const auto sent = AsText(bench.Plc().Requests());
    ASSERT_EQ(sent.size(), 4u) << "three tries, then one Clear";
    EXPECT_EQ(sent[0], sent[2]);
    EXPECT_EQ(sent[3], "01 0F 00 40 00 0C 02 00 00 EB 70");
    // The PLC that comes back takes the next command again.
    world.ChangeFaults([](sim::BenchFaults& f) { f.plcSilent = false; });
    // This time the clear reaches the PLC and turns off coil 3.
    EXPECT_TRUE(plc.SendPlcCommand(15, 0, 0).ok);
    EXPECT_FALSE(world.Coil(3));
}

TEST_F(BenchOnPty, FailedWritesAreReportedNotPretended) {
    CSerialLink link;
    // The link was never opened, so the send fails with an error but still returns the text it
    // would have sent.
    auto r = link.SendPlcCommand(5, 0, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "01 05 00 40 FF 00");
    EXPECT_FALSE(r.error.empty());
    r = link.SendChamberCommand(3, 0, "01");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "@015301177*");
    // Open returns 0 on failure and LastError says why.
    EXPECT_EQ(link.Open("/nonexistent/tty", kPlcBaud, kParityNone), 0);
    EXPECT_FALSE(link.LastError().empty());
    EXPECT_FALSE(link.SendPlcCommand(5, 18, 0).ok) << "no frame for coil 18";
}

TEST_F(BenchOnPty, ChamberFramesAreExactAndDriveTheChamber) {
    CSerialLink chamber;
    ASSERT_EQ(chamber.Open(bench.Chamber().DevicePath(), kChamberBaud, kParityEven), 1)
        << chamber.LastError();
    // Stop, set point 50, run. The peer logs each frame with a carriage return after it.
    EXPECT_TRUE(chamber.SendChamberCommand(3, 0, kChamberStop).ok);
    EXPECT_TRUE(chamber.SendChamberCommand(2, 50, "").ok);
    EXPECT_TRUE(chamber.SendChamberCommand(3, 0, kChamberRun).ok);
    ASSERT_TRUE(bench.Chamber().WaitForFrames(3, 5s));
    EXPECT_EQ(bench.Chamber().Frames(),
              (std::vector<std::string>{"@015302174*\r", "@011501F400000A0A1037*\r", "@015301177*\r"}));
    EXPECT_EQ(bench.Chamber().BadCheckCount(), 0);
    EXPECT_DOUBLE_EQ(world.ChamberSetPoint(), 50.0);
    EXPECT_TRUE(world.ChamberRunning());
    // Another unit's frames are not this chamber's business.
    chamber.SetChamberNumber(2);
    // Unit 2's stop goes out, but the unit 1 peer ignores it. Waiting for the fourth frame ensures
    // it arrived before the check.
    EXPECT_TRUE(chamber.SendChamberCommand(3, 0, kChamberStop).ok);
    ASSERT_TRUE(bench.Chamber().WaitForFrames(4, 5s));
    EXPECT_TRUE(world.ChamberRunning());
}

TEST_F(BenchOnPty, RelaysAreExactAndClearWaitsBetweenTheBanks) {
    CModbusPort port;
    std::string error;
    ASSERT_TRUE(port.Open(bench.RelayBank().DevicePath(), kRelayBankBaud, &error)) << error;
    // Relay 2 is bit 2 of 0x30, which is value 4. Relay 16 is bit 0 of 0x31.
    ASSERT_TRUE(port.SelectRelay(2, &error)) << error;
    ASSERT_TRUE(bench.RelayBank().WaitForRequests(1, 5s));
    EXPECT_EQ(world.SelectedPosition(), 2);
    ASSERT_TRUE(port.SelectRelay(16, &error));
    ASSERT_TRUE(bench.RelayBank().WaitForRequests(2, 5s));
    EXPECT_EQ(AsText(bench.RelayBank().Requests()),
              (std::vector<std::string>{"00 06 00 30 00 04 89 D7", "00 06 00 31 00 01 18 14"}));
    EXPECT_EQ(world.RelaysOn(), 2) << "one write per relay: the other bank is left alone";
    // Writes go to address 0, which the peer does not answer.
    EXPECT_EQ(bench.RelayBank().AnswerCount(), 0) << "address 0 is not answered";

    bench.RelayBank().ClearRequests();
    CRelayBank relays(port);
    bool done = false, ok = false;
    QElapsedTimer clock;
    clock.start();
    // Run plays the steps from the Qt event loop and calls back once with the overall result.
    relays.Run(ClearRelaySteps(), [&](bool good, const std::string&) {
        done = true;
        ok = good;
    });
    ASSERT_TRUE(bench.RelayBank().WaitForRequests(1, 5s));
    // Right after the first write only one request is logged, because the second bank follows the
    // timer.
    EXPECT_EQ(bench.RelayBank().Requests().size(), 1u) << "the second bank waits for the timer";
    // qWaitFor spins the event loop, which the settle timer needs in order to fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_TRUE(ok);
    // Two milliseconds of slack under the scaled settle time.
    EXPECT_GE(clock.elapsed(), vmc::ScaledMs(kRelaySettleMs) - 2);
    ASSERT_TRUE(bench.RelayBank().WaitForRequests(2, 5s));
    EXPECT_EQ(AsText(bench.RelayBank().Requests()),
              (std::vector<std::string>{"00 06 00 30 00 00 88 14", "00 06 00 31 00 00 D9 D4"}));
    EXPECT_EQ(world.RelaysOn(), 0);
}

TEST(RelayWalk, BankChangeBeforeTheFirstHighRow) {
    using S = RelayStep;
    CRelayWalk walk;
    // Low rows set one bit of 0x30: row 3 is 8 and row 7 is 128.
    EXPECT_EQ(walk.StepsFor(3), (std::vector<S>{S::WriteRegister(0x30, 8)}));
    EXPECT_EQ(walk.StepsFor(7), (std::vector<S>{S::WriteRegister(0x30, 128)}));
    // The first row of 16 or more clears both registers, with a 1000 ms pause after each, then
    // sets its bit in 0x31: row 20 gives 1<<4 = 16.
    EXPECT_EQ(walk.StepsFor(20),
              (std::vector<S>{S::WriteRegister(0x30, 0), S::Pause(1000), S::WriteRegister(0x31, 0),
                              S::Pause(1000), S::WriteRegister(0x31, 16)}));
    EXPECT_EQ(walk.StepsFor(21), (std::vector<S>{S::WriteRegister(0x31, 32)})) << "only once per walk";
    walk.Restart();
    // Restart makes the next high row change banks again.
    EXPECT_EQ(walk.StepsFor(17).size(), 5u);
    CRelayWalk fromHigh;
    EXPECT_EQ(fromHigh.StepsFor(16).size(), 5u) << "a walk that starts high clears the low bank too";
    // Row 32 has no relay and gets no steps.
    EXPECT_TRUE(SelectRelaySteps(32).empty());
}

TEST_F(BenchOnPty, RelayWalkOnTheLineLeavesOneRelayOn) {
    CModbusPort port;
    std::string error;
    ASSERT_TRUE(port.Open(bench.RelayBank().DevicePath(), kRelayBankBaud, &error)) << error;
    CRelayBank relays(port);
    CRelayWalk walk;
    // Row 17 crosses the bank change after row 5.
    for (int row : {5, 17}) {
        bool done = false;
        relays.Run(walk.StepsFor(row), [&](bool ok, const std::string& e) {
            EXPECT_TRUE(ok) << e;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.SelectedPosition() == row; }, 5000));
        EXPECT_EQ(world.RelaysOn(), 1);
    }
    // A closed port sends nothing and says so.
    port.Close();
    bool failed = false;
    // With the port closed the steps fail and the callback reports false.
    relays.Run(walk.StepsFor(18), [&](bool ok, const std::string&) { failed = !ok; });
    EXPECT_TRUE(failed);
}

TEST_F(BenchOnPty, MonitorReadsInputsAndOutputsWhenTheRelayBankAnswersAddressZero) {
    // The fault makes the relay bank answer reads sent to address 0.
    world.ChangeFaults([](sim::BenchFaults& f) { f.answerBroadcastReads = true; });
    world.SetPressureSetPoint(world.SpanPressure());
    world.SetControllerOutput(true);
    // The pressure is driven to the span, with up to 20 s to get within 0.01 of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.Pressure() >= world.SpanPressure() - 0.01; }, 20000));

    testing_support::Recorder dialog;
    CModbusPort port;
    port.SetReceiver(dialog.Handle());
    std::string error;
    ASSERT_TRUE(port.Open(bench.RelayBank().DevicePath(), 9600, &error)) << error;
    CMonitorRequest request;
    // Function 4 from register 1 for 16 registers is the input read.
    ASSERT_TRUE(port.Send(request.Build(4, 1, 16), &error));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Of(vmc::WM_MODBUS_INPUTS).empty(); }, 5000));
    EXPECT_EQ(AsText(bench.RelayBank().Requests()).front(), "00 04 00 01 00 10 A1 D7");
    const auto inputs = port.InputRegisters();
    // Position 7's transmitter is the one without an offset: 20 mA at the span's end.
    EXPECT_NEAR(inputs[7], 16000, 1);
    EXPECT_DOUBLE_EQ(RegisterToMilliamps(16000), 20.0);

    // Boxes 0, 8 and 15 on, as in OutputWord.
    ASSERT_TRUE(port.WriteRegister(0x30, 0x8101, &error));
    ASSERT_TRUE(bench.RelayBank().WaitForRequests(2, 5s));
    // One register read at 0x30 returns the output word, which the port posts with the word in
    // wParam.
    ASSERT_TRUE(port.Send(request.Build(4, 0x30, 1), &error));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Of(vmc::WM_MODBUS_OUTPUTS).empty(); }, 5000));
    EXPECT_EQ(dialog.Of(vmc::WM_MODBUS_OUTPUTS).front().wParam, 0x8101u);
    EXPECT_EQ(port.OutputWord(), 0x8101);

    // The standard peer keeps quiet at address 0.
    world.ChangeFaults([](sim::BenchFaults& f) { f.answerBroadcastReads = false; });
    const int answers = bench.RelayBank().AnswerCount();
    ASSERT_TRUE(port.Send(request.Build(4, 1, 16), &error));
    // Four requests: input read, write, output read, and this resend.
    ASSERT_TRUE(bench.RelayBank().WaitForRequests(4, 5s));
    EXPECT_EQ(bench.RelayBank().AnswerCount(), answers);
}

TEST_F(BenchOnPty, TheModbusPeerJudgesCrcItself) {
    const int fd = ::open(bench.RelayBank().DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The relay 2 select frame with its last CRC byte changed from D7 to D8.
    const std::uint8_t bad[] = {0x00, 0x06, 0x00, 0x30, 0x00, 0x04, 0x89, 0xD8};
    ASSERT_EQ(::write(fd, bad, sizeof bad), static_cast<ssize_t>(sizeof bad));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.RelayBank().BadCrcCount() == 1; }, 5000));
    EXPECT_TRUE(bench.RelayBank().Requests().empty());
    EXPECT_EQ(world.RelaysOn(), 0);
    ::close(fd);
}

TEST(ModbusPortAnswers, DamagedAndForeignBytesAreDropped) {
    // No peer is attached: the test writes the replies itself on the master side.
    sim::BenchPty pty;
    std::string error;
    ASSERT_TRUE(pty.Create(&error)) << error;
    testing_support::Recorder dialog;
    CModbusPort port;
    port.SetReceiver(dialog.Handle());
    ASSERT_TRUE(port.Open(pty.DevicePath(), 9600, &error)) << error;
    Bytes bad = WithCrc({0x00, 0x04, 0x02, 0x81, 0x01});
    // Index 6 is the last of the seven bytes, a CRC byte, so flipping it spoils the frame.
    bad[6] ^= 0xFF;
    const Bytes good = WithCrc({0x00, 0x04, 0x02, 0x00, 0x07});
    // A stray 0x55 comes first, then the damaged frame, then a good reply carrying 0x0007.
    Bytes wire = {0x55};
    wire.insert(wire.end(), bad.begin(), bad.end());
    wire.insert(wire.end(), good.begin(), good.end());
    ASSERT_EQ(::write(pty.MasterFd(), wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.Of(vmc::WM_MODBUS_OUTPUTS).empty(); }, 5000));
    const auto got = dialog.Of(vmc::WM_MODBUS_OUTPUTS);
    ASSERT_EQ(got.size(), 1u) << "the damaged frame posts nothing";
    EXPECT_EQ(got[0].wParam, 0x0007u);
    EXPECT_GE(port.BadCrcFrames(), 1u);
    // Only the good reply is taken.
    EXPECT_EQ(port.FramesTaken(), 1u);
}

TEST(BenchChannel, RatesTermiosLacksAreSetThroughTermios2) {
    sim::BenchPty pty;
    std::string error;
    ASSERT_TRUE(pty.Create(&error)) << error;
    // 14400 and 51200 are not standard rates and 19200 is. Each rate is read back through a second
    // descriptor on the same terminal.
    for (int baud : {14400, 51200, 19200}) {
        SCOPED_TRACE(baud);
        CModbusPort port;
        ASSERT_TRUE(port.Open(pty.DevicePath(), baud, &error)) << error;
        const int fd = ::open(pty.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(vmc::ReadBaud(fd), baud);
        ::close(fd);
    }
    EXPECT_FALSE(vmc::IsStandardBaud(51200));
    EXPECT_TRUE(vmc::IsStandardBaud(57600));
}

TEST(BenchChannel, ClosingRightAfterAWriteKeepsTheFrame) {
    // Nobody reads the far side until the link has closed: the frame must still be there.
    sim::BenchPty pty;
    std::string error;
    ASSERT_TRUE(pty.Create(&error)) << error;
    CSerialLink chamber;
    ASSERT_EQ(chamber.Open(pty.DevicePath(), kChamberBaud, kParityEven), 1) << chamber.LastError();
    ASSERT_TRUE(chamber.SendChamberCommand(3, 0, kChamberRun).ok);
    // Close follows the write at once, and the far side reads only after it.
    chamber.Close();
    char buffer[64] = {};
    const ssize_t n = ::read(pty.MasterFd(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "@015301177*\r");
}

TEST(ChamberPeer, TakesOnlyFramesThatCheck) {
    struct Case {
        std::string frame;
        bool checks;
        double setPoint;
        bool running;
    };
    // A fresh world starts at set point 20 with the chamber stopped, so a refused frame leaves
    // both values as they were. Unit 100's frame checks but is for another unit.
    const Case cases[] = {
        {"@011501F400000A0A1037*\r", true, 50.0, false},
        {"@015301177*\r", true, 20.0, true},
        {"@0115FF3800000A0A104f*\r", true, -20.0, false},
        {"@10015000A00000A0A105*\r", true, 20.0, false}, // unit 100: not this chamber's
        {"@011501F400000A0A1038*\r", false, 20.0, false}, // wrong check
        {"@015301177*", false, 20.0, false},              // no carriage return
        {"@015301177\r", false, 20.0, false},             // no "*"
        {"@0199011*\r", false, 20.0, false},              // unknown command
        {"garbage\r", false, 20.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        sim::BenchWorld world;
        // Apply is given unit 1 and returns whether the frame checks.
        EXPECT_EQ(sim::ChamberPeer::Apply(world, 1, c.frame), c.checks);
        EXPECT_DOUBLE_EQ(world.ChamberSetPoint(), c.setPoint);
        EXPECT_EQ(world.ChamberRunning(), c.running);
    }
    // The links' own frames check, whatever the unit.
    for (int unit : {1, 7, 42, 99, 100, 250}) {
        sim::BenchWorld world;
        const auto frame = ChamberFrameText(unit, 2, 35.5, "");
        ASSERT_TRUE(frame);
        EXPECT_TRUE(sim::ChamberPeer::Apply(world, unit, *frame + "\r")) << *frame;
        EXPECT_DOUBLE_EQ(world.ChamberSetPoint(), 35.5);
    }
}
