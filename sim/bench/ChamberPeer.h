#pragma once
// The temperature chamber on a pseudo-terminal: it takes "@NN" text frames ending in a carriage
// return, checks their XOR, and runs, stops or sets its set-point when the unit number is its own.
// It answers nothing. Every frame received is kept for tests.
#include "sim/bench/BenchPty.h"
#include "sim/bench/BenchWorld.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class ChamberPeer {
public:
    explicit ChamberPeer(BenchWorld& world, int unitNumber = 1);
    ~ChamberPeer();
    ChamberPeer(const ChamberPeer&) = delete;
    ChamberPeer& operator=(const ChamberPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    const std::string& DevicePath() const { return m_pty.DevicePath(); }

    // Frames received, carriage return included, whether they checked or not.
    std::vector<std::string> Frames();
    bool WaitForFrames(std::size_t n, std::chrono::milliseconds timeout);
    void ClearFrames();
    int BadCheckCount() const { return m_badCheck.load(); }

    // What one frame does to a chamber with this unit number; false when it does not check.
    static bool Apply(BenchWorld& world, int unitNumber, const std::string& frame);

private:
    void Run();

    BenchWorld& m_world;
    int m_nUnit;
    BenchPty m_pty;
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_badCheck{0};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_frames;
};

} // namespace sim
