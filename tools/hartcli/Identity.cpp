// search and identify: command 0 and then command 13 at each address, as the device search does,
// and the device record the link filled from the answers.
#include "Cli.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace cli {
namespace {

// Holds what one address gave during a search or identify. The printers use it to decide which of
// the link's recorded fields were really read this time.
struct Found {
    int address = 0;
    bool tagRead = false;  // command 13 answered with data
    int deviceStatus = 0;  // of the identity answer
    bool longTagRead = false; // command 20 (HART 7 devices) answered with data
};

// An identity requires an answer to command 0 with data. A status-only answer or one with another
// command number does not count.
bool Identified(const hart::Outcome& out) { return out.ok() && out.command == 0 && out.dataCount > 0; }

// Command 0, and command 13 when the device answered. Returns the outcome of command 0; a
// command 0 answer without data, or carrying another command number, counts as a failure (no
// identity).
hart::Outcome Identify(hart::LinkSession& s, Found* found) {
    // Cleared first so that a failed command 0 never leaves tagRead set from an earlier call.
    found->tagRead = false;
    const hart::Outcome id = s.Transact(found->address, 0, {}, false);
    if (!Identified(id))
        return id;
    found->deviceStatus = id.deviceStatus;
    // Command 13 is sent only after a good identity. If it fails, tagRead stays false, but the
    // identify still counts as a success.
    const hart::Outcome tag = s.Transact(found->address, 13, {}, false);
    found->tagRead = tag.ok() && tag.command == 13 && tag.dataCount > 0;
    found->longTagRead = false;
    // Command 20 is tried only when the link recorded an expanded identity for this address from
    // the command 0 answer.
    if (s.Comm().HasExpandedIdentity(found->address)) {
        const hart::Outcome longTag = s.Transact(found->address, 20, {}, false);
        found->longTagRead = longTag.ok() && longTag.command == 20 && longTag.dataCount > 0;
    }
    return id;
}

// The id is printed as six uppercase hex digits, so 43981 shows as "0x00ABCD".
QString HexId(std::int32_t id) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(id, 6, 16, QLatin1Char('0')).toUpper();
}

// The value is zero-padded to the given number of digits, so Hex(0x1A, 4) gives "0x001A".
QString Hex(int value, int digits) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Manufacturer and device type as a user reads them: HART 7 codes in hex, as registered.
QString ManufacturerText(const CHartComm& c, int a) {
    // Expanded-identity codes are shown as four hex digits. Older ones are shown in decimal, each
    // followed by the name from the link.
    const QString code = c.HasExpandedIdentity(a) ? Hex(c.GetManufacturerCode(a), 4) : QString::number(c.GetManufacturerCode(a));
    return QStringLiteral("%1 (%2)").arg(code, c.GetManufacturerName(a));
}
QString DeviceTypeText(const CHartComm& c, int a) {
    const QString code = c.HasExpandedIdentity(a) ? Hex(c.GetDeviceTypeCode(a), 4) : QString::number(c.GetDeviceTypeCode(a));
    return QStringLiteral("%1 (%2)").arg(code, c.GetDeviceTypeName(a));
}

// The result is empty when command 13 was not read or the recorded year is negative. Callers map
// empty to null, "-", "(not read)" or "(invalid)".
QString DateText(const CHartComm& c, int address, bool tagRead) {
    if (!tagRead || c.GetDateYear(address) < 0)
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(c.GetDateYear(address), 4, 10, QLatin1Char('0'))
        .arg(c.GetDateMonth(address), 2, 10, QLatin1Char('0'))
        .arg(c.GetDateDay(address), 2, 10, QLatin1Char('0'));
}

