/*
 * Checks the bit tables for three status bytes (field device status, extended status and
 * standardized status 0), where each bit maps to a text and a Health weight. The per-byte
 * functions return one StatusMeaning per set bit, highest bit first. DeviceHealth takes up to
 * three bytes and returns the worst weight among all set bits, with -1 standing for a byte not
 * read. MeaningsText joins texts with "; " or gives "none", and HealthText and OperatingModeText
 * turn values into display strings.
 */
#include "hart/StatusMeaning.h"

#include <gtest/gtest.h>

using hart::Health;

namespace {
QStringList Texts(const std::vector<hart::StatusMeaning>& m) {
    QStringList t;
    for (const auto& x : m)
        t << x.text;
    return t;
}
} // namespace

TEST(StatusMeaning, EveryStandardBitHasItsMeaningAndWeight) {
    struct Case {
        int byte; // 0 field device status, 6 extended status, 8 standardized status 0
        int bit;
        const char* text;
        Health health;
    } cases[] = {
        {0, 0x80, "Device Malfunction", Health::Failure},
        {0, 0x40, "Configuration Changed", Health::Ok},
        {0, 0x20, "Cold Start", Health::Ok},
        {0, 0x10, "More Status Available", Health::Warning},
        {0, 0x08, "Loop Current Fixed", Health::Warning},
        {0, 0x04, "Loop Current Saturated", Health::Warning},
        {0, 0x02, "Non-Primary Variable Out of Limits", Health::Warning},
        {0, 0x01, "Primary Variable Out of Limits", Health::Warning},
        {6, 0x01, "Maintenance Required", Health::Warning},
        {6, 0x02, "Device Variable Alert", Health::Warning},
        {6, 0x04, "Critical Power Failure", Health::Failure},
        {6, 0x08, "Undefined bit 0x08", Health::Warning},
        {8, 0x01, "Simulation Active", Health::Warning},
        {8, 0x02, "Non-Volatile Memory Defect", Health::Failure},
        {8, 0x04, "Volatile Memory Defect", Health::Failure},
        {8, 0x08, "Watchdog Reset", Health::Warning},
        {8, 0x10, "Power Supply Conditions out of range", Health::Warning},
        {8, 0x20, "Environmental Conditions out of range", Health::Warning},
        {8, 0x40, "Electronic Defect", Health::Failure},
        {8, 0x80, "Undefined bit 0x80", Health::Warning},
    };
    for (const auto& c : cases) {
        // The byte number picks which table the single bit is looked up in.
        const auto m = c.byte == 0   ? hart::FieldDeviceStatusMeanings(c.bit)
                       : c.byte == 6 ? hart::ExtendedDeviceStatusMeanings(c.bit)
                                     : hart::StandardizedStatus0Meanings(c.bit);
        ASSERT_EQ(m.size(), 1u) << c.byte << "/" << c.bit;
        EXPECT_EQ(m[0].text, QLatin1String(c.text)) << c.byte << "/" << c.bit;
        EXPECT_EQ(m[0].health, c.health) << c.text;
        // The same bit goes into the matching DeviceHealth argument with zeros before it, so one
        // set bit must weigh the same both ways.
        const Health whole = c.byte == 0   ? hart::DeviceHealth(c.bit)
                             : c.byte == 6 ? hart::DeviceHealth(0, c.bit)
                                           : hart::DeviceHealth(0, 0, c.bit);
        EXPECT_EQ(whole, c.health) << c.text;
    }
}

TEST(StatusMeaning, SeveralBitsAreListedHighestFirstAndTheWorstDecides) {
    EXPECT_EQ(Texts(hart::FieldDeviceStatusMeanings(0x61)),
              (QStringList{"Configuration Changed", "Cold Start", "Primary Variable Out of Limits"}));
    EXPECT_TRUE(hart::FieldDeviceStatusMeanings(0).empty());
    EXPECT_EQ(hart::MeaningsText(hart::FieldDeviceStatusMeanings(0)), "none");
    // 0x41 lists Electronic Defect (0x40) before Simulation Active (0x01): the order follows the
    // bit value.
    EXPECT_EQ(hart::MeaningsText(hart::StandardizedStatus0Meanings(0x41)), "Electronic Defect; Simulation Active");

    EXPECT_EQ(hart::DeviceHealth(0x60), Health::Ok); // a fresh start after a write is no trouble
    // 0x64 adds Loop Current Saturated (0x04), a Warning, to the two Ok bits.
    EXPECT_EQ(hart::DeviceHealth(0x64), Health::Warning);
    EXPECT_EQ(hart::DeviceHealth(0x10, 0x01, 0x00), Health::Warning);
    // Non-Volatile Memory Defect in the third byte outweighs the warnings in the first two.
    EXPECT_EQ(hart::DeviceHealth(0x10, 0x01, 0x02), Health::Failure);
    EXPECT_EQ(hart::DeviceHealth(0x00, -1, -1), Health::Ok); // command 48 not read yet
    EXPECT_EQ(hart::HealthText(Health::Ok), "OK");
    EXPECT_EQ(hart::HealthText(Health::Warning), "Warning");
    EXPECT_EQ(hart::HealthText(Health::Failure), "Failure");
    // Mode 0 is named along with its number; mode 3 reads "Undefined mode" followed by the number.
    EXPECT_EQ(hart::OperatingModeText(0), "Normal (0)");
    EXPECT_EQ(hart::OperatingModeText(3), "Undefined mode 3");
}
