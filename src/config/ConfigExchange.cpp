/*
 * Reads a transmitter's configuration and clones one onto it. Each setting is a request step whose
 * answer is decoded into a Configuration. ReadSteps asks the common commands and adds the maker's
 * steps once command 0 shows a Korvex device. The conversion table is then read frame by frame.
 * PlanWrites compares two configurations group by group and sends only the groups that differ.
 * Clone chains four stages through callbacks: read, model check, planned writes, then a read-back
 * checked against the wanted settings.
 */
#include "config/ConfigExchange.h"

#include "hart/CodeTables.h"
#include "hart/LinkRelay.h"
#include "hart/ResponseText.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace config {
namespace {

using hart::Bytes;

// Group byte of the local display's engineering settings (commands 233, 234).
constexpr std::uint8_t kEngrGroup = 85;
// When a display scale's unit equals this code, six characters of unit text follow the two range
// floats.
constexpr int kUserDefinedUnit = 249;
constexpr int kUserUnitChars = 6;

bool IsMaker(const Identity& id) { return hart::IsKorvexDevice(id.manufacturer); }

// Compares the texts of the named fields. It relies on Fields listing both configurations in the
// same order, matching by index, and stops at the shorter list.
bool Differs(const Configuration& a, const Configuration& b, std::initializer_list<const char*> keys) {
    const auto fa = Fields(a);
    const auto fb = Fields(b);
    for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i)
        for (const char* k : keys)
            if (fa[i].key == QLatin1String(k) && fa[i].text != fb[i].text)
                return true;
    return false;
}

// A big-endian float starting at byte `at`; each caller checks the size before reading.
float FloatAt(const Bytes& b, std::size_t at) { return hart::GetFloatBE(b.data() + at); }

} // namespace