// Keys are inserted in the order they should appear, and ordered_json keeps that order. Tag,
// descriptor and date are null unless command 13 answered, instead of whatever the record holds.
// The hart7 object is present only when the link's device record has an expanded identity, and its
// long_tag is null unless command 20 answered.
Json DeviceJson(const CHartComm& c, const Found& f) {
    const int a = f.address;
    int universal = 0, device = 0, hardware = 0, software = 0;
    c.GetRevisions(a, universal, device, hardware, software);
    const QString date = DateText(c, a, f.tagRead);
    Json j;
    j["address"] = a;
    j["manufacturer"] = c.GetManufacturerCode(a);
    j["manufacturer_name"] = c.GetManufacturerName(a).toStdString();
    j["device_type"] = c.GetDeviceTypeCode(a);
    j["model"] = c.GetDeviceTypeName(a).toStdString();
    j["device_id"] = c.GetDeviceId(a);
    j["unique_id"] = c.GetUniqueIdText(a).trimmed().toStdString();
    j["tag"] = f.tagRead ? Json(c.GetTag(a).toStdString()) : Json(nullptr);
    j["descriptor"] = f.tagRead ? Json(c.GetDescriptor(a).toStdString()) : Json(nullptr);
    j["date"] = date.isEmpty() ? Json(nullptr) : Json(date.toStdString());
    j["revisions"] = Json{{"universal", universal}, {"device", device}, {"software", software}, {"hardware", hardware}};
    j["request_preambles"] = c.GetRequestPreambles(a);
    j["device_status"] = f.deviceStatus;
    if (const CHartDevice* d = c.FindDevice(a); d && d->HasExpandedIdentity()) {
        j["hart7"] = Json{{"expanded_device_type", Hex(d->m_nExpandedDeviceType, 4).toStdString()},
                          {"manufacturer_id", Hex(d->m_nManufacturerId, 4).toStdString()},
                          {"private_label", Hex(d->m_nPrivateLabel, 4).toStdString()},
                          {"hardware_revision", d->HardwareRevisionNumber()},
                          {"physical_signalling", d->PhysicalSignallingCode()},
                          {"config_change_counter", d->m_nConfigChangeCounter},
                          {"device_variables", d->m_nMaxDeviceVariables},
                          {"device_profile", d->m_nDeviceProfile},
                          {"long_tag", f.longTagRead ? Json(d->m_strLongTag.toStdString()) : Json(nullptr)}};
    }
    return j;
}

// Each column's width is the longest cell in it, including the header row. Every cell except the
// last in a row gets that width plus two spaces, and the last cell is not padded. Rows may differ
// in length, since widths grow as longer rows appear.
void PrintTable(const std::vector<QStringList>& rows) {
    std::vector<int> widths;
    for (const QStringList& row : rows)
        for (int i = 0; i < row.size(); ++i) {
            if (static_cast<int>(widths.size()) <= i)
                widths.push_back(0);
            widths[static_cast<std::size_t>(i)] = std::max(widths[static_cast<std::size_t>(i)], static_cast<int>(row[i].size()));
        }
    for (const QStringList& row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[static_cast<std::size_t>(i)] + 2) : row[i];
        std::printf("%s\n", line.toUtf8().constData());
    }
}

// The cell order must match the header row built in RunSearch. The long tag is preferred over the
// command 13 tag. DateText is passed true because tagRead is already checked here.
QStringList DeviceRow(const CHartComm& c, const Found& f) {
    const int a = f.address;
    return {QString::number(a),
            c.HasExpandedIdentity(a)
                ? QStringLiteral("%1 %2").arg(Hex(c.GetManufacturerCode(a), 4), c.GetManufacturerName(a)).trimmed()
                : QStringLiteral("%1 %2").arg(c.GetManufacturerCode(a)).arg(c.GetManufacturerName(a)).trimmed(),
            c.GetDeviceTypeName(a),
            HexId(c.GetDeviceId(a)),
            c.GetUniqueIdText(a).trimmed(),
            f.longTagRead ? QLatin1Char('"') + c.GetLongTag(a) + QLatin1Char('"')
            : f.tagRead   ? QLatin1Char('"') + c.GetTag(a) + QLatin1Char('"')
                          : QStringLiteral("-"),
            f.tagRead && !DateText(c, a, true).isEmpty() ? DateText(c, a, true) : QStringLiteral("-")};
}

// Labels are left-aligned to 19 columns. "(invalid)" marks a command 13 answer whose date was
// unusable, while "(not read)" marks a missing answer. The extra lines appear only for a device
// record with an expanded identity.
void PrintDeviceText(const CHartComm& c, const Found& f) {
    const int a = f.address;
    int universal = 0, device = 0, hardware = 0, software = 0;
    c.GetRevisions(a, universal, device, hardware, software);
    const QString date = DateText(c, a, f.tagRead);
    const QString notRead = QStringLiteral("(not read)");
    const std::pair<const char*, QString> lines[] = {
        {"address", QString::number(a)},
        {"manufacturer", ManufacturerText(c, a)},
        {"device type", DeviceTypeText(c, a)},
        {"device id", QStringLiteral("%1 (%2)").arg(c.GetDeviceId(a)).arg(HexId(c.GetDeviceId(a)))},
        {"unique id", c.GetUniqueIdText(a).trimmed()},
        {"tag", f.tagRead ? QLatin1Char('"') + c.GetTag(a) + QLatin1Char('"') : notRead},
        {"descriptor", f.tagRead ? QLatin1Char('"') + c.GetDescriptor(a) + QLatin1Char('"') : notRead},
        {"date", date.isEmpty() ? (f.tagRead ? QStringLiteral("(invalid)") : notRead) : date},
        {"revisions", QStringLiteral("universal %1, device %2, software %3, hardware %4")
                          .arg(universal).arg(device).arg(software).arg(hardware)},
        {"request preambles", QString::number(c.GetRequestPreambles(a))},
        {"device status", QString::fromStdString(StatusText(f.deviceStatus))},
    };
    for (const auto& [key, value] : lines)
        std::printf("%-19s%s\n", key, value.toUtf8().constData());
    if (const CHartDevice* d = c.FindDevice(a); d && d->HasExpandedIdentity()) {
        const std::pair<const char*, QString> more[] = {
            {"long tag", f.longTagRead ? QLatin1Char('"') + d->m_strLongTag + QLatin1Char('"') : notRead},
            {"hardware", QStringLiteral("revision %1, physical signalling %2")
                             .arg(d->HardwareRevisionNumber())
                             .arg(d->PhysicalSignallingCode())},
            {"private label", Hex(d->m_nPrivateLabel, 4)},
            {"config changes", QString::number(d->m_nConfigChangeCounter)},
        };
        for (const auto& [key, value] : more)
            std::printf("%-19s%s\n", key, value.toUtf8().constData());
    }
}

} // namespace

