// Cutting answers out of the byte stream by function, byte count and CRC.
#include "bench/links/RtuReplyParser.h"
#include "bench/links/PlcFrames.h"

#include <gtest/gtest.h>

using namespace bench;

namespace {

// Dereferences the parse result without checking it, so every literal passed here must be
// well-formed hex.
Bytes Hex(const std::string& text) {
    return *HexTextToBytes(text);
}

// Builds a 37-byte answer. It has a three-byte head whose last byte, 32, counts the data bytes,
// then sixteen big-endian words first, first+1, ..., first+15, then the two CRC bytes from
// WithCrc. For first = 16000 the first word is 0x3E 0x80 and the last is 16015.
Bytes SixteenRegisters(std::uint16_t first) {
    Bytes b{0x00, 0x04, 32};
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint16_t>(first + i);
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return WithCrc(b);
}

// Feeds the bytes in slices of chunk and drains every finished frame after each slice, so frames
// must come out however the stream is cut. The last slice takes what is left: 44 bytes at chunk 5
// gives eight slices of 5 and one of 4.
std::vector<RtuFrame> FeedAll(CRtuReplyParser& p, const Bytes& bytes, std::size_t chunk) {
    std::vector<RtuFrame> frames;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        p.Feed(bytes.data() + at, std::min(chunk, bytes.size() - at));
        while (auto f = p.Next())
            frames.push_back(*f);
    }
    return frames;
}

} // namespace

TEST(RtuReplyParser, InputRegistersAndOutputWordWhateverTheChunks) {
    const Bytes inputs = SixteenRegisters(16000);
    ASSERT_EQ(inputs.size(), 37u);
    const Bytes outputs = WithCrc(Hex("00 04 02 81 01"));
    // Pins the CRC that WithCrc appends for a known short answer, so a wrong CRC routine cannot
    // pass on both the building and the parsing side.
    EXPECT_EQ(HexText(outputs), "00 04 02 81 01 25 60");
    Bytes stream = inputs;
    stream.insert(stream.end(), outputs.begin(), outputs.end());
    // A chunk of 5 cuts the 37-byte frame after 35 bytes, so its last two bytes arrive in the same
    // slice as the head of the next frame.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, stream.size()}) {
        SCOPED_TRACE(chunk);
        CRtuReplyParser p;
        const auto frames = FeedAll(p, stream, chunk);
        ASSERT_EQ(frames.size(), 2u);
        const auto words = frames[0].Registers();
        ASSERT_EQ(words.size(), 16u);
        EXPECT_EQ(words[0], 16000);
        EXPECT_EQ(words[15], 16015);
        EXPECT_EQ(frames[1].Registers(), std::vector<std::uint16_t>{0x8101});
        // A clean stream loses no byte, and nothing stays buffered once both frames are out.
        EXPECT_EQ(p.DroppedBytes(), 0u);
        EXPECT_EQ(p.Buffered(), 0u);
    }
}

TEST(RtuReplyParser, BadCrcIsDroppedAndTheNextFrameStillComes) {
    Bytes bad = WithCrc(Hex("00 04 02 81 01"));
    // Flipping the lowest bit of the last CRC byte keeps the frame's length and head intact, so
    // only the check itself can fail.
    bad.back() ^= 0x01;
    const Bytes good = WithCrc(Hex("00 04 02 00 07"));
    Bytes stream = bad;
    stream.insert(stream.end(), good.begin(), good.end());
    CRtuReplyParser p;
    const auto frames = FeedAll(p, stream, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].raw, good);
    // The count is only bounded below, which allows more than one failed check while the parser
    // looks for the next start.
    EXPECT_GE(p.BadCrcFrames(), 1u);
    // Exactly the 7 bytes of the bad frame are dropped, so resynchronising eats nothing of the
    // good frame behind it.
    EXPECT_EQ(p.DroppedBytes(), bad.size());
}

TEST(RtuReplyParser, BadCrcAloneGivesNothing) {
    Bytes bad = SixteenRegisters(1);
    // Flipping one bit of a data byte keeps the length and head, so only the CRC can reject this
    // frame.
    bad[10] ^= 0x40;
    CRtuReplyParser p;
    EXPECT_TRUE(FeedAll(p, bad, bad.size()).empty());
    EXPECT_GE(p.BadCrcFrames(), 1u);
    EXPECT_GE(p.DroppedBytes(), 1u);
}

TEST(RtuReplyParser, NoiseInFrontIsSkipped) {
    // Noise that reads like the head of a 37-byte answer must not hold back the good frame.
    const Bytes good = WithCrc(Hex("00 04 02 81 01"));
    // Each noise is followed directly by a valid 7-byte answer, and the whole stream arrives in
    // one Feed. The parser must therefore get past the noise without waiting for more bytes.
    for (const char* noise : {"FF 00 00", "00 04 20", "13", "00 04 00"}) {
        SCOPED_TRACE(noise);
        Bytes stream = Hex(noise);
        stream.insert(stream.end(), good.begin(), good.end());
        CRtuReplyParser p;
        const auto frames = FeedAll(p, stream, stream.size());
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].raw, good);
    }
}

TEST(RtuReplyParser, WriteEchoesAndExceptions) {
    // Write answers carry no byte count, so their length has to follow from the function alone.
    // The refusal is three bytes plus CRC, with the function's high bit set (0x85).
    const Bytes echo = *PlcFrame("01 05 00 40 FF 00");
    const Bytes clear = WithCrc(Hex("01 0F 00 40 00 0C"));
    const Bytes refusal = WithCrc(Hex("01 85 02"));
    Bytes stream = echo;
    stream.insert(stream.end(), clear.begin(), clear.end());
    stream.insert(stream.end(), refusal.begin(), refusal.end());
    CRtuReplyParser p;
    const auto frames = FeedAll(p, stream, 3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].raw, echo);
    EXPECT_EQ(frames[1].raw, clear);
    EXPECT_TRUE(frames[2].IsException());
    EXPECT_EQ(frames[2].function, 0x85);
    // A write echo yields no register words.
    EXPECT_TRUE(frames[0].Registers().empty());
}

TEST(RtuReplyParser, PartialFrameWaitsAndResetForgetsIt) {
    const Bytes good = WithCrc(Hex("00 04 02 81 01"));
    CRtuReplyParser p;
    // Four bytes are less than a whole answer, so Next yields nothing and the bytes stay buffered.
    p.Feed(good.data(), 4);
    EXPECT_FALSE(p.Next());
    EXPECT_EQ(p.Buffered(), 4u);
    p.Reset();
    // After Reset the tail starts mid-frame, and it must not be taken for an answer.
    p.Feed(good.data() + 4, good.size() - 4);
    EXPECT_FALSE(p.Next());
}

TEST(RtuReplyParser, BufferIsBounded) {
    CRtuReplyParser p;
    const Bytes head = Hex("00 04 FA"); // a 255-byte frame that never completes
    // Each head claims 250 data bytes, 255 bytes in all, and 3000 heads make 9000 bytes. Even with
    // every frame drained after each Feed, the buffer must stay within kMaxBuffered.
    for (int i = 0; i < 3000; ++i) {
        p.Feed(head.data(), head.size());
        while (p.Next()) {
        }
    }
    EXPECT_LE(p.Buffered(), CRtuReplyParser::kMaxBuffered);
}
