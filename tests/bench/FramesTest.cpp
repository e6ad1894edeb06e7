// The bench's frames byte for byte: PLC coil writes, the relay bank and monitor registers, the
// chamber's text frames, and the CRC under them.
#include "bench/links/ChamberFrames.h"
#include "bench/links/PlcFrames.h"
#include "bench/links/RegisterFrames.h"

#include <gtest/gtest.h>

using namespace bench;

namespace {

// Dereferences without a check, so every text passed here must be well formed and short enough for
// HexTextToBytes to accept.
Bytes Hex(const std::string& text) {
    return *HexTextToBytes(text);
}

} // namespace

TEST(ModbusCrc, KnownFramesAndTheCheckValue) {
    // The catalogue's check value of CRC-16/MODBUS.
    const std::string check = "123456789";
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x4B37);
    // WithCrc appends the CRC low byte first. For the six body bytes here it appends 8D and then
    // EE, which is the same frame the PLC tests expect on the wire for coil 0 on.
    EXPECT_EQ(HexText(WithCrc(Hex("01 05 00 40 FF 00"))), "01 05 00 40 FF 00 8D EE");
    EXPECT_TRUE(CrcMatches(Hex("01 05 00 40 FF 00 8D EE").data(), 8));
    EXPECT_FALSE(CrcMatches(Hex("01 05 00 40 FF 00 EE 8D").data(), 8)) << "low byte goes first";
    // Two bytes are refused, whatever their values.
    EXPECT_FALSE(CrcMatches(Hex("01 05").data(), 2));
}

// One coil command. kind is the function (5 or 15), off nonzero switches the coil off, text is the
// expected command text, and frame is the full frame, or null where only the CRC is checked.
struct PlcCase {
    int kind;
    int coil;
    int off;
    const char* text;
    const char* frame;
};

