// The simulated devices: their framing, their answers seen through the program's own splitter,
// and the words that describe a loop.
#include "common/SimFixture.h"
#include "hart/ResponseDecoder.h"
#include "link/FrameFormat.h"
#include "link/HartDevice.h"
#include "sim/SimCommands.h"
#include "sim/SimConfig.h"
#include "sim/SimModels.h"
#include "sim/SlaveFraming.h"

#include <QTemporaryFile>
#include <sys/socket.h>
#include <unistd.h>

using namespace sim;

namespace {

// Builds a request with the program's own frame builder, so the simulator is checked against what
// the master really sends. The first address byte serves as the short address, and the whole array
// as the long address.
std::vector<std::uint8_t> MasterFrame(bool shortFrame, std::array<std::uint8_t, 5> addr, int cmd,
                                  std::vector<std::uint8_t> data) {
    hart::RequestAddress a;
    a.shortFrame = shortFrame;
    a.shortAddress = addr[0];
    a.longAddress = addr;
    std::uint8_t buf[hart::kFrameBufferSize];
    // The builder returns the frame's length, which bounds the copy below.
    const int n = hart::BuildRequestFrame(buf, 5, a, cmd, static_cast<int>(data.size()), data);
    return {buf, buf + n};
}

// Expects exactly one whole request, with every byte consumed.
ParsedRequest Parse(const std::vector<std::uint8_t>& f) {
    ParsedRequest r;
    std::size_t used = 0;
    EXPECT_EQ(ParseRequest(f.data(), f.size(), r, &used), ParseStatus::Frame);
    EXPECT_EQ(used, f.size());
    return r;
}

} // namespace

TEST(SlaveFraming, FindsRequestsAndSkipsWhatCannotBeOne) {
    // In 0x83, the low bits give polling address 3 and the 0x80 bit marks the primary master.
    const auto shortReq = MasterFrame(true, {0x83}, 0, {});
    const ParsedRequest r = Parse(shortReq);
    EXPECT_TRUE(r.shortFrame);
    EXPECT_EQ(r.shortAddress, 3);
    EXPECT_TRUE(r.primaryMaster);

    ParsedRequest out;
    std::size_t used = 0;
    std::vector<std::uint8_t> noisy = {0x12, 0x34};
    noisy.insert(noisy.end(), shortReq.begin(), shortReq.end());
    // The two noise bytes in front of the request are skipped, and used reports how many were
    // dropped.
    EXPECT_EQ(ParseRequest(noisy.data(), noisy.size(), out, &used), ParseStatus::Skip);
    EXPECT_EQ(used, 2u);
    // A request one byte short asks for more bytes instead of being dropped.
    EXPECT_EQ(ParseRequest(shortReq.data(), shortReq.size() - 1, out, &used), ParseStatus::NeedMore);
    auto bad = shortReq;
    // Flipping the last byte, the checksum, spoils the frame.
    bad.back() ^= 0xFF;
    EXPECT_EQ(ParseRequest(bad.data(), bad.size(), out, &used), ParseStatus::Skip);
    EXPECT_EQ(used, bad.size()) << "a damaged request is dropped whole";
}

