// The maker's calibration tables: the sensor input conversion table (153/163, 20 points per
// variable), the operating temperature compensation tables (171/181, 10 points per variable and
// compensation type) with the coefficients derived from them (182), the self compensation
// entries (174) and the calibration mode (175/185).
// Reads answer at most two points from the index asked; writes store the points whose numbers are
// in the table and echo the request.
#include "hart/CodeTables.h"
#include "sim/cmd/ServiceState.h"

#include <cmath>

namespace sim {
namespace {

using namespace hart::maker;

// Read answers carry at most this many points.
constexpr std::size_t kPointsPerAnswer = 2;

bool HasVariable(const SimDevice& d, int variable) {
    // Variables are numbered from 1: 1 is the primary and 2 onward are the secondaries. With three
    // secondaries, 1 to 4 are valid.
    return variable >= 1 && variable <= 1 + static_cast<int>(d.secondary.size());
}
bool KnownSensor(const SimDevice& d, int code) {
    // A sensor counts as known if either the device-type sensor table or the MS sensor table lists
    // it.
    return hart::GetSensorIndex(d.deviceType, code) >= 0 || hart::GetMSSensorIndex(code) >= 0;
}
// A unit must be in the unit table and must not be 250.
bool KnownUnit(int code) { return code != 250 && hart::FindCodeIndex(hart::UnitTable(), code) >= 0; }
bool KnownType(int code) { return hart::FindCodeIndex(hart::CompensationTypeTable(), code) >= 0; }

// Points from index `first` on, at most two, as the switches allow.
template <std::size_t N>
std::vector<TablePoint> Slice(const TableState& s, const std::array<TablePoint, N>& points, int first) {
    std::vector<TablePoint> out;
    if (s.answerWithoutPoints)
        return out;
    // A negative first index starts at 0, and a first index at or past N gives no points. For
    // example, with N = 20 and first = 19, one point is returned.
    for (std::size_t i = static_cast<std::size_t>(std::max(first, 0)); i < N && out.size() < kPointsPerAnswer; ++i)
        out.push_back(points[i]);
    return out;
}

} // namespace

// A table is made on the first request for a variable and kept in the map, so later reads and
// writes share it; a std::map reference stays valid when other entries are inserted.
ConverterTable& ConverterOf(SimDevice& d, int variable) {
    auto& tables = d.Ext<TableState>().converter;
    auto it = tables.find(variable);
    if (it == tables.end()) {
        ConverterTable t;
        // The sensor is the device type's sensor code 0, and a negative code is stored as 0.
        t.sensor = static_cast<std::uint8_t>(std::max(0, hart::GetSensorCode(d.deviceType, 0)));
        t.unit = d.pvUnit;
        t.base = 1.0f;
        for (int k = 0; k < kConverterPoints; ++k) {
            // Points are evenly spaced: counts run from 4096 to 61440 and values from the lower to
            // the upper range. For example, the last k gives f = 1, so the point holds 61440 and
            // upperRange.
            const float f = static_cast<float>(k) / (kConverterPoints - 1);
            t.points[static_cast<std::size_t>(k)] = {k, 4096.0f + 57344.0f * f,
                                                     d.lowerRange + (d.upperRange - d.lowerRange) * f, true};
        }
        it = tables.emplace(variable, t).first;
    }
    return it->second;
}

CompensationTable& CompensationOf(SimDevice& d, int variable, int type) {
    auto& tables = d.Ext<TableState>().compensation;
    auto it = tables.find({variable, type});
    if (it == tables.end()) {
        CompensationTable t;
        // Types with a fixed base take its value and unit; the others start at base 1 in the PV
        // unit.
        if (const auto fixed = FixedCompensationBase(type)) {
            t.base = fixed->base;
            t.baseUnit = static_cast<std::uint8_t>(fixed->unit);
        } else {
            t.base = 1.0f;
            t.baseUnit = d.pvUnit;
        }
        for (int k = 0; k < kCompensationPoints; ++k)
            t.points[static_cast<std::size_t>(k)] = {k, -40.0f + 14.0f * static_cast<float>(k), 0.0f, true};
        it = tables.emplace(std::pair(variable, type), t).first;
    }
    return it->second;
}

void RegisterTableCommands(CommandTable& t) {
    t.Add(kConverterRead, [](SimDevice& d, const Request& r) {
        const auto q = DecodeConverterRead(r.data.data(), r.data.size());
        if (!q)
            return Refuse(kTooFewDataBytes);
        if (!HasVariable(d, q->variable))
            return Refuse(kInvalidVariable);
        const TableState& s = d.Ext<TableState>();
        const ConverterTable& table = ConverterOf(d, q->variable);
        ConverterFrame f;
        f.variable = q->variable;
        f.sensor = table.sensor;
        f.unit = table.unit;
        f.base = table.base;
        f.baseUnit = table.baseUnit;
        // Unless a test sets reportedHighest, the highest index reported is kConverterPoints - 1.
        f.highest = static_cast<std::uint8_t>(s.reportedHighest >= 0 ? s.reportedHighest : kConverterPoints - 1);
        f.points = Slice(s, table.points, q->first);
        return Ok(EncodeConverter(f));
    });
    t.Add(kConverterWrite, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, kConverterHeaderBytes))
            return *refusal;
        const ConverterFrame f = *DecodeConverter(r.data.data(), r.data.size());
        if (!HasVariable(d, f.variable))
            return Refuse(kInvalidVariable);
        if (!KnownSensor(d, f.sensor))
            return Refuse(kInvalidSensorOrType);
        if (!KnownUnit(f.unit))
            return Refuse(kInvalidUnit);
        if (!std::isfinite(f.base))
            return Refuse(kInvalidBaseValue);
        ConverterTable& table = ConverterOf(d, f.variable);
        table.sensor = f.sensor;
        table.unit = f.unit;
        table.base = f.base;
        table.baseUnit = f.baseUnit;
        // Header fields are always replaced, but points whose number lies past the table are
        // skipped, and each kept point goes to its own index.
        for (const TablePoint& p : f.points)
            if (p.point < kConverterPoints)
                table.points[static_cast<std::size_t>(p.point)] = p;
        d.MarkChanged();
        return Ok(r.data);
    });

    t.Add(kCompensationRead, [](SimDevice& d, const Request& r) {
        const auto q = DecodeCompensationRead(r.data.data(), r.data.size());
        if (!q)
            return Refuse(kTooFewDataBytes);
        if (!HasVariable(d, q->variable))
            return Refuse(kInvalidVariable);
        if (!KnownType(q->type))
            return Refuse(kInvalidSensorOrType);
        const TableState& s = d.Ext<TableState>();
        const CompensationTable& table = CompensationOf(d, q->variable, q->type);
        CompensationFrame f;
        f.variable = q->variable;
        f.unit = table.unit;
        f.type = q->type;
        f.base = table.base;
        f.baseUnit = table.baseUnit;
        // The default here is the point count, kCompensationPoints, not the highest index as with
        // the converter.
        f.count = static_cast<std::uint8_t>(s.reportedHighest >= 0 ? s.reportedHighest : kCompensationPoints);
        f.points = Slice(s, table.points, q->first);
        return Ok(EncodeCompensation(f));
    });
    t.Add(kCompensationWrite, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, kCompensationHeaderBytes))
            return *refusal;
        const CompensationFrame f = *DecodeCompensation(r.data.data(), r.data.size());
        if (!HasVariable(d, f.variable))
            return Refuse(kInvalidVariable);
        if (!KnownType(f.type))
            return Refuse(kInvalidSensorOrType);
        if (!std::isfinite(f.base))
            return Refuse(kInvalidBaseValue);
        // For fixed-base types the base unit is neither checked nor stored, but the unit still is.
        if (!FixedCompensationBase(f.type) && !KnownUnit(f.baseUnit))
            return Refuse(kInvalidUnit);
        CompensationTable& table = CompensationOf(d, f.variable, f.type);
        table.unit = f.unit;
        if (!FixedCompensationBase(f.type)) {
            table.base = f.base;
            table.baseUnit = f.baseUnit;
        }
        for (const TablePoint& p : f.points)
            if (p.point < kCompensationPoints)
                table.points[static_cast<std::size_t>(p.point)] = p;
        d.MarkChanged();
        return Ok(r.data);
    });

    // The coefficients of the reference-voltage table of the first variable: a straight line
    // through its lowest and highest used counts (value = c0 + c1 x count).
    t.Add(kCompensationCoefficients, [](SimDevice& d, const Request&) {
        // This always uses variable 1, type 1, and creates the table if it is absent.
        const CompensationTable& table = CompensationOf(d, 1, 1);
        const TablePoint* low = nullptr;
        const TablePoint* high = nullptr;
        for (const TablePoint& p : table.points) {
            // Unused points and points with a zero count are ignored. With the default table all
            // ten are used: low is -40, high is 86, and every value is 0, so slope and offset are
            // both 0.
            if (!p.used || p.first == 0.0f)
                continue;
            if (!low || p.first < low->first)
                low = &p;
            if (!high || p.first > high->first)
                high = &p;
        }
        float slope = 0.0f;
        float offset = 0.0f;
        // At least two distinct counts are needed; otherwise slope and offset stay 0.
        if (low && high && high->first != low->first) {
            slope = (high->second - low->second) / (high->first - low->first);
            offset = low->second - slope * low->first;
        }
        // Four fixed leading bytes are followed by offset and then slope.
        hart::Bytes b{1, 0, 1, 241};
        hart::AppendFloat(b, offset);
        hart::AppendFloat(b, slope);
        return Ok(b);
    });

    t.Add(kSelfCompensation, [](SimDevice& d, const Request& r) {
        // The request must hold the variable byte and at least one entry.
        if (auto refusal = WriteRefusal(d, r, 1 + kSelfCompensationEntryBytes))
            return *refusal;
        const SelfCompensationFrame f = *DecodeSelfCompensation(r.data.data(), r.data.size());
        if (!HasVariable(d, f.variable))
            return Refuse(kInvalidVariable);
        // Every entry is checked before any is stored, so one bad entry leaves the map unchanged;
        // if a type appears twice, the later entry wins.
        for (const SelfCompensationEntry& e : f.entries) {
            if (!KnownType(e.type))
                return Refuse(kInvalidSensorOrType);
            if (e.mode >= kSelfCompensationModes || !std::isfinite(e.value))
                return Refuse(kInvalidSelection);
        }
        for (const SelfCompensationEntry& e : f.entries)
            d.Ext<TableState>().selfCompensation[e.type] = e;
        d.MarkChanged();
        return Ok(r.data);
    });

    t.Add(kCalibrationRead, [](SimDevice& d, const Request&) {
        return Ok(EncodeCalibrationMode(d.Ext<TableState>().calibration));
    });
    t.Add(kCalibrationWrite, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, 5))
            return *refusal;
        const CalibrationMode c = *DecodeCalibrationMode(r.data.data(), r.data.size());
        // A non-finite value refuses the write; the mode byte is stored as decoded.
        if (!std::isfinite(c.value))
            return Refuse(kInvalidSelection);
        d.Ext<TableState>().calibration = c;
        d.MarkChanged();
        return Ok(EncodeCalibrationMode(c));
    });
}

} // namespace sim
