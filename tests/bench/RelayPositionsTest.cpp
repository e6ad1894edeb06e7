// Transmitters on the simulated bench's relay positions: a HART master on the loop talks to the
// transmitter whose relay is on, and to nobody with every relay off or two of them on.
#include "bench/links/ModbusCrc.h"
#include "bench/links/ModbusPort.h"
#include "bench/links/RelayBank.h"
#include "bench/instruments/MeterReply.h"
#include "hart/Codecs.h"
#include "platform/MeterChannel.h"
#include "platform/TimeScale.h"
#include "sim/SimConfig.h"
#include "sim/SimLoop.h"
#include "sim/bench/SimBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace bench;
using namespace std::chrono_literals;

namespace {

// What the master got back for one request.
struct Heard {
    bool answered = false;
    bool checkOk = false;
    std::uint8_t address = 0; // master bit removed
    std::uint32_t deviceId = 0;
};

// Command 0 to a short address, as a primary master sends it.
std::vector<std::uint8_t> Command0(std::uint8_t address) {
    std::vector<std::uint8_t> f{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, static_cast<std::uint8_t>(0x80 | address), 0x00, 0x00};
    std::uint8_t check = 0;
    for (std::size_t i = 5; i < f.size(); ++i)
        check ^= f[i];
    f.push_back(check);
    return f;
}

Heard ReadAnswerOn(int fd) {
    std::vector<std::uint8_t> in;
    Heard h;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return h;
        std::uint8_t chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return h;
        in.insert(in.end(), chunk, chunk + n);
        std::size_t start = 0;
        while (start < in.size() && in[start] == 0xFF)
            ++start;
        if (in.size() <= start)
            continue;
        const std::size_t addressBytes = (in[start] & 0x80) ? 5 : 1;
        const std::size_t countAt = start + 2 + addressBytes;
        if (in.size() <= countAt || in.size() <= countAt + 1 + in[countAt])
            continue;
        const std::size_t end = countAt + 1 + in[countAt]; // index of the check byte
        std::uint8_t check = 0;
        for (std::size_t i = start; i < end; ++i)
            check ^= in[i];
        h.answered = true;
        h.checkOk = check == in[end];
        h.address = in[start + 1] & 0x3F;
        if (in[countAt] >= 2 + 12) {
            const std::uint8_t* d = &in[countAt + 3]; // after the response code and status
            h.deviceId = (d[9] << 16) | (d[10] << 8) | d[11];
        }
        return h;
    }
}

// Command 11 to the broadcast address: whoever has the tag answers.
std::vector<std::uint8_t> Command11(const QString& tag) {
    std::vector<std::uint8_t> f{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x80, 0x00, 0x00, 0x00, 0x00, 11, 6};
    const auto packed = hart::PackAscii(tag, 8);
    f.insert(f.end(), packed.begin(), packed.end());
    std::uint8_t check = 0;
    for (std::size_t i = 5; i < f.size(); ++i)
        check ^= f[i];
    f.push_back(check);
    return f;
}

class BenchLoop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bench.Start(&error)) << error;
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // Three transmitters sharing address 0 on relays 0 to 2, two more on 15 and 16, and one
        // device beside the bench that is always on the line (at address 5) to mark the end of a
        // silence.
        for (const char* text :
             {"KP510,position=0,id=0x000A00", "KP510,position=1,id=0x000A01", "KP510,position=2,id=0x000A02",
              "KP510,position=15,id=0x000A15", "KP510,position=16,id=0x000A16", "KT410,address=5,id=0x000B05"}) {
            QString why;
            ASSERT_TRUE(sim::AddDeviceFromText(loop, QString::fromLatin1(text), &why)) << text << ": " << qPrintable(why);
        }
        bench.Carry(loop);
        loop.Start(fds[1]);
        ASSERT_TRUE(port.Open(bench.RelayBank().DevicePath(), kRelayBankBaud, &error)) << error;
    }
    void TearDown() override {
        loop.Stop();
        port.Close();
        bench.Stop();
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }

    // Sends command 0 and reads one short-frame answer; the limit only ends a failing test.
    Heard Ask(std::uint8_t address) {
        const auto frame = Command0(address);
        EXPECT_EQ(::write(fds[0], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        return ReadAnswer();
    }
    Heard ReadAnswer() { return ReadAnswerOn(fds[0]); }
    // Plays the walk's steps for one row on the relay bank's line.
    void WalkTo(CRelayWalk& walk, int row) {
        CRelayBank relays(port);
        bool done = false;
        relays.Run(walk.StepsFor(row), [&](bool ok, const std::string& e) {
            EXPECT_TRUE(ok) << e;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.SelectedPosition() == row && world.RelaysOn() == 1; }, 5000));
    }

    sim::BenchWorld world;
    sim::SimBench bench{world};
    sim::SimLoop loop;
    CModbusPort port;
    int fds[2] = {-1, -1};
};

} // namespace