TEST(SimAnswers, UniversalCommandsSplitIntoTheProgramsFields) {
    SimLoop loop;
    SimDevice& d = loop.AddDevice("KP510", 0, 0x001234);
    struct Case {
        int command;
        std::vector<std::uint8_t> data;
        int items;
    } cases[] = {
        {0, {}, 10}, {1, {}, 2}, {2, {}, 2}, {3, {}, 7}, {12, {}, 1}, {13, {}, 5}, {14, {}, 5},
        {15, {}, 8}, {16, {}, 1}, {48, {}, 21}, {59, {6}, 1}, {6, {0}, 1},
    };
    // The first byte is 0x80 together with 134 & 0x3F = 6, which gives 0x86. It is followed by
    // device type 107 and the three bytes of device id 0x001234.
    const std::array<std::uint8_t, 5> longAddr = {0x86, 107, 0x00, 0x12, 0x34};
    for (const auto& c : cases) {
        // Command 0 is sent as a short frame to polling address 0, and every other command as a
        // long frame to the device's address.
        const auto frame = MasterFrame(c.command == 0, c.command == 0 ? std::array<std::uint8_t, 5>{0x80} : longAddr,
                                   c.command, c.data);
        const auto answer = loop.Respond(Parse(frame));
        ASSERT_TRUE(answer.has_value()) << c.command;
        std::uint8_t rx[hart::kFrameBufferSize] = {};
        std::copy(answer->bytes.begin(), answer->bytes.end(), rx);
        hart::RequestAddress sentTo;
        sentTo.shortFrame = c.command == 0;
        sentTo.shortAddress = 0x80;
        sentTo.longAddress = longAddr;
        const hart::JudgedFrame j =
            hart::JudgeFrame(rx, static_cast<int>(answer->bytes.size()), {0, c.command, sentTo});
        ASSERT_EQ(j.verdict, hart::Verdict::Accepted) << c.command;
        EXPECT_EQ(j.responseCode, 0) << c.command;
        CHartDevice rec(0);
        hart::DecodeContext ctx;
        CHartDataList items;
        // The byte count includes the two status bytes, so the data is the byte count less two.
        ASSERT_TRUE(hart::DecodeResponse(j.command, rx + j.dataIndex, j.byteCount - 2, &rec, ctx, items));
        EXPECT_EQ(static_cast<int>(items.size()), c.items) << "command " << c.command;
        // The sum of the decoded items' lengths must equal the data length, so the decoder neither
        // leaves bytes over nor reads past the data.
        EXPECT_EQ(j.byteCount - 2, [&] {
            int n = 0;
            for (const auto& i : items)
                n += i->Length();
            return n;
        }()) << "command " << c.command << ": the layout covers exactly the data";
        if (c.command == 0) {
            EXPECT_EQ(rec.m_nManufacturerCode, 134);
            EXPECT_EQ(rec.m_nDeviceTypeCode, 107);
            EXPECT_EQ(rec.m_nDeviceId, 0x1234u);
        }
    }
    // Command 3 was asked once, so the device's counter for it is 1.
    EXPECT_EQ(d.received[3], 1);
}

TEST(SimAnswers, RefusalsAndUnknownCommands) {
    SimLoop loop;
    SimDevice& d = loop.AddDevice("3051", 0, 7);
    // A long address whose first byte carries the primary-master bit.
    const std::array<std::uint8_t, 5> addr = {0x80 | 38, 6, 0, 0, 7};
    auto rc = [&](int cmd, std::vector<std::uint8_t> data) {
        const auto a = loop.Respond(Parse(MasterFrame(false, addr, cmd, std::move(data))));
        // The response code follows 5 preamble bytes, the delimiter, the 5 address bytes, the
        // command and the byte count, which puts it at index 13. -1 means no answer came.
        return a ? a->bytes[5 + 1 + 5 + 2] : -1;
    };
    EXPECT_EQ(rc(140, {}), 64) << "a foreign device does not know the maker's commands";
    EXPECT_EQ(rc(6, {}), 5) << "too few data bytes";
    EXPECT_EQ(rc(6, {40}), 2) << "polling address out of range";
    d.writeProtect = 1;
    // With write protection on, command 19 is refused with code 7.
    EXPECT_EQ(rc(19, {0, 0, 1}), 7);
    EXPECT_FALSE(loop.Respond(Parse(MasterFrame(false, {0x80, 1, 2, 3, 4}, 3, {}))).has_value())
        << "nobody has that address";
}

