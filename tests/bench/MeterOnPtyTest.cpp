// The multimeter's serial line against the simulated SCPI meter on a pseudo-terminal: the exact
// bytes that go out, readings through the parser with the meter's faults switched on, time-outs,
// one exchange at a time, and the line settings the port is given.
#include "bench/instruments/MeterReply.h"
#include "bench/links/ModbusCrc.h"
#include "platform/LineSettings.h"
#include "platform/MeterChannel.h"
#include "sim/bench/BenchWorld.h"
#include "sim/bench/SerialMultimeter.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace bench;
using vmc::FlowControl;

namespace {

// Each of the three set-up commands ends in a newline and goes out with Send, which waits for no
// answer.
constexpr const char* kSetup = "syst:remote\n:sens:func \"curr:dc\"\n:sens:curr:dc:range:auto on\n";
// Every line after the first starts with a semicolon. The meter records the commands without it,
// as the expected list in the set-up test shows. Only the final read? gets an answer.
constexpr const char* kMeasure = ";:sens:curr:dc:nplc 10\n;:sens:zero:auto on\n;read?\n";
// The time-out in milliseconds handed to Query for every exchange that should get an answer.
constexpr int kAnswerMs = 2000;

// Parity 2 and stopBits 0 give seven data bits, even parity and one stop bit (7E1), as the case
// table in SettingsMapToTermios maps them. The flow control is the only setting a test can vary
// here.
vmc::SerialSettings MeterLine(const std::string& path, FlowControl flow = FlowControl::None) {
    vmc::SerialSettings s;
    s.path = path;
    s.baudRate = 9600;
    s.byteSize = 7;
    s.parity = 2;
    s.stopBits = 0;
    s.flow = flow;
    return s;
}

// Every test gets its own simulated meter on a fresh pseudo-terminal and a channel opened on it at
// 7E1 with no flow control.
class MeterOnPty : public ::testing::Test {
protected:
    // The meter has to be running before the channel opens, because its DevicePath only names the
    // terminal the meter has created. A failed ASSERT here ends the test before its body runs.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(meter.Start(&error)) << error;
        ASSERT_TRUE(channel.Open(MeterLine(meter.DevicePath()), &error)) << error;
    }
    // The channel is closed before the meter stops, in the reverse order of SetUp.
    void TearDown() override {
        channel.Close();
        meter.Stop();
    }
    // One reading as the remote-control window takes it: set-up lines, then the measurement.
    MeterReading Read(std::string* error) {
        // A failed Send or Query returns a default MeterReading and leaves the reason in error.
        // The caller tells a transport failure from a bad reply by error being non-empty.
        if (!channel.Send(kSetup, error)) return {};
        const auto reply = channel.Query(kMeasure, kAnswerMs, error);
        if (!reply) return {};
        return ParseMeterReading(*reply);
    }

    // The meter reads this through its callback on every measurement, so a test can change the
    // current between readings. The atomic keeps that read well defined if the callback runs on
    // another thread.
    std::atomic<double> amperes{0.012};
    // The meter is declared after amperes, so the value its lambda reads exists before the meter
    // does. It is also declared before channel, so the channel is destroyed first.
    sim::SerialMultimeter meter{[this] { return amperes.load(); }};
    vmc::MeterChannel channel;
};

} // namespace

// Both sides of one exchange are checked: the exact bytes the meter received, and the identity
// reply split into maker and model.
TEST_F(MeterOnPty, IdentityGoesOutAsExactBytesAndNamesMakerAndModel) {
    std::string error;
    const auto reply = channel.Query("*IDN?\n", kAnswerMs, &error);
    ASSERT_TRUE(reply) << error;
    // The bytes are compared as the meter got them, so any extra terminator or padding added by
    // the channel would fail here.
    EXPECT_EQ(bench::HexText(meter.Received()), "2A 49 44 4E 3F 0A");
    EXPECT_EQ(*reply, sim::SerialMultimeter::kIdentity);
    const auto id = ParseMeterIdentity(*reply);
    EXPECT_EQ(id.maker, sim::SerialMultimeter::kMaker);
    EXPECT_EQ(id.model, sim::SerialMultimeter::kModel);
}

