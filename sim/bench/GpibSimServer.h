#pragma once
// Serves simulated instruments to other processes: the simulated GPIB library's socket (a local
// stream socket speaking the library's line protocol) and raw SCPI over TCP, one port per
// instrument, for instruments configured as networked.
#include "sim/bench/GpibSimBackend.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class LineServer {
public:
    virtual ~LineServer();
    void Stop();
    bool IsRunning() const { return m_listen >= 0; }

protected:
    bool StartOn(int listenFd, std::string* error);
    // One line from a client (without its line end); appends what to send back to `reply`.
    virtual void OnLine(const std::string& line, std::string& reply) = 0;

private:
    void Accept();
    void Serve(int fd);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_threads;
};

// The library's socket.
class GpibSimServer final : public LineServer {
public:
    explicit GpibSimServer(simgpib::Backend& backend) : m_backend(backend) {}
    ~GpibSimServer() override;
    bool Start(const std::string& path, std::string* error);
    const std::string& Path() const { return m_path; }

protected:
    void OnLine(const std::string& line, std::string& reply) override;

private:
    simgpib::Backend& m_backend;
    std::string m_path;
};

// One instrument as a networked SCPI instrument on 127.0.0.1: every line is a message; a query
// is answered with the instrument's line, silence is silence.
class ScpiTcpServer final : public LineServer {
public:
    ScpiTcpServer(simgpib::Backend& backend, int address) : m_backend(backend), m_nAddress(address) {}
    ~ScpiTcpServer() override;
    // Port 0 takes a free one.
    bool Start(int port, std::string* error);
    int Port() const { return m_nPort; }

protected:
    void OnLine(const std::string& line, std::string& reply) override;

private:
    simgpib::Backend& m_backend;
    int m_nAddress;
    int m_nPort = 0;
};

} // namespace sim