std::vector<WriteStep> PlanWrites(const Configuration& current, const Configuration& wanted) {
    std::vector<WriteStep> out;
    // Tag, descriptor and date travel in one command, so a change in any of them rewrites all
    // three.
    if (Differs(current, wanted, {"tag", "descriptor", "date"})) {
        Bytes b;
        hart::AppendAscii(b, wanted.tag, 8);
        hart::AppendAscii(b, wanted.descriptor, 16);
        hart::AppendU8(b, static_cast<unsigned>(wanted.day));
        hart::AppendU8(b, static_cast<unsigned>(wanted.month));
        // The year goes out as an offset from 1900, for example 2024 becomes 124, the reverse of
        // the read at command 13.
        hart::AppendU8(b, static_cast<unsigned>(wanted.year - 1900));
        out.push_back({18, b, QStringLiteral("tag, descriptor, date")});
    }
    if (Differs(current, wanted, {"message"})) {
        Bytes b;
        hart::AppendAscii(b, wanted.message, 32);
        out.push_back({17, b, QStringLiteral("message")});
    }
    if (Differs(current, wanted, {"finalAssembly"})) {
        Bytes b;
        hart::AppendU24(b, wanted.finalAssembly);
        out.push_back({19, b, QStringLiteral("final assembly number")});
    }
    // The unit first: a device converts its range into the new unit, and the range written next
    // is then taken in the unit it was saved in.
    const bool unitDiffers = Differs(current, wanted, {"pvUnit"});
    if (unitDiffers)
        out.push_back({44, {static_cast<std::uint8_t>(wanted.pvUnit)}, QStringLiteral("PV unit")});
    // A unit change forces the range out again even when the range fields match.
    if (unitDiffers || Differs(current, wanted, {"rangeUnit", "upperRange", "lowerRange"})) {
        Bytes b;
        hart::AppendU8(b, static_cast<unsigned>(wanted.rangeUnit));
        hart::AppendFloat(b, wanted.upperRange);
        hart::AppendFloat(b, wanted.lowerRange);
        out.push_back({35, b, QStringLiteral("range")});
    }
    if (Differs(current, wanted, {"damping"})) {
        Bytes b;
        hart::AppendFloat(b, wanted.damping);
        out.push_back({34, b, QStringLiteral("damping")});
    }
    if (Differs(current, wanted, {"transferFunction"}))
        out.push_back({47, {static_cast<std::uint8_t>(wanted.transferFunction)}, QStringLiteral("transfer function")});
    // The display's settings go only where both sides have them: the maker's own commands.
    if (wanted.displayMode && current.displayMode && *wanted.displayMode != *current.displayMode)
        out.push_back({197, {static_cast<std::uint8_t>(*wanted.displayMode)}, QStringLiteral("LCD display mode")});
    if (wanted.displayDecimals && current.displayDecimals && *wanted.displayDecimals != *current.displayDecimals)
        out.push_back({156, {static_cast<std::uint8_t>(*wanted.displayDecimals)}, QStringLiteral("LCD decimal places")});
    if (wanted.displayTransfer && current.displayTransfer && *wanted.displayTransfer != *current.displayTransfer)
        out.push_back({244, {static_cast<std::uint8_t>(*wanted.displayTransfer)}, QStringLiteral("LCD engineering transfer function")});
    // A sensor's table goes back only to the transmitter it came from, a pair of points a frame.
    if (wanted.converter && current.converter && current.SameDevice(wanted)) {
        const ConverterTable& t = *wanted.converter;
        const auto& held = current.converter->points;
        // A header change marks every frame as different, because each frame carries the header
        // again.
        const bool headerDiffers = Differs(current, wanted, {"converter"});
        // For example, with 2 points per frame and 5 points, the frames cover 0-1, 2-3 and 4, and
        // only frames with a differing point are sent.
        for (std::size_t k = 0; k < t.points.size(); k += hart::maker::kConverterPointsPerFrame) {
            const std::size_t end = std::min(t.points.size(), k + hart::maker::kConverterPointsPerFrame);
            bool differs = headerDiffers;
            for (std::size_t j = k; j < end && !differs; ++j)
                differs = j >= held.size() || held[j] != t.points[j];
            if (!differs)
                continue;
            hart::maker::ConverterFrame f;
            // Variable 1, the same variable the read request at ConverterReadStep asks for.
            f.variable = 1;
            f.sensor = static_cast<std::uint8_t>(t.sensor);
            f.unit = static_cast<std::uint8_t>(t.unit);
            f.base = t.base;
            f.baseUnit = static_cast<std::uint8_t>(t.baseUnit);
            f.points.assign(t.points.begin() + static_cast<std::ptrdiff_t>(k),
                            t.points.begin() + static_cast<std::ptrdiff_t>(end));
            out.push_back({hart::maker::kConverterWrite, hart::maker::EncodeConverter(f),
                           QStringLiteral("sensor conversion points %1-%2").arg(k).arg(end - 1)});
        }
    }
    if (wanted.displayScale && current.displayScale &&
        Differs(current, wanted, {"displayScaleUnit", "displayScaleUpper", "displayScaleLower"})) {
        const DisplayScale& s = *wanted.displayScale;
        Bytes b;
        hart::AppendU8(b, static_cast<unsigned>(s.unit));
        hart::AppendFloat(b, s.upper);
        hart::AppendFloat(b, s.lower);
        if (s.unit == kUserDefinedUnit) {
            // Cut or space-padded to exactly six Latin-1 characters, the length the read side
            // expects.
            const QByteArray text = s.userUnit.toLatin1().leftJustified(kUserUnitChars, ' ', true);
            b.insert(b.end(), text.begin(), text.end());
        }
        out.push_back({243, b, QStringLiteral("LCD engineering scale")});
    }
    return out;
}

// Compares only through Identity::SameModel; the message lists both models and the address.
QString ModelRefusal(const Configuration& wanted, const Configuration& target, int address) {
    if (wanted.identity.SameModel(target.identity))
        return {};
    return QStringLiteral("The configuration is of a %1 (manufacturer %2, device type %3); the device at address %4 is a "
                          "%5 (manufacturer %6, device type %7). A configuration is written only to a device of the "
                          "same model; nothing was written.")
        .arg(wanted.identity.ModelName())
        .arg(wanted.identity.manufacturer)
        .arg(wanted.identity.deviceType)
        .arg(address)
        .arg(target.identity.ModelName())
        .arg(target.identity.manufacturer)
        .arg(target.identity.deviceType);
}

ConfigExchange::ConfigExchange(CLinkRelay& relay) : m_sequence(relay) {}