TEST(SimAnswers, BroadcastCommandElevenFindsTheTag) {
    SimLoop loop;
    loop.AddDevice("KP510", 0, 1).tag = "PT-1";
    loop.AddDevice("KT410", 1, 2).tag = "TT-9";
    const auto tag = hart::PackAscii("TT-9", 8);
    // Command 11 is sent to the all-zero long address, so every device checks the tag, and only
    // the owner answers.
    const auto a = loop.Respond(Parse(MasterFrame(false, {0x80, 0, 0, 0, 0}, 11, tag)));
    ASSERT_TRUE(a.has_value());
    // Byte 7 is the second address byte, the device type of the owner (the KT410 device), which is
    // 117.
    EXPECT_EQ(a->bytes[5 + 1 + 1], 117) << "the answer carries the owner's long address";
    EXPECT_FALSE(loop.Respond(Parse(MasterFrame(false, {0x80, 0, 0, 0, 0}, 11, hart::PackAscii("XX", 8)))).has_value());
}

// What another maker's device puts in its answers' address and framing: the burst-mode bit while
// in burst mode, and the faults that give another device's address, another command number or
// an answer cut short.
TEST(SimAnswers, AddressBitsAndFramingFaults) {
    SimLoop loop;
    SimDevice& d = loop.AddDevice("3051", 3, 0x000107);
    const std::array<std::uint8_t, 5> addr = {0x80 | 38, 6, 0x00, 0x01, 0x07};
    // Returns the raw answer bytes, or an empty vector when no device answers.
    auto ask = [&](bool shortFrame, int cmd) {
        const auto a = loop.Respond(Parse(MasterFrame(shortFrame, shortFrame ? std::array<std::uint8_t, 5>{0x83} : addr,
                                                      cmd, {})));
        return a ? a->bytes : std::vector<std::uint8_t>{};
    };
    // Byte 6 is the first address byte, after 5 preambles and the delimiter.
    EXPECT_EQ(ask(true, 0)[6], 0x83);
    const auto plain = ask(false, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(plain.begin() + 6, plain.begin() + 11),
              std::vector<std::uint8_t>(addr.begin(), addr.end()));

    d.burstMode = true;
    // In burst mode the 0x40 bit is added, so 0x83 becomes 0xC3.
    EXPECT_EQ(ask(true, 0)[6], 0xC3);
    EXPECT_EQ(ask(false, 1)[6], 0xC0 | 38);
    d.burstMode = false;

    // The next two answers carry a wrong address. A short frame gets the next polling address, and
    // a long frame gets the device id plus one in its last byte.
    d.faults.wrongAddress = 2;
    EXPECT_EQ(ask(true, 0)[6], 0x84) << "the next polling address";
    EXPECT_EQ(ask(false, 1)[10], 0x08) << "the next device id";
    EXPECT_EQ(ask(false, 1)[10], 0x07) << "the count is spent";

    // One answer gives command 2 instead of 1, and the next answer is correct again.
    d.faults.wrongCommand = 1;
    EXPECT_EQ(ask(false, 1)[11], 2);
    EXPECT_EQ(ask(false, 1)[11], 1);

    // One answer is cut to 8 bytes, and the next is whole.
    d.faults.cut = 1;
    d.faults.cutBytes = 8;
    EXPECT_EQ(ask(false, 1).size(), 8u);
    EXPECT_GT(ask(false, 1).size(), 8u);

    // Revision 6 and 7 devices of other makers answer command 48 with ten bytes, and command 38
    // with the configuration change counter.
    EXPECT_EQ(ask(false, 48)[12], 2 + 8);
    EXPECT_EQ(ask(false, 38)[12], 2);
    d.universalRevision = 7;
    EXPECT_EQ(ask(false, 48)[12], 2 + 10);
    EXPECT_EQ(ask(false, 38)[12], 2 + 2);
}

