// The maker's service commands: exact bytes of every payload, what the decoders make of short and
// odd input, the packed CFG word, and agreement with the response splitter's item layouts.
#include "hart/CodeTables.h"
#include "hart/MakerCommands.h"
#include "hart/ResponseDecoder.h"
#include "link/HartDevice.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>

using namespace hart;
using namespace hart::maker;

namespace {

// Trimmed so it compares with hex literals that have no space at either end.
QString Hex(const Bytes& b) { return HexText(b).trimmed(); }

// Each space-separated piece is read as base 16; a piece that is not hex becomes 0, and one over
// FF keeps only its low byte.
Bytes FromHex(const char* text) {
    Bytes b;
    for (const QString& part : QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        b.push_back(static_cast<std::uint8_t>(part.toUInt(nullptr, 16)));
    return b;
}

// The items the link's splitter cuts from these data bytes (in a buffer of exactly their size),
// as their lengths.
std::vector<int> SplitLengths(int command, const Bytes& data) {
    // A heap block sized to the data (one byte when the data is empty), so a read past the data
    // leaves the block.
    const auto exact = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(data.size(), 1));
    std::copy(data.begin(), data.end(), exact.get());
    CHartDevice rec(0);
    DecodeContext ctx;
    CHartDataList items;
    // A default context and a fresh device record; the split must succeed for the lengths to mean
    // anything.
    EXPECT_TRUE(DecodeResponse(command, exact.get(), static_cast<int>(data.size()), &rec, ctx, items));
    std::vector<int> lengths;
    for (const auto& item : items)
        lengths.push_back(item->Length());
    return lengths;
}

} // namespace

