// The response splitter: the field layout of every command it knows, the layouts that depend on
// the byte count or on a count in the answer, answers shorter than their layout, the catch-all,
// and the device-record updates.
#include "common/SimFixture.h"
#include "hart/Codecs.h"
#include "hart/ResponseDecoder.h"
#include "link/FrameFormat.h"
#include "link/HartDevice.h"
#include "sim/SlaveFraming.h"

#include <numeric>

using namespace testing_support;

namespace {

using Lengths = std::vector<int>;

// Builds a whole long-frame answer through the simulated slave framing, with the fixed five-byte
// long address shown, so a link test can feed it to the line as the device would send it.
std::vector<std::uint8_t> LongAnswer(int command, const hart::Bytes& data) {
    sim::ResponseFrame f;
    f.longAddress = {0x86, 0x6B, 0x00, 0x12, 0x34};
    f.command = command;
    f.data = data;
    return sim::BuildResponse(f);
}

// Gathers everything one DecodeResponse call writes: the item list, the context flags, the device
// record it updates and the returned flag. A fresh Split per decode keeps one answer's record
// updates out of the next check.
struct Split {
    CHartDataList items;
    hart::DecodeContext ctx;
    // The record starts from CHartDevice(0); its untouched values are what the "changes nothing"
    // checks compare against.
    CHartDevice record{0};
    bool applied = false;
    // The layout as the byte length of each item in order, so one comparison checks both the
    // number of fields and the size of each.
    Lengths lengths() const {
        Lengths l;
        for (const auto& i : items)
            l.push_back(i->Length());
        return l;
    }
    // at() throws on a missing item instead of reading past the list; trimmed() lets expectations
    // be written without surrounding spaces.
    QString hex(std::size_t n) const { return hart::HexText(items.at(n)->m_Data).trimmed(); }
};

// The data bytes are handed over in a buffer of exactly their size (on the heap, so reading past
// them is caught).
void DecodeInto(Split& s, int command, const hart::Bytes& data) {
    // At least one byte is allocated, so an empty answer still gets a buffer; only data.size() is
    // passed on as the length.
    const auto exact = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(data.size(), 1));
    std::copy(data.begin(), data.end(), exact.get());
    // applied holds the decoder's return value, which is false without a record or without data
    // bytes.
    s.applied = hart::DecodeResponse(command, exact.get(), static_cast<int>(data.size()), &s.record, s.ctx, s.items);
}

Split Decode(int command, const hart::Bytes& data) {
    Split s;
    DecodeInto(s, command, data);
    return s;
}

// n data bytes 0x10, 0x11, ... with some positions set.
hart::Bytes Data(int n, std::initializer_list<std::pair<int, std::uint8_t>> set = {}) {
    hart::Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x10 + i);
    // Overrides come after the fill, so Data(4, {{3, 2}}) yields 10 11 12 02: the fourth byte
    // becomes an entry count of 2 while the others stay distinct.
    for (const auto& [at, v] : set)
        b[static_cast<std::size_t>(at)] = v;
    return b;
}

// Head followed by `times` copies of entry; Repeat({1, 1, 1, 1}, 2, {1, 4, 4}) gives 1 1 1 1 1 4 4
// 1 4 4, which covers 22 bytes.
Lengths Repeat(Lengths head, int times, Lengths entry) {
    for (int i = 0; i < times; ++i)
        head.insert(head.end(), entry.begin(), entry.end());
    return head;
}

// Total bytes a layout covers, used both to size test data and to check that no field passes the
// end.
int Sum(const Lengths& l) { return std::accumulate(l.begin(), l.end(), 0); }

} // namespace

