/*
 * Moves the bench forward lazily. Each setter, and each reader of a moving quantity, takes the
 * mutex and first calls AdvanceLocked. That call turns the real time since the last advance into
 * bench seconds and moves pressure and chamber temperature on by that much. Readers of plain
 * settings such as set-points, coils and relays skip the advance. Changing the scale source or the
 * faults also advances first, so time already passed is counted under the old scale and the old
 * faults.
 */
#include "sim/bench/BenchWorld.h"

#include "platform/TimeScale.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sim {
namespace {

double RealSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

BenchWorld::BenchWorld() : m_scale([] { return vmc::TimeScale(); }), m_lastReal(RealSeconds()) {}

void BenchWorld::SetTimeScaleSource(std::function<double()> source) {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    m_scale = std::move(source);
}

double BenchWorld::TimeScale() {
    std::lock_guard lock(m_mutex);
    return m_scale();
}

double BenchWorld::Now() {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    return m_now;
}

double BenchWorld::Noise(double amplitude) {
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    return d(m_random);
}

void BenchWorld::AdvanceLocked() {
    const double real = RealSeconds();
    // The scale is floored at 1e-6 so that a zero or negative scale cannot divide by zero.
    // Example: scale 0.1 and 2 real seconds give 20 bench seconds.
    const double scale = std::max(1e-6, m_scale());
    const double dt = std::max(0.0, real - m_lastReal) / scale;
    m_lastReal = real;
    m_now += dt;

    // Pressure: a fixed slew rate towards the target.
    const double target = m_venting ? 0.0 : (m_output ? m_setPoint : m_pressure);
    const double step = m_slewPerS * dt;
    if (std::fabs(target - m_pressure) <= step)
        m_pressure = target;
    else
        m_pressure += target > m_pressure ? step : -step;

    // Chamber: first-order lag to the set-point while running, back to the room when stopped.
    if (!m_faults.chamberStuck) {
        // Example: from 20 toward 80 with tau 300 s, after 300 bench seconds the temperature is 80
        // - 60·e^-1, about 57.9. The slow fault makes tau 3000 s. While stuck, set-point and
        // running still change but the temperature waits.
        const double tau = m_chamberTauS * (m_faults.chamberSlow ? 10.0 : 1.0);
        const double goal = m_chamberRunning ? m_chamberSetPoint : kAmbient;
        m_temperature = goal + (m_temperature - goal) * std::exp(-dt / tau);
    }
}

void BenchWorld::SetPressureSetPoint(double value) {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    m_setPoint = value;
}

void BenchWorld::SetControllerOutput(bool on) {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    m_output = on;
    if (on) m_venting = false;
}

void BenchWorld::Vent() {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    m_venting = true;
    m_output = false;
    m_setPoint = 0.0;
}

double BenchWorld::Pressure() {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    // With the 100 span the noise is at most ±0.0005 units. The offset fault changes only the
    // reading, not the pressure the slew works on, and is not applied while venting.
    double p = m_pressure + Noise(0.0005 * m_span * 0.01);
    if (m_faults.controllerOffset && !m_venting) p += m_faults.controllerOffsetValue;
    return p;
}

double BenchWorld::PressureSetPoint() {
    std::lock_guard lock(m_mutex);
    return m_setPoint;
}

bool BenchWorld::ControllerOutput() {
    std::lock_guard lock(m_mutex);
    return m_output;
}

bool BenchWorld::Venting() {
    std::lock_guard lock(m_mutex);
    return m_venting;
}

void BenchWorld::SetCoil(int coil, bool on) {
    std::lock_guard lock(m_mutex);
    if (coil >= 0 && coil < kCoils) m_coils[static_cast<std::size_t>(coil)] = on;
}

bool BenchWorld::Coil(int coil) {
    std::lock_guard lock(m_mutex);
    return coil >= 0 && coil < kCoils && m_coils[static_cast<std::size_t>(coil)];
}

void BenchWorld::SetRelayRegister(int which, std::uint16_t value) {
    std::lock_guard lock(m_mutex);
    if (which == 0 || which == 1) m_relays[which] = value;
}

std::uint16_t BenchWorld::RelayRegister(int which) {
    std::lock_guard lock(m_mutex);
    return which == 0 || which == 1 ? m_relays[which] : 0;
}

bool BenchWorld::RelayOn(int position) {
    std::lock_guard lock(m_mutex);
    // position / 16 picks the register and position % 16 picks the bit: position 18 is bit 2 of
    // register 1.
    return position >= 0 && position < kPositions && (m_relays[position / 16] & (1u << (position % 16)));
}

int BenchWorld::SelectedPosition() {
    std::lock_guard lock(m_mutex);
    for (int r = 0; r < kPositions; ++r)
        if (m_relays[r / 16] & (1u << (r % 16))) return r;
    return -1;
}

int BenchWorld::RelaysOn() {
    std::lock_guard lock(m_mutex);
    return __builtin_popcount(m_relays[0]) + __builtin_popcount(m_relays[1]);
}

double BenchWorld::LoopCurrent(int position) {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    // Each position's transmitter is a little off in its own way, as a row of untrimmed ones is.
    const double offset = 0.002 * ((position * 7) % 11 - 5);
    // Example: pressure 50 on a 100 span gives 4 + 8 = 12 mA before the offset. The clamp keeps
    // the result within 3.8 to 20.8 mA.
    const double mA = 4.0 + 16.0 * m_pressure / m_span + offset;
    return std::clamp(mA, 3.8, 20.8);
}

double BenchWorld::MeasuredCurrent() {
    // Takes no lock itself, because SelectedPosition and LoopCurrent each take m_mutex, which is
    // not recursive.
    const int position = SelectedPosition();
    if (position < 0) return 0.0;
    // Converts mA to A: 12 mA reads as 0.012.
    return LoopCurrent(position) / 1000.0;
}

void BenchWorld::SetChamberSetPoint(double celsius) {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    m_chamberSetPoint = celsius;
}

void BenchWorld::SetChamberRunning(bool on) {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    m_chamberRunning = on;
}

double BenchWorld::ChamberTemperature() {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    return m_temperature;
}

double BenchWorld::ChamberSetPoint() {
    std::lock_guard lock(m_mutex);
    return m_chamberSetPoint;
}

bool BenchWorld::ChamberRunning() {
    std::lock_guard lock(m_mutex);
    return m_chamberRunning;
}

BenchFaults BenchWorld::Faults() {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void BenchWorld::SetFaults(const BenchFaults& f) {
    std::lock_guard lock(m_mutex);
    AdvanceLocked();
    m_faults = f;
}

} // namespace sim
