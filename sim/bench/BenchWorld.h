#pragma once
// The simulated bench: one world behind every simulated instrument and link. It holds the
// manifold pressure (slewing to the controller's set-point with a little noise, venting to 0),
// the PLC's coils (the low and high pressure lines), the relay bank (relay r puts transmitter
// position r's loop on the multimeter), the chamber's temperature (a first-order lag behind its
// set-point while it runs) and the fault switches. Time runs on the program's time scale, so a
// shortened test sees the same bench a few times faster. Every member is safe from any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <set>

namespace sim {

struct BenchFaults {
    std::set<int> silentInstruments;    // GPIB addresses that take commands but never answer
    bool controllerOffset = false;      // the controller settles beside its set-point
    double controllerOffsetValue = 0.5; // by this much (pressure units)
    bool chamberStuck = false;          // the chamber's temperature does not move
    bool chamberSlow = false;           // it moves ten times slower
    bool plcSilent = false;             // the PLC ignores every frame
    bool relaySilent = false;           // the relay bank ignores every frame
    bool multimeterError = false;       // every multimeter reading ends in a bus error
    // A standard Modbus device never answers address 0 (broadcast); the bench's relay PLC answers
    // the monitor's reads there. Off (standard): reads at address 0 get no answer.
    bool answerBroadcastReads = false;
};

class BenchWorld {
public:
    static constexpr int kPositions = 32;
    static constexpr int kCoils = 18;
    static constexpr double kAmbient = 20.0;

    BenchWorld();

    // The clock: bench seconds since the world began (real time divided by the scale).
    double Now();
    // Where the scale comes from (the program's time scale by default).
    void SetTimeScaleSource(std::function<double()> source);
    double TimeScale();

    // Pressure controller.
    void SetPressureSetPoint(double value);
    void SetControllerOutput(bool on); // regulate to the set-point
    void Vent();                       // to 0, output off
    double Pressure();                 // what the controller measures now
    double PressureSetPoint();
    bool ControllerOutput();
    bool Venting();
    // Pressure of the span end (a transmitter at position r reads 20 mA there).
    double SpanPressure() const { return m_span; }

    // PLC coils 0 to 17.
    void SetCoil(int coil, bool on);
    bool Coil(int coil);

    // Relay bank registers 0x0030 (relays 0..15) and 0x0031 (16..31).
    void SetRelayRegister(int which, std::uint16_t value);
    std::uint16_t RelayRegister(int which);
    bool RelayOn(int position);
    // The lowest relay that is on, or -1.
    int SelectedPosition();
    int RelaysOn();

    // Loop current of transmitter position r (mA) at the present pressure.
    double LoopCurrent(int position);
    // What the multimeter measures (A): the selected loop, 0 with no relay on.
    double MeasuredCurrent();

    // Chamber.
    void SetChamberSetPoint(double celsius);
    void SetChamberRunning(bool on);
    double ChamberTemperature();
    double ChamberSetPoint();
    bool ChamberRunning();

    BenchFaults Faults();
    void SetFaults(const BenchFaults& f);
    template <class F> void ChangeFaults(F&& f) {
        std::lock_guard lock(m_mutex);
        f(m_faults);
    }

private:
    void AdvanceLocked();
    double Noise(double amplitude);

    std::mutex m_mutex;
    std::function<double()> m_scale;
    double m_lastReal = 0.0; // steady clock seconds at the last advance
    double m_now = 0.0;      // bench seconds
    std::mt19937 m_random{20240601u};

    double m_span = 100.0;
    double m_slewPerS = 25.0;
    double m_pressure = 0.0;
    double m_setPoint = 0.0;
    bool m_output = false;
    bool m_venting = true;

    std::array<bool, kCoils> m_coils{};
    std::uint16_t m_relays[2] = {0, 0};

    double m_temperature = kAmbient;
    double m_chamberSetPoint = kAmbient;
    bool m_chamberRunning = false;
    double m_chamberTauS = 300.0;

    BenchFaults m_faults;
};

} // namespace sim
