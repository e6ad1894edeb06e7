/*
 * Checks the HART frame routines against exact bytes. BuildRequestFrame writes requests into a
 * fixed buffer, and StoreReceivedByte filters incoming bytes into one. CheckProgress tells when a
 * received frame is whole, and JudgeFrame gives an answer's verdict and fields. Answers come from
 * Answer with a correct check byte and are then damaged on purpose, so each case breaks one rule.
 * The check byte is the XOR of every byte from the delimiter on, preambles excluded.
 */
#include "link/FrameFormat.h"

#include <gtest/gtest.h>
#include <vector>

using namespace hart;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Only the n bytes that BuildRequestFrame reports are kept, so a result's size is the frame's
// length.
Bytes Build(int preambles, const RequestAddress& a, int cmd, int count, const Bytes& data) {
    std::uint8_t buf[kFrameBufferSize];
    const int n = BuildRequestFrame(buf, preambles, a, cmd, count, data);
    return Bytes(buf, buf + n);
}

// The top bit of the short address marks the master: 0x83 is address 3 from the primary master and
// 0x03 from the secondary, as the first two cases show.
RequestAddress Short(std::uint8_t addr) {
    RequestAddress a;
    a.shortFrame = true;
    a.shortAddress = addr;
    return a;
}

RequestAddress Long(std::array<std::uint8_t, 5> addr) {
    RequestAddress a;
    a.longAddress = addr;
    return a;
}

// A slave answer with a correct check byte.
Bytes Answer(int preambles, Bytes addressPart, int cmd, Bytes statusAndData, std::uint8_t delimiter = kLongResponse) {
    Bytes f(static_cast<std::size_t>(preambles), 0xFF);
    // d marks the delimiter, so the check byte below skips the preambles.
    const std::size_t d = f.size();
    f.push_back(delimiter);
    f.insert(f.end(), addressPart.begin(), addressPart.end());
    f.push_back(static_cast<std::uint8_t>(cmd));
    f.push_back(static_cast<std::uint8_t>(statusAndData.size()));
    f.insert(f.end(), statusAndData.begin(), statusAndData.end());
    std::uint8_t x = 0;
    for (std::size_t i = d; i < f.size(); ++i)
        x ^= f[i];
    f.push_back(x);
    return f;
}

// The same address appears twice: kAddr is written into answers, and kRequestAddr is where the
// request went.
const Bytes kAddr = {0x86, 0x6B, 0x00, 0x12, 0x34};
const std::array<std::uint8_t, 5> kRequestAddr = {0x86, 0x6B, 0x00, 0x12, 0x34};

} // namespace

// Short requests use delimiter 0x02 and long ones 0x82. In the first case the check byte is
// 0x02^0x83^0x00^0x00 = 0x81. The last case shows that the count byte is written as given, 7, even
// with three data bytes.
TEST(FrameBuild, ExactRequests) {
    struct Case {
        const char* name;
        Bytes frame;
        Bytes expected;
    } cases[] = {
        {"command 0, address 3, primary", Build(5, Short(0x83), 0, 0, {}),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x83, 0x00, 0x00, 0x81}},
        {"command 0, address 3, secondary", Build(5, Short(0x03), 0, 0, {}),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x03, 0x00, 0x00, 0x01}},
        {"long frame, no data", Build(5, Long({0x86, 0x6B, 0x00, 0x12, 0x34}), 3, 0, {}),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x86, 0x6B, 0x00, 0x12, 0x34, 0x03, 0x00,
          static_cast<std::uint8_t>(0x82 ^ 0x86 ^ 0x6B ^ 0x00 ^ 0x12 ^ 0x34 ^ 0x03 ^ 0x00)}},
        {"long frame with data, byte count as given", Build(2, Long({0x86, 0x6B, 0, 0, 1}), 130, 7, {0x05, 0x3F, 0xC0}),
         {0xFF, 0xFF, 0x82, 0x86, 0x6B, 0x00, 0x00, 0x01, 130, 0x07, 0x05, 0x3F, 0xC0,
          static_cast<std::uint8_t>(0x82 ^ 0x86 ^ 0x6B ^ 0x01 ^ 130 ^ 0x07 ^ 0x05 ^ 0x3F ^ 0xC0)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.frame, c.expected) << c.name;
    // Five preambles, the delimiter, five address bytes, the command, the byte count and the check
    // byte make 14.
    EXPECT_EQ(Build(5, Long({0x86, 0x6B, 0, 0x12, 0x34}), 3, 0, {}).size(), 14u);
}

// With 20 preambles and 400 data bytes the frame is cut at the buffer's end. Its last byte is
// still the check byte over everything before it, with the 20 preambles skipped.
TEST(FrameBuild, OversizedDataStopsAtTheBufferEnd) {
    const Bytes data(400, 0x55);
    const Bytes f = Build(20, Long({1, 2, 3, 4, 5}), 1, 255, data);
    EXPECT_EQ(f.size(), static_cast<std::size_t>(kFrameBufferSize));
    EXPECT_EQ(f.back(), CalculateCheckByte(f.data(), kFrameBufferSize - 1, 20));
}