TEST(MakerCommands, PayloadsCarryTheirExactBytes) {
    ConverterFrame conv;
    conv.variable = 1;
    conv.sensor = 65;
    conv.unit = 32;
    conv.base = 1.0f;
    conv.points = {{2, 1000.0f, -2.5f, true}, {7, 0.0f, 1.0f, false}};
    CompensationFrame comp;
    comp.variable = 1;
    comp.type = 12;
    comp.base = 1.0f;
    comp.baseUnit = 12;
    comp.points = {{9, 1.0f, -2.5f}};
    SelfCompensationFrame self{1, {{1, 1, 36, 1.0f}, {2, 3, 37, -2.5f}}};
    // Command 153 traced: 01 variable, 41 sensor 65, 20 unit 32, F1, base 1.0 as 3F 80 00 00, 00
    // 00, 02 points, then per point its point byte and two floats; the second point's byte 67 is
    // point 7 marked unused.
    const struct {
        const char* what;
        Bytes bytes;
        const char* hex;
    } cases[] = {
        {"153 with two points, the second off",
         EncodeConverter(conv),
         "01 41 20 F1 3F 80 00 00 00 00 02 02 44 7A 00 00 C0 20 00 00 67 00 00 00 00 3F 80 00 00"},
        {"163 request", EncodeConverterRead({1, 18}), "01 00 12"},
        {"171 with one point", EncodeCompensation(comp), "01 00 0C 3F 80 00 00 0C 00 01 09 3F 80 00 00 C0 20 00 00"},
        {"181 request", EncodeCompensationRead({1, 12, 2}), "01 00 0C 02"},
        {"174 with two entries", EncodeSelfCompensation(self),
         "01 01 01 24 3F 80 00 00 02 03 25 C0 20 00 00"},
        {"175", EncodeCalibrationMode({2, 1.5f}), "02 3F C0 00 00"},
        {"157", EncodeTestMode(1), "54 45 53 54 01"},
        {"220 with three bytes and two floats", EncodeDebugBlock({{1, 2, 255}, {1.0f, -2.5f}}),
         "03 02 01 02 FF 3F 80 00 00 C0 20 00 00"},
        {"224 request", EncodeColdJunction({1, 1.0f, {0.0f, 1.0f, 0.0f, -2.5f}, 9.0f}, false),
         "01 3F 80 00 00 00 00 00 00 3F 80 00 00 00 00 00 00 C0 20 00 00"},
        {"238", EncodeCfgMult({1.0f, 0xA064}), "3F 80 00 00 00 00 A0 64"},
        {"239", EncodeAutoZero({-2, {1.0f, 0.0f, 0.0f, 0.0f, -2.5f}}),
         "FF FE 3F 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C0 20 00 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(c.bytes), QString::fromLatin1(c.hex)) << c.what;
    // Eleven header bytes plus nine per point give 29 for two points; the compensation header is
    // ten bytes, so one point gives 19.
    EXPECT_EQ(EncodeConverter(conv).size(), 29u) << "11 + 9 n";
    EXPECT_EQ(EncodeCompensation(comp).size(), 19u) << "10 + 9 n";
    // The request form leaves out the block's last float, so its size differs from the answer's;
    // each must match its named constant.
    EXPECT_EQ(EncodeColdJunction({}, false).size(), static_cast<std::size_t>(kColdJunctionWriteBytes));
    EXPECT_EQ(EncodeColdJunction({}, true).size(), static_cast<std::size_t>(kColdJunctionAnswerBytes));
    EXPECT_EQ(EncodeAutoZero({}).size(), static_cast<std::size_t>(kAutoZeroBytes));
}

TEST(MakerCommands, EveryPayloadReadsBackAsWritten) {
    // Decoding what was encoded gives the same frame back, field for field; the cold junction
    // block goes in answer form, the only one that carries its last float.
    ConverterFrame conv{1, 232, 12, 241, -30.5f, 0, 19, {{0, 4096.0f, 0.0f, true}, {19, 61440.0f, 100.0f, false}}};
    EXPECT_EQ(DecodeConverter(EncodeConverter(conv).data(), EncodeConverter(conv).size()), conv);
    CompensationFrame comp{2, 32, 3, 20.0f, 32, 10, {{8, -40.0f, 0.5f}, {9, 85.0f, -0.5f}}};
    const Bytes compBytes = EncodeCompensation(comp);
    EXPECT_EQ(DecodeCompensation(compBytes.data(), compBytes.size()), comp);
    SelfCompensationFrame self{1, {{21, 2, 12, 3.25f}}};
    const Bytes selfBytes = EncodeSelfCompensation(self);
    EXPECT_EQ(DecodeSelfCompensation(selfBytes.data(), selfBytes.size()), self);
    const ColdJunctionBlock cj{1, 2.5f, {179.742f, -0.00283572f, -4.34251e-07f, 7.78656e-12f}, 19245.2f};
    const Bytes cjBytes = EncodeColdJunction(cj, true);
    EXPECT_EQ(DecodeColdJunction(cjBytes.data(), cjBytes.size()), cj);
    const AutoZero az{300, {1.5f, 2.5f, 3.5f, 4.5f, 5.5f}};
    const Bytes azBytes = EncodeAutoZero(az);
    EXPECT_EQ(DecodeAutoZero(azBytes.data(), azBytes.size()), az);
    const DebugBlock debug{{0, 1, 2, 3}, {20.01f, 19.99f, 18800.0f, 25.0f, 1.24f, 1.0f, 0.0f, 0.0f}};
    const Bytes debugBytes = EncodeDebugBlock(debug);
    EXPECT_EQ(DecodeDebugBlock(debugBytes.data(), debugBytes.size()), debug);
}

// Short or odd input never reads past the buffer: a header cut short is nothing, points and
// values beyond the bytes are simply not there.
TEST(MakerCommands, DecodersTakeOnlyWhatTheBytesHold) {
    // The header announces highest point 19 (0x13) and five points, but after it come only one
    // whole nine-byte point and three stray bytes.
    const Bytes conv = FromHex("01 41 20 F1 3F 80 00 00 00 13 05 02 44 7A 00 00 C0 20 00 00 67 00 00");
    auto f = DecodeConverter(conv.data(), conv.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->highest, 19);
    ASSERT_EQ(f->points.size(), 1u) << "five announced, one whole point present";
    EXPECT_EQ(f->points[0], (TablePoint{2, 1000.0f, -2.5f, true}));
    // Each length below is one byte short of the encoded size of that header or payload: 11, 10,
    // 3, 4, 5, 21, 8 and 22 bytes.
    EXPECT_FALSE(DecodeConverter(conv.data(), 10));
    EXPECT_FALSE(DecodeCompensation(conv.data(), 9));
    EXPECT_FALSE(DecodeConverterRead(conv.data(), 2));
    EXPECT_FALSE(DecodeCompensationRead(conv.data(), 3));
    EXPECT_FALSE(DecodeCalibrationMode(conv.data(), 4));
    EXPECT_FALSE(DecodeColdJunction(conv.data(), 20));
    EXPECT_FALSE(DecodeCfgMult(conv.data(), 7));
    EXPECT_FALSE(DecodeAutoZero(conv.data(), 21));
    // Self-compensation entries are seven bytes after one count byte, so 14 bytes hold one whole
    // entry and the six left over are dropped.
    EXPECT_FALSE(DecodeSelfCompensation(conv.data(), 0));
    EXPECT_EQ(DecodeSelfCompensation(conv.data(), 14)->entries.size(), 1u) << "whole entries only";
    // Announces eight bytes and eight floats, but only three bytes follow; the decoder keeps those
    // three and reads no float.
    const Bytes debug = FromHex("08 08 01 02 03");
    const auto d = DecodeDebugBlock(debug.data(), debug.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes.size(), 3u);
    EXPECT_TRUE(d->floats.empty()) << "no float is read from where the missing bytes should be";
    EXPECT_FALSE(DecodeDebugBlock(debug.data(), 1));
    // Four header bytes, two whole floats, then a last byte too short for a third float, which is
    // left out.
    const Bytes coefficients = FromHex("01 00 00 F1 3F 80 00 00 C0 20 00 00 00");
    const auto c = DecodeCoefficients(coefficients.data(), coefficients.size());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->coefficients, (std::vector<float>{1.0f, -2.5f}));
}

TEST(MakerCommands, PointBytesAndTheTestModeKey) {
    // The point number is the low five bits and an unused point also sets 0x60, so 7 gives 0x67
    // and 33 wraps to 1.
    EXPECT_EQ(PointByte(7, true), 0x07);
    EXPECT_EQ(PointByte(7, false), 0x67);
    EXPECT_EQ(PointByte(33, true), 0x01) << "five bits of number";
    const struct {
        std::uint8_t byte;
        int point;
        bool used;
    } cases[] = {{0x65, 5, false}, {0x05, 5, true}, {0x25, 5, false}, {0x45, 5, false}, {0x9F, 31, true}};
    // A point counts as used only with bits 0x20 and 0x40 both clear; bit 7 is ignored, so 0x9F is
    // point 31, used.
    for (const auto& c : cases) {
        EXPECT_EQ(PointNumber(c.byte), c.point) << int(c.byte);
        EXPECT_EQ(PointUsed(c.byte), c.used) << int(c.byte);
    }
    const Bytes ok = EncodeTestMode(1);
    EXPECT_EQ(DecodeTestModeWrite(ok.data(), ok.size()), std::optional<std::uint8_t>(1));
    // The valid write with its fourth key byte changed is refused; four bytes lack the mode byte
    // and are refused too.
    const Bytes wrong = FromHex("54 45 53 55 01");
    EXPECT_FALSE(DecodeTestModeWrite(wrong.data(), wrong.size()));
    EXPECT_FALSE(DecodeTestModeWrite(ok.data(), 4));
}

TEST(MakerCommands, CfgWordPacksTwelveBitsEach) {
    // AVRATE fills the low 12 bits and CYCLETIME the next 12 in quarter units: 2.5 is 10 quarters,
    // 10 << 12 = 0xA000, plus 100 = 0x64 gives 0xA064; 1023.75 is 4095 quarters, the largest that
    // fits.
    const struct {
        int avRate;
        double cycle;
        std::optional<std::uint32_t> word;
    } cases[] = {
        {100, 2.5, 0xA064},               // 10 quarters from bit 12, 100 below
        {0, 0.0, 0},
        {4095, 1023.75, 0xFFFFFF},
        {4096, 2.5, std::nullopt},        // AVRATE past its 12 bits
        {-1, 2.5, std::nullopt},
        {100, 1024.0, std::nullopt},      // CYCLETIME would overflow into bit 24
        {100, -0.25, std::nullopt},
        {100, std::nan(""), std::nullopt},
        {1, 0.3, (1u << 12) | 1},         // truncated to whole quarters
    };
    // Rates outside 12 bits, negative or too long cycle times and NaN give no word; 0.3 is 1.2
    // quarters, cut to 1.
    for (const auto& c : cases)
        EXPECT_EQ(PackCfgWord(c.avRate, c.cycle), c.word) << c.avRate << " " << c.cycle;
    EXPECT_EQ(CfgAvRate(0xA064), 100);
    EXPECT_DOUBLE_EQ(CfgCycleTime(0xA064), 2.5);
    // Only bits 12 to 23 are read as the cycle, so an all-ones word gives 4095 quarters.
    EXPECT_DOUBLE_EQ(CfgCycleTime(0xFFFFFFFF), 1023.75) << "bits beyond the two fields are not read";
}

TEST(MakerCommands, CompensationTypesAndFixedBases) {
    // Nine types; code 12 sits seventh under the name Cap. Type Sensor, and code 21 is last.
    const CodeTable types = CompensationTypeTable();
    ASSERT_EQ(types.size(), 9u);
    EXPECT_EQ(GetCodeName(types, 3), "CJ");
    EXPECT_EQ(types[6].code, 12);
    EXPECT_EQ(GetCodeName(types, 12), "Cap. Type Sensor");
    EXPECT_EQ(types[8].code, 21);
    // Types 3 and 2 have a fixed base, unit 32 for the first and base 100 for the second; type 12
    // has none.
    EXPECT_EQ(FixedCompensationBase(3)->unit, 32);
    EXPECT_FLOAT_EQ(FixedCompensationBase(2)->base, 100.0f);
    EXPECT_FALSE(FixedCompensationBase(12));
}

// Payloads built here split into the items the pages read with the link's getters.
TEST(MakerCommands, PayloadsSplitIntoTheItemsThePagesRead) {
    ConverterFrame conv;
    conv.points = {{0, 1.0f, 2.0f, true}, {1, 3.0f, 4.0f, true}};
    // The converter header splits into eight items totalling 11 bytes, then each point into its
    // byte and two floats.
    EXPECT_EQ(SplitLengths(kConverterRead, EncodeConverter(conv)),
              (std::vector<int>{1, 1, 1, 1, 4, 1, 1, 1, 1, 4, 4, 1, 4, 4}));
    CompensationFrame comp;
    comp.points = {{3, 1.0f, 2.0f}};
    // The compensation header is seven items totalling 10 bytes, then the one point as 1, 4, 4.
    EXPECT_EQ(SplitLengths(kCompensationRead, EncodeCompensation(comp)), (std::vector<int>{1, 1, 1, 4, 1, 1, 1, 1, 4, 4}));
    SelfCompensationFrame self{1, {{1, 1, 36, 1.0f}, {2, 1, 37, 2.0f}}};
    // One count byte, then per entry three single bytes and a float.
    EXPECT_EQ(SplitLengths(kSelfCompensation, EncodeSelfCompensation(self)), (std::vector<int>{1, 1, 1, 1, 4, 1, 1, 1, 4}));
    // The two counts, the three bytes, then the two floats, each its own item.
    EXPECT_EQ(SplitLengths(kDebugRead, EncodeDebugBlock({{1, 2, 3}, {1.0f, 2.0f}})),
              (std::vector<int>{1, 1, 1, 1, 1, 4, 4}));
    // The answer form is one byte then six floats, 25 bytes in all.
    EXPECT_EQ(SplitLengths(kColdJunctionRead, EncodeColdJunction({}, true)), (std::vector<int>{1, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(SplitLengths(kCfgMultRead, EncodeCfgMult({})), (std::vector<int>{4, 4}));
    // Auto zero starts with its two-byte signed value, then five floats; the test mode write
    // splits into five single bytes.
    EXPECT_EQ(SplitLengths(kAutoZeroRead, EncodeAutoZero({})), (std::vector<int>{2, 4, 4, 4, 4, 4}));
    EXPECT_EQ(SplitLengths(kTestModeWrite, EncodeTestMode(1)), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(SplitLengths(kCalibrationRead, EncodeCalibrationMode({})), (std::vector<int>{1, 4}));
}