// Each group lists commands sharing one fixed layout; a command given exactly its layout's sum of
// data bytes must be cut into those fields, count as known and report HasLayout.
TEST(ResponseDecoder, FixedLayoutsOfEveryCommandGroup) {
    struct Group {
        std::vector<int> commands;
        Lengths lengths;
    } groups[] = {
        {{0, 11}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 3}},
        {{1}, {1, 4}},
        {{2}, {4, 4}},
        {{6, 39, 44, 47, 59}, {1}},
        {{12, 17}, {24}},
        {{13, 18}, {6, 12, 1, 1, 1}},
        {{14}, {3, 1, 4, 4, 4}},
        {{15}, {1, 1, 1, 4, 4, 4, 1, 1}},
        {{16, 19, 49}, {3}},
        {{34, 40, 45, 46}, {4}},
        {{35}, {1, 4, 4}},
        {{140, 141, 148, 149, 156, 158, 159, 166, 167, 176, 177, 186, 187, 197, 199, 200, 207, 209, 219, 234, 237, 244,
          247},
         {1}},
        {{144, 145, 175, 185, 235, 245}, {1, 4}},
        {{231, 238, 241, 248}, {4, 4}},
        {{178, 188, 230, 236, 246}, {4}},
        {{179, 189, 232, 242}, {1, 4, 4}},
        {{142, 143}, {4, 4, 4}},
        {{146, 147}, {1, 4, 4, 4, 4}},
        {{152, 162, 198, 208}, {1, 1}},
        {{157}, {1, 1, 1, 1, 1}},
        {{170}, {1, 1, 3, 1}},
        {{191, 193, 194, 195, 201, 203, 204, 205}, {1, 1, 4, 4}},
        {{192, 196, 202, 206}, {1, 1, 4}},
        {{223, 224}, {1, 4, 4, 4, 4, 4, 4}},
        {{226}, {2, 2}},
        {{239, 249}, {2, 4, 4, 4, 4, 4}},
    };
    for (const auto& g : groups) {
        for (int command : g.commands) {
            // Data is capped at 29 bytes: the byte counts named in the other tests are two more
            // than the data bytes, so a byte count of 31 carries 29.
            const Split s = Decode(command, Data(std::min(Sum(g.lengths), 29)));
            EXPECT_TRUE(s.applied);
            EXPECT_FALSE(s.ctx.unknownCommand) << command;
            EXPECT_EQ(s.lengths(), g.lengths) << "command " << command;
            EXPECT_TRUE(hart::HasLayout(command)) << command;
        }
    }
    // 221 yields no item at all from three bytes, unlike the one-item catch-all for commands
    // without a layout; its HasLayout is not checked.
    EXPECT_EQ(Decode(221, Data(3)).lengths(), Lengths{}) << "221 has no fields";
}