TEST(SimConfigWords, DeviceTextsAndTheirErrors) {
    struct Case {
        const char* text;
        bool ok;
        const char* errorPart;
    } cases[] = {
        {"KT410,address=2,id=0x123,tag=tt-2,busy=3", true, ""},
        {"model=KL710,address=9,slow=200", true, ""},
        {"KP520,address=6,commerror=-1,commerrorcode=0x20", true, ""},
        {"model=XYZ", false, "unknown model"},
        {"KP510,address=99", false, "address"},
        {"KP510,address=3,id=zz", false, "id"},
        {"KP510,address=4,busy=lots", false, "busy"},
        {"KP510,address=5,colour=red", false, "unknown key"},
        {"KP510,address=2", false, "share"},
        {"3051,address=7,universal=7,burst=1,wrongaddress=2,wrongcommand=-1,cut=3,cutbytes=5", true, ""},
    };
    // One loop gathers every case, so later texts can clash with devices added earlier.
    SimLoop loop;
    for (const auto& c : cases) {
        QString error;
        // "KP510,address=2" fails with "share" because the first case already put a device at
        // address 2.
        EXPECT_EQ(AddDeviceFromText(loop, c.text, &error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QLatin1String(c.errorPart))) << c.text << ": " << error.toStdString();
        }
    }
    // With hands the loop to the lambda and returns what the lambda returns.
    EXPECT_EQ(loop.With([](SimLoop& l) { return l.AtAddress(5); }), nullptr) << "a rejected device text adds nothing";
    SimDevice* d = loop.With([](SimLoop& l) { return l.AtAddress(2); });
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->deviceId, 0x123u);
    // The tag is stored upper-case, so "tt-2" becomes "TT-2".
    EXPECT_EQ(d->tag, "TT-2");
    EXPECT_EQ(d->faults.busy, 3);
    const SimFaults f = loop.With([](SimLoop& l) { return l.AtAddress(6)->faults; });
    EXPECT_EQ(f.commError, -1);
    EXPECT_EQ(f.commErrorCode, 0x20);
    const SimDevice other = loop.With([](SimLoop& l) { return *l.AtAddress(7); });
    EXPECT_EQ(other.universalRevision, 7);
    EXPECT_TRUE(other.burstMode);
    EXPECT_EQ(other.faults.wrongAddress, 2);
    EXPECT_EQ(other.faults.wrongCommand, -1);
    EXPECT_EQ(other.faults.cut, 3);
    EXPECT_EQ(other.faults.cutBytes, 5);
}

TEST(SimConfigWords, LoopFile) {
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    // The [line] section sets the line timing, and each [deviceN] section adds one device.
    f.write("[line]\nbaud=1200\nturnaround=30\n[device1]\nmodel=KP520\naddress=1\nid=0x10\n"
            "[device2]\nmodel=KF610\naddress=2\nsilent=-1\nburst=1\n"
            "[device3]\nmodel=KP510\naddress=3\nburstperiod=400\nburstcommand=3\n");
    f.flush();
    SimLoop loop;
    QString error;
    ASSERT_TRUE(LoadLoopFile(loop, f.fileName(), &error)) << error.toStdString();
    EXPECT_EQ(loop.Timing().baudRate, 1200);
    EXPECT_EQ(loop.Timing().turnaroundMs, 30);
    EXPECT_EQ(loop.With([](SimLoop& l) { return l.AtAddress(2)->faults.silent; }), -1);
    EXPECT_TRUE(loop.With([](SimLoop& l) { return l.AtAddress(2)->burstMode; }));
    EXPECT_FALSE(loop.With([](SimLoop& l) { return l.AtAddress(1)->burstMode; }));
    // burst=1 turns burst mode on but leaves the period at 0, so no burst frames are sent.
    EXPECT_EQ(loop.With([](SimLoop& l) { return l.AtAddress(2)->burstPeriodMs; }), 0) << "burst=1 alone sends nothing";
    const auto [mode, period, command] = loop.With([](SimLoop& l) {
        const SimDevice& d = *l.AtAddress(3);
        return std::make_tuple(d.burstMode, d.burstPeriodMs, d.burstCommand);
    });
    EXPECT_TRUE(mode) << "a burst period puts the device in burst mode";
    EXPECT_EQ(period, 400);
    EXPECT_EQ(command, 3);
    // A file that cannot be read makes loading fail.
    EXPECT_FALSE(LoadLoopFile(loop, "/nonexistent/loop.ini", &error));
}

