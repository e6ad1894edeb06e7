// Devices in burst mode: their frames found on the line, set aside while the link waits for an
// answer, and handed to a listener instead of being lost.
#include "common/SimFixture.h"
#include "link/FrameFormat.h"
#include "sim/SimConfig.h"
#include "sim/SlaveFraming.h"

using namespace testing_support;
using hart::Outcome;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Long addresses for a burst frame and an answer; they differ only in bit 0x40 of the first byte
// (0xC6 against 0x86).
const std::array<std::uint8_t, 5> kBurstAddress = {0xC6, 0x6B, 0x00, 0x00, 0x07};
const std::array<std::uint8_t, 5> kAnswerAddress = {0x86, 0x6B, 0x00, 0x00, 0x01};

// Builds a device frame with the simulator's framing from the burst flag, preamble count, long
// address, command and data; the other fields keep ResponseFrame's defaults.
Bytes Frame(bool burst, std::array<std::uint8_t, 5> address, int cmd, Bytes data, int preambles = 5) {
    sim::ResponseFrame f;
    f.burst = burst;
    f.preambles = preambles;
    f.longAddress = address;
    f.command = cmd;
    f.data = std::move(data);
    return sim::BuildResponse(f);
}

// Command 1's data: PV unit 12 (kPa), value 50.0.
const Bytes kPrimaryVariable = {12, 0x42, 0x48, 0x00, 0x00};

// Concatenates byte vectors in the order given.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST(BurstFraming, FramesOfEveryKindAreFoundWholeOrNotYet) {
    const Bytes burst = Frame(true, kBurstAddress, 1, kPrimaryVariable);
    const Bytes answer = Frame(false, kAnswerAddress, 3, {1, 2, 3});
    // FindFrame gives start, delimiter and end, with -1 for not found or not complete.
    // LeadingBurstFrameEnd gives the end of a complete burst frame at the front, after any noise,
    // and 0 otherwise, as for "an answer before a burst frame". In "noise before it", two noise
    // bytes put start at 2, and five preambles put the delimiter at 7.
    struct Case {
        const char* name;
        Bytes bytes;
        int start, delimiter, end; // FindFrame
        int burstEnd;              // LeadingBurstFrameEnd
    } cases[] = {
        {"a burst frame", burst, 0, 5, static_cast<int>(burst.size()), static_cast<int>(burst.size())},
        {"noise before it", Join({{0x12, 0x34}, burst}), 2, 7, static_cast<int>(burst.size()) + 2,
         static_cast<int>(burst.size()) + 2},
        {"its last byte not yet here", Bytes(burst.begin(), burst.end() - 1), 0, 5, -1, 0},
        {"only its preambles", Bytes(5, 0xFF), 0, -1, -1, 0},
        {"an answer", answer, 0, 5, static_cast<int>(answer.size()), 0},
        {"an answer before a burst frame", Join({answer, burst}), 0, 5, static_cast<int>(answer.size()), 0},
        {"an unknown delimiter is passed over", Join({{0xFF, 0xFF, 0x55}, burst}), 3, 8,
         static_cast<int>(burst.size()) + 3, static_cast<int>(burst.size()) + 3},
        {"one 0xFF is no preamble run", Join({{0xFF, 0x81}, burst}), 2, 7, static_cast<int>(burst.size()) + 2,
         static_cast<int>(burst.size()) + 2},
        {"nothing but noise", {0x01, 0x02, 0x81}, -1, -1, -1, 0},
    };
    // SCOPED_TRACE tags each failure with its case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hart::FoundFrame f = hart::FindFrame(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.delimiter, c.delimiter);
        EXPECT_EQ(f.end, c.end);
        EXPECT_EQ(hart::LeadingBurstFrameEnd(c.bytes.data(), static_cast<int>(c.bytes.size())), c.burstEnd);
    }
}