TEST(PlcFrames, CoilWritesAndClear) {
    // The coil number is added to 0x40: coil 10 gives 0x4a and coil 17 gives 0x51. FF 00 switches
    // a coil on and 00 00 switches it off. Function 15 writes 0x0C coils from 0x40 with two zero
    // data bytes.
    const PlcCase cases[] = {
        {5, 0, 0, "01 05 00 40 FF 00", "01 05 00 40 FF 00 8D EE"},
        {5, 10, 0, "01 05 00 4a FF 00", "01 05 00 4A FF 00 AD EC"},
        {5, 0, 1, "01 05 00 40 00 00", "01 05 00 40 00 00 CC 1E"},
        {5, 17, 0, "01 05 00 51 FF 00", nullptr},
        {15, 0, 0, "01 0F 00 40 00 0C 02 00 00", "01 0F 00 40 00 0C 02 00 00 EB 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // PlcCommandText writes lower-case hex and HexText writes upper case, so text and frame
        // are each compared in their own form.
        const std::string text = PlcCommandText(c.kind, c.coil, c.off != 0);
        EXPECT_EQ(text, c.text);
        const auto frame = PlcFrame(text);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(CrcMatches(frame->data(), frame->size()));
        if (c.frame) {
            EXPECT_EQ(HexText(*frame), c.frame);
        }
    }
}

TEST(PlcFrames, NoFrameOutsideTheCoils) {
    // Coil 17 is the highest one accepted. Coil 18, a negative coil and kind 6 all give empty
    // text.
    EXPECT_EQ(PlcCommandText(5, 18, 0), "");
    EXPECT_EQ(PlcCommandText(5, -1, 0), "");
    EXPECT_EQ(PlcCommandText(6, 0, 0), "");
}

TEST(PlcFrames, TextToBytesRule) {
    struct Case {
        std::string text;
        const char* bytes;
    };
    // Bytes are read in groups of three characters: two digits, then a separator.
    const Case cases[] = {
        {"01 05 00 4a FF 00", "01 05 00 4A FF 00"},
        {"01 0f", "01 0F"}, // remainder 2: the last pair counts
        {"01 0", "01"},     // remainder 1: the lone digit does not
        {"zz 1g", "00 10"}, // anything but a hex digit is 0
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto bytes = HexTextToBytes(c.text);
        ASSERT_TRUE(bytes) << c.text;
        EXPECT_EQ(HexText(*bytes), c.bytes) << c.text;
    }
    // 764 zeros make 254 full groups plus a counted pair, which is 255 bytes. 765 zeros would also
    // make 255 bytes, so the refusal goes by character count.
    EXPECT_TRUE(HexTextToBytes(std::string(764, '0')));
    EXPECT_FALSE(HexTextToBytes(std::string(765, '0'))) << "765 characters or more are refused";
    EXPECT_FALSE(PlcFrame(std::string(800, '0')));
}

TEST(PlcFrames, ExpectedAnswers) {
    const Bytes on = *PlcFrame("01 05 00 40 FF 00");
    // The whole request frame, CRC included, is the expected reply.
    EXPECT_EQ(PlcExpectedReply(on), on) << "function 5 is echoed";
    const Bytes clear = *PlcFrame("01 0F 00 40 00 0C 02 00 00");
    // For function 15 the reply is the request's first six bytes with a new CRC. The byte count
    // and the data are not echoed.
    EXPECT_EQ(HexText(PlcExpectedReply(clear)), HexText(WithCrc(Hex("01 0F 00 40 00 0C"))));
}

TEST(RegisterFrames, RelaysAndMonitorRequests) {
    // Relay 2 is register 0x30 with value 1<<2 = 4. Relay 16 is register 0x31 with 1<<0, and relay
    // 31 is 0x31 with 1<<15 = 0x8000. Relays 0 to 31 are the only ones framed.
    EXPECT_EQ(HexText(*SelectRelayFrame(2)), "00 06 00 30 00 04 89 D7");
    EXPECT_EQ(HexText(*SelectRelayFrame(16)), "00 06 00 31 00 01 18 14");
    EXPECT_EQ(HexText(*SelectRelayFrame(31)), HexText(RegisterFrame(6, 0x31, 0x8000)));
    EXPECT_FALSE(SelectRelayFrame(32));
    EXPECT_FALSE(SelectRelayFrame(-1));
    // Value 0 turns a whole register's relays off.
    EXPECT_EQ(HexText(RegisterFrame(6, 0x30, 0)), "00 06 00 30 00 00 88 14");
    EXPECT_EQ(HexText(RegisterFrame(6, 0x31, 0)), "00 06 00 31 00 00 D9 D4");
    EXPECT_EQ(HexText(RegisterFrame(4, 1, 16)), "00 04 00 01 00 10 A1 D7");
}

TEST(RegisterFrames, MonitorRebuildsOnlyForFunctionsFourToSix) {
    CMonitorRequest m;
    // Codes 4 to 6 build a new frame. Any other code resends the last one built, and there is
    // nothing to resend before the first.
    EXPECT_TRUE(m.Build(3, 1, 1).empty()) << "nothing to resend yet";
    EXPECT_EQ(HexText(m.Build(4, 1, 16)), "00 04 00 01 00 10 A1 D7");
    EXPECT_EQ(HexText(m.Build(16, 0x30, 1)), "00 04 00 01 00 10 A1 D7") << "other codes resend the last";
    EXPECT_EQ(HexText(m.Build(6, 0x30, 4)), "00 06 00 30 00 04 89 D7");
    EXPECT_EQ(HexText(m.Build(5, 0x40, 0xFF00)), HexText(RegisterFrame(5, 0x40, 0xFF00)));
}

TEST(RegisterFrames, OutputBoxesAndCurrents) {
    bool boxes[16] = {};
    boxes[0] = boxes[8] = boxes[15] = true;
    // Box i sets bit i: 0x0001 + 0x0100 + 0x8000 = 0x8101.
    EXPECT_EQ(OutputWord(boxes), 0x8101);
    // The two ends of the scale: register 0 is 4 mA and 16000 is 20 mA.
    EXPECT_DOUBLE_EQ(RegisterToMilliamps(16000), 20.0);
    EXPECT_DOUBLE_EQ(RegisterToMilliamps(0), 4.0);
}

TEST(ChamberFrames, RunStopAndSetPoints) {
    struct Case {
        int number;
        int kind;
        double value;
        const char* text;
        const char* frame;
    };
    // Kind 2 carries the value in tenths as four hex digits: 50 gives 500 = 01F4 and 20 gives
    // 00C8. Unit 1 is written 01, while unit 100 takes three digits.
    const Case cases[] = {
        {1, 3, 0, "01", "@015301177*"},
        {1, 3, 0, "02", "@015302174*"},
        {1, 2, 50, "", "@011501F400000A0A1037*"},
        {1, 2, 20, "", "@011500C800000A0A103f*"},
        {12, 3, 0, "01", "@125301175*"},
        {1, 2, 0.3, "", "@0115000300000A0A1047*"},   // 3 tenths, not 2 by truncation
        {1, 2, -20, "", "@0115FF3800000A0A104f*"},   // two's complement, last four digits
        {100, 2, 1.0, "", "@10015000A00000A0A105*"}, // a check below 0x10 is one digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto frame = ChamberFrameText(c.number, c.kind, c.value, c.text);
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, c.frame);
    }
    // Only kinds 2 and 3 are framed, and a 260-character text is refused.
    EXPECT_FALSE(ChamberFrameText(1, 4, 0, ""));
    EXPECT_FALSE(ChamberFrameText(1, 3, 0, std::string(260, '0')));
}

TEST(ChamberFrames, CheckIsLowerCaseWithoutLeadingZero) {
    EXPECT_EQ(ChamberCheck("\x0b"), "b");
    EXPECT_EQ(ChamberCheck("@0153011"), "77");
    // The check is written in lower-case hex with no leading zero: 0x0b gives b.
    EXPECT_EQ(ChamberCheck("@@"), "0");
}