TEST(SimModelsTable, EveryModelIsKnownAndKorvexOnesAnswerAsTheMaker) {
    for (const QString& m : ModelNames()) {
        SimDevice d;
        ASSERT_TRUE(ApplyModel(d, m)) << m.toStdString();
        EXPECT_LT(d.lowerRange, d.upperRange) << m.toStdString();
        // The only model for which IsKorvex is false is the one named 3051.
        EXPECT_EQ(d.IsKorvex(), m != "3051") << m.toStdString();
    }
}

TEST(SimCommandTable, ACommandHasOneHandlerAndTheProgramsTableBuilds) {
    sim::CommandTable t;
    t.Add(210, [](sim::SimDevice&, const sim::Request&) { return sim::Ok(); });
    // Adding a second handler for a command number already taken throws std::logic_error.
    EXPECT_THROW(t.Add(210, [](sim::SimDevice&, const sim::Request&) { return sim::Ok(); }), std::logic_error);
    // Every group's handlers together: a command two groups both answer stops this.
    EXPECT_NO_THROW(sim::Commands());
    EXPECT_TRUE(sim::Commands().Has(210));
}

TEST(SimLoopLine, AnAnswerAfterTheMasterHungUpDoesNotKillTheProcess) {
    int fds[2];
    // One end of the socket pair plays the master's modem, and the other end is the loop's line.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    SimLoop loop;
    SimDevice& d = loop.AddDevice("KP510", 0, 0xA1);
    // A 4 s delay keeps the device answering long enough for the master's end to be closed first.
    loop.With([&](SimLoop&) { return d.faults.slowMs = 4000; });
    loop.Start(fds[1]);
    // The frame is 5 preambles, delimiter 0x02, address 0x80, command 0, byte count 0, and
    // checksum 0x02 ^ 0x80 = 0x82.
    const std::uint8_t command0[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82};
    ASSERT_EQ(::write(fds[0], command0, sizeof command0), static_cast<ssize_t>(sizeof command0));
    // Waits until the device has started answering.
    ASSERT_TRUE(testing_support::SpinUntil([&] { return loop.Answering(); }));
    ::close(fds[0]); // the modem goes while the device is still answering
    // The answer goes to a socket nobody reads: without care this raises SIGPIPE and ends the test
    // program here.
    EXPECT_TRUE(testing_support::SpinUntil([&] { return !loop.Answering(); }));
    // Stop must still return once the write has failed.
    loop.Stop();
    ::close(fds[1]);
}

namespace {

// Every whole frame in bytes, in order.
std::vector<hart::HeardFrame> FramesIn(const std::vector<std::uint8_t>& bytes) {
    // Returns each whole frame in turn, moving past each one by its end offset, and stops at the
    // first place where no whole frame is left.
    std::vector<hart::HeardFrame> out;
    int at = 0;
    for (;;) {
        const hart::FoundFrame f = hart::FindFrame(bytes.data() + at, static_cast<int>(bytes.size()) - at);
        if (f.end < 0)
            return out;
        out.push_back(hart::DecodeHeardFrame(bytes.data() + at, f));
        at += f.end;
    }
}

std::vector<std::uint8_t> ReadSome(int fd) {
    std::uint8_t chunk[512];
    // A non-blocking read. Nothing waiting, or an error, gives an empty vector.
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    return n > 0 ? std::vector<std::uint8_t>(chunk, chunk + n) : std::vector<std::uint8_t>{};
}

} // namespace

