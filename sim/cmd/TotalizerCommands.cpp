// The KP510F's flow output: flow range (189/179), pulse scale (188/178), pulse width (237/247) and
// the total's reset (177). Other models do not know these commands.
#include "hart/Codecs.h"
#include "hart/CodeTables.h"
#include "sim/cmd/UserMenuCommands.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

using namespace hart;

// Integration step of the total, in seconds of the device clock; a long gap uses fewer, longer
// steps so a device left alone for days is still brought up to date at once.
constexpr double kStepS = 1.0;
// With kStepS at 1 s, a gap longer than 100000 s is split into kMaxSteps longer steps. For
// example, a gap of 200000 s becomes 100000 steps of 2 s each.
constexpr int kMaxSteps = 100000;
// These are the bounds for command 178. A scale below kMinPulseScale (or NaN) is refused with 4,
// and one above kMaxPulseScale with 3.
constexpr float kMinPulseScale = 0.0005f;
constexpr float kMaxPulseScale = 20000.0f;

// This is the predicate for AddFor: every command registered here answers only when deviceType
// equals kFlowDeviceType.
bool IsFlowTransmitter(const SimDevice& d, const Request&) { return d.deviceType == kFlowDeviceType; }

// The reply of 189 and 179 is the unit byte, then the lower value, then the upper value as floats.
Reply FlowRange(const FlowTotalizer& f) {
    Bytes b;
    AppendU8(b, f.unit);
    AppendFloat(b, f.lower);
    AppendFloat(b, f.upper);
    return Ok(b);
}

Reply PulseScale(const FlowTotalizer& f) {
    Bytes b;
    AppendFloat(b, f.pulseScale);
    return Ok(b);
}

} // namespace

// The seconds of one time unit of a flow unit, found from the ending of its label in
// FlowUnitTable. For example, a label ending in "/min" gives 60, so a flow of 30 held for 120 s
// adds 30*120/60 = 60 to the total. An unknown code, or a label with none of the four endings,
// gives 0.
double FlowUnitSeconds(int unitCode) {
    if (FindCodeIndex(FlowUnitTable(), unitCode) < 0)
        return 0.0;
    const QString label = GetCodeName(FlowUnitTable(), unitCode);
    if (label.endsWith(QLatin1String("/s")))
        return 1.0;
    if (label.endsWith(QLatin1String("/min")))
        return 60.0;
    if (label.endsWith(QLatin1String("/hr")))
        return 3600.0;
    if (label.endsWith(QLatin1String("/day")))
        return 86400.0;
    return 0.0;
}

// The process value's share of the device range is clamped to 0..1, then its square root is mapped
// onto lower..upper. Example: a range of 0..100, a PV of 25 and a flow range of 0..200 give a
// ratio of 0.25, a root of 0.5 and a flow of 100. A zero span gives lower.
float FlowTotalizer::FlowAt(const SimDevice& d, double t) const {
    const float span = d.upperRange - d.lowerRange;
    const float ratio = span != 0.0f ? std::clamp((d.ProcessValueAt(t) - d.lowerRange) / span, 0.0f, 1.0f) : 0.0f;
    return lower + (upper - lower) * std::sqrt(ratio);
}

// Without a clock, now is 0. When now is not past m_updatedAt nothing changes, so a second call at
// the same time adds nothing.
void FlowTotalizer::Advance(const SimDevice& d) {
    const double now = d.clock ? d.clock() : 0.0;
    if (now <= m_updatedAt)
        return;
    const double seconds = FlowUnitSeconds(unit);
    const double gap = now - m_updatedAt;
    // For example, a gap of 2.5 s gives ceil(2.5) = 3 steps, each with a dt of about 0.833 s.
    const int steps = static_cast<int>(std::clamp(std::ceil(gap / kStepS), 1.0, static_cast<double>(kMaxSteps)));
    const double dt = gap / steps;
    double volume = 0.0;
    for (int i = 0; i < steps; ++i) {
        const double t0 = m_updatedAt + dt * i;
        // Trapezoids; a reverse flow (a range below zero) does not count down.
        const double a = std::max(0.0f, FlowAt(d, t0));
        const double b = std::max(0.0f, FlowAt(d, t0 + dt));
        volume += (a + b) / 2.0 * dt;
    }
    // With an unknown unit the volume is dropped, but m_updatedAt still moves on, so that flow is
    // never counted later.
    if (seconds > 0.0)
        total += volume / seconds;
    m_updatedAt = now;
}

