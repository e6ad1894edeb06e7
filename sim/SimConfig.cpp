/*
 * Turns device descriptions into devices on a SimLoop. A description comes either as
 * comma-separated key=value text (AddDeviceFromText) or as a [device…] group of an INI loop file
 * (LoadLoopFile), which may also hold a [line] group for the timing. Both paths go through Apply,
 * which checks every key into local maps, then checks the model and any address or id clash, and
 * only then adds the device and writes its fields inside loop.With. AddDefaultLoop adds a fixed
 * set of devices without those checks, and DeviceTextHelp describes the keys.
 */
#include "sim/SimConfig.h"

#include "sim/SimModels.h"
#include "sim/cmd/ServiceState.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace sim {
namespace {

// Text starting with 0x or 0X is read as hex and anything else as decimal, after trimming: "0x1F"
// gives 31, "-1" gives -1, but "-0x1" fails. On failure *value is left as it was.
bool ParseInt(const QString& text, long long* value) {
    bool ok = false;
    const QString t = text.trimmed();
    const long long v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                                 : t.toLongLong(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

using KeyValues = QList<QPair<QString, QString>>;

// These values must parse as integers from -1 to 100000; in the fault keys -1 means every answer.
const QStringList kNumberKeys = {"silent",       "badcheck",     "commerror", "commerrorcode", "busy",
                                 "refuse",       "refusecode",   "noise",     "slow",          "preambles",
                                 "revision",     "universal",    "burst",     "wrongaddress",  "wrongcommand",
                                 "cut",          "cutbytes",     "burstcommand", "burstperiod"};
const QStringList kTextKeys = {"tag", "descriptor", "message"};
// A temperature transmitter's reading on its RTD and on its thermocouple input.
const QStringList kReadingKeys = {"rtd", "tc"};
// The count a temperature transmitter measures at its cold junction (read by 223).
const QLatin1String kColdJunctionKey("cj");
// The output stage's own error before any DAC trim: analog mA = digital mA * dacgain + dacerror.
const QStringList kDacKeys = {"dacerror", "dacgain"};

// Checks every key first, so a bad device text adds nothing to the loop.
bool Apply(SimLoop& loop, const KeyValues& kv, QString* error) {
    // Defaults for keys that are not given: model KP510 and address 0. An id of -1 means one is
    // derived from the address below, and a position of -1 means the device is on the loop
    // whatever the relays do.
    QString model = QStringLiteral("KP510");
    long long address = 0;
    long long id = -1;
    long long position = -1;
    std::map<QString, long long> numbers;
    std::map<QString, QString> texts;
    std::map<QString, float> readings;
    std::map<QString, float> dac;
    std::optional<float> coldJunction;
    // When a key is repeated, the later value wins, because each branch overwrites its variable or
    // map entry.
    for (const auto& [k, v] : kv) {
        if (k == QLatin1String("model")) {
            model = v.trimmed();
        } else if (k == QLatin1String("address")) {
            // The address range is 0..63.
            if (!ParseInt(v, &address) || address < 0 || address > 63) {
                *error = QStringLiteral("address must be 0..63, not \"%1\"").arg(v);
                return false;
            }
        } else if (k == QLatin1String("id")) {
            if (!ParseInt(v, &id) || id < 0 || id > 0xFFFFFF) {
                *error = QStringLiteral("id must be 0..0xFFFFFF, not \"%1\"").arg(v);
                return false;
            }
        } else if (k == QLatin1String("position")) {
            if (!ParseInt(v, &position) || position < 0 || position > 31) {
                *error = QStringLiteral("position must be a bench relay 0..31, not \"%1\"").arg(v);
                return false;
            }
        } else if (kTextKeys.contains(k)) {
            // Tag, descriptor and message are stored in upper case, so tag=pt-1 becomes "PT-1".
            texts[k] = v.toUpper();
        } else if (kReadingKeys.contains(k)) {
            bool ok = false;
            const float f = v.trimmed().toFloat(&ok);
            if (!ok || !std::isfinite(f)) {
                *error = QStringLiteral("%1 needs a temperature, not \"%2\"").arg(k, v);
                return false;
            }
            readings[k] = f;
        } else if (k == kColdJunctionKey) {
            bool ok = false;
            const float f = v.trimmed().toFloat(&ok);
            if (!ok || !std::isfinite(f)) {
                *error = QStringLiteral("cj needs a count, not \"%1\"").arg(v);
                return false;
            }
            coldJunction = f;
        } else if (kDacKeys.contains(k)) {
            bool ok = false;
            const float f = v.trimmed().toFloat(&ok);
            // A gain far from 1 is no DAC error a trim could take out.
            const bool sane = k == QLatin1String("dacerror") ? std::fabs(f) <= 1.0f : f >= 0.9f && f <= 1.1f;
            if (!ok || !std::isfinite(f) || !sane) {
                *error = k == QLatin1String("dacerror")
                             ? QStringLiteral("dacerror needs mA between -1 and 1, not \"%1\"").arg(v)
                             : QStringLiteral("dacgain needs a factor between 0.9 and 1.1, not \"%1\"").arg(v);
                return false;
            }
            dac[k] = f;
        } else if (kNumberKeys.contains(k)) {
            long long n = 0;
            if (!ParseInt(v, &n) || n < -1 || n > 100000) {
                *error = QStringLiteral("%1 needs a number, not \"%2\"").arg(k, v);
                return false;
            }
            numbers[k] = n;
        } else {
            *error = QStringLiteral("unknown key \"%1\"").arg(k);
            return false;
        }
    }
    // The model is checked after every key has been read, case-insensitively, so a model key may
    // come anywhere in the description.
    if (!(ModelNames() + Hart7ModelNames()).contains(model, Qt::CaseInsensitive)) {
        *error = QStringLiteral("unknown model \"%1\" (known: %2)")
                     .arg(model, (ModelNames() + Hart7ModelNames()).join(QLatin1String(", ")));
        return false;
    }
    // Devices on different bench relays are never on the loop together, so they may share an
    // address and even an id (a copied one).
    const bool clash = loop.With([&](SimLoop& l) {
        for (const auto& d : l.Devices()) {
            if (position >= 0 && d->benchPosition >= 0 && d->benchPosition != position)
                continue;
            if (d->pollingAddress == address || (id >= 0 && d->deviceId == static_cast<std::uint32_t>(id)))
                return true;
        }
        return false;
    });
    if (clash) {
        *error = QStringLiteral("two devices share address %1 or id %2").arg(address).arg(id);
        return false;
    }
    // An id that was not given is derived from the address: address 5 gives 0x010005.
    if (id < 0)
        id = 0x010000 + address;
    // The device is added first, and its fields are then written inside loop.With, the same way
    // the device list was read for the clash check.
    SimDevice& d = loop.AddDevice(model, static_cast<int>(address), static_cast<std::uint32_t>(id));
    loop.With([&](SimLoop&) {
        d.benchPosition = static_cast<int>(position);
        for (const auto& [k, f] : readings)
            (k == QLatin1String("rtd") ? d.rtdReading : d.tcReading) = f;
        for (const auto& [k, f] : dac)
            (k == QLatin1String("dacerror") ? d.dacZeroTrim : d.dacGainTrim) = f;
        if (coldJunction)
            d.Ext<ServiceState>().coldJunction.extra = *coldJunction;
        for (const auto& [k, v] : texts) {
            if (k == QLatin1String("tag"))
                d.tag = v;
            else if (k == QLatin1String("descriptor"))
                d.descriptor = v;
            else
                d.message = v;
        }
        // The map is iterated in key order, so burstperiod comes after burst: burst=0 together
        // with burstperiod=500 still ends in burst mode. In the branches below, preambles is
        // clamped to 2..20, universal to 5..7, burstcommand to 0..255, and cutbytes and
        // burstperiod to at least 0.
        for (const auto& [k, n] : numbers) {
            // The range check above keeps n within -1..100000, so it fits in an int.
            const int i = static_cast<int>(n);
            if (k == QLatin1String("silent"))
                d.faults.silent = i;
            else if (k == QLatin1String("badcheck"))
                d.faults.badCheck = i;
            else if (k == QLatin1String("commerror"))
                d.faults.commError = i;
            else if (k == QLatin1String("commerrorcode"))
                d.faults.commErrorCode = static_cast<std::uint8_t>(i & 0x7F); // bit 7 is the error flag itself
            else if (k == QLatin1String("busy"))
                d.faults.busy = i;
            else if (k == QLatin1String("refuse"))
                d.faults.refuse = i;
            else if (k == QLatin1String("refusecode"))
                d.faults.refuseCode = static_cast<std::uint8_t>(i);
            else if (k == QLatin1String("noise"))
                d.faults.noise = i;
            else if (k == QLatin1String("slow"))
                d.faults.slowMs = i;
            else if (k == QLatin1String("preambles"))
                d.responsePreambles = static_cast<std::uint8_t>(std::clamp(i, 2, 20));
            else if (k == QLatin1String("revision"))
                d.deviceRevision = static_cast<std::uint8_t>(i);
            else if (k == QLatin1String("universal"))
                d.universalRevision = static_cast<std::uint8_t>(std::clamp(i, 5, 7));
            else if (k == QLatin1String("burst"))
                d.burstMode = i != 0;
            else if (k == QLatin1String("burstcommand"))
                d.burstCommand = std::clamp(i, 0, 255);
            else if (k == QLatin1String("burstperiod")) {
                d.burstPeriodMs = std::max(i, 0);
                // A positive period switches burst mode on, because sending unasked needs the
                // burst-mode bit.
                if (i > 0)
                    d.burstMode = true;
            } else if (k == QLatin1String("wrongaddress"))
                d.faults.wrongAddress = i;
            else if (k == QLatin1String("wrongcommand"))
                d.faults.wrongCommand = i;
            else if (k == QLatin1String("cut"))
                d.faults.cut = i;
            else if (k == QLatin1String("cutbytes"))
                d.faults.cutBytes = std::max(i, 0);
        }
        // The return value is not used here.
        return 0;
    });
    return true;
}

} // namespace

// Parts are split at commas and empty parts are dropped. Each key is trimmed and lower-cased, and
// each value is trimmed. Example: "KT410, Address=2, tag=tt-1" gives model KT410, address 2 and
// tag "TT-1". A value cannot itself contain a comma.
bool AddDeviceFromText(SimLoop& loop, const QString& text, QString* error) {
    KeyValues kv;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        // A part without '=', or one that begins with '=', is taken whole as a model name. For
        // "=x" the model check in Apply then fails.
        if (eq <= 0) {
            // A bare word is a model name.
            kv.append({QStringLiteral("model"), part.trimmed()});
            continue;
        }
        kv.append({part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed()});
    }
    return Apply(loop, kv, error);
}

bool LoadLoopFile(SimLoop& loop, const QString& path, QString* error) {
    if (!QFileInfo(path).isReadable()) {
        *error = QStringLiteral("%1: cannot read the file").arg(path);
        return false;
    }
    // The readability check comes first, so a missing file is reported as unreadable rather than
    // left to QSettings, which would just read no groups.
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("%1: not a valid loop file").arg(path);
        return false;
    }
    const QStringList groups = ini.childGroups();
    // Groups that are neither "line" nor start with "device" are skipped. The first device that
    // fails stops the load, and devices from earlier groups stay on the loop.
    for (const QString& g : groups) {
        ini.beginGroup(g);
        if (g.compare(QLatin1String("line"), Qt::CaseInsensitive) == 0) {
            // Only baud and turnaround are read from the line group; a missing key keeps the
            // loop's current value.
            LineTiming t = loop.Timing();
            t.baudRate = ini.value(QStringLiteral("baud"), t.baudRate).toInt();
            t.turnaroundMs = ini.value(QStringLiteral("turnaround"), t.turnaroundMs).toInt();
            loop.SetTiming(t);
        } else if (g.startsWith(QLatin1String("device"), Qt::CaseInsensitive)) {
            KeyValues kv;
            // Keys are lower-cased here because Apply compares them in lower case; the values are
            // passed on as text.
            for (const QString& k : ini.childKeys())
                kv.append({k.toLower(), ini.value(k).toString()});
            QString why;
            if (!Apply(loop, kv, &why)) {
                *error = QStringLiteral("%1 [%2]: %3").arg(path, g, why);
                return false;
            }
        }
        ini.endGroup();
    }
    return true;
}