TEST_F(MeterOnPty, SetupLinesAreTakenOneCommandEachAndSetTheIntegrationTime) {
    std::string error;
    ASSERT_TRUE(channel.Send(kSetup, &error)) << error;
    // The integration time sent here differs from kMeasure, so that Nplc() proves the meter parsed
    // this value and did not keep an earlier one.
    const auto reply =
        channel.Query(";:sens:curr:dc:nplc .02\n;:sens:zero:auto on\n;read?\n", kAnswerMs, &error);
    ASSERT_TRUE(reply) << error;
    const std::vector<std::string> expected = {
        "syst:remote",
        ":sens:func \"curr:dc\"",
        ":sens:curr:dc:range:auto on",
        ":sens:curr:dc:nplc .02",
        ":sens:zero:auto on",
        "read?",
    };
    // The recorded commands show that each newline ends one command and that the leading
    // semicolons were dropped.
    EXPECT_EQ(meter.Commands(), expected);
    EXPECT_DOUBLE_EQ(meter.Nplc(), 0.02);
    // The first bytes on the line belong to the set-up, so Send's output reached the meter before
    // the query.
    EXPECT_EQ(bench::HexText(meter.Received().substr(0, 6)), "73 79 73 74 3A 72") << "\"syst:r\" first";
}

