// HART 7 devices on the loop: the expanded identity of command 0, the long tag, and answers
// longer than HART 5's 31 bytes, both as exact frames and through the link to a simulated device.
#include "common/SimFixture.h"
#include "hart/Codecs.h"
#include "hart/ResponseDecoder.h"
#include "link/FrameFormat.h"
#include "link/HartDevice.h"
#include "sim/SlaveFraming.h"

using namespace testing_support;
using hart::Outcome;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Command 0 of a HART 7 device: expanded type 0xE1A5, revisions 7/2/3, hardware revision 4 with
// physical signalling code 1 (byte 0x21), device id 0x00C0DE, manufacturer 0x0026.
const Bytes kHart7Identity = {254, 0xE1, 0xA5, 5, 7, 2, 3, 0x21, 0x00, 0x00, 0xC0, 0xDE,
                              6, 4, 0x01, 0x2C, 0x00, 0x00, 0x26, 0x00, 0x26, 1};

Bytes Frame(int command, const Bytes& data) {
    sim::ResponseFrame f;
    f.command = command;
    f.longAddress = {0xA1, 0xA5, 0x00, 0xC0, 0xDE};
    f.data = data;
    return sim::BuildResponse(f);
}

class Hart7DeviceTest : public LinkOnSimTest {};

} // namespace

TEST(Hart7Identity, Command0DecodedFieldByField) {
    CHartDevice rec(0);
    hart::DecodeContext ctx;
    CHartDataList items;
    ASSERT_TRUE(hart::DecodeResponse(0, kHart7Identity.data(), static_cast<int>(kHart7Identity.size()), &rec, ctx, items));
    ASSERT_EQ(items.size(), 17u);
    EXPECT_TRUE(rec.HasExpandedIdentity());
    EXPECT_EQ(rec.m_nExpandedDeviceType, 0xE1A5);
    EXPECT_EQ(rec.m_nManufacturerId, 0x0026);
    EXPECT_EQ(rec.m_nPrivateLabel, 0x0026);
    EXPECT_EQ(rec.m_nRequestPreambles, 5);
    EXPECT_EQ(rec.m_nUniversalRevision, 7);
    EXPECT_EQ(rec.m_nDeviceRevision, 2);
    EXPECT_EQ(rec.m_nSoftwareRevision, 3);
    EXPECT_EQ(rec.m_nHardwareRevision, 0x21) << "the byte as received";
    EXPECT_EQ(rec.HardwareRevisionNumber(), 4);
    EXPECT_EQ(rec.PhysicalSignallingCode(), 1);
    EXPECT_EQ(rec.m_nDeviceId, 0x00C0DEu);
    EXPECT_EQ(rec.m_nMaxDeviceVariables, 4);
    EXPECT_EQ(rec.m_nConfigChangeCounter, 0x012C);
    EXPECT_EQ(rec.m_nDeviceProfile, 1);
    // The address is still made of the two expanded-type bytes, the upper two bits masked.
    const std::array<std::uint8_t, 5> address = {0xA1, 0xA5, 0x00, 0xC0, 0xDE};
    EXPECT_EQ(rec.m_LongAddress, address);
}

// Below revision 7, or a revision 7 answer cut before the manufacturer field, the bytes mean what
// they meant in HART 5: the manufacturer and device type bytes stand as they are.
TEST(Hart7Identity, Hart5AnswerKeepsItsMeaning) {
    Bytes hart5(kHart7Identity.begin(), kHart7Identity.begin() + 12);
    hart5[4] = 5;
    const Bytes shortSeven(kHart7Identity.begin(), kHart7Identity.begin() + 17);
    for (const Bytes& answer : {hart5, shortSeven}) {
        CHartDevice rec(0);
        hart::DecodeContext ctx;
        CHartDataList items;
        ASSERT_TRUE(hart::DecodeResponse(0, answer.data(), static_cast<int>(answer.size()), &rec, ctx, items));
        EXPECT_FALSE(rec.HasExpandedIdentity()) << answer.size();
        EXPECT_EQ(rec.m_nManufacturerCode, 0xE1);
        EXPECT_EQ(rec.m_nDeviceTypeCode, 0xA5);
        EXPECT_EQ(rec.m_nExpandedDeviceType, 0);
    }
}