// Until two 0xFF bytes are stored, every other byte is dropped. After that every byte is kept
// until n reaches kFrameBufferSize, where storing returns false and n stays.
TEST(ReceiveRule, NoiseIsDroppedAndTheBufferNeverOverflows) {
    std::uint8_t buf[kFrameBufferSize] = {};
    int n = 0;
    for (std::uint8_t b : {0x00, 0x41, 0x7E})
        EXPECT_FALSE(StoreReceivedByte(buf, n, b));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(StoreReceivedByte(buf, n, 0xFF));
    EXPECT_FALSE(StoreReceivedByte(buf, n, 0x12)) << "one 0xFF stored: noise is still dropped";
    EXPECT_TRUE(StoreReceivedByte(buf, n, 0xFF));
    EXPECT_TRUE(StoreReceivedByte(buf, n, 0x12)) << "two bytes stored: everything is kept";
    while (n < kFrameBufferSize)
        StoreReceivedByte(buf, n, 0x33);
    EXPECT_FALSE(StoreReceivedByte(buf, n, 0x44));
    EXPECT_EQ(n, kFrameBufferSize);
}

TEST(FrameJudge, AcceptsAndRejectsByTheRules) {
    // A context holds the master type, the request's command and the address the request went to.
    // nullopt means that address is not compared.
    const JudgeContext afterCmd3{0, 3, Long(kRequestAddr)};
    const JudgeContext afterCmd0{0, 0, Short(0x83)};
    const JudgeContext noAddress{0, 3, std::nullopt};
    const JudgeContext broadcast{0, 11, Long({0x80, 0, 0, 0, 0})};
    // Each damaged frame breaks one rule: a stray byte after the check byte, a flipped lowest bit
    // in the check byte, a single preamble, noise before the preambles, or a missing check byte.
    Bytes withTrailer = Answer(5, kAddr, 3, {0, 0, 1, 2});
    withTrailer.push_back(0x99);
    Bytes badCheck = Answer(5, kAddr, 3, {0, 0, 1, 2});
    badCheck.back() ^= 1;
    Bytes singlePreamble = Answer(1, kAddr, 3, {0, 0});
    Bytes noisy = {0x00, 0x13};
    const Bytes plain = Answer(2, kAddr, 3, {0, 0, 1});
    noisy.insert(noisy.end(), plain.begin(), plain.end());
    Bytes truncated = Answer(5, kAddr, 3, {0, 0, 1, 2});
    truncated.pop_back();

    struct Case {
        const char* name;
        Bytes frame;
        JudgeContext ctx;
        Verdict verdict;
        int command;
    } cases[] = {
        {"long answer", Answer(5, kAddr, 3, {0, 0x40, 1, 2}), afterCmd3, Verdict::Accepted, 3},
        {"bytes after the check byte are ignored", withTrailer, afterCmd3, Verdict::Accepted, 3},
        {"noise before the preambles", noisy, afterCmd3, Verdict::Accepted, 3},
        {"another device's long address", Answer(5, {0x86, 0x6B, 0x00, 0x12, 0x35}, 3, {0, 0}), afterCmd3,
         Verdict::Rejected, -1},
        {"another manufacturer's device", Answer(5, {0x87, 0x6B, 0x00, 0x12, 0x34}, 3, {0, 0}), afterCmd3,
         Verdict::Rejected, -1},
        {"burst-mode bit in a long address", Answer(5, {0xC6, 0x6B, 0x00, 0x12, 0x34}, 3, {0, 0}), afterCmd3,
         Verdict::Accepted, 3},
        {"master bit not compared", Answer(5, {0x06, 0x6B, 0x00, 0x12, 0x34}, 3, {0, 0}), afterCmd3, Verdict::Accepted, 3},
        {"broadcast request: the answer carries the owner's address", Answer(5, {9, 9, 9, 9, 9}, 11, {0, 0}), broadcast,
         Verdict::Accepted, 11},
        {"request address unknown: not compared", Answer(5, {9, 9, 9, 9, 9}, 3, {0, 0}), noAddress, Verdict::Accepted, 3},
        {"long answer to the command-0 probe", Answer(5, kAddr, 0, {0, 0}), afterCmd0, Verdict::Accepted, 0},
        {"answer to another command is delivered as such", Answer(5, kAddr, 13, {0, 0}), afterCmd3, Verdict::Accepted, 13},
        {"short answer after command 0", Answer(5, {0x83}, 0, {0, 0}, kShortResponse), afterCmd0, Verdict::Accepted, 0},
        {"short answer after another command", Answer(5, {0x83}, 0, {0, 0}, kShortResponse), afterCmd3, Verdict::Rejected, -1},
        {"short answer from another polling address", Answer(5, {0x84}, 0, {0, 0}, kShortResponse), afterCmd0,
         Verdict::Rejected, -1},
        {"burst-mode bit in a short address", Answer(5, {0xC3}, 0, {0, 0}, kShortResponse), afterCmd0,
         Verdict::Accepted, 0},
        {"single preamble", singlePreamble, afterCmd3, Verdict::Rejected, -1},
        {"unknown delimiter", Answer(5, kAddr, 3, {0, 0}, 0x81), afterCmd3, Verdict::Rejected, -1},
        {"bad check byte", badCheck, afterCmd3, Verdict::Rejected, 3},
        {"incomplete", truncated, afterCmd3, Verdict::Rejected, 3},
        {"byte count below 2", Answer(5, kAddr, 3, {0}), afterCmd3, Verdict::Rejected, 3},
        {"byte count 40 for command 220", Answer(5, kAddr, 220, Bytes(40, 1)), afterCmd3, Verdict::Accepted, 220},
        {"byte count 40 for command 3", Answer(5, kAddr, 3, Bytes(40, 1)), afterCmd3, Verdict::Rejected, 3},
        {"device-reported communication error", Answer(5, kAddr, 3, {0x88, 0}), afterCmd3, Verdict::DeviceCommError, 3},
    };
    // A command of -1 skips the command check. The address rules show in the cases: the 0x40
    // burst-mode and 0x80 master bits are ignored, since 0xC6 and 0x06 both match 0x86, and a
    // short answer is taken only after command 0. A bad check byte still reports command 3.
    for (const auto& c : cases) {
        const JudgedFrame f = JudgeFrame(c.frame.data(), static_cast<int>(c.frame.size()), c.ctx);
        EXPECT_EQ(f.verdict, c.verdict) << c.name;
        if (c.command >= 0) {
            EXPECT_EQ(f.command, c.command) << c.name;
        }
    }
}

