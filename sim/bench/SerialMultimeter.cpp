/*
 * Simulates a serial multimeter on a pseudo-terminal. A thread reads bytes from the master side,
 * keeps them all, splits them into lines and then into ';'-separated commands, and answers
 * identity and reading queries and takes integration-time settings. Readings come from the current
 * callback given at construction, after a scaled integration-time wait. A wake pipe lets Stop
 * interrupt the read loop, a reading's wait, or a split answer. A settable fault changes how
 * answers are written, from silence to garbage or a reply in two halves. Tests read the received
 * text and commands under m_mutex, and m_arrived is signalled for each command.
 */
#include "sim/bench/SerialMultimeter.h"

#include "platform/TimeScale.h"
#include "sim/bench/SimInstruments.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sim {
namespace {

// Each char goes through unsigned char before tolower, whose argument must fit unsigned char or be
// EOF.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips spaces, tabs and carriage returns at both ends; all-blank text gives an empty string.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

SerialMultimeter::SerialMultimeter(std::function<double()> current) : m_current(std::move(current)) {}

SerialMultimeter::~SerialMultimeter() {
    Stop();
}

// Stops any running thread first, and the terminal and pipe exist before the thread starts reading
// them.
bool SerialMultimeter::Start(std::string* error) {
    Stop();
    if (!m_pty.Create(error)) return false;
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_pty.Destroy();
        return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
}

// A byte on the wake pipe ends Run and any pending wait. The pipe is closed only after the join.
void SerialMultimeter::Stop() {
    if (m_thread.joinable()) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int& fd : m_wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    m_pty.Destroy();
}

// An unknown name leaves the fault unchanged and returns false.
bool SerialMultimeter::SetFault(const std::string& name) {
    static const std::pair<const char*, MeterFault> kNames[] = {
        {"ok", MeterFault::None},         {"silent", MeterFault::Silent}, {"split", MeterFault::Split},
        {"garbage", MeterFault::Garbage}, {"noise", MeterFault::Noise},   {"range", MeterFault::Range},
    };
    for (const auto& [text, fault] : kNames) {
        if (name == text) {
            m_fault = fault;
            return true;
        }
    }
    return false;
}

std::string SerialMultimeter::Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<std::string> SerialMultimeter::Commands() {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

bool SerialMultimeter::WaitForCommands(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return m_commands.size() >= n; });
}

void SerialMultimeter::Clear() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
    m_commands.clear();
}

double SerialMultimeter::Nplc() {
    std::lock_guard lock(m_mutex);
    return m_nplc;
}

// Counts 50 line cycles per second, so NPLC 10 gives 0.2 s.
double SerialMultimeter::ReadingSeconds() {
    return Nplc() / 50.0;
}

// A poll error retries, and so does a read of 0 or less. Line content is capped at 1024
// characters, with the excess dropped until the next newline; "\r" stays in the line and is
// trimmed later.
void SerialMultimeter::Run() {
    std::string line;
    char buffer[256];
    for (;;) {
        pollfd fds[2] = {{m_pty.MasterFd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const ssize_t n = ::read(m_pty.MasterFd(), buffer, sizeof buffer);
        if (n <= 0) continue;
        {
            std::lock_guard lock(m_mutex);
            m_received.append(buffer, static_cast<std::size_t>(n));
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                if (line.size() < 1024) line += buffer[i];
                continue;
            }
            TakeLine(line);
            line.clear();
        }
    }
}

// Splits on ';', trims each piece and skips empty ones, so "*IDN?; ;READ?" gives "*IDN?" and
// "READ?". Looping while start <= size also handles the piece after the last ';'.
void SerialMultimeter::TakeLine(const std::string& line) {
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto end = std::min(line.find(';', start), line.size());
        const std::string command = Trim(line.substr(start, end - start));
        if (!command.empty()) TakeCommand(command);
        start = end + 1;
    }
}

void SerialMultimeter::TakeCommand(const std::string& command) {
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(command);
    }
    m_arrived.notify_all();
    // Matching ignores case and one leading colon, so ":SENS:CURR:DC:NPLC 10" matches; ScpiNumber
    // still parses the original text.
    std::string header = Lower(command);
    if (!header.empty() && header.front() == ':') header.erase(0, 1);
    if (header == "*idn?") {
        Answer(kIdentity);
    } else if (header.rfind("sens:curr:dc:nplc ", 0) == 0 || header.rfind("curr:dc:nplc ", 0) == 0) {
        double nplc = 0.0;
        // Only a positive parsed value replaces the integration time.
        if (ScpiNumber(command, &nplc) && nplc > 0.0) {
            std::lock_guard lock(m_mutex);
            m_nplc = nplc;
        }
    } else if (header == "read?") {
        // The reading takes its integration time; a stop during it ends the wait.
        pollfd wake{m_wake[0], POLLIN, 0};
        // The wait is the integration time in ms, rounded and then scaled: NPLC 1 gives 20 ms
        // before scaling. A wake during it returns without answering.
        const int ms = vmc::ScaledMs(static_cast<int>(ReadingSeconds() * 1000.0 + 0.5));
        if (::poll(&wake, 1, ms) > 0) return;
        const double amperes = m_current ? m_current() : 0.0;
        // The range fault is one-shot: it answers 9.9e37 once, then clears itself.
        if (m_fault == MeterFault::Range) {
            m_fault = MeterFault::None;
            Answer(ScientificText(9.9e37));
        } else {
            Answer(ScientificText(amperes));
        }
    }
    // The remote set-up lines ("syst:remote", "sens:func", "range:auto", "zero:auto") are only kept.
}

// Each write loops until every byte is out, and a failed write drops the rest unreported.
void SerialMultimeter::Answer(const std::string& text) {
    const int fd = m_pty.MasterFd();
    auto send = [fd](const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    };
    switch (m_fault.load()) {
    case MeterFault::Silent:
        return;
    case MeterFault::Garbage:
        send("#?!OVLD-ERR\n");
        return;
    case MeterFault::Noise:
        // Noise puts three stray bytes, one of them zero, before the normal answer.
        send(std::string("\xFE\x7F\x00", 3) + text + "\n");
        return;
    // Sends the first half (rounded down), waits a scaled 50 ms, then sends the rest. A stop
    // during the wait leaves the second half unsent.
    case MeterFault::Split: {
        const std::string whole = text + "\n";
        send(whole.substr(0, whole.size() / 2));
        pollfd wake{m_wake[0], POLLIN, 0};
        if (::poll(&wake, 1, vmc::ScaledMs(50)) > 0) return;
        send(whole.substr(whole.size() / 2));
        return;
    }
    case MeterFault::None:
    case MeterFault::Range:
        send(text + "\n");
        return;
    }
}

} // namespace sim