// Addresses 0 to 15 are scanned unless --from or --to says otherwise. Once the options are taken,
// any argument left over is a usage error.
int RunSearch(hart::LinkSession& s, const Options& o, QStringList args) {
    int from = 0, to = 15;
    if (!TakeIntOption(args, "--from", 0, 63, &from, "search") || !TakeIntOption(args, "--to", 0, 63, &to, "search"))
        return kUsage;
    if (!args.isEmpty() || from > to) {
        std::fprintf(stderr, "hartcli search: usage: search [--from A] [--to B] with A <= B\n");
        return kUsage;
    }
    CHartComm& comm = s.Comm();
    // As the device search: two attempts per request unless told otherwise.
    if (o.retries < 0)
        comm.SetRetryCount(2);
    // Every kept device record is dropped first, so the link holds only the devices this scan
    // finds.
    comm.RemoveAllDevices();
    std::vector<Found> found;
    for (int address = from; address <= to; ++address) {
        // Aggregate initialisation sets the address, tagRead and deviceStatus, and longTagRead
        // keeps its default of false.
        Found f{address, false, 0};
        const hart::Outcome id = Identify(s, &f);
        // A link-level failure ends the whole scan, because later addresses could not be reached
        // either. No response at an address only skips that address.
        if (id.kind == hart::Outcome::PortLost || id.kind == hart::Outcome::WriteFailed ||
            id.kind == hart::Outcome::NotConnected)
            return ReportFailure(o, address, id);
        // An answer that is not an identity is reported on stderr and then skipped like silence.
        if (id.ok() && !Identified(id))
            std::fprintf(stderr, "hartcli search: address %d %s\n", address, FailureText(id).c_str());
        if (!Identified(id))
            continue;
        found.push_back(f);
        // In JSON mode each device is printed as soon as it is found. The text table waits until
        // the scan ends.
        if (o.json)
            PrintJson(DeviceJson(comm, f));
    }
    if (!o.json && !found.empty()) {
        std::vector<QStringList> rows{{QStringLiteral("ADDR"), QStringLiteral("MANUFACTURER"), QStringLiteral("MODEL"),
                                       QStringLiteral("DEVICE ID"), QStringLiteral("UNIQUE ID"), QStringLiteral("TAG"),
                                       QStringLiteral("DATE")}};
        for (const Found& f : found)
            rows.push_back(DeviceRow(comm, f));
        PrintTable(rows);
    }
    // An empty result exits with kNoResponse in both the JSON and the text mode.
    if (found.empty()) {
        std::fprintf(stderr, "hartcli search: no device answered at addresses %d to %d\n", from, to);
        return kNoResponse;
    }
    return kOk;
}

int RunIdentify(hart::LinkSession& s, const Options& o, const QStringList& args) {
    int address = 0;
    if (args.size() != 1 || !ParseInt(args[0], 0, 63, &address)) {
        std::fprintf(stderr, "hartcli identify: needs one polling address 0..63\n");
        return kUsage;
    }
    Found f{address, false, 0};
    const hart::Outcome id = Identify(s, &f);
    // Any failure, including a command 0 answer without data, exits with that outcome's code
    // through ReportFailure, and nothing is printed about the device.
    if (!Identified(id))
        return ReportFailure(o, address, id);
    if (o.json)
        PrintJson(DeviceJson(s.Comm(), f));
    else
        PrintDeviceText(s.Comm(), f);
    return kOk;
}

} // namespace cli
