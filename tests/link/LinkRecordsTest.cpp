// Device records: identity from command 0, long addresses, following command 6, address table.
#include "common/SimFixture.h"
#include "sim/SlaveFraming.h"

using namespace testing_support;

namespace {
class LinkRecordsTest : public LinkOnSimTest {};

// Builds the raw bytes of a short-frame command 0 answer from the sim's framing code; `address` is
// the whole address byte, master bit included, so callers pass 0x83 for polling address 3 under a
// primary master.
std::vector<std::uint8_t> ShortAnswer(std::uint8_t address, std::vector<std::uint8_t> data) {
    sim::ResponseFrame f;
    f.shortFrame = true;
    f.shortAddress = address;
    f.command = 0;
    f.data = std::move(data);
    return sim::BuildResponse(f);
}
} // namespace

TEST_F(LinkRecordsTest, CommandZeroFillsTheRecord) {
    Connect();
    comm().SetPollingAddress(3);
    ASSERT_EQ(comm().Request(0, 0), 1);
    // Five 0xFF preambles, delimiter 02, address 0x83 (0x80 for the primary master plus polling
    // address 3), command 0, no data bytes, then the checksum: 0x02 ^ 0x83 ^ 0x00 ^ 0x00 = 0x81.
    EXPECT_EQ(hart::HexText(line->Writes().back()).trimmed(), "FF FF FF FF FF 02 83 00 00 81");
    // Going by the checks below, the bytes after 254 are manufacturer 134, device type 107,
    // request preambles 5, revisions 5, 1, 2 and 3, a zero byte, then the three-byte device id
    // 0x001234.
    line->FeedReceived(ShortAnswer(0x83, {254, 134, 107, 5, 5, 1, 2, 3, 0, 0x00, 0x12, 0x34}));
    ASSERT_TRUE(SpinUntil([&] { return comm().GetComState() == hart::IDLE_COM_STATE; }));
    const CHartDevice* d = comm().FindDevice(3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_nManufacturerCode, 134);
    EXPECT_EQ(d->m_nDeviceTypeCode, 107);
    EXPECT_EQ(d->m_nRequestPreambles, 5);
    EXPECT_EQ(comm().GetDeviceId(3), 0x1234);
    int u = 0, dev = 0, hw = 0, sw = 0;
    ASSERT_EQ(comm().GetRevisions(3, u, dev, hw, sw), 1);
    EXPECT_EQ(std::vector<int>({u, dev, sw, hw}), std::vector<int>({5, 1, 2, 3}));
    // The long address is built from the record: 0x80 | (134 & 0x3F) = 0x86, then device type 107
    // = 0x6B, then the id bytes 00 12 34.
    EXPECT_EQ(d->m_LongAddress, (std::array<std::uint8_t, 5>{0x86, 0x6B, 0x00, 0x12, 0x34}));
    // The unique id text leaves out the master bit, 0x86 & 0x3F = 0x06, and ends every byte with a
    // space, trailing one included.
    EXPECT_EQ(comm().GetUniqueIdText(3), "06 6B 00 12 34 ");
    EXPECT_EQ(comm().ResponseItemCount(), 10);
}

TEST_F(LinkRecordsTest, PreambleCountOutsideTheRangeFallsBackToFive) {
    Connect();
    comm().SetPollingAddress(1);
    ASSERT_EQ(comm().Request(0, 0), 1);
    // The preamble count of 25 is outside the accepted range, so the record keeps 5 in its place.
    line->FeedReceived(ShortAnswer(0x81, {254, 134, 107, 25, 5, 1, 2, 3, 0, 0, 0, 9}));
    ASSERT_TRUE(SpinUntil([&] { return comm().GetComState() == hart::IDLE_COM_STATE; }));
    EXPECT_EQ(comm().GetRequestPreambles(1), 5);
}

