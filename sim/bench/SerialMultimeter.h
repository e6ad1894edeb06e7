#pragma once
// A bench multimeter that speaks SCPI on a serial line of its own (a pseudo-terminal): "*IDN?",
// the remote set-up lines (taken and kept), "nplc", and "read?", answered with the loop current
// in amperes ("%+.8E") once the integration time has passed on the time scale. Commands come in
// lines ending in a line feed; ';' separates several in one line. Faults are switched by tests
// and by benchsim.
#include "sim/bench/BenchPty.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class MeterFault {
    None,
    Silent,  // takes everything, answers nothing
    Split,   // each answer in two chunks, a pause between them
    Garbage, // answers text that is not a number
    Noise,   // stray line-noise bytes in front of the answer
    Range,   // the next reading is the overload value (the meter changes range), then normal
};

class SerialMultimeter {
public:
    static constexpr const char* kMaker = "KEITHLEY INSTRUMENTS INC.";
    static constexpr const char* kModel = "MODEL 2000";
    static constexpr const char* kIdentity = "KEITHLEY INSTRUMENTS INC.,MODEL 2000,4052841,A20 /A02";

    // `current` gives the loop current in amperes at the moment of a reading.
    explicit SerialMultimeter(std::function<double()> current);
    ~SerialMultimeter();
    SerialMultimeter(const SerialMultimeter&) = delete;
    SerialMultimeter& operator=(const SerialMultimeter&) = delete;

    bool Start(std::string* error);
    void Stop();
    const std::string& DevicePath() const { return m_pty.DevicePath(); }
    int MasterFd() const { return m_pty.MasterFd(); }

    void SetFault(MeterFault f) { m_fault = f; }
    MeterFault Fault() const { return m_fault.load(); }
    // "silent", "split", "garbage", "noise", "range" or "ok"; false for anything else.
    bool SetFault(const std::string& name);

    // Every byte received, in order.
    std::string Received();
    // Each command taken, as sent ("syst:remote", ":sens:func \"curr:dc\"", "read?").
    std::vector<std::string> Commands();
    bool WaitForCommands(std::size_t n, std::chrono::milliseconds timeout);
    void Clear();
    // Power-line cycles of integration set by the last "nplc".
    double Nplc();
    // Seconds one reading takes at the present integration time (50 Hz mains).
    double ReadingSeconds();

private:
    void Run();
    void TakeLine(const std::string& line);
    void TakeCommand(const std::string& command);
    void Answer(const std::string& text);

    std::function<double()> m_current;
    BenchPty m_pty;
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    std::atomic<MeterFault> m_fault{MeterFault::None};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::string m_received;
    std::vector<std::string> m_commands;
    double m_nplc = 10.0;
};

} // namespace sim