TEST(ResponseDecoder, LayoutsThatDependOnTheAnswer) {
    // Twelve one-byte head fields shared by the command 160 cases, ahead of the part the twelfth
    // byte selects.
    const Lengths sixteen = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The layout is chosen by the data: by its length for 3, 210, 48, 155, 165 and 174, by a count
    // byte for 151, 153, 161, 163, 171, 173, 181, 183, 212, 220 and 222, and by a marker byte for
    // 154, 160, 164, 172, 182, 233 and 243. For command 3, "byte count 11" means Data(9): current
    // 4, unit 1, value 4.
    struct Case {
        const char* what;
        int command;
        hart::Bytes data;
        Lengths lengths;
    } cases[] = {
        {"3, byte count 11: PV only", 3, Data(9), {4, 1, 4}},
        {"3, byte count 16: SV, no TV", 3, Data(14), {4, 1, 4, 1, 4}},
        {"3, byte count 21: TV", 3, Data(19), {4, 1, 4, 1, 4, 1, 4}},
        {"3, byte count 26: FV", 3, Data(24), {4, 1, 4, 1, 4, 1, 4, 1, 4}},
        {"210 is cut as 3", 210, Data(14), {4, 1, 4, 1, 4}},
        {"48, byte count 8", 48, Data(6), {1, 1, 1, 1, 1, 1}},
        {"48, byte count 11: one byte is no 3-byte field", 48, Data(9), {1, 1, 1, 1, 1, 1, 1, 1}},
        {"48, byte count 14: one 3-byte field", 48, Data(12), {1, 1, 1, 1, 1, 1, 1, 1, 3}},
        {"48, byte count 27", 48, Data(25), Repeat({1, 1, 1, 1, 1, 1, 1, 1, 3, 3}, 11, {1})},
        {"151, two entries", 151, Data(22, {{3, 2}}), Repeat({1, 1, 1, 1}, 2, {1, 4, 4})},
        {"161, no entry", 161, Data(4, {{3, 0}}), {1, 1, 1, 1}},
        {"173, one entry", 173, Data(13, {{3, 1}}), Repeat({1, 1, 1, 1}, 1, {1, 4, 4})},
        {"183, two entries", 183, Data(22, {{3, 2}}), Repeat({1, 1, 1, 1}, 2, {1, 4, 4})},
        {"153, count after seven fields", 153, Data(20, {{10, 1}}), Repeat({1, 1, 1, 1, 4, 1, 1, 1}, 1, {1, 4, 4})},
        {"163, two entries", 163, Data(29, {{10, 2}}), Repeat({1, 1, 1, 1, 4, 1, 1, 1}, 2, {1, 4, 4})},
        {"171, count after six fields", 171, Data(19, {{9, 1}}), Repeat({1, 1, 1, 4, 1, 1, 1}, 1, {1, 4, 4})},
        {"181, no entry", 181, Data(10, {{9, 0}}), {1, 1, 1, 4, 1, 1, 1}},
        {"154, fourth byte 243: four points", 154, Data(20, {{3, 243}}), {1, 1, 1, 1, 4, 4, 4, 4}},
        {"164, fourth byte 240: one point", 164, Data(8, {{3, 240}}), {1, 1, 1, 1, 4}},
        {"172, fourth byte 200: none", 172, Data(8, {{3, 200}}), {1, 1, 1, 1}},
        {"182, fourth byte 239: none", 182, Data(8, {{3, 239}}), {1, 1, 1, 1}},
        {"155, three data bytes", 155, Data(3), {1, 1, 1}},
        {"165, five data bytes", 165, Data(5), {1, 1, 1, 1, 1}},
        {"165, two data bytes", 165, Data(2), {1, 1}},
        {"160, twelfth byte 's', byte count 20", 160, Data(18, {{11, 's'}}), Repeat(sixteen, 6, {1})},
        {"160, twelfth byte 'S', byte count 31", 160, Data(29, {{11, 'S'}}), Repeat(sixteen, 17, {1})},
        {"160, twelfth byte 'x'", 160, Data(16, {{11, 'x'}}), Repeat(sixteen, 1, {4})},
        {"174, 8 data bytes: one entry", 174, Data(8), {1, 1, 1, 1, 4}},
        {"174, 14 data bytes: still one", 174, Data(14), {1, 1, 1, 1, 4}},
        {"174, 15 data bytes: two", 174, Data(15), {1, 1, 1, 1, 4, 1, 1, 1, 4}},
        {"174, 7 data bytes: none", 174, Data(7), {1}},
        {"212, three one-byte values", 212, Data(6, {{0, 3}}), {1, 2, 1, 1, 1}},
        {"222, none", 222, Data(3, {{0, 0}}), {1, 2}},
        {"220, two and three", 220, Data(16, {{0, 2}, {1, 3}}), {1, 1, 1, 1, 4, 4, 4}},
        // 32 bytes, more than a byte count of 31 carries: the last value is never there.
        {"233, first byte 249", 233, Data(29, {{0, 249}}), {1, 4, 4, 1, 1, 1, 1, 1, 1, 1, 4, 4, 4}},
        {"243, first byte other", 243, Data(26, {{0, 248}}), {1, 4, 4, 1, 4, 4, 4, 4}},
    };
    // Worked numbers: for 154 the fourth byte minus 239 is the count of four-byte points (243
    // gives four, 240 one, 239 or 200 none); for 174 one head byte is followed by (n - 1) / 7
    // whole seven-byte entries, so 14 bytes still give one and 15 give two; for 220 the first two
    // bytes count one-byte and four-byte values, 2 and 3 making 2 + 2 + 12 = 16 bytes.
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.command, c.data).lengths(), c.lengths) << c.what;
}