TEST_F(LinkRecordsTest, OneRecordPerAddressAndTheMasterBitStaysWithTheAddress) {
    loop.AddDevice("KP510", 2, 0x000102);
    loop.AddDevice("KT410", 5, 0x000105);
    Connect();
    ASSERT_TRUE(session->Transact(2, 0).ok());
    // Only the record made after this call is built with the secondary master's address byte; the
    // record already made for address 2 keeps its 0x86.
    comm().SetMasterType(1);
    ASSERT_TRUE(session->Transact(5, 0).ok());
    EXPECT_EQ(comm().GetDeviceCount(), 2);
    EXPECT_EQ(comm().GetDeviceTypeCode(2), 107);
    EXPECT_EQ(comm().GetDeviceTypeCode(5), 117);
    EXPECT_EQ(comm().FindDevice(2)->m_LongAddress[0], 0x86) << "built as primary master";
    EXPECT_EQ(comm().FindDevice(5)->m_LongAddress[0], 0x06) << "built as secondary master";
    // Getters for an address with no record return neutral values (0, an empty string) and do not
    // fail.
    EXPECT_EQ(comm().GetManufacturerCode(9), 0) << "no record: neutral value";
    EXPECT_EQ(comm().GetTag(9), QString());
    // A long frame to 2 still carries the master bit it was built with.
    line->ClearWrites();
    ASSERT_TRUE(session->Transact(2, 13).ok());
    // Index 6 is the first long-address byte, after five preambles and the delimiter.
    EXPECT_EQ(line->Writes().back()[6], 0x86);
    EXPECT_EQ(comm().GetTag(2), "KP51-02 ");
}

TEST_F(LinkRecordsTest, CommandSixMovesTheLinkWithTheDevice) {
    loop.AddDevice("KP510", 2, 0x000102);
    Connect();
    ASSERT_TRUE(session->Transact(2, 0).ok());
    // Command 6 with data {5} gives the device polling address 5; the link's polling address and
    // the record key both follow it.
    ASSERT_TRUE(session->Transact(2, 6, {5}).ok());
    EXPECT_EQ(comm().GetPollingAddress(), 5);
    EXPECT_NE(comm().FindDevice(5), nullptr);
    EXPECT_EQ(comm().FindDevice(2), nullptr);
    // The next request goes to 5 without a new selection.
    ASSERT_EQ(comm().Request(13, 0), 1);
    ASSERT_TRUE(SpinUntil([&] { return comm().GetComState() == hart::IDLE_COM_STATE; }));
    EXPECT_EQ(comm().GetTag(5), "KP51-02 ");
}

TEST_F(LinkRecordsTest, CommandThirteenSetsTagDescriptorAndDate) {
    // Sets the device's fields inside `With`, on the loop's side, before any request is made.
    sim::SimDevice& d = loop.AddDevice("KP510", 0, 7);
    loop.With([&](sim::SimLoop&) {
        d.tag = "PT-7";
        d.descriptor = "BOILER FEED";
        d.year = 2005;
        d.month = 6;
        return d.day = 9;
    });
    Connect();
    ASSERT_TRUE(session->Transact(0, 13).ok());
    // The tag comes back padded with spaces to 8 characters and the descriptor to 16: "BOILER
    // FEED" is 11 characters plus 5 spaces.
    EXPECT_EQ(comm().GetTag(0), "PT-7    ");
    EXPECT_EQ(comm().GetDescriptor(0), "BOILER FEED     ");
    EXPECT_EQ(comm().GetDateText(0), "2005 / 06 / 09");
    EXPECT_EQ(comm().GetDateYear(0), 2005);
    // The selection is left on the descriptor field.
    EXPECT_EQ(comm().GetXString(), "BOILER FEED     ");
}

TEST_F(LinkRecordsTest, AddressTableTakesTheLongAddressAndAddressesRequests) {
    loop.AddDevice("KP520", 0, 0x00ABCD);
    Connect();
    comm().SetUseAddressTable(1);
    comm().SetAddressIndex(3);
    ASSERT_TRUE(session->Transact(0, 0).ok());
    // With the address table on, the command 0 answer is stored at index 3: master bit plus 6,
    // device type 97, then the id bytes 00 AB CD.
    EXPECT_EQ(comm().AddressEntry(3), (std::array<std::uint8_t, 5>{0x80 | 6, 97, 0x00, 0xAB, 0xCD}));
    ASSERT_EQ(comm().CopyAddressEntry(3, 40), 1);
    // Copying entry 3 to index 40 succeeds and copying to 48 is refused with 0.
    EXPECT_EQ(comm().CopyAddressEntry(3, 48), 0);
    comm().SetAddressIndex(40);
    // Removing every record leaves the address table as the only source of a long address for the
    // next frame.
    comm().RemoveAllDevices();
    // Without a record of its own, the long frame still reaches the device through the table.
    ASSERT_TRUE(session->Transact(9, 1, {}, false).ok());
    EXPECT_EQ(line->Writes().back()[6], 0x86);
}