TEST_F(BenchLoop, TheWalkReachesEachTransmitterAtAddressZero) {
    CRelayWalk walk;
    for (int row : {0, 1, 2}) {
        WalkTo(walk, row);
        const Heard h = Ask(0);
        ASSERT_TRUE(h.answered) << "row " << row;
        EXPECT_TRUE(h.checkOk) << "row " << row;
        EXPECT_EQ(h.address, 0);
        EXPECT_EQ(h.deviceId, 0x000A00u + static_cast<unsigned>(row));
    }
    EXPECT_EQ(loop.Collisions(), 0);
}

TEST_F(BenchLoop, BankChangeBetweenRelays15And16KeepsOneTransmitterOnTheLine) {
    CRelayWalk walk;
    std::vector<std::uint32_t> ids;
    for (int row : {15, 16}) {
        QElapsedTimer clock;
        clock.start();
        WalkTo(walk, row);
        if (row == 16) {
            EXPECT_GE(clock.elapsed(), 2 * vmc::ScaledMs(kRelaySettleMs) - 2) << "both banks settle first";
        }
        const Heard h = Ask(0);
        ASSERT_TRUE(h.answered && h.checkOk) << "row " << row;
        ids.push_back(h.deviceId);
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x000A15, 0x000A16}));
    std::vector<std::string> frames;
    for (const auto& f : bench.RelayBank().Requests())
        frames.push_back(HexText(f.data(), f.size()));
    EXPECT_EQ(frames, (std::vector<std::string>{"00 06 00 30 80 00 E9 D4", "00 06 00 30 00 00 88 14",
                                                "00 06 00 31 00 00 D9 D4", "00 06 00 31 00 01 18 14"}));
    EXPECT_EQ(loop.Collisions(), 0);
}

TEST_F(BenchLoop, TwoRelaysOnCollideAndNoRelayIsSilence) {
    // Relays 0 and 1 at once: both transmitters answer address 0 over each other.
    world.SetRelayRegister(0, 0x0003);
    Heard h = Ask(0);
    ASSERT_TRUE(h.answered);
    EXPECT_FALSE(h.checkOk);
    EXPECT_EQ(loop.Collisions(), 1);
    loop.With([](sim::SimLoop& l) {
        for (std::uint32_t id : {0x000A00u, 0x000A01u})
            EXPECT_EQ(l.ById(id)->received[0], 1) << std::hex << id << " heard the request";
        EXPECT_EQ(l.ById(0x000A02)->received.count(0), 0u) << "relay 2 is off";
        return 0;
    });

    // The same tag behind both relays: both answer the broadcast.
    const QString tag = loop.With([](sim::SimLoop& l) { return l.ById(0x000A00)->tag; });
    ASSERT_EQ(tag, loop.With([](sim::SimLoop& l) { return l.ById(0x000A01)->tag; }));
    const auto byTag = Command11(tag);
    ASSERT_EQ(::write(fds[0], byTag.data(), byTag.size()), static_cast<ssize_t>(byTag.size()));
    h = ReadAnswerOn(fds[0]);
    ASSERT_TRUE(h.answered);
    EXPECT_FALSE(h.checkOk);
    EXPECT_EQ(loop.Collisions(), 2);
    // With one relay on, its transmitter alone answers the tag.
    world.SetRelayRegister(0, 0x0002);
    ASSERT_EQ(::write(fds[0], byTag.data(), byTag.size()), static_cast<ssize_t>(byTag.size()));
    h = ReadAnswerOn(fds[0]);
    ASSERT_TRUE(h.answered);
    EXPECT_TRUE(h.checkOk);
    EXPECT_EQ(h.deviceId, 0x000A01u);
    EXPECT_EQ(loop.Collisions(), 2);

    // No relay on: address 0 is silent; the device beside the bench answers the next request, so
    // the first answer heard is its own.
    world.SetRelayRegister(0, 0);
    for (const auto& f : {Command0(0), Command0(5)})
        ASSERT_EQ(::write(fds[0], f.data(), f.size()), static_cast<ssize_t>(f.size()));
    h = ReadAnswer();
    ASSERT_TRUE(h.answered);
    EXPECT_TRUE(h.checkOk);
    EXPECT_EQ(h.address, 5);
    EXPECT_EQ(h.deviceId, 0x000B05u);
    EXPECT_EQ(loop.Collisions(), 2);
}