// Each case switches one meter fault on and reads through the same set-up and query as the
// fixture's Read. The transport has to succeed every time; only the parsed reading may fail.
TEST_F(MeterOnPty, ReadingsReachTheParserWholeWhateverTheMeterDoes) {
    struct Case {
        const char* what;
        sim::MeterFault fault;
        double current;
        bool ok;
        // A piece of text that must appear in the parser's error. The escaped bytes in the noise
        // case are how the error prints non-printing characters.
        const char* errorPart;
    };
    const Case cases[] = {
        {"12 mA", sim::MeterFault::None, 0.012, true, ""},
        {"negative, below 1 mA", sim::MeterFault::None, -0.0015, true, ""},
        {"4.00012 mA", sim::MeterFault::None, 0.00400012, true, ""},
        {"20 mA split in two chunks", sim::MeterFault::Split, 0.020, true, ""},
        {"small exponent", sim::MeterFault::None, 3.5e-7, true, ""},
        {"garbage", sim::MeterFault::Garbage, 0.012, false, "\"#?!OVLD-ERR\""},
        {"line noise in front", sim::MeterFault::Noise, 0.012, false, "\\xFE\\x7F\\x00+1.20000000E-02"},
        {"range change", sim::MeterFault::Range, 0.012, false, "overload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        meter.SetFault(c.fault);
        amperes = c.current;
        std::string error;
        const MeterReading r = Read(&error);
        // Faults only spoil the reply's content, so the channel itself must report no error in any
        // case.
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(r.ok, c.ok) << r.error;
        if (c.ok)
            EXPECT_NEAR(r.amperes, c.current, std::abs(c.current) * 1e-8);
        else
            EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    }
    // The range change spoils one reading only.
    meter.SetFault(sim::MeterFault::None);
    std::string error;
    EXPECT_TRUE(Read(&error).ok) << error;
}

// Here the meter reads BenchWorld's current, so what it reports depends on which relay register
// bit is set.
TEST(MeterOnBench, ReadsTheLoopTheRelayBankSwitchedIn) {
    sim::BenchWorld world;
    sim::SerialMultimeter meter{[&world] { return world.MeasuredCurrent(); }};
    std::string error;
    ASSERT_TRUE(meter.Start(&error)) << error;
    vmc::MeterChannel channel;
    ASSERT_TRUE(channel.Open(MeterLine(meter.DevicePath()), &error)) << error;
    for (const int position : {-1, 3, 17}) {
        SCOPED_TRACE(position);
        // Register 0 holds positions 0 to 15 and register 1 holds 16 to 31. For -1 both are zero.
        // For 3, register 0 gets 0x0008. For 17, register 1 gets 1 << 1 = 0x0002.
        world.SetRelayRegister(0, position >= 0 && position < 16 ? std::uint16_t(1u << position) : 0);
        world.SetRelayRegister(1, position >= 16 ? std::uint16_t(1u << (position - 16)) : 0);
        const auto reply = channel.Query(kMeasure, kAnswerMs, &error);
        ASSERT_TRUE(reply) << error;
        const MeterReading r = ParseMeterReading(*reply);
        ASSERT_TRUE(r.ok) << r.error;
        // LoopCurrent is divided by 1000 to match the reading in amperes. With no relay on, the
        // meter must read zero.
        EXPECT_NEAR(r.amperes, position < 0 ? 0.0 : world.LoopCurrent(position) / 1000.0, 1e-11);
    }
}

// benchsim runs as a child process. Its fault switches are typed on its standard input while the
// channel talks to its meter over a pseudo-terminal.
TEST(MeterOnBench, BenchsimServesTheMeterOnItsOwnPtyWithFaultSwitches) {
    QTemporaryDir dir;
    QProcess proc;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMC70_TIME_SCALE"), QStringLiteral("0.05"));
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral(BENCHSIM_PATH),
               {QStringLiteral("--socket"), dir.filePath(QStringLiteral("bench.sock")),
                QStringLiteral("--serial-meter")});
    ASSERT_TRUE(proc.waitForStarted(5000));
    QString printed;
    // Output is gathered line by line until the socket line appears. If nothing arrives for five
    // seconds the loop stops, and the match below then fails with everything printed so far.
    while (!printed.contains(QStringLiteral("VMC70_BENCHSIM_SOCKET"))) {
        if (!proc.canReadLine() && !proc.waitForReadyRead(5000)) break;
        printed += QString::fromUtf8(proc.readLine());
    }
    // The meter's terminal is the path printed after COM24=. The multiline option lets ^ and $
    // match at each printed line.
    const auto m =
        QRegularExpression(QStringLiteral("^COM24=(/dev/pts/\\d+)$"), QRegularExpression::MultilineOption)
            .match(printed);
    ASSERT_TRUE(m.hasMatch()) << printed.toStdString();
    // Writes one command line to benchsim and returns its next output line, trimmed. It waits up
    // to five seconds only when no whole line is buffered yet.
    auto ask = [&](const char* command) {
        proc.write(QByteArray(command) + '\n');
        if (!proc.canReadLine()) proc.waitForReadyRead(5000);
        return QString::fromUtf8(proc.readLine()).trimmed().toStdString();
    };

    vmc::MeterChannel channel;
    std::string error;
    // DTR/DSR is asked for on a pseudo-terminal. The DSR wait is skipped there, as the
    // flow-control test below checks, so the open does not hang.
    ASSERT_TRUE(channel.Open(MeterLine(m.captured(1).toStdString(), FlowControl::DtrDsr), &error)) << error;
    auto identity = channel.Query("*IDN?\n", kAnswerMs, &error);
    ASSERT_TRUE(identity) << error;
    EXPECT_EQ(ParseMeterIdentity(*identity).model, sim::SerialMultimeter::kModel);
    auto reply = channel.Query(kMeasure, kAnswerMs, &error);
    ASSERT_TRUE(reply) << error;
    EXPECT_EQ(*reply, "+0.00000000E+00") << "no relay on: no loop";

    EXPECT_EQ(ask("meter garbage"), "ok meter garbage");
    reply = channel.Query(kMeasure, kAnswerMs, &error);
    ASSERT_TRUE(reply) << error;
    EXPECT_FALSE(ParseMeterReading(*reply).ok);
    EXPECT_EQ(ask("meter silent"), "ok meter silent");
    // A short time-out keeps the silent case quick. The failure must come back as an error, not as
    // an empty reply.
    EXPECT_FALSE(channel.Query(kMeasure, 500, &error));
    EXPECT_NE(error.find("no answer"), std::string::npos) << error;
    // An unknown fault name is refused with its own message. The meter ok command that follows is
    // what turns answers back on.
    EXPECT_EQ(ask("meter loud"), "unknown command: meter loud");
    EXPECT_EQ(ask("meter ok"), "ok meter ok");
    reply = channel.Query(kMeasure, kAnswerMs, &error);
    ASSERT_TRUE(reply) << error;
    EXPECT_TRUE(ParseMeterReading(*reply).ok) << *reply;

    channel.Close();
    // The channel is closed first, so the child can end without the terminal still open on this
    // side.
    proc.terminate();
    EXPECT_TRUE(proc.waitForFinished(5000));
}