// Only a device with a burst period talks unasked, with the burst delimiter, its own address with
// the burst bit, and the answer to its burst command.
TEST(SimLoopLine, ADeviceInBurstModeTalksUnasked) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    SimLoop loop;
    QString error;
    // Only this device has a burst period, so every burst frame must come from id 0xA1.
    ASSERT_TRUE(AddDeviceFromText(loop, "KP510,address=0,id=0xA1,burstperiod=100,burstcommand=3", &error));
    // burst=1 with no period sends nothing, as LoopFile shows.
    ASSERT_TRUE(AddDeviceFromText(loop, "KT410,address=1,id=0xB2,burst=1", &error));
    loop.Start(fds[1]);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(testing_support::SpinUntil([&] {
        const auto more = ReadSome(fds[0]);
        bytes.insert(bytes.end(), more.begin(), more.end());
        // Waits until at least three whole frames have been heard.
        return FramesIn(bytes).size() >= 3;
    }));
    loop.Stop();
    for (const hart::HeardFrame& h : FramesIn(bytes)) {
        EXPECT_EQ(h.delimiter, hart::kLongBurst);
        // 0xC0 is the 0x80 bit plus the burst bit 0x40, combined with 134 & 0x3F = 6.
        EXPECT_EQ(h.address, (std::vector<std::uint8_t>{0xC0 | (134 & 0x3F), 107, 0x00, 0x00, 0xA1}));
        EXPECT_EQ(h.command, 3);
        EXPECT_EQ(h.responseCode, 0);
        EXPECT_TRUE(h.checkOk);
        EXPECT_EQ(h.data.size(), 19u) << "current and four variables, as command 3 answers";
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

// Nobody reads the line (a terminal no program holds open): burst frames are dropped, and the
// loop still answers the next request and stops when told.
TEST(SimLoopLine, BurstFramesNobodyReadsDoNotStallTheLoop) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // Small buffers on both ends fill quickly, so burst frames soon have nowhere to go.
    const int small = 4096;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    SimLoop loop;
    QString error;
    ASSERT_TRUE(AddDeviceFromText(loop, "KP510,address=0,burstperiod=1,burstcommand=3", &error));
    loop.Start(fds[1]);
    // Far more than the socket holds.
    ASSERT_TRUE(testing_support::SpinUntil(
        [&] { return loop.With([](SimLoop& l) { return l.AtAddress(0)->burstsSent; }) > 400; }, 20000));
    // A command 0 request to polling address 0, the same bytes as in
    // AnAnswerAfterTheMasterHungUpDoesNotKillTheProcess.
    const std::uint8_t command0[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82};
    ASSERT_EQ(::write(fds[0], command0, sizeof command0), static_cast<ssize_t>(sizeof command0));
    std::vector<std::uint8_t> bytes;
    const auto answered = [&] {
        const auto more = ReadSome(fds[0]);
        bytes.insert(bytes.end(), more.begin(), more.end());
        // Burst frames may be cut where the socket was full; the answer is whole.
        for (std::size_t at = 2; at < bytes.size(); ++at) {
            if (bytes[at] != hart::kShortResponse || bytes[at - 1] != 0xFF || bytes[at - 2] != 0xFF)
                continue;
            const hart::FoundFrame f = hart::FindFrame(bytes.data() + at - 2, static_cast<int>(bytes.size() - at + 2));
            // A positive end means a whole frame was found, and its checksum decides the result.
            if (f.end > 0)
                return hart::DecodeHeardFrame(bytes.data() + at - 2, f).checkOk;
        }
        // Once more than 4096 bytes are held, only the last 512 are kept. This bounds the buffer
        // while keeping any answer that has only partly arrived.
        if (bytes.size() > 4096)
            bytes.erase(bytes.begin(), bytes.end() - 512);
        return false;
    };
    // The loop must still answer the request within 20 s while its bursts are being dropped.
    EXPECT_TRUE(testing_support::SpinUntil(answered, 20000));
    loop.Stop();
    ::close(fds[0]);
    ::close(fds[1]);
}