TEST_F(BenchLoop, ASilencedTransmitterLeavesTheLineQuietEvenWithItsNeighbourOn) {
    loop.With([](sim::SimLoop& l) { return l.ById(0x000A01)->faults.silent = -1; });
    CRelayWalk walk;
    WalkTo(walk, 1);
    for (const auto& f : {Command0(0), Command0(5)})
        ASSERT_EQ(::write(fds[0], f.data(), f.size()), static_cast<ssize_t>(f.size()));
    Heard h = ReadAnswer();
    EXPECT_EQ(h.address, 5) << "relay 1's transmitter is silent, so nothing answered address 0";

    // With relay 0 on as well, the silent one keeps out of the way and relay 0's answers cleanly.
    world.SetRelayRegister(0, 0x0003);
    h = Ask(0);
    ASSERT_TRUE(h.answered);
    EXPECT_TRUE(h.checkOk);
    EXPECT_EQ(h.deviceId, 0x000A00u);
    EXPECT_EQ(loop.Collisions(), 0);
}

TEST(BenchPositionKeys, SharingAnAddressOrIdNeedsDifferentRelays) {
    struct Case {
        const char* first;
        const char* second;
        bool accepted;
    } const cases[] = {
        {"KP510,position=0", "KP510,position=1", true},                           // shared address 0
        {"KP510,position=0,id=7", "KP510,position=1,id=7", true},                 // a copied id
        {"KP510,position=3", "KP510,position=3,id=9", false},                     // same relay, same address
        {"KP510,position=3", "KP510,id=9", false},                                // one always on the line
        {"KP510,address=1", "KP510,position=4,address=1", false},
        {"KP510,position=31", "KP510,position=32", false},                        // no relay 32
        {"KP510,position=0", "KP510,position=-1", false},
        {"KP510,position=0", "KP510,position=x", false},
    };
    for (const auto& c : cases) {
        sim::SimLoop loop;
        QString why;
        ASSERT_TRUE(sim::AddDeviceFromText(loop, QString::fromLatin1(c.first), &why)) << qPrintable(why);
        EXPECT_EQ(sim::AddDeviceFromText(loop, QString::fromLatin1(c.second), &why), c.accepted)
            << c.first << " then " << c.second << ": " << qPrintable(why);
        const std::size_t devices = loop.With([](sim::SimLoop& l) { return l.Devices().size(); });
        EXPECT_EQ(devices, c.accepted ? 2u : 1u) << c.second;
    }
}

// benchsim as its own process: the relay bank on one terminal, the transmitters' loop on another.
TEST(BenchsimRelayPositions, TheRelayOnPicksTheTransmitterOnThePty) {
    QProcess proc;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMC70_TIME_SCALE"), QStringLiteral("0.05"));
    proc.setProcessEnvironment(env);
    const QString socket = QDir::temp().filePath(QStringLiteral("relaypos-%1.sock").arg(QCoreApplication::applicationPid()));
    proc.start(QStringLiteral(BENCHSIM_PATH),
               {QStringLiteral("--socket"), socket, QStringLiteral("--hart-device"), QStringLiteral("KP510,position=3,id=0xA03"),
                QStringLiteral("--hart-device"), QStringLiteral("KP510,position=4,id=0xA04")});
    ASSERT_TRUE(proc.waitForStarted(5000));
    QString settings;
    while (proc.state() == QProcess::Running && !settings.contains(QStringLiteral("VMC70_BENCHSIM_SOCKET"))) {
        if (!proc.canReadLine() && !proc.waitForReadyRead(5000))
            break;
        settings += QString::fromUtf8(proc.readLine());
    }
    const auto path = [&](int com) {
        const auto m = QRegularExpression(QStringLiteral("^COM%1=(.*)$").arg(com), QRegularExpression::MultilineOption)
                           .match(settings);
        return m.hasMatch() ? m.captured(1).trimmed().toStdString() : std::string();
    };
    const std::string relayPath = path(22), hartPath = path(24);
    ASSERT_FALSE(hartPath.empty()) << qPrintable(settings);

    const int hart = ::open(hartPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(hart, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(hart, &tio), 0);
    ::cfmakeraw(&tio);
    ::tcsetattr(hart, TCSANOW, &tio);
    CModbusPort port;
    std::string error;
    ASSERT_TRUE(port.Open(relayPath, kRelayBankBaud, &error)) << error;
    for (int relay : {4, 3}) {
        ASSERT_TRUE(port.SelectRelay(relay, &error)) << error;
        // The write has no answer at address 0; the status line shows when the bench took it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                proc.write("status\n");
                if (!proc.waitForReadyRead(5000))
                    return false;
                return QString::fromUtf8(proc.readAll()).contains(QStringLiteral("position %1 ").arg(relay));
            },
            10000));
        const auto frame = Command0(0);
        ASSERT_EQ(::write(hart, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        const Heard h = ReadAnswerOn(hart);
        ASSERT_TRUE(h.answered && h.checkOk) << "relay " << relay;
        EXPECT_EQ(h.deviceId, 0xA00u + static_cast<unsigned>(relay));
    }
    proc.write("status\n");
    ASSERT_TRUE(proc.waitForReadyRead(5000));
    EXPECT_TRUE(QString::fromUtf8(proc.readAll()).contains(QStringLiteral("collisions 0")));
    ::close(hart);
    port.Close();
    proc.terminate();
    if (!proc.waitForFinished(5000))
        proc.kill();
}

