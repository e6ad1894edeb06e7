/*
 * Runs line-oriented socket servers on background threads. LineServer listens on a bound socket
 * with an acceptor thread, and gives each client its own thread, which splits input into lines and
 * sends back whatever the subclass's OnLine produces. GpibSimServer binds a local socket path and
 * answers each line through the protocol's Answer plus a newline. ScpiTcpServer binds a loopback
 * TCP port, forwards each line as a write to one instrument address and answers only queries. A
 * pipe wakes the acceptor on Stop, and Stop shuts client sockets down so their threads return
 * before being joined.
 */
#include "sim/bench/GpibSimServer.h"

#include "sim/bench/GpibSimProtocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim {

LineServer::~LineServer() {
    Stop();
}

// Takes ownership of listenFd, which is closed when listen or the wake pipe fails; the backlog is
// 8.
bool LineServer::StartOn(int listenFd, std::string* error) {
    if (::listen(listenFd, 8) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        ::close(listenFd);
        return false;
    }
    m_listen = listenFd;
    m_acceptor = std::thread([this] { Accept(); });
    return true;
}

// Order matters: the acceptor is woken through the pipe and joined first, so no new client can be
// added while the list is walked. Shutting the client sockets down makes their blocked recv return
// 0, so the joins below finish.
void LineServer::Stop() {
    if (m_acceptor.joinable()) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
        m_acceptor.join();
    }
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
    m_clients.clear();
    // The descriptors are reset to -1, so IsRunning reports false and a second Stop closes nothing
    // twice.
    for (int* fd : {&m_listen, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void LineServer::Accept() {
    for (;;) {
        // Waits on the listening socket and the wake pipe together. Any event on the pipe ends the
        // thread, and a failed accept is skipped.
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        m_clients.push_back(fd);
        // The descriptor and its thread are added under the same lock that Stop and Serve use for
        // the client list.
        m_threads.emplace_back([this, fd] { Serve(fd); });
    }
}

// Lines end at "\n" with an optional "\r" removed. Several lines from one receive are handled in
// order, and a partial line waits in pending. An empty reply sends nothing. End of stream or a
// send error ends the client, which then removes itself from the list and closes its descriptor.
void LineServer::Serve(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string reply;
            OnLine(line, reply);
            if (!reply.empty() && ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
        }
    }
    std::lock_guard lock(m_mutex);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (*it == fd) {
            m_clients.erase(it);
            break;
        }
    }
    ::close(fd);
}

GpibSimServer::~GpibSimServer() {
    Stop();
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

bool GpibSimServer::Start(const std::string& path, std::string* error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        if (error) *error = path + ": name too long for a socket";
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str()); // a socket left by a benchsim that did not end cleanly
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // The path is kept only after bind succeeds, so the destructor unlinks only a path this server
    // bound.
    m_path = path;
    return StartOn(fd, error);
}

// Every line gets an answer, "?" for malformed requests, always ending in a newline.
void GpibSimServer::OnLine(const std::string& line, std::string& reply) {
    reply = simgpib::Answer(m_backend, line) + "\n";
}

ScpiTcpServer::~ScpiTcpServer() {
    Stop();
}

bool ScpiTcpServer::Start(int port, std::string* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (error) *error = "port " + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_nPort = ntohs(addr.sin_port);
    return StartOn(fd, error);
}

// A read follows only when the write succeeds and the line contains "?". Only data is sent back,
// unchanged and with no newline added, so a timeout or error sends nothing.
void ScpiTcpServer::OnLine(const std::string& line, std::string& reply) {
    if (!m_backend.Write(m_nAddress, line)) return;
    if (line.find('?') == std::string::npos) return;
    const simgpib::Reply r = m_backend.Read(m_nAddress);
    if (r.kind == simgpib::Reply::Data) reply = r.data;
}

} // namespace sim