TEST_F(LinkRecordsTest, DisconnectForgetsEverything) {
    loop.AddDevice("KP510", 0, 1);
    Connect();
    ASSERT_TRUE(session->Transact(0, 1).ok());
    EXPECT_GT(comm().ResponseItemCount(), 0);
    // Disconnect clears all records and all response items; the line can still be opened again
    // afterwards.
    EXPECT_EQ(comm().Disconnect(), 1);
    EXPECT_EQ(comm().GetDeviceCount(), 0);
    EXPECT_EQ(comm().ResponseItemCount(), 0);
    EXPECT_EQ(comm().Connect(), 1) << "the line can be opened again";
    EXPECT_TRUE(session->Transact(0, 1).ok());
}

// A device in burst mode sets bit 6 of the address in every answer; the record and the link keep
// the device's own polling address and long address, as primary and as secondary master.
TEST_F(LinkRecordsTest, TheBurstModeBitIsNoPartOfTheAddress) {
    loop.AddDevice("KT410", 2, 0x00B202).burstMode = true;
    loop.AddDevice("KP510", 5, 0x00A105).burstMode = true;
    Connect();
    // One case per master type: the first-byte master bit appears only in the primary case, and
    // the unique-id text is the same for both.
    struct Case {
        int master;
        int address;
        int deviceType;
        std::int32_t id;
        const char* uniqueId;
        std::array<std::uint8_t, 5> longAddress;
        const char* tag;
    } cases[] = {
        {0, 2, 117, 0x00B202, "06 75 00 B2 02 ", {0x86, 0x75, 0x00, 0xB2, 0x02}, "KT41-02 "},
        {1, 5, 107, 0x00A105, "06 6B 00 A1 05 ", {0x06, 0x6B, 0x00, 0xA1, 0x05}, "KP51-05 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        comm().SetMasterType(c.master);
        line->ClearWrites();
        ASSERT_TRUE(session->Transact(c.address, 0, {}, false).ok());
        EXPECT_EQ(comm().GetPollingAddress(), c.address);
        ASSERT_NE(comm().FindDevice(c.address), nullptr);
        EXPECT_EQ(comm().GetManufacturerCode(c.address), 134);
        EXPECT_EQ(comm().GetDeviceTypeCode(c.address), c.deviceType);
        EXPECT_EQ(comm().GetDeviceId(c.address), c.id);
        EXPECT_EQ(comm().GetUniqueIdText(c.address), c.uniqueId);
        const hart::Outcome tag = session->Transact(c.address, 13);
        ASSERT_TRUE(tag.ok());
        EXPECT_GT(tag.dataCount, 0);
        EXPECT_EQ(comm().GetTag(c.address), c.tag);
        const auto requests = ParsedRequests(*line);
        // The writes are the command 0 probe followed by the command 13 long frame; only the
        // second one carries a long address.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].longAddress, c.longAddress);
        // A command 3 reading must also succeed even though each answer's address has bit 6 set.
        EXPECT_TRUE(session->Transact(c.address, 3).ok()) << "a reading is taken, not \"No Response!\"";
    }
    EXPECT_EQ(comm().GetDeviceCount(), 2);
}

// The command-0 probe is a short frame: an answer from another polling address is not taken for
// the probed device, and no record is made or renamed for it.
TEST_F(LinkRecordsTest, AShortAnswerFromAnotherPollingAddressIsNotTaken) {
    // The sim device answers from a polling address other than the one it was asked on.
    loop.AddDevice("KP510", 1, 0x10).faults.wrongAddress = -1;
    Connect();
    comm().SetRetryCount(2);
    // Two retries with wrong-address answers end as a communication error, and the link's polling
    // address stays at 1.
    EXPECT_EQ(session->Transact(1, 0, {}, false).kind, hart::Outcome::CommError);
    EXPECT_EQ(comm().GetPollingAddress(), 1);
    EXPECT_EQ(comm().FindDevice(2), nullptr);
    EXPECT_EQ(comm().GetManufacturerCode(1), 0);
}
