/*
 * Blocking, line-based SCPI client over TCP with a non-blocking descriptor. Connect resolves the
 * endpoint and tries each address within the timeout. WriteLine appends a line feed and keeps
 * sending until every byte is out. ReadLine hands out lines from m_pending and reads more until
 * its deadline. Any send or receive failure calls Close, which also clears m_pending, so Connect
 * is needed before further use.
 */
#include "platform/ScpiSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vmc {

ScpiSocket::~ScpiSocket() {
    Close();
}

void ScpiSocket::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

bool ScpiSocket::Connect(const std::string& endpoint, int timeoutMs, std::string* error) {
    Close();
    std::string host = endpoint;
    std::string port = "5025";
    if (const auto colon = endpoint.rfind(':'); colon != std::string::npos) {
        host = endpoint.substr(0, colon);
        port = endpoint.substr(colon + 1);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        if (error) *error = endpoint + ": " + ::gai_strerror(rc);
        return false;
    }
    std::string why = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS and the poll below bounds the wait by
        // timeoutMs.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // Writable means the connect finished; SO_ERROR tells whether it succeeded, and an
            // expired poll counts as ETIMEDOUT.
            rc = ::poll(&p, 1, timeoutMs) == 1 ? 0 : -1;
            int soError = rc == 0 ? 0 : ETIMEDOUT;
            socklen_t len = sizeof soError;
            if (rc == 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            rc = soError == 0 ? 0 : -1;
            // errno is set so the message built below reports the real cause.
            errno = soError;
        }
        if (rc == 0) {
            m_fd = fd;
            break;
        }
        // Only the last address's failure is reported.
        why = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (m_fd < 0 && error) *error = endpoint + ": " + why;
    return m_fd >= 0;
}

bool ScpiSocket::WriteLine(const std::string& message, std::string* error) {
    if (m_fd < 0) {
        if (error) *error = "not connected";
        return false;
    }
    const std::string line = message + '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(m_fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        // A full send buffer waits up to a second for room, then tries again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0) {
            if (error) *error = std::strerror(errno);
            Close();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ScpiSocket::ReadLine(std::string* line, int timeoutMs, std::string* error) {
    // One deadline covers the whole line, however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A line already buffered is returned without touching the socket.
        if (const auto end = m_pending.find('\n'); end != std::string::npos) {
            *line = m_pending.substr(0, end + 1);
            m_pending.erase(0, end + 1);
            return true;
        }
        if (m_fd < 0) {
            if (error) *error = "not connected";
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd p{m_fd, POLLIN, 0};
        // An expired deadline is checked first, since a negative poll timeout would wait for good.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
            if (error) *error = "time-out";
            return false;
        }
        char buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A zero-byte read means the instrument closed the connection.
        if (n <= 0) {
            if (error) *error = n == 0 ? "connection closed" : std::strerror(errno);
            Close();
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace vmc