// Item contents, not only lengths: the second field is the single byte 134 shown as "86", and the
// tenth holds the last three bytes.
TEST(ResponseDecoder, ItemsHoldTheDataBytesAndAShortAnswerEndsTheFields) {
    const Split id = Decode(0, {254, 134, 107, 5, 5, 1, 2, 3, 0, 0x00, 0x12, 0x34});
    ASSERT_EQ(id.items.size(), 10u);
    EXPECT_EQ(id.hex(1), "86");
    EXPECT_EQ(id.hex(9), "00 12 34");

    // Command 1 with two data bytes: the unit, and no value made of whatever follows the data.
    const Split s = Decode(1, {12, 0x41});
    // Two data bytes leave no room for the four-byte value, so only the unit field is made, yet
    // the answer still counts as applied.
    EXPECT_EQ(s.lengths(), Lengths{1});
    EXPECT_TRUE(s.applied);
}

// Every field lies inside the data: an answer shorter than its command's layout has the fields
// its bytes complete, and none after the first one they do not.
TEST(ResponseDecoder, ShortAnswersNeverReachPastTheirData) {
    struct Case {
        const char* what;
        int command;
        hart::Bytes data;
        Lengths lengths;
    } cases[] = {
        {"48, byte count 12: two bytes are no 3-byte field", 48, Data(10), {1, 1, 1, 1, 1, 1, 1, 1}},
        {"48, byte count 13: the first 3-byte field", 48, Data(11), {1, 1, 1, 1, 1, 1, 1, 1, 3}},
        {"48, byte count 15: not the second", 48, Data(13), {1, 1, 1, 1, 1, 1, 1, 1, 3}},
        {"48, byte count 16: both", 48, Data(14), {1, 1, 1, 1, 1, 1, 1, 1, 3, 3}},
        {"3, byte count 13: SV unit without its value", 3, Data(11), {4, 1, 4, 1}},
        {"3, byte count 8: current and PV unit", 3, Data(6), {4, 1}},
        {"13, ten bytes: the tag only", 13, Data(10), {6}},
        {"0, eleven bytes: no device id", 0, Data(11), {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"15, one byte", 15, Data(1), {1}},
        {"151, five entries asked, two there", 151, Data(22, {{3, 5}}), Repeat({1, 1, 1, 1}, 2, {1, 4, 4})},
        {"151, the count itself missing", 151, Data(3), {1, 1, 1}},
        {"154, fourth byte 250: eleven points asked, two there", 154, Data(12, {{3, 250}}), {1, 1, 1, 1, 4, 4}},
        {"160, twelve bytes: no 4-byte field after the twelfth", 160, Data(13, {{11, 'x'}}),
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"174, one entry and a part", 174, Data(10), {1, 1, 1, 1, 4}},
        {"212, nine values asked, three there", 212, Data(6, {{0, 9}}), {1, 2, 1, 1, 1}},
        {"212, the 2-byte field cut", 212, Data(2, {{0, 9}}), {1}},
        {"220, counts beyond the data", 220, Data(10, {{0, 4}, {1, 3}}), {1, 1, 1, 1, 1, 1, 4}},
        {"233, first byte 249 and then four bytes", 233, Data(5, {{0, 249}}), {1, 4}},
        {"223, one float short", 223, Data(24), {1, 4, 4, 4, 4, 4}},
        {"239, one byte", 239, Data(1), {}},
    };
    // A short answer must still be applied and known, and carry just the fields its bytes
    // complete: for 48, ten bytes give eight one-byte fields because two bytes cannot make the
    // first three-byte field.
    for (const auto& c : cases) {
        const Split s = Decode(c.command, c.data);
        EXPECT_TRUE(s.applied) << c.what;
        EXPECT_FALSE(s.ctx.unknownCommand) << c.what;
        EXPECT_EQ(s.lengths(), c.lengths) << c.what;
        // The fields are the data bytes from the start, in order.
        hart::Bytes joined;
        for (const auto& item : s.items)
            joined.insert(joined.end(), item->m_Data.begin(), item->m_Data.end());
        // joined is compared with the start of the data, so the fields must be a gap-free prefix
        // of it; bytes after the last whole field belong to no item.
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), c.data.begin())) << c.what;
    }
}