// The polling address without the master and burst-mode bits, whatever the master type.
TEST(FrameJudge, ShortAnswerCarriesThePollingAddress) {
    // The four addresses are polling address 5 with and without the 0x80 and 0x40 bits. The
    // request address follows the master: 0x85 for the primary and 0x05 for the secondary.
    for (std::uint8_t address : {0x85, 0x05, 0xC5, 0x45}) {
        const Bytes f = Answer(5, {address}, 0, {0, 0, 1}, kShortResponse);
        for (int master : {0, 1}) {
            const JudgeContext ctx{master, 0, Short(static_cast<std::uint8_t>(master == 0 ? 0x85 : 0x05))};
            const JudgedFrame j = JudgeFrame(f.data(), static_cast<int>(f.size()), ctx);
            EXPECT_EQ(j.verdict, Verdict::Accepted) << int(address) << " " << master;
            EXPECT_EQ(j.shortAddress, 5) << int(address) << " " << master;
        }
    }
}

// The first status byte is the response code and the second the device status. dataIndex points at
// the first data byte, 12.
TEST(FrameJudge, FieldsOfAnAcceptedAnswer) {
    const Bytes f = Answer(7, kAddr, 1, {0x00, 0x41, 12, 0x3F, 0x80, 0, 0});
    const JudgedFrame j = JudgeFrame(f.data(), static_cast<int>(f.size()), {0, 1, Long(kRequestAddr)});
    ASSERT_EQ(j.verdict, Verdict::Accepted);
    EXPECT_EQ(j.preambles, 7);
    EXPECT_EQ(j.byteCount, 7);
    EXPECT_EQ(j.responseCode, 0);
    EXPECT_EQ(j.deviceStatus, 0x41);
    EXPECT_EQ(f[static_cast<std::size_t>(j.dataIndex)], 12);
}

TEST(FrameProgress, CompleteOnlyWhenTheByteCountIsSatisfied) {
    const Bytes f = Answer(5, kAddr, 3, {0, 0, 1, 2, 3});
    for (std::size_t n = 0; n < f.size(); ++n)
        EXPECT_EQ(CheckProgress(f.data(), static_cast<int>(n)), FrameProgress::NeedMore) << n;
    EXPECT_EQ(CheckProgress(f.data(), static_cast<int>(f.size())), FrameProgress::Complete);
    const Bytes bad = Answer(5, kAddr, 3, {0, 0}, 0x33);
    EXPECT_EQ(CheckProgress(bad.data(), static_cast<int>(bad.size())), FrameProgress::Damaged);
    const Bytes big = Answer(5, kAddr, 3, Bytes(40, 0));
    // Thirteen bytes end at the byte count (5 preambles, delimiter, 5 address bytes, command,
    // count), so a count of 40 is already judged Damaged there.
    EXPECT_EQ(CheckProgress(big.data(), 13), FrameProgress::Damaged);
}
