/*
 * Derives a simulated device's readings from its fields. TakeSample takes one PrimaryValue and
 * derives the loop current and the percent of range from that same value, so the three always
 * match; DeviceStatus builds the status byte from the flags.
 */
#include "sim/SimDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sim {

// The fixed seed makes the noise sequence repeat from run to run. The default clock counts seconds
// since construction, and tests may replace it.
SimDevice::SimDevice() : m_rng(12345) {
    const auto start = std::chrono::steady_clock::now();
    clock = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

float SimDevice::ProcessValueAt(double t) const {
    // With the defaults (center 50, amplitude 2, period 60) at t = 15 s, the swing is +2 and the
    // result is 52 before trims. Periods under 1 s are treated as 1 s.
    const double swing = processAmplitude * std::sin(2.0 * M_PI * t / std::max(1.0f, processPeriodS));
    const double measured = processCenter + swing + stepOffset;
    return static_cast<float>(measured * pvGainTrim + pvZeroTrim);
}

float SimDevice::PrimaryValue() {
    // A given reading for the active input replaces the simulated process value entirely, with no
    // noise and no trims.
    if (const auto& reading = thermocoupleInput ? tcReading : rtdReading)
        return *reading;
    const double t = clock ? clock() : 0.0;
    std::normal_distribution<float> noise(0.0f, processNoise);
    return ProcessValueAt(t) + (processNoise > 0 ? noise(m_rng) : 0.0f);
}

float SimDevice::CurrentFor(float pv) const {
    if (fixedCurrent)
        return *fixedCurrent * dacGainTrim + dacZeroTrim;
    // A nonzero polling address below universal revision 6 parks the current at 4 mA, and DAC
    // trims are not applied to it.
    if (pollingAddress != 0 && universalRevision < 6)
        return 4.0f; // multidrop: the loop current is parked
    const float span = upperRange - lowerRange;
    const float pct = span != 0.0f ? (pv - lowerRange) / span : 0.0f;
    // For example, range 0..100 with pv 50 gives 12 mA, while pv 150 gives 28, which is clamped to
    // 20.5.
    const float ma = std::clamp(4.0f + 16.0f * pct, 3.8f, 20.5f); // saturation limits
    return ma * dacGainTrim + dacZeroTrim;
}

SimDevice::Sample SimDevice::TakeSample() {
    const float pv = PrimaryValue();
    const float span = upperRange - lowerRange;
    return Sample{pv, CurrentFor(pv), span != 0.0f ? (pv - lowerRange) / span * 100.0f : 0.0f};
}

std::uint8_t SimDevice::DeviceStatus() const {
    std::uint8_t s = extraStatus;
    if (configChanged)
        s |= 0x40;
    if (coldStart)
        s |= 0x20;
    if (fixedCurrent)
        s |= 0x08;
    return s;
}

} // namespace sim