// A command without a layout becomes one item of all its data bytes, sets ctx.unknownCommand and
// leaves the record as it was.
TEST(ResponseDecoder, AnswerWithoutALayoutIsOneItemOfExactlyItsDataBytes) {
    const Split s = Decode(130, {0x01, 0x02, 0x03, 0x04, 0x05});
    EXPECT_TRUE(s.applied);
    EXPECT_TRUE(s.ctx.unknownCommand);
    ASSERT_EQ(s.items.size(), 1u);
    // All five data bytes, neither the last one dropped nor the check byte taken.
    EXPECT_EQ(s.hex(0), "01 02 03 04 05");
    EXPECT_EQ(s.record.m_nManufacturerCode, 0) << "no record update";
    EXPECT_FALSE(hart::HasLayout(130));
    // 38 has no layout either; a link test below sends it with no data bytes at all.
    EXPECT_FALSE(hart::HasLayout(38));
}

// Even for a command with a layout, DecodeResponse returns false and adds no item when the record
// pointer is null or the data length is 0.
TEST(ResponseDecoder, NothingIsSplitWithoutARecordOrData) {
    const hart::Bytes data{12, 0, 0, 0, 0};
    CHartDataList items;
    hart::DecodeContext ctx;
    EXPECT_FALSE(hart::DecodeResponse(1, data.data(), 5, nullptr, ctx, items));
    EXPECT_TRUE(items.empty());
    CHartDevice rec(0);
    EXPECT_FALSE(hart::DecodeResponse(1, data.data(), 0, &rec, ctx, items));
    EXPECT_TRUE(items.empty());
}

// Counts in an answer can ask for far more entries than its data holds; the loops stop at the
// end of the data (even the longest answer, 253 data bytes).
TEST(ResponseDecoder, EntryLoopsStopAtTheEndOfTheData) {
    struct Case {
        int command;
        int size; // data bytes
        std::initializer_list<std::pair<int, std::uint8_t>> set;
        Lengths head;
        int entries; // entries that fit
        Lengths entry;
    } cases[] = {
        // (100 - 4) / 9 = 10 entries.
        {173, 100, {{3, 255}}, {1, 1, 1, 1}, 10, {1, 4, 4}},
        {151, 100, {{3, 255}}, {1, 1, 1, 1}, 10, {1, 4, 4}},
        // (100 - 10) / 9 = 10; (100 - 11) / 9 = 9.
        {171, 100, {{9, 255}}, {1, 1, 1, 4, 1, 1, 1}, 10, {1, 4, 4}},
        {163, 100, {{10, 255}}, {1, 1, 1, 1, 4, 1, 1, 1}, 9, {1, 4, 4}},
        // (253 - 1) / 7 = 36 entries.
        {174, 253, {}, {1}, 36, {1, 1, 1, 4}},
        // 253 - 3 = 250 one-byte values of 255.
        {212, 253, {{0, 255}}, {1, 2}, 250, {1}},
        // 253 - 2 = 251 one-byte values; no room left for the four-byte ones.
        {220, 253, {{0, 255}, {1, 255}}, {1, 1}, 251, {1}},
    };
    for (const auto& c : cases) {
        // Filler 0x5A fills every byte the case does not set; 174 has no count byte, so its
        // entries follow from the size alone.
        hart::Bytes data(static_cast<std::size_t>(c.size), 0x5A);
        for (const auto& [at, v] : c.set)
            data[static_cast<std::size_t>(at)] = v;
        const Split s = Decode(c.command, data);
        EXPECT_EQ(s.lengths(), Repeat(c.head, c.entries, c.entry)) << "command " << c.command;
        // Whatever a count asks for, the fields together never cover more than the data size.
        EXPECT_LE(Sum(s.lengths()), c.size) << "command " << c.command;
    }
}

