/*
 * Runs a reader thread on the master side of a pseudo-terminal. The thread cuts the byte stream
 * into frames at each carriage return, hands each frame to Apply to parse, check and act on the
 * shared BenchWorld, and records it. Stop wakes the thread through a pipe, joins it, then closes
 * the pipe and the terminal; Start and the destructor both call it first. The frame list is shared
 * with test callers under m_mutex, and m_arrived is notified after each frame.
 */
#include "sim/bench/ChamberPeer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace sim {

ChamberPeer::ChamberPeer(BenchWorld& world, int unitNumber) : m_world(world), m_nUnit(unitNumber) {}

ChamberPeer::~ChamberPeer() {
    Stop();
}

bool ChamberPeer::Start(std::string* error) {
    Stop();
    if (!m_pty.Create(error)) return false;
    // Writing one byte to m_wake[1] makes the poll in Run return with the read end ready.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_pty.Destroy();
        return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
}

void ChamberPeer::Stop() {
    if (m_thread.joinable()) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    // Closed only after the join, so the thread never polls a closed descriptor.
    for (int& fd : m_wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    m_pty.Destroy();
}

std::vector<std::string> ChamberPeer::Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

bool ChamberPeer::WaitForFrames(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return m_frames.size() >= n; });
}

void ChamberPeer::ClearFrames() {
    std::lock_guard lock(m_mutex);
    m_frames.clear();
}

namespace {

bool AllOf(const std::string& s, std::size_t at, std::size_t n, const char* set) {
    if (at + n > s.size()) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (!std::strchr(set, s[i]) || s[i] == '\0') return false;
    return true;
}

struct ChamberCommand {
    int unit = 0;
    bool setPoint = false;
    double celsius = 0.0;
    std::string runStop; // "01", "02"
};

// "@" + unit ("%02d") + "15" + set-point + "00000A0A10", or + "53" + two digits + "1"; then the
// check (one or two lower-case hex digits) and "*\r".
std::optional<ChamberCommand> ParseChamberFrame(const std::string& frame) {
    if (frame.size() < 8 || frame[0] != '@' || frame.compare(frame.size() - 2, 2, "*\r") != 0)
        return std::nullopt;
    const std::string text = frame.substr(0, frame.size() - 2);
    // A two-digit try on a three-digit unit misaligns the fields, fails, and falls through to the
    // three-digit try.
    for (std::size_t unitDigits : {std::size_t{2}, std::size_t{3}}) {
        if (!AllOf(text, 1, unitDigits, "0123456789")) continue;
        std::size_t at = 1 + unitDigits;
        ChamberCommand c;
        c.unit = std::stoi(text.substr(1, unitDigits));
        if (text.compare(at, 2, "15") == 0 && AllOf(text, at + 2, 4, "0123456789ABCDEF") &&
            text.compare(at + 6, 10, "00000A0A10") == 0) {
            c.setPoint = true;
            // Four hex digits are read as signed tenths: "00C8" is 200, so 20.0 °C, and "FF9C" is
            // -100, so -10.0 °C.
            c.celsius = static_cast<std::int16_t>(std::stoul(text.substr(at + 2, 4), nullptr, 16)) / 10.0;
            at += 16;
        } else if (text.compare(at, 2, "53") == 0 && AllOf(text, at + 2, 2, "0123456789") &&
                   text.size() > at + 4 && text[at + 4] == '1') {
            c.runStop = text.substr(at + 2, 2);
            at += 5;
        } else {
            continue;
        }
        const std::string check = text.substr(at);
        if (check.empty() || check.size() > 2 || !AllOf(check, 0, check.size(), "0123456789abcdef")) continue;
        unsigned x = 0;
        // The check is the XOR of every character from '@' to the end of the body, printed with %x
        // and no padding. A value below 16 must therefore arrive as one digit: 0x0a as "a", not
        // "0a".
        for (std::size_t i = 0; i < at; ++i)
            x ^= static_cast<unsigned char>(text[i]);
        char expected[8];
        std::snprintf(expected, sizeof expected, "%x", x);
        if (check == expected) return c;
    }
    return std::nullopt;
}

} // namespace

bool ChamberPeer::Apply(BenchWorld& world, int unitNumber, const std::string& frame) {
    const auto c = ParseChamberFrame(frame);
    if (!c) return false;
    if (c->unit != unitNumber) return true; // another chamber's frame: fine, but not for us
    if (c->setPoint)
        world.SetChamberSetPoint(c->celsius);
    else if (c->runStop == "01")
        world.SetChamberRunning(true);
    else if (c->runStop == "02")
        world.SetChamberRunning(false);
    return true;
}

void ChamberPeer::Run() {
    std::string line;
    char buffer[256];
    for (;;) {
        pollfd fds[2] = {{m_pty.MasterFd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The wake pipe is tested before reading, so Stop wins even with data waiting.
        if (fds[1].revents) return;
        const ssize_t n = ::read(m_pty.MasterFd(), buffer, sizeof buffer);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n; ++i) {
            line += buffer[i];
            // A frame also ends at 1024 bytes, so a stream without carriage returns is still cut
            // up. Such a chunk fails Apply and counts as a bad check.
            if (buffer[i] != '\r' && line.size() < 1024) continue;
            if (!Apply(m_world, m_nUnit, line)) ++m_badCheck;
            {
                std::lock_guard lock(m_mutex);
                m_frames.push_back(line);
            }
            m_arrived.notify_all();
            line.clear();
        }
    }
}

} // namespace sim