// benchsim's serial meter in series with its HART loop reads the analog output of the transmitter
// the relay bank has switched in (each with its own DAC error here), and nothing with no relay on.
TEST(BenchsimRelayPositions, TheSerialMeterReadsTheTransmitterSwitchedIn) {
    QProcess proc;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMC70_TIME_SCALE"), QStringLiteral("0.05"));
    proc.setProcessEnvironment(env);
    const QString socket =
        QDir::temp().filePath(QStringLiteral("meterpos-%1.sock").arg(QCoreApplication::applicationPid()));
    proc.start(QStringLiteral(BENCHSIM_PATH),
               {QStringLiteral("--socket"), socket, QStringLiteral("--serial-meter"),
                QStringLiteral("--hart-device"), QStringLiteral("KP510,position=3,dacerror=0.5"),
                QStringLiteral("--hart-device"), QStringLiteral("KP510,position=4,dacerror=-0.5")});
    ASSERT_TRUE(proc.waitForStarted(5000));
    QString settings;
    while (proc.state() == QProcess::Running && !settings.contains(QStringLiteral("VMC70_BENCHSIM_SOCKET"))) {
        if (!proc.canReadLine() && !proc.waitForReadyRead(5000)) break;
        settings += QString::fromUtf8(proc.readLine());
    }
    const auto path = [&](int com) {
        const auto m =
            QRegularExpression(QStringLiteral("^COM%1=(.*)$").arg(com), QRegularExpression::MultilineOption)
                .match(settings);
        return m.hasMatch() ? m.captured(1).trimmed().toStdString() : std::string();
    };
    const std::string relayPath = path(22), meterPath = path(24);
    ASSERT_FALSE(meterPath.empty()) << qPrintable(settings);
    vmc::MeterChannel meter;
    vmc::SerialSettings line;
    line.path = meterPath;
    line.baudRate = 9600;
    std::string error;
    ASSERT_TRUE(meter.Open(line, &error)) << error;
    auto read = [&]() {
        const auto reply = meter.Query(";:sens:curr:dc:nplc .02\n;read?\n", 2000, &error);
        EXPECT_TRUE(reply) << error;
        const MeterReading r = ParseMeterReading(reply.value_or(""));
        EXPECT_TRUE(r.ok) << r.error;
        return r.amperes * 1000.0;
    };
    EXPECT_EQ(read(), 0.0) << "no relay on";
    CModbusPort port;
    ASSERT_TRUE(port.Open(relayPath, kRelayBankBaud, &error)) << error;
    std::map<int, double> mA;
    for (int relay : {3, 4}) {
        ASSERT_TRUE(port.SelectRelay(relay, &error)) << error;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                proc.write("status\n");
                if (!proc.waitForReadyRead(5000)) return false;
                return QString::fromUtf8(proc.readAll()).contains(QStringLiteral("position %1 ").arg(relay));
            },
            10000));
        mA[relay] = read();
        EXPECT_GT(mA[relay], 3.0) << relay;
        EXPECT_LT(mA[relay], 21.5) << relay;
    }
    // The process moves a little between the two readings; the DAC errors are a whole mA apart.
    EXPECT_NEAR(mA[3] - mA[4], 1.0, 0.2);
    meter.Close();
    port.Close();
    proc.terminate();
    if (!proc.waitForFinished(5000)) proc.kill();
}