TEST_F(MeterOnPty, SilentMeterTimesOutClearlyAndALateAnswerIsNotTakenForTheNext) {
    meter.SetFault(sim::MeterFault::Silent);
    std::string error;
    EXPECT_FALSE(channel.Query("*IDN?\n", 500, &error));
    // The message names both the request and the time-out that ran out.
    EXPECT_NE(error.find("no answer to \"*IDN?\" within 500 ms"), std::string::npos) << error;
    // A timed-out exchange must release the channel, or every later request would be refused as
    // still answering.
    EXPECT_FALSE(channel.Busy());

    // A stray line that turns up between requests belongs to none of them.
    const std::string late = "+9.00000000E-03\n";
    // Bytes written on the master side arrive at the channel as input that belongs to no request.
    ASSERT_EQ(::write(meter.MasterFd(), late.data(), late.size()), static_cast<ssize_t>(late.size()));
    meter.SetFault(sim::MeterFault::None);
    amperes = 0.004;
    // Up to a million yields give the channel time to notice the stray line. Otherwise Read could
    // race its arrival.
    for (int spins = 0; !channel.HasStrayInput() && spins < 1000000; ++spins)
        std::this_thread::yield();
    ASSERT_TRUE(channel.HasStrayInput());
    // The reading must be the new 4 mA, not the stray 9 mA line. The stray input is dropped before
    // or apart from the next exchange.
    const MeterReading r = Read(&error);
    ASSERT_TRUE(r.ok) << error << r.error;
    EXPECT_DOUBLE_EQ(r.amperes, 0.004);
}

TEST_F(MeterOnPty, OnlyOneExchangeAtATime) {
    meter.SetFault(sim::MeterFault::Silent);
    std::string firstError;
    // With the meter silent, this query holds the channel for up to four seconds on its own
    // thread.
    std::thread first([&] { channel.Query("read?\n", 4000, &firstError); });
    // The test waits until the first exchange is really under way, so both refusals below meet a
    // busy channel.
    for (int spins = 0; !channel.Busy() && spins < 1000000; ++spins)
        std::this_thread::yield();
    ASSERT_TRUE(channel.Busy());
    std::string error;
    EXPECT_FALSE(channel.Query("*IDN?\n", kAnswerMs, &error));
    EXPECT_NE(error.find("still answering"), std::string::npos) << error;
    // Send is refused too, not only Query.
    EXPECT_FALSE(channel.Send(kSetup, &error));
    first.join();
    EXPECT_NE(firstError.find("no answer"), std::string::npos) << firstError;
    // Only the first request was written. The refused ones did not queue up to go out after it.
    EXPECT_EQ(meter.Received(), "read?\n") << "the refused requests never reached the line";
}