// Byte 1 is the manufacturer code, byte 2 the device type, byte 3 the request preambles, bytes 4
// to 7 the four revisions, byte 8 the flags and the last three bytes the device id 0x1234.
TEST(ResponseDecoder, IdentityAnswersFillTheRecord) {
    const hart::Bytes answer{254, 134, 107, 5, 5, 1, 2, 3, 0, 0x00, 0x12, 0x34};
    Split s = Decode(0, answer);
    EXPECT_EQ(s.record.m_nManufacturerCode, 134);
    EXPECT_EQ(s.record.m_nDeviceTypeCode, 107);
    EXPECT_EQ(s.record.m_nRequestPreambles, 5);
    EXPECT_EQ(s.record.m_nUniversalRevision, 5);
    EXPECT_EQ(s.record.m_nDeviceRevision, 1);
    EXPECT_EQ(s.record.m_nSoftwareRevision, 2);
    EXPECT_EQ(s.record.m_nHardwareRevision, 3);
    EXPECT_EQ(s.record.m_nFlags, 0);
    EXPECT_EQ(s.record.m_nDeviceId, 0x1234u);
    // The long address is the manufacturer byte, the device type and the three id bytes; the
    // unique id is the same with the top bit of the first byte cleared, 0x86 becoming 0x06.
    EXPECT_EQ(s.record.m_LongAddress, (std::array<std::uint8_t, 5>{0x86, 0x6B, 0x00, 0x12, 0x34}));
    EXPECT_EQ(s.record.m_UniqueId, (std::array<std::uint8_t, 5>{0x06, 0x6B, 0x00, 0x12, 0x34}));

    // As secondary master the long address has no master bit.
    Split secondary;
    // With masterType 1 the first long-address byte comes out as 0x06 rather than 0x86.
    secondary.ctx.masterType = 1;
    DecodeInto(secondary, 0, answer);
    EXPECT_EQ(secondary.record.m_LongAddress[0], 0x06);

    // An identity the answer does not carry whole changes nothing.
    Split cut;
    cut.record.m_nManufacturerCode = 38;
    // Eleven bytes, one short of the twelve command 0 needs, so the preset manufacturer code 38
    // and the zero long address remain.
    DecodeInto(cut, 0, hart::Bytes(answer.begin(), answer.end() - 1));
    EXPECT_EQ(cut.record.m_nManufacturerCode, 38);
    EXPECT_EQ(cut.record.m_LongAddress, (std::array<std::uint8_t, 5>{}));

    // The request preamble count is taken only within 2..20.
    for (const auto& [sent, kept] : std::vector<std::pair<int, int>>{{25, 5}, {1, 5}, {0, 5}, {2, 2}, {20, 20}}) {
        hart::Bytes a = answer;
        a[3] = static_cast<std::uint8_t>(sent);
        EXPECT_EQ(Decode(0, a).record.m_nRequestPreambles, kept) << sent;
    }
}

TEST(ResponseDecoder, CommandElevenUpdatesTheCodesButNotTheAddress) {
    Split s;
    s.record.m_LongAddress = {0x86, 0x6B, 0x00, 0x12, 0x34};
    // Same twelve-byte layout as command 0: manufacturer 38, preamble count 7 from the fourth
    // byte, device id 0x3051A7 from the last three bytes.
    DecodeInto(s, 11, {254, 38, 6, 7, 5, 7, 4, 0x28, 0, 0x30, 0x51, 0xA7});
    EXPECT_EQ(s.record.m_nManufacturerCode, 38);
    EXPECT_EQ(s.record.m_nDeviceId, 0x3051A7u);
    EXPECT_EQ(s.record.m_nRequestPreambles, 7);
    EXPECT_EQ(s.record.m_LongAddress, (std::array<std::uint8_t, 5>{0x86, 0x6B, 0x00, 0x12, 0x34}));
}