TEST(BurstFraming, HeardFramesAreDecodedFieldByField) {
    Bytes request(hart::kFrameBufferSize);
    hart::RequestAddress to;
    to.longAddress = kAnswerAddress;
    // BuildRequestFrame writes into a buffer of kFrameBufferSize; the vector is then cut to the
    // length it returns.
    request.resize(static_cast<std::size_t>(hart::BuildRequestFrame(request.data(), 5, to, 6, 1, {9})));
    Bytes damaged = Frame(true, kBurstAddress, 1, kPrimaryVariable);
    // Flipping the low bit of the check byte, the last byte, leaves every other field readable.
    damaged.back() ^= 0x01;
    // A short-frame burst: one address byte 0xC2 and device status 0x40.
    sim::ResponseFrame shortBurst;
    shortBurst.burst = true;
    shortBurst.shortFrame = true;
    shortBurst.shortAddress = 0xC2;
    shortBurst.command = 1;
    shortBurst.deviceStatus = 0x40;
    shortBurst.data = kPrimaryVariable;
    // A master's request decodes with fromDevice false and -1 for response code and status. A bad
    // check byte only clears checkOk; the fields are still decoded.
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint8_t delimiter;
        Bytes address;
        bool burst, fromDevice, checkOk;
        int command, responseCode, deviceStatus;
        Bytes data;
    } cases[] = {
        {"long burst frame", Frame(true, kBurstAddress, 1, kPrimaryVariable), 0x81,
         Bytes(kBurstAddress.begin(), kBurstAddress.end()), true, true, true, 1, 0, 0, kPrimaryVariable},
        {"short burst frame", sim::BuildResponse(shortBurst), 0x01, {0xC2}, true, true, true, 1, 0, 0x40,
         kPrimaryVariable},
        {"answer", Frame(false, kAnswerAddress, 3, {7}), 0x86, Bytes(kAnswerAddress.begin(), kAnswerAddress.end()),
         false, true, true, 3, 0, 0, {7}},
        {"a master's request has no status bytes", request, 0x82,
         Bytes(kAnswerAddress.begin(), kAnswerAddress.end()), false, false, true, 6, -1, -1, {9}},
        {"wrong check byte", damaged, 0x81, Bytes(kBurstAddress.begin(), kBurstAddress.end()), true, true, false, 1, 0,
         0, kPrimaryVariable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hart::FoundFrame where = hart::FindFrame(c.bytes.data(), static_cast<int>(c.bytes.size()));
        // Each case must be exactly one whole frame.
        ASSERT_EQ(where.end, static_cast<int>(c.bytes.size()));
        const hart::HeardFrame h = hart::DecodeHeardFrame(c.bytes.data(), where);
        EXPECT_EQ(h.delimiter, c.delimiter);
        EXPECT_EQ(h.preambles, 5);
        EXPECT_EQ(h.address, c.address);
        EXPECT_EQ(h.burst, c.burst);
        EXPECT_EQ(h.fromDevice, c.fromDevice);
        EXPECT_EQ(h.checkOk, c.checkOk);
        EXPECT_EQ(h.command, c.command);
        EXPECT_EQ(h.responseCode, c.responseCode);
        EXPECT_EQ(h.deviceStatus, c.deviceStatus);
        EXPECT_EQ(h.data, c.data);
    }
}

namespace {

class BurstOnLinkTest : public LinkOnSimTest {
protected:
    // Installs a listener that copies each frame handed to it into heard; the paced-loop test
    // passes true to collect frames heard between transactions as well.
    void Listen(bool betweenTransactions) {
        comm().SetFrameListener([this](const Bytes& f) { heard.push_back(f); }, betweenTransactions);
    }
    // An answer counts as delivered once the session has logged a WM_HART_FRAME message.
    bool AnswerDelivered() const {
        const auto& log = session->Messages();
        return std::any_of(log.begin(), log.end(), [](const auto& m) { return m.msg == vmc::WM_HART_FRAME; });
    }
    std::vector<Bytes> heard;
};

} // namespace

// The test speaks for the devices: after the request, a burst frame reaches the master before the
// addressed device's answer.
TEST_F(BurstOnLinkTest, ARequestGetsItsOwnAnswerWhenABurstFrameArrivesFirst) {
    const Bytes burst = Frame(true, kBurstAddress, 1, kPrimaryVariable);
    // 20 preambles and 250 data bytes make this burst frame far longer than the others.
    const Bytes longBurst = Frame(true, kBurstAddress, 9, Bytes(250, 0x11), 20);
    const Bytes answer = Frame(false, kAnswerAddress, 1, {12, 0x3F, 0x80, 0, 0});
    struct Case {
        const char* name;
        std::vector<Bytes> chunks; // each fed to the link as it comes
        std::vector<Bytes> setAside;
    } cases[] = {
        {"in one piece", {Join({burst, answer})}, {burst}},
        {"one after the other", {burst, answer}, {burst}},
        {"split inside the burst frame", {Bytes(burst.begin(), burst.begin() + 9), Bytes(burst.begin() + 9, burst.end()),
                                          answer}, {burst}},
        {"two burst frames", {burst, burst, answer}, {burst, burst}},
        {"a burst frame that leaves no room for the answer behind it", {Join({longBurst, answer})}, {longBurst}},
    };
    Connect();
    Listen(false);
    comm().SetPollingAddress(0);
    // The same link serves every case in order; heard, writes and messages are cleared first so
    // each case sees only its own traffic.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        line->ClearWrites();
        session->ClearMessages();
        ASSERT_EQ(comm().Request(1, 0), 1);
        // Each chunk reaches the line as a separate arrival, so the link must join frames split
        // across arrivals.
        for (const Bytes& chunk : c.chunks)
            line->FeedReceived(chunk);
        ASSERT_TRUE(SpinUntil([&] { return AnswerDelivered(); }));
        EXPECT_EQ(comm().LastAnswerData(), Bytes({12, 0x3F, 0x80, 0, 0}));
        // A single write shows the burst frame did not make the link retry the request.
        EXPECT_EQ(line->Writes().size(), 1u) << "the request was not sent again";
        // Waits until as many frames as were set aside have reached the listener, then compares
        // them in order.
        ASSERT_TRUE(SpinUntil([&] { return heard.size() >= c.setAside.size(); }));
        EXPECT_EQ(heard, c.setAside);
    }
}