// Adds seven devices at addresses 0..6, each with its tag and last calibration date. This skips
// Apply, so there is no model or clash check.
void AddDefaultLoop(SimLoop& loop) {
    struct Row {
        const char* model;
        int address;
        std::uint32_t id;
        const char* tag;
        int year, month, day; // last calibration
    };
    const Row rows[] = {
        {"KP510", 0, 0x00A101, "PT-101", 2024, 3, 14},  {"KT410", 1, 0x00B201, "TT-201", 2023, 11, 2},
        {"KP520", 2, 0x00A302, "PT-302", 2024, 1, 22},  {"KF610", 3, 0x00C401, "FT-401", 2022, 9, 30},
        {"KL710", 4, 0x00D501, "LT-501", 2024, 5, 7},   {"KP510F", 5, 0x00A605, "FT-605", 2023, 6, 19},
        {"3051", 6, 0x3051A7, "PT-FRGN", 2019, 4, 11},
    };
    for (const auto& r : rows) {
        SimDevice& d = loop.AddDevice(QLatin1String(r.model), r.address, r.id);
        loop.With([&](SimLoop&) {
            d.tag = QLatin1String(r.tag);
            d.year = r.year;
            d.month = r.month;
            // The day is returned only so that the lambda yields a value, just as Apply's lambda
            // returns 0.
            return d.day = r.day;
        });
    }
}