void FlowTotalizer::Reset(const SimDevice& d) {
    // Advancing first moves the time stamp up to now. Without it, the next Advance would add the
    // flow from before the reset.
    Advance(d);
    total = 0.0;
}

std::uint64_t FlowTotalizer::Pulses() const {
    // Only whole pulses are counted, truncated. For example, a total of 12.7 with a scale of 0.5
    // gives 25. A scale of zero or less gives 0.
    return pulseScale > 0.0f ? static_cast<std::uint64_t>(total / pulseScale) : 0;
}

void RegisterTotalizerCommands(CommandTable& t) {
    t.AddFor(189, IsFlowTransmitter, [](SimDevice& d, const Request&) {
        FlowTotalizer& f = d.Ext<FlowTotalizer>();
        // Each read first brings the total up to date.
        f.Advance(d);
        return FlowRange(f);
    });
    t.AddFor(179, IsFlowTransmitter, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, 9))
            return *refusal;
        // The nine data bytes are a unit byte and two big-endian floats, at offsets 1 and 5.
        const std::uint8_t unit = r.data[0];
        const float lower = GetFloatBE(&r.data[1]);
        const float upper = GetFloatBE(&r.data[5]);
        // Code 250 is refused by name. So is any unit FlowUnitSeconds cannot map, so the total
        // never counts in a unit it would drop.
        if (unit == 250 || FlowUnitSeconds(unit) <= 0.0)
            return Refuse(10);
        if (!std::isfinite(lower) || !std::isfinite(upper))
            return Refuse(2);
        if (upper <= lower)
            return Refuse(29); // invalid span
        FlowTotalizer& f = d.Ext<FlowTotalizer>();
        f.Advance(d); // what flowed so far counts in the old range
        f.unit = unit;
        f.lower = lower;
        f.upper = upper;
        d.MarkChanged();
        return FlowRange(f);
    });
    t.AddFor(188, IsFlowTransmitter, [](SimDevice& d, const Request&) { return PulseScale(d.Ext<FlowTotalizer>()); });
    t.AddFor(178, IsFlowTransmitter, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, 4))
            return *refusal;
        const float scale = GetFloatBE(r.data.data());
        // The negated comparison also refuses NaN.
        if (!(scale >= kMinPulseScale))
            return Refuse(4); // too small (0 would put out pulses without end)
        if (scale > kMaxPulseScale)
            return Refuse(3);
        FlowTotalizer& f = d.Ext<FlowTotalizer>();
        f.Advance(d);
        f.pulseScale = scale;
        d.MarkChanged();
        return PulseScale(f);
    });
    // The reply is the single pulse-width byte.
    t.AddFor(237, IsFlowTransmitter, [](SimDevice& d, const Request&) { return Ok({d.Ext<FlowTotalizer>().pulseWidth}); });
    t.AddFor(247, IsFlowTransmitter, [](SimDevice& d, const Request& r) {
        if (auto refusal = WriteRefusal(d, r, 1))
            return *refusal;
        // Only widths 0, 1 and 2 are accepted, and the accepted value is echoed.
        if (r.data[0] > 2)
            return Refuse(2);
        d.Ext<FlowTotalizer>().pulseWidth = r.data[0];
        d.MarkChanged();
        return Ok({r.data[0]});
    });
    t.AddFor(177, IsFlowTransmitter, [](SimDevice& d, const Request&) {
        // The reset checks only write protection and reads no request data. Its reply is a single
        // zero byte.
        if (WriteProtected(d))
            return Refuse(7);
        d.Ext<FlowTotalizer>().Reset(d);
        return Ok({0});
    });
}

} // namespace sim
