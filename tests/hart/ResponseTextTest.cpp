/*
 * Checks the text made from a response code and a status byte. ResponseCodeText picks a message by
 * command and code, some padded to 44 or 45 characters; DeviceStatusText names the highest set
 * status bit unless the code marks a communication error; GetResponseText joins the two and raises
 * a message box for commands 36 and 37 when the code is not 0.
 */
#include "common/SimFixture.h"
#include "hart/ResponseText.h"

using namespace testing_support;
using hart::GetResponseText;
using hart::ResponseCodeText;

TEST(ResponseText, CodePartByCommandAndCode) {
    struct Case {
        int command, code;
        QString expected;
    } cases[] = {
        {1, 0, "No Cmd-Specific Errors                       "},
        {35, 14, "Warning: Span too small"},
        {35, 9, QString("Error: Lower Range Value Too High").leftJustified(45)},
        {36, 9, QString("Error: Applied Process too High").leftJustified(45)},
        {43, 9, QString("Error: Applied Process too High").leftJustified(44)},
        {48, 8, QString("Warning: Update In progress").leftJustified(44)},
        {1, 8, ""},
        {1, 1, "UnDefined"},
        {3, 32, QString("Error: Device is BUSY").leftJustified(45)},
        {194, 13, QString("Error: Configured in ROM").leftJustified(44)},
        {200, 13, ""},
        {171, 15, QString("Error: Vee(mv) Error").leftJustified(44)},
        {1, 0x82, QString("Comm Error(Buffer Overflow)").leftJustified(45)},
        {1, 0xC8, QString("Comm Error(Longitudinal Parity)").leftJustified(45)},
    };
    // For command 1, code 1 gives "UnDefined" while code 8 gives an empty string; 0x82 and 0xC8
    // give communication error texts.
    for (const auto& c : cases)
        EXPECT_EQ(ResponseCodeText(c.command, c.code), c.expected) << c.command << "/" << c.code;
}

TEST(ResponseText, StatusPartIsTheHighestSetBit) {
    EXPECT_EQ(hart::DeviceStatusText(0, 0x41), "Configuration Changed");
    EXPECT_EQ(hart::DeviceStatusText(0, 0x20), "Cold Start");
    EXPECT_EQ(hart::DeviceStatusText(0, 0), "");
    // With code 0x82 the text follows the code, "Buffer Overflow", whatever the status 0xFF holds.
    EXPECT_EQ(hart::DeviceStatusText(0x82, 0xFF), "Buffer Overflow");
    EXPECT_EQ(hart::DeviceStatusText(0xC0, 0), "Vertical Parity Error");
    // 0x69 sets 0x40, 0x20, 0x08 and 0x01, and the names come from the highest bit down.
    EXPECT_EQ(hart::DeviceStatusNames(0x69),
              (QStringList{"Configuration Changed", "Cold Start", "Primary Variable Analog Output Fixed",
                           "Primary Variable Out of Limits"}));
    EXPECT_TRUE(hart::DeviceStatusNames(0).isEmpty());
}

TEST(ResponseText, CommandsThirtySixAndThirtySevenShowABoxUnlessAllIsWell) {
    Boxes().Clear();
    GetResponseText(36, 0, 0);
    EXPECT_TRUE(Boxes().Boxes().empty());
    GetResponseText(36, 9, 0);
    GetResponseText(37, 1, 0);
    // Command 35 with code 9 shows no box, so only the 36 and 37 calls add one.
    GetResponseText(35, 9, 0);
    ASSERT_EQ(Boxes().Boxes().size(), 2u);
    EXPECT_EQ(Boxes().Boxes()[0].text, QString("Error: Applied Process too High").leftJustified(45));
    EXPECT_EQ(Boxes().Boxes()[0].caption, "Korvex VMC70 Ver 2.3.33");
    EXPECT_EQ(Boxes().Boxes()[1].text, "UnDefined");
    EXPECT_EQ(GetResponseText(1, 0, 0x41), "No Cmd-Specific Errors                       Configuration Changed");
}