TEST(ResponseDecoder, AddressTableTakesTheLongAddressOfCommandZeroOnly) {
    // 48 five-byte entries; the context gets a pointer to them plus the index to write.
    std::array<std::array<std::uint8_t, 5>, 48> table{};
    const hart::Bytes zero{254, 134, 97, 5, 5, 1, 1, 1, 0, 0x00, 0xAB, 0xCD};
    const hart::Bytes moved{134, 107, 0x00, 0x00, 0x77, 0};
    // Each run builds a fresh Split but shares table, so a check sees what earlier runs wrote into
    // it.
    auto run = [&](const hart::Bytes& data, int command, bool tableOn, int index) {
        Split s;
        s.ctx.useAddressTable = tableOn;
        s.ctx.addressIndex = index;
        s.ctx.addressTable = table.data();
        DecodeInto(s, command, data);
        return s;
    };
    // With useAddressTable off, command 0 leaves entry 3 zero; with it on, entry 3 receives the
    // long address built from 134, 97 and 0x00ABCD.
    run(zero, 0, false, 3);
    EXPECT_EQ(table[3], (std::array<std::uint8_t, 5>{}));
    run(zero, 0, true, 3);
    EXPECT_EQ(table[3], (std::array<std::uint8_t, 5>{0x86, 97, 0x00, 0xAB, 0xCD}));
    // Command 170 rebuilds the record's addresses but leaves the table alone.
    const Split s = run(moved, 170, true, 4);
    EXPECT_EQ(table[4], (std::array<std::uint8_t, 5>{}));
    EXPECT_EQ(s.record.m_nDeviceTypeCode, 107);
    EXPECT_EQ(s.record.m_nDeviceId, 0x77u);
    EXPECT_EQ(s.record.m_LongAddress, (std::array<std::uint8_t, 5>{0x86, 107, 0x00, 0x00, 0x77}));
    EXPECT_EQ(s.record.m_UniqueId, (std::array<std::uint8_t, 5>{0x06, 107, 0x00, 0x00, 0x77}));
}

TEST(ResponseDecoder, OtherRecordUpdates) {
    // 6: the record and the link follow the device to its new address.
    {
        Split s;
        short linkAddress = 2;
        s.record.m_nPollingAddress = 2;
        s.ctx.pollingAddress = &linkAddress;
        // Data {5} moves both the record's polling address and the short that ctx.pollingAddress
        // points at from 2 to 5.
        DecodeInto(s, 6, {5});
        EXPECT_EQ(s.record.m_nPollingAddress, 5);
        EXPECT_EQ(linkAddress, 5);
    }
    // 13 and 18: tag, descriptor, date; the selection is left on the descriptor.
    for (int command : {13, 18}) {
        // The eight-character tag goes into the six-byte first field and the sixteen-character
        // descriptor into the twelve-byte second, followed by day, month and year bytes: 21 bytes
        // in all.
        hart::Bytes data = hart::PackAscii("PT-7", 8);
        hart::AppendAscii(data, "BOILER FEED", 16);
        data.insert(data.end(), {9, 6, 105});
        const Split s = Decode(command, data);
        EXPECT_EQ(s.record.m_strTag, "PT-7    ");
        EXPECT_EQ(s.record.m_strDescriptor, "BOILER FEED     ");
        EXPECT_EQ(s.record.m_nDateDay, 9);
        EXPECT_EQ(s.record.m_nDateMonth, 6);
        // The year byte counts from 1900, so 105 gives 2005.
        EXPECT_EQ(s.record.m_nDateYear, 2005);
        EXPECT_EQ(s.ctx.selectItemAfter, 1);
    }
    // Twenty bytes, one short of 21, so the date is missing and neither the empty tag nor the 1900
    // year changes.
    const Split cut = Decode(13, Data(20));
    EXPECT_EQ(cut.record.m_strTag, QString()) << "no date: the record keeps what it had";
    EXPECT_EQ(cut.record.m_nDateYear, 1900);
    EXPECT_EQ(Decode(59, {9}).record.m_nResponsePreambles, 9);
    // 212's first byte goes into m_nCount212OneByte, and 222 writes that same member; 220 stores
    // both of its leading counts.
    EXPECT_EQ(Decode(212, Data(6, {{0, 3}})).record.m_nCount212OneByte, 3);
    EXPECT_EQ(Decode(222, Data(5, {{0, 2}})).record.m_nCount212OneByte, 2);
    const Split s220 = Decode(220, Data(16, {{0, 2}, {1, 3}}));
    EXPECT_EQ(s220.record.m_nCount220OneByte, 2);
    EXPECT_EQ(s220.record.m_nCount220FourByte, 3);
}