TEST_F(BurstOnLinkTest, ABurstFrameWithABadCheckByteIsNoAnswerEither) {
    Connect();
    Listen(false);
    // Only one attempt, so a burst frame judged as the answer would end the request as a failure.
    comm().SetRetryCount(1);
    comm().SetPollingAddress(0);
    ASSERT_EQ(comm().Request(1, 0), 1);
    // Damaged or not, a burst frame is not judged as the answer (with one attempt, that would
    // have ended the request).
    Bytes damaged = Frame(true, kBurstAddress, 1, kPrimaryVariable);
    damaged.back() ^= 0x01;
    line->FeedReceived(Join({damaged, Frame(false, kAnswerAddress, 1, kPrimaryVariable)}));
    ASSERT_TRUE(SpinUntil([&] { return AnswerDelivered(); }));
    // The damaged burst frame still reaches the listener, and it is the only frame that does.
    EXPECT_EQ(heard, std::vector<Bytes>{damaged});
}

// A paced loop with a device in burst mode (its frames take up most of the line) and one that is
// asked: every request is answered on its first attempt, and every burst frame heard between and
// during the transactions reaches the listener.
TEST_F(BurstOnLinkTest, BurstFramesBetweenRequestsNeitherAnswerThemNorAreLost) {
    // The line and the loop are paced with the same numbers, so both sides agree on timing.
    line->SetPacing(1200, 11);
    loop.SetTiming({1200, 11, 20});
    QString error;
    ASSERT_TRUE(sim::AddDeviceFromText(loop, QStringLiteral("KP510,address=0,id=7,burstperiod=250,burstcommand=1"),
                                       &error))
        << error.toStdString();
    ASSERT_TRUE(sim::AddDeviceFromText(loop, QStringLiteral("KT410,address=1,id=9"), &error)) << error.toStdString();
    Connect();
    Listen(true);
    // The listener gets burst frames before any request is made.
    ASSERT_TRUE(SpinUntil([&] { return !heard.empty(); })) << "the burst device is heard before any request";
    const int requests = 12;
    for (int i = 0; i < requests; ++i) {
        // Requests 2, 5, 8 and 11 go to device 0, the other eight to device 1.
        const int address = i % 3 == 2 ? 0 : 1; // the burst device answers requests too
        const Outcome out = session->Transact(address, 3);
        ASSERT_TRUE(out.ok()) << i;
        EXPECT_EQ(out.command, 3);
        // Ids 7 and 9 come from the device specs, so each device's command 0 was answered
        // correctly.
        EXPECT_EQ(comm().GetDeviceId(address), address == 0 ? 7 : 9);
    }
    // Command 0 once per device, then the requests: nothing sent twice.
    EXPECT_EQ(ParsedRequests(*line).size(), static_cast<std::size_t>(requests + 2));
    // Under loop.With, reads how many bursts device 7 sent and builds its expected address: 0xC0 |
    // the low six bits of the manufacturer, the device type, then id 7 in three bytes.
    const auto [sent, burstAddress] = loop.With([](sim::SimLoop& l) {
        const sim::SimDevice& d = *l.ById(7);
        return std::make_pair(d.burstsSent, Bytes{static_cast<std::uint8_t>(0xC0 | (d.manufacturer & 0x3F)),
                                                  d.deviceType, 0, 0, 7});
    });
    // Waits until the listener holds at least as many frames as device 7 sent.
    ASSERT_TRUE(SpinUntil([&] { return static_cast<int>(heard.size()) >= sent; }));
    for (const Bytes& f : heard) {
        const hart::HeardFrame h = hart::DecodeHeardFrame(f.data(), hart::FindFrame(f.data(), static_cast<int>(f.size())));
        EXPECT_TRUE(h.burst);
        EXPECT_TRUE(h.checkOk);
        EXPECT_EQ(h.command, 1);
        EXPECT_EQ(h.address, burstAddress);
    }
}