TEST(MeterLine, XoffHeldTooLongFailsTheWriteAndXonLetsTheNextOneThrough) {
    sim::SerialMultimeter meter{[] { return 0.004; }};
    std::string error;
    ASSERT_TRUE(meter.Start(&error)) << error;
    vmc::MeterChannel channel;
    // With XON/XOFF on, the terminal itself acts on the flow-control bytes the meter sends.
    ASSERT_TRUE(channel.Open(MeterLine(meter.DevicePath(), FlowControl::XonXoff), &error)) << error;
    // The terminal takes a flow-control byte in its own time; the line behind it reaching the
    // channel shows it has been taken.
    auto sendFromMeter = [&](const std::string& bytes) {
        ASSERT_EQ(::write(meter.MasterFd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int spins = 0; !channel.HasStrayInput() && spins < 10000000; ++spins)
            std::this_thread::yield();
        ASSERT_TRUE(channel.HasStrayInput());
    };
    sendFromMeter("\x13sync\n"); // XOFF
    // While the meter holds XOFF, the write cannot finish, and Send reports flow control as the
    // cause.
    EXPECT_FALSE(channel.Send("*CLS\n", &error));
    EXPECT_NE(error.find("held the line (flow control)"), std::string::npos) << error;
    EXPECT_FALSE(channel.Query("*IDN?\n", kAnswerMs, &error));
    EXPECT_NE(error.find("held the line"), std::string::npos) << error;

    sendFromMeter("\x11sync\n"); // XON
    // After XON the next query goes through and gets the meter's normal reply.
    const auto reply = channel.Query(kMeasure, kAnswerMs, &error);
    ASSERT_TRUE(reply) << error;
    EXPECT_EQ(*reply, "+4.00000000E-03");
    const std::string received = meter.Received();
    // Neither request given up while the line was held may appear in what the meter received.
    EXPECT_EQ(received.find("*IDN?"), std::string::npos) << "a request given up must not go out later";
    EXPECT_EQ(received.find("*CLS"), std::string::npos);
}

TEST(MeterReply, WholeReplyIsOneNumberInAmperes) {
    struct Case {
        const char* reply;
        bool ok;
        double amperes;
    };
    const Case cases[] = {
        {"-1.5E-03", true, -0.0015}, // a fixed-width digit walk makes this -0.5
        {"+1.20000000E-02", true, 0.012},
        {"+4.00012000E-03\r\n", true, 0.00400012},
        {"-1.00000000E-03", true, -0.001},
        {"  +2.0E-2 ", true, 0.02},
        {"1.5e-05", true, 1.5e-5},
        {"0.0123", true, 0.0123},
        {"+1.23456789E+00", true, 1.23456789},
        {"", false, 0},
        {"\r\n", false, 0},
        {"abc", false, 0},
        {"1,5E-03", false, 0}, // a decimal comma is not the meter's
        {"+1.2E-02 V", false, 0},
        {"1.2.3", false, 0},
        {"+", false, 0},
        {"-E-03", false, 0},
        {"nan", false, 0},
        {"+inf", false, 0},
        {"1E999", false, 0},
        {"+9.90000000E+37", false, 0},
    };
    for (const auto& c : cases) {
        const MeterReading r = ParseMeterReading(c.reply);
        EXPECT_EQ(r.ok, c.ok) << "\"" << c.reply << "\" " << r.error;
        if (c.ok)
            EXPECT_DOUBLE_EQ(r.amperes, c.amperes) << c.reply;
        else
            EXPECT_FALSE(r.error.empty()) << c.reply;
    }
    // The error quotes the whole reply and prints the non-printing byte as an escape.
    EXPECT_EQ(ParseMeterReading("x\x01y").error, "the meter's answer is not a number: \"x\\x01y\"");
}

TEST(MeterReply, IdentityIsTheFirstTwoFields) {
    struct Case {
        const char* reply;
        const char* maker;
        const char* model;
    };
    const Case cases[] = {
        {"A,B,C,D\n", "A", "B"},
        {"HEWLETT-PACKARD,34401A,0,11-5-2", "HEWLETT-PACKARD", "34401A"},
        {" Maker , Model ", "Maker", "Model"},
        {"OnlyMaker", "OnlyMaker", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto id = ParseMeterIdentity(c.reply);
        EXPECT_EQ(id.maker, c.maker) << c.reply;
        EXPECT_EQ(id.model, c.model) << c.reply;
    }
}

TEST(MeterLine, SettingsMapToTermios) {
    struct Case {
        const char* what;
        int byteSize, parity, stopBits;
        FlowControl flow;
        tcflag_t size, cflagOn, cflagOff, iflagOn, iflagOff;
    };
    const Case cases[] = {
        {"7E1, none", 7, 2, 0, FlowControl::None, CS7, PARENB, PARODD | CSTOPB | CRTSCTS, INPCK,
         IXON | IXOFF},
        {"8N1, RTS/CTS", 8, 0, 0, FlowControl::RtsCts, CS8, CRTSCTS, PARENB | CSTOPB, 0,
         IXON | IXOFF | INPCK},
        {"7O2, XON/XOFF", 7, 1, 2, FlowControl::XonXoff, CS7, PARENB | PARODD | CSTOPB, CRTSCTS, IXON | IXOFF,
         0},
        {"8E1.5 sent as two, DTR/DSR", 8, 2, 1, FlowControl::DtrDsr, CS8, PARENB | CSTOPB, CRTSCTS | PARODD,
         0, IXON | IXOFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        termios tio{};
        // The termios starts with flags that none of the cases want and two cases must clear.
        // ApplyLineSettings has to reset them rather than only add bits.
        tio.c_cflag = CRTSCTS | PARODD | CSTOPB; // left over from an earlier user of the port
        tio.c_iflag = IXON | IXOFF;
        vmc::SerialSettings s;
        s.byteSize = c.byteSize;
        s.parity = c.parity;
        s.stopBits = c.stopBits;
        s.flow = c.flow;
        // Only the bits in each case's masks are checked. Other flags the function sets are not
        // asserted.
        vmc::ApplyLineSettings(tio, s);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & c.cflagOn, c.cflagOn);
        EXPECT_EQ(tio.c_cflag & c.cflagOff, 0u);
        EXPECT_EQ(tio.c_iflag & c.iflagOn, c.iflagOn);
        EXPECT_EQ(tio.c_iflag & c.iflagOff, 0u);
        if (c.flow == FlowControl::XonXoff) {
            // For XON/XOFF the start and stop characters are set to the same bytes the meter sends
            // as XON and XOFF in the flow-control test above.
            EXPECT_EQ(tio.c_cc[VSTART], 0x11);
            EXPECT_EQ(tio.c_cc[VSTOP], 0x13);
        }
    }
}

TEST(MeterLine, FlowControlIsAppliedOnThePortAndAPtyIsNotWaitedOnForDsr) {
    struct Case {
        FlowControl flow;
        bool rtsCts, xonXoff;
    };
    const Case cases[] = {
        {FlowControl::None, false, false},
        {FlowControl::RtsCts, true, false},
        {FlowControl::XonXoff, false, true},
        {FlowControl::DtrDsr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flow));
        sim::SerialMultimeter meter{[] { return 0.0; }};
        std::string error;
        ASSERT_TRUE(meter.Start(&error)) << error;
        vmc::MeterChannel channel;
        ASSERT_TRUE(channel.Open(MeterLine(meter.DevicePath(), c.flow), &error)) << error;
        // The master side reads back the terminal's settings. A pseudo-terminal keeps the flow
        // control but always reports 8 data bits without parity, so 7E1 is checked above.
        termios tio{};
        // Reading the settings through the master fd shows what the channel actually applied to
        // the port.
        ASSERT_EQ(::tcgetattr(meter.MasterFd(), &tio), 0);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.rtsCts);
        EXPECT_EQ((tio.c_iflag & IXON) != 0, c.xonXoff);
        EXPECT_EQ((tio.c_iflag & IXOFF) != 0, c.xonXoff);
        // Only DTR/DSR on a pseudo-terminal skips the DSR wait. The other modes never wait for it.
        EXPECT_EQ(channel.DsrWaitSkipped(), c.flow == FlowControl::DtrDsr);
        // Each mode must still allow a normal exchange after opening.
        const auto reply = channel.Query("*IDN?\n", kAnswerMs, &error);
        EXPECT_TRUE(reply) << error;
    }
}