// %1 is filled with every known model name, joined by spaces.
QString DeviceTextHelp() {
    return QStringLiteral(
        "Device: comma-separated key=value pairs\n"
        "  model=NAME      %1\n"
        "  address=N       polling address 0..63 (default 0)\n"
        "  id=N            device id, 24 bits (decimal or 0x...)\n"
        "  position=N      on the loop only while bench relay N (0..31) is on; devices on\n"
        "                  different relays may share an address and an id\n"
        "  tag=TEXT descriptor=TEXT message=TEXT\n"
        "  preambles=N revision=N universal=5..7\n"
        "  burst=1         answers carry the burst-mode bit in their address\n"
        "  burstperiod=MS  burst mode: the answer to burstcommand goes out unasked every MS\n"
        "  burstcommand=N  the command a device in burst mode sends (default 1)\n"
        "  rtd=T tc=T      temperature read on the RTD and on the thermocouple input\n"
        "  cj=COUNT        the count measured at the cold junction\n"
        "  dacerror=MA dacgain=F  the output's error until a DAC trim: analog = digital * F + MA\n"
        "Faults (N answers, -1 = always): silent=N badcheck=N commerror=N busy=N\n"
        "  refuse=N refusecode=C noise=N slow=MS\n"
        "  commerrorcode=C  the error bits the device reports (default 0x08, checksum)\n"
        "  wrongaddress=N   answers carry another device's address\n"
        "  wrongcommand=N   answers carry the next command number\n"
        "  cut=N cutbytes=B answers stop after their first B bytes (default 8)\n")
        .arg((ModelNames() + Hart7ModelNames()).join(QLatin1String(" ")));
}

} // namespace sim
