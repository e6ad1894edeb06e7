/*
 * Turns status bytes into named bits, each graded Ok, Warning or Failure, and rolls them up into
 * one health value. Each byte has its own table of rows. Meanings walks a table and collects the
 * set bits it names. It adds a Warning entry for each set bit no row names, then sorts the list
 * highest bit first. DeviceHealth runs the three bytes through their tables and keeps the worst
 * grade, relying on the enum order Ok < Warning < Failure.
 */
#include "hart/StatusMeaning.h"

#include <algorithm>

namespace hart {

namespace {

struct Row {
    int bit;
    const char* text;
    Health health;
};

// A negative status returns an empty list, which is how an unknown byte counts as clear. known
// gathers every bit the table names. Example with kExtended and status 0x41: 0x01 yields
// "Maintenance Required", while 0x40 is unnamed and yields "Undefined bit 0x40" as a Warning.
std::vector<StatusMeaning> Meanings(int status, const Row* rows, std::size_t n) {
    std::vector<StatusMeaning> out;
    if (status < 0)
        return out;
    int known = 0;
    for (std::size_t i = 0; i < n; ++i) {
        known |= rows[i].bit;
        if (status & rows[i].bit)
            out.push_back({rows[i].bit, QString::fromLatin1(rows[i].text), rows[i].health});
    }
    // A bit no public table names yet is shown as such rather than guessed at; it may mean trouble.
    for (int bit = 0x80; bit; bit >>= 1)
        if ((status & bit) && !(known & bit))
            out.push_back({bit, QStringLiteral("Undefined bit 0x") + QStringLiteral("%1").arg(bit, 2, 16, QLatin1Char('0')).toUpper(),
                           Health::Warning});
    // Table rows can be in any order (kExtended ascends), and unnamed bits are appended last, so
    // only this sort makes the highest-bit-first order hold.
    std::sort(out.begin(), out.end(), [](const StatusMeaning& a, const StatusMeaning& b) { return a.bit > b.bit; });
    return out;
}

// Configuration Changed and Cold Start say what happened, not that anything is wrong.
constexpr Row kFieldDevice[] = {
    {0x80, "Device Malfunction", Health::Failure},
    {0x40, "Configuration Changed", Health::Ok},
    {0x20, "Cold Start", Health::Ok},
    {0x10, "More Status Available", Health::Warning},
    {0x08, "Loop Current Fixed", Health::Warning},
    {0x04, "Loop Current Saturated", Health::Warning},
    {0x02, "Non-Primary Variable Out of Limits", Health::Warning},
    {0x01, "Primary Variable Out of Limits", Health::Warning},
};

constexpr Row kExtended[] = {
    {0x01, "Maintenance Required", Health::Warning},
    {0x02, "Device Variable Alert", Health::Warning},
    {0x04, "Critical Power Failure", Health::Failure},
};

constexpr Row kStandardized0[] = {
    {0x01, "Simulation Active", Health::Warning},
    {0x02, "Non-Volatile Memory Defect", Health::Failure},
    {0x04, "Volatile Memory Defect", Health::Failure},
    {0x08, "Watchdog Reset", Health::Warning},
    {0x10, "Power Supply Conditions out of range", Health::Warning},
    {0x20, "Environmental Conditions out of range", Health::Warning},
    {0x40, "Electronic Defect", Health::Failure},
};

// Starts from h, so the calls can be chained across bytes. std::max works here because scoped
// enums compare by their underlying values.
Health Worst(const std::vector<StatusMeaning>& meanings, Health h) {
    for (const StatusMeaning& m : meanings)
        h = std::max(h, m.health);
    return h;
}

} // namespace

std::vector<StatusMeaning> FieldDeviceStatusMeanings(int status) {
    return Meanings(status, kFieldDevice, std::size(kFieldDevice));
}
std::vector<StatusMeaning> ExtendedDeviceStatusMeanings(int status) {
    return Meanings(status, kExtended, std::size(kExtended));
}
std::vector<StatusMeaning> StandardizedStatus0Meanings(int status) {
    return Meanings(status, kStandardized0, std::size(kStandardized0));
}

// Any nonzero mode is shown with its number, for example "Undefined mode 3".
QString OperatingModeText(int mode) {
    if (mode == 0)
        return QStringLiteral("Normal (0)");
    return QStringLiteral("Undefined mode %1").arg(mode);
}

// The bytes are folded in order, each starting from the grade so far. A -1 byte adds nothing,
// because Meanings returns an empty list for it.
Health DeviceHealth(int fieldStatus, int extendedStatus, int standardized0) {
    Health h = Worst(FieldDeviceStatusMeanings(fieldStatus), Health::Ok);
    h = Worst(ExtendedDeviceStatusMeanings(extendedStatus), h);
    return Worst(StandardizedStatus0Meanings(standardized0), h);
}

QString HealthText(Health h) {
    switch (h) {
    case Health::Ok: return QStringLiteral("OK");
    case Health::Warning: return QStringLiteral("Warning");
    case Health::Failure: return QStringLiteral("Failure");
    }
    // Reached only for a value outside the three enumerators, giving an empty string.
    return {};
}

// Joins the texts in the order given; the Meanings functions supply them highest bit first.
QString MeaningsText(const std::vector<StatusMeaning>& meanings) {
    if (meanings.empty())
        return QStringLiteral("none");
    QStringList texts;
    for (const StatusMeaning& m : meanings)
        texts << m.text;
    return texts.join(QStringLiteral("; "));
}

} // namespace hart