namespace {

// A port with modem lines whose DSR the test raises or not.
class ModemPort final : public vmc::SerialPort {
public:
    // The test keeps the same atomic, so it can change the modem lines between opens of the
    // channel.
    explicit ModemPort(std::shared_ptr<std::atomic<int>> lines) : m_lines(std::move(lines)) {}
    ~ModemPort() override { Close(); }
    // The settings are ignored. The pipe exists only so PollFd has a descriptor to hand out.
    bool Open(const vmc::SerialSettings&, std::string*) override { return ::pipe(m_pipe) == 0; }
    // Each end is closed at most once and reset to -1, so a second Close, such as the one in the
    // destructor, does nothing.
    void Close() override {
        for (int& fd : m_pipe) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    bool IsOpen() const override { return m_pipe[0] >= 0; }
    int PollFd() const override { return m_pipe[0]; }
    // Reads return nothing and writes take every byte. Only the modem lines matter to these tests.
    long Read(std::uint8_t*, std::size_t) override { return 0; }
    long Write(const std::uint8_t*, std::size_t size) override { return static_cast<long>(size); }
    bool Drain() override { return true; }
    bool NeedsManualRts() const override { return false; }
    bool SetRts(bool) override { return true; }
    bool SetDtr(bool) override { return true; }
    // Reports whatever the test last stored, with no wait.
    bool ReadModemLines(int* bits) override {
        *bits = m_lines->load();
        return true;
    }
    void Purge() override {}
    std::string Name() const override { return "/dev/ttyS9"; }

private:
    std::shared_ptr<std::atomic<int>> m_lines;
    int m_pipe[2] = {-1, -1};
};

} // namespace

TEST(MeterLine, DtrDsrWaitsForTheMetersDsrWhereTheLineHasOne) {
    // DTR and CTS are up but DSR is not, so a DTR/DSR open must fail.
    auto lines = std::make_shared<std::atomic<int>>(TIOCM_DTR | TIOCM_CTS);
    // The channel builds its port through this factory each time it opens, so every open gets a
    // fresh ModemPort on the same lines.
    vmc::MeterChannel channel([lines] { return std::make_unique<ModemPort>(lines); });
    std::string error;
    EXPECT_FALSE(channel.Open(MeterLine("/dev/ttyS9", FlowControl::DtrDsr), &error));
    EXPECT_NE(error.find("did not raise DSR"), std::string::npos) << error;
    // A failed DSR wait leaves the channel closed, not half open.
    EXPECT_FALSE(channel.IsOpen());

    // RTS/CTS does not look at DSR, so the same lines open fine.
    EXPECT_TRUE(channel.Open(MeterLine("/dev/ttyS9", FlowControl::RtsCts), &error)) << "no DSR needed";
    channel.Close();

    *lines = TIOCM_DTR | TIOCM_DSR;
    // Once DSR is up, the DTR/DSR open succeeds.
    EXPECT_TRUE(channel.Open(MeterLine("/dev/ttyS9", FlowControl::DtrDsr), &error)) << error;
    // The wait is not skipped on this port: it has modem lines, unlike a pseudo-terminal.
    EXPECT_FALSE(channel.DsrWaitSkipped());
}