// Byte counts above 31 are taken only from a device that said it speaks HART 6 or later.
TEST(LongAnswers, JudgedByTheDevicesRevision) {
    const hart::JudgeContext hart5{0, 9, std::nullopt};
    hart::JudgeContext hart7 = hart5;
    hart7.maxByteCount = hart::kMaxByteCount;
    struct Case {
        const char* name;
        Bytes frame;
        hart::JudgeContext ctx;
        hart::Verdict verdict;
    } cases[] = {
        {"60 data bytes from a HART 7 device", Frame(9, Bytes(60, 0x11)), hart7, hart::Verdict::Accepted},
        {"253 data bytes, byte count 255", Frame(9, Bytes(253, 0x22)), hart7, hart::Verdict::Accepted},
        {"60 data bytes from a HART 5 device", Frame(9, Bytes(60, 0x11)), hart5, hart::Verdict::Rejected},
        {"29 data bytes from a HART 5 device", Frame(9, Bytes(29, 0x11)), hart5, hart::Verdict::Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.frame.size(), static_cast<std::size_t>(hart::kFrameBufferSize));
        const auto f = hart::JudgeFrame(c.frame.data(), static_cast<int>(c.frame.size()), c.ctx);
        EXPECT_EQ(f.verdict, c.verdict);
        if (c.verdict == hart::Verdict::Accepted) {
            EXPECT_EQ(hart::CheckProgress(c.frame.data(), static_cast<int>(c.frame.size()), c.ctx.maxByteCount),
                      hart::FrameProgress::Complete);
            EXPECT_EQ(f.byteCount, static_cast<int>(c.frame.size()) - 14) << "data and the two status bytes";
        }
    }
}

// The largest request (20 preambles, 255 data bytes) is built whole.
TEST(LongAnswers, LargestRequestFitsTheBuffer) {
    std::uint8_t buf[hart::kFrameBufferSize];
    const Bytes data(255, 0x5A);
    hart::RequestAddress to;
    to.longAddress = {0xA1, 0xA5, 0, 0xC0, 0xDE};
    const int n = hart::BuildRequestFrame(buf, 20, to, 22, 255, data);
    EXPECT_EQ(n, 20 + 1 + 5 + 1 + 1 + 255 + 1);
    EXPECT_EQ(buf[n - 2], 0x5A);
    EXPECT_EQ(buf[n - 1], hart::CalculateCheckByte(buf, n - 1, 20));
}

TEST_F(Hart7DeviceTest, IdentityThroughTheLink) {
    loop.AddDevice("H7PT", 5, 0x00C0DE);
    Connect();
    ASSERT_TRUE(session->Transact(5, 0, {}, false).ok());
    EXPECT_TRUE(comm().HasExpandedIdentity(5));
    EXPECT_EQ(comm().GetManufacturerCode(5), 0x0026);
    EXPECT_EQ(comm().GetManufacturerName(5), QStringLiteral("Rosemount"));
    EXPECT_EQ(comm().GetDeviceTypeCode(5), 0xE1A5);
    EXPECT_EQ(comm().GetDeviceTypeName(5), QStringLiteral("Unknown"));
    EXPECT_EQ(comm().GetUniqueIdText(5), QStringLiteral("21 A5 00 C0 DE "));
    // A long frame reaches it: its address is made of the expanded type.
    const Outcome pv = session->Transact(5, 1);
    ASSERT_TRUE(pv.ok());
    EXPECT_EQ(pv.command, 1);
}

TEST_F(Hart7DeviceTest, LongTagRoundTrip) {
    loop.AddDevice("H7PT", 5, 0x00C0DE);
    Connect();
    ASSERT_TRUE(session->Transact(5, 20).ok());
    EXPECT_EQ(comm().GetLongTag(5), QStringLiteral("FEED PUMP 2 DISCHARGE PRESSURE"));
    // Latin-1 beyond ASCII, 32 characters exactly.
    const QString tag = QStringLiteral("Kühlwasser-Rücklauf Pumpe 3 (\u00B0C)");
    ASSERT_EQ(tag.size(), 32);
    const QByteArray latin = tag.toLatin1();
    const Bytes data(latin.begin(), latin.end());
    const Outcome written = session->Transact(5, 22, data);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.dataCount, 32) << "a 34-byte count, over HART 5's limit";
    comm().FindDevice(5)->m_strLongTag.clear();
    ASSERT_TRUE(session->Transact(5, 20).ok());
    EXPECT_EQ(comm().GetLongTag(5), tag);
    // A HART 5 device does not know the command.
    loop.AddDevice("KP510", 1, 0x000101);
    const Outcome old = session->Transact(1, 20);
    ASSERT_TRUE(old.ok());
    EXPECT_EQ(old.responseCode, 64);
    EXPECT_TRUE(comm().GetLongTag(1).isEmpty());
}

// Command 9 for seven device variables: 61 data bytes, taken whole and cut into slots.
TEST_F(Hart7DeviceTest, SixtyOneByteAnswerAccepted) {
    loop.AddDevice("H7PT", 5, 0x00C0DE);
    Connect();
    const Outcome out = session->Transact(5, 9, {0, 1, 2, 3, 246, 247, 245});
    ASSERT_TRUE(out.ok()) << static_cast<int>(out.kind);
    EXPECT_EQ(out.dataCount, 1 + 7 * 8 + 4);
    ASSERT_EQ(comm().ResponseItems().size(), 1u + 7 * 5 + 1);
    EXPECT_EQ(comm().ResponseItems()[1]->m_Data, Bytes{0}) << "first slot's code";
    EXPECT_EQ(comm().ResponseItems()[3]->m_Data, Bytes{7}) << "PV unit: bar";
    EXPECT_EQ(line->Writes().size(), 2u) << "command 0 and one attempt of command 9";
}
