#pragma once
// Raw SCPI over TCP (port 5025 by convention) for instruments on a network: one line per
// message, answers end with a line feed. Blocking, with deadlines; used from the instrument
// worker thread only.
#include <string>

namespace vmc {

class ScpiSocket {
public:
    ScpiSocket() = default;
    ~ScpiSocket();
    ScpiSocket(const ScpiSocket&) = delete;
    ScpiSocket& operator=(const ScpiSocket&) = delete;

    // "host:port" or "host" (port 5025).
    bool Connect(const std::string& endpoint, int timeoutMs, std::string* error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Sends the message with a line feed.
    bool WriteLine(const std::string& message, std::string* error);
    // The next answer line, line feed included.
    bool ReadLine(std::string* line, int timeoutMs, std::string* error);

private:
    int m_fd = -1;
    std::string m_pending;
};

} // namespace vmc
