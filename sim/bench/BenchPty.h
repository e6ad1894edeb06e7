#pragma once
// A pseudo-terminal for one simulated link: the simulator keeps the master side, the program
// opens the device path like any serial port. The simulator also holds the device open itself
// (in raw mode), so the terminal lives between the program's opens and nothing is echoed.
#include <string>

namespace sim {

class BenchPty {
public:
    BenchPty() = default;
    ~BenchPty();
    BenchPty(const BenchPty&) = delete;
    BenchPty& operator=(const BenchPty&) = delete;

    bool Create(std::string* error);
    void Destroy();
    int MasterFd() const { return m_master; }
    const std::string& DevicePath() const { return m_device; }

private:
    int m_master = -1;
    int m_keep = -1;
    std::string m_device;
};

} // namespace sim