namespace {
class DecoderOnLinkTest : public LinkOnSimTest {
protected:
    // Sends cmd to address 0 and answers it with the given long frame.
    void Exchange(int command, const std::vector<std::uint8_t>& answer) {
        // Asks address 0 for the command, feeds the finished frame to the line, fails if the link
        // does not get back to idle, then lets queued Qt events run before the checks.
        comm().SetPollingAddress(0);
        ASSERT_EQ(comm().Request(command, 0), 1);
        line->FeedReceived(answer);
        ASSERT_TRUE(SpinUntil([&] { return comm().GetComState() == hart::IDLE_COM_STATE; }));
        QCoreApplication::processEvents();
    }
};
} // namespace

TEST_F(DecoderOnLinkTest, UnknownCommandKeepsAllItsDataAndSaysSo) {
    Connect();
    // The link keeps all three bytes, shown as hex with a trailing space, and raises exactly one
    // message box with the text and caption checked below.
    Exchange(130, LongAnswer(130, {0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(comm().GetResponseHexText(), "A1 B2 C3 ");
    ASSERT_EQ(Boxes().Boxes().size(), 1u);
    EXPECT_EQ(Boxes().Boxes()[0].text, "have not Command!!  ");
    EXPECT_EQ(Boxes().Boxes()[0].caption, "Korvex VMC70 Ver 2.3.33");
}

TEST_F(DecoderOnLinkTest, AnAnswerWithOnlyStatusBytesLeavesTheLastFields) {
    Connect();
    Exchange(1, LongAnswer(1, {12, 0x41, 0x20, 0, 0}));
    ASSERT_EQ(comm().ResponseItemCount(), 2);
    // Command 38's answer has no data bytes, so the decoder refuses it and the two items of the
    // command 1 answer stay: offset 1 still reads 41 20 00 00 as 10.0.
    Exchange(38, LongAnswer(38, {}));
    EXPECT_EQ(comm().ResponseItemCount(), 2);
    comm().SetResponseOffset(1);
    EXPECT_EQ(comm().GetFloat(), 10.0f);
    EXPECT_TRUE(Boxes().Boxes().empty());
}

// Another maker's command 48 answer of ten data bytes: eight one-byte fields, and the check byte
// that follows the data shows up in none of them.
TEST_F(DecoderOnLinkTest, ACommand48AnswerShorterThanTheLayoutKeepsToItsData) {
    Connect();
    const hart::Bytes data{0x01, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x00};
    const auto answer = LongAnswer(48, data);
    Exchange(48, answer);
    EXPECT_EQ(comm().ResponseItemCount(), 8);
    // Only the eight fields show in the hex, while LastAnswerData holds all ten bytes; offset 8
    // has no item, so GetXInt24 returns -1.
    EXPECT_EQ(comm().GetResponseHexText(), "01 00 00 00 00 00 00 02 ");
    EXPECT_EQ(comm().LastAnswerData(), data);
    comm().SetResponseOffset(8);
    EXPECT_EQ(comm().GetXInt24(), -1) << "no \"A/O Sat\" field";
}