// Command 0 comes first because its answer decides whether the maker steps are added. Each decoder
// returns false when the answer is shorter than the bytes it reads.
std::vector<ConfigExchange::Step> ConfigExchange::ReadSteps(Configuration& c) {
    std::vector<Step> s;
    s.push_back({0, {}, [this, &c](const Bytes& b) {
                     if (b.size() < 12)
                         return false;
                     c.identity.manufacturer = b[1];
                     c.identity.deviceType = b[2];
                     c.identity.universalRevision = b[4];
                     c.identity.deviceRevision = b[5];
                     c.identity.softwareRevision = b[6];
                     c.identity.hardwareRevision = b[7];
                     // The device ID comes from the 24-bit value in bytes 9 to 11.
                     c.identity.deviceId = hart::GetU24(b.data() + 9);
                     // The maker steps are handed to the sequence while it is already running, so
                     // other devices are never asked them.
                     if (IsMaker(c.identity))
                         m_sequence.Append(MakerReadSteps(c));
                     return true;
                 }});
    s.push_back({13, {}, [&c](const Bytes& b) {
                     if (b.size() < 21)
                         return false;
                     // The tag comes from bytes 0 to 5 and the descriptor from bytes 6 to 17;
                     // bytes 18 to 20 hold day, month and the year offset.
                     c.tag = hart::UnpackAscii(b.data(), 6);
                     c.descriptor = hart::UnpackAscii(b.data() + 6, 12);
                     c.day = b[18];
                     c.month = b[19];
                     c.year = 1900 + b[20];
                     return true;
                 }});
    s.push_back({12, {}, [&c](const Bytes& b) {
                     if (b.size() < 24)
                         return false;
                     c.message = hart::UnpackAscii(b.data(), 24);
                     return true;
                 }});
    s.push_back({16, {}, [&c](const Bytes& b) {
                     if (b.size() < 3)
                         return false;
                     c.finalAssembly = hart::GetU24(b.data());
                     return true;
                 }});
    s.push_back({15, {}, [&c](const Bytes& b) {
                     if (b.size() < 16)
                         return false;
                     c.alarmSelect = b[0];
                     c.transferFunction = b[1];
                     c.rangeUnit = b[2];
                     // The upper range, lower range and damping are floats at offsets 3, 7 and 11,
                     // after three single bytes.
                     c.upperRange = FloatAt(b, 3);
                     c.lowerRange = FloatAt(b, 7);
                     c.damping = FloatAt(b, 11);
                     c.writeProtect = b[15];
                     return true;
                 }});
    s.push_back({1, {}, [&c](const Bytes& b) {
                     if (b.size() < 5)
                         return false;
                     // Only the unit byte is kept, though at least five bytes are required.
                     c.pvUnit = b[0];
                     return true;
                 }});
    s.push_back({14, {}, [&c](const Bytes& b) {
                     if (b.size() < 16)
                         return false;
                     c.sensorSerial = hart::GetU24(b.data());
                     c.sensorLimitUnit = b[3];
                     c.sensorUpperLimit = FloatAt(b, 4);
                     c.sensorLowerLimit = FloatAt(b, 8);
                     c.sensorMinSpan = FloatAt(b, 12);
                     return true;
                 }});
    return s;
}

// Every step is optional (the trailing true). A refusal leaves that optional unset, and PlanWrites
// then skips the setting.
std::vector<ConfigExchange::Step> ConfigExchange::MakerReadSteps(Configuration& c) {
    std::vector<Step> s;
    s.push_back({207, {}, [&c](const Bytes& b) {
                     if (b.empty())
                         return false;
                     c.displayMode = b[0];
                     return true;
                 }, true});
    // Decimal places exist from device revision 3 on; older ones refuse the command.
    s.push_back({166, {}, [&c](const Bytes& b) {
                     if (b.empty())
                         return false;
                     c.displayDecimals = b[0];
                     return true;
                 }, true});
    s.push_back({234, {kEngrGroup}, [&c](const Bytes& b) {
                     if (b.empty())
                         return false;
                     c.displayTransfer = b[0];
                     return true;
                 }, true});
    s.push_back({233, {kEngrGroup}, [&c](const Bytes& b) {
                     if (b.size() < 9)
                         return false;
                     DisplayScale scale;
                     scale.unit = b[0];
                     scale.upper = FloatAt(b, 1);
                     scale.lower = FloatAt(b, 5);
                     if (scale.unit == kUserDefinedUnit) {
                         // A user-defined unit also needs its six characters after the nine fixed
                         // bytes.
                         if (b.size() < 9 + kUserUnitChars)
                             return false;
                         scale.userUnit = QString::fromLatin1(reinterpret_cast<const char*>(b.data() + 9), kUserUnitChars);
                     }
                     c.displayScale = scale;
                     return true;
                 }, true});
    // The conversion table is read from point 0; each answer decides whether more is asked.
    s.push_back(ConverterReadStep(c, 0));
    return s;
}

