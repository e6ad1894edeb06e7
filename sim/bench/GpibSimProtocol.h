#pragma once
// The line protocol between the simulated GPIB library and benchsim's socket: one request line,
// one answer line, payloads in hexadecimal.
//   "L pad" -> "1" | "0"        listener?
//   "C pad" -> "1" | "0"        device clear
//   "W pad hex" -> "1" | "0"    write
//   "R pad" -> "D hex" | "T" | "E"
//   "S" -> scale
#include "sim/bench/GpibSimBackend.h"

#include <string>

namespace simgpib {

std::string ToHex(const std::string& data);
std::string FromHex(const std::string& hex);
// Where benchsim listens: $VMC70_BENCHSIM_SOCKET, else a per-user name in the runtime folder.
std::string DefaultSocketPath();
// One request line (without its line end) answered by the backend.
std::string Answer(Backend& backend, const std::string& request);

// A backend on the far side of the socket. Reconnects on the next call after a failure.
class SocketBackend final : public Backend {
public:
    explicit SocketBackend(std::string path) : m_path(std::move(path)) {}
    ~SocketBackend() override;
    bool Connected();
    bool IsListener(int pad) override;
    bool Clear(int pad) override;
    bool Write(int pad, const std::string& data) override;
    Reply Read(int pad) override;
    double TimeScale() override;

private:
    bool Ask(const std::string& request, std::string* answer);
    void Drop();

    std::string m_path;
    int m_fd = -1;
    std::string m_pending;
};

} // namespace simgpib