ConfigExchange::Step ConfigExchange::ConverterReadStep(Configuration& c, int first) {
    using namespace hart::maker;
    Bytes request = EncodeConverterRead({1, static_cast<std::uint8_t>(first)});
    return {kConverterRead, std::move(request),
            [this, &c, first](const Bytes& b) {
                const auto f = DecodeConverter(b.data(), b.size());
                if (!f)
                    return false;
                // A later frame fills the table created by the first one.
                ConverterTable& t = c.converter ? *c.converter : c.converter.emplace();
                t.sensor = f->sensor;
                t.unit = f->unit;
                t.base = f->base;
                t.baseUnit = f->baseUnit;
                // The device says how many points it holds; never more than a table has.
                const int highest = std::min<int>(f->highest, kConverterPoints - 1);
                // Resizing sets the table's length; every index is then numbered, so points the
                // device never sends keep their place.
                t.points.resize(static_cast<std::size_t>(highest + 1));
                for (std::size_t k = 0; k < t.points.size(); ++k)
                    t.points[k].point = static_cast<int>(k);
                int next = first;
                for (const TablePoint& p : f->points) {
                    // A point past `highest` is dropped but still moves `next` forward.
                    if (p.point <= highest)
                        t.points[static_cast<std::size_t>(p.point)] = p;
                    next = std::max(next, p.point + 1);
                }
                // An answer without new points ends the read rather than asking forever.
                if (next > first && next <= highest)
                    m_sequence.Append({ConverterReadStep(c, next)});
                return true;
            },
            true};
}

// Clears m_config before reading, so the callback sees only what this read decoded.
void ConfigExchange::Read(int address, std::function<void(const ExchangeResult&, const Configuration&)> done) {
    m_config = Configuration{};
    m_sequence.Run(address, ReadSteps(m_config), [this, done = std::move(done)](const ExchangeResult& r) { done(r, m_config); });
}

void ConfigExchange::Clone(int address, const Configuration& wanted,
                           std::function<void(const ExchangeResult&, const Configuration&)> done) {
    // Stored in a member because the later callbacks run after this call returns.
    m_wanted = wanted;
    Read(address, [this, address, done](const ExchangeResult& r, const Configuration& current) {
        if (!r.ok)
            return done(r, current);
        // The model check runs before any write, so a refused device is left untouched.
        if (const QString why = ModelRefusal(m_wanted, current, address); !why.isEmpty()) {
            ExchangeResult refused;
            refused.error = why;
            return done(refused, current);
        }
        std::vector<Step> writes;
        for (auto& w : PlanWrites(current, m_wanted))
            writes.push_back({w.command, std::move(w.data), [](const Bytes&) { return true; }});
        m_sequence.Run(address, std::move(writes), [this, address, done](const ExchangeResult& wr) {
            // After a failed write, m_config still holds the read taken before writing.
            if (!wr.ok)
                return done(wr, m_config);
            Read(address, [this, done](const ExchangeResult& rr, const Configuration& back) {
                if (!rr.ok)
                    return done(rr, back);
                ExchangeResult out;
                // Each remaining difference becomes one line: label, value read back, value
                // wanted.
                const auto left = WritableDifferences(back, m_wanted);
                out.ok = left.empty();
                for (const auto& d : left)
                    out.error += QStringLiteral("%1 reads back %2, not %3\n").arg(d.label, d.left, d.right);
                // Drops the newline after the last line; with no differences the error stays empty
                // and ok is true.
                out.error = out.error.trimmed();
                done(out, back);
            });
        });
    });
}

} // namespace config
