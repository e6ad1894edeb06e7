/*
 * Implements both ends of the request/answer line protocol. Answer turns one request line into a
 * call on any Backend and formats its result. SocketBackend is a Backend that formats the same
 * requests, sends them over a local stream socket and parses the answers. Payloads travel as
 * lowercase hex through ToHex and FromHex, so payload bytes can never contain the line end.
 * SocketBackend connects lazily on each call and keeps bytes received past one answer in
 * m_pending. On any send or receive failure it closes the socket, so the next call reconnects.
 */
#include "sim/bench/GpibSimProtocol.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace simgpib {

// Each byte becomes two lowercase digits, high nibble first: "\n" (0x0a) becomes "0a", and the
// output is exactly twice the input length.
std::string ToHex(const std::string& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

// Digits are read in pairs in either case. A non-hex digit counts as 0 and an odd trailing digit
// is dropped, so "4a5" yields the single byte 0x4a.
std::string FromHex(const std::string& hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    return out;
}

// A set, non-empty variable wins. Otherwise the name goes in $XDG_RUNTIME_DIR, or in /tmp when
// that is unset or empty, and carries the numeric user id, so each user id gets its own name.
std::string DefaultSocketPath() {
    if (const char* p = std::getenv("VMC70_BENCHSIM_SOCKET"); p && *p) return p;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string base = dir && *dir ? dir : "/tmp";
    return base + "/vmc70-benchsim-" + std::to_string(::getuid()) + ".sock";
}

std::string Answer(Backend& backend, const std::string& request) {
    if (request == "S") {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", backend.TimeScale());
        return text;
    }
    // Every other request needs a kind letter, a space and at least one more character; anything
    // shorter answers "?".
    if (request.size() < 3 || request[1] != ' ') return "?";
    const char kind = request[0];
    const std::string rest = request.substr(2);
    const std::size_t space = rest.find(' ');
    // The pad is the text up to the next space, or the whole rest. atoi gives 0 for non-numeric
    // text, so "L x" asks about pad 0.
    const int pad = std::atoi(rest.substr(0, space).c_str());
    switch (kind) {
    case 'L':
        return backend.IsListener(pad) ? "1" : "0";
    case 'C':
        return backend.Clear(pad) ? "1" : "0";
    case 'W':
        // A write with no space after the pad sends an empty payload.
        return backend.Write(pad,
                             space == std::string::npos ? std::string() : FromHex(rest.substr(space + 1)))
                   ? "1"
                   : "0";
    // A read answers "D " plus hex data, "T" for a timeout, and "E" for any other kind.
    case 'R': {
        const Reply r = backend.Read(pad);
        if (r.kind == Reply::Data) return "D " + ToHex(r.data);
        return r.kind == Reply::Timeout ? "T" : "E";
    }
    default:
        return "?";
    }
}

SocketBackend::~SocketBackend() {
    Drop();
}

void SocketBackend::Drop() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

// An open socket is reused; otherwise one connect is tried. The path must fit sun_path with its
// terminating zero, or no socket is made. A failed connect closes the descriptor, so the next call
// tries again.
bool SocketBackend::Connected() {
    if (m_fd >= 0) return true;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (m_path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, m_path.c_str(), m_path.size() + 1);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        Drop();
        return false;
    }
    return true;
}

// The whole line is sent, retrying short sends and EINTR, and MSG_NOSIGNAL turns a closed peer
// into an error instead of SIGPIPE. Then the first complete line in m_pending is returned,
// receiving more as needed, and bytes after it stay for the next answer. Any failure drops the
// connection, which also discards partial data.
bool SocketBackend::Ask(const std::string& request, std::string* answer) {
    if (!Connected()) return false;
    const std::string line = request + '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::send(m_fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Drop();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    for (;;) {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            *answer = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Drop();
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// A failed exchange and a "0" answer both give false, as in Clear and Write below.
bool SocketBackend::IsListener(int pad) {
    std::string a;
    return Ask("L " + std::to_string(pad), &a) && a == "1";
}

bool SocketBackend::Clear(int pad) {
    std::string a;
    return Ask("C " + std::to_string(pad), &a) && a == "1";
}

bool SocketBackend::Write(int pad, const std::string& data) {
    std::string a;
    return Ask("W " + std::to_string(pad) + " " + ToHex(data), &a) && a == "1";
}

// A failed exchange reads as an error, and so does any answer other than "D ..." or "T".
Reply SocketBackend::Read(int pad) {
    std::string a;
    Reply r;
    if (!Ask("R " + std::to_string(pad), &a)) {
        r.kind = Reply::Error;
        return r;
    }
    if (a.rfind("D ", 0) == 0) {
        r.kind = Reply::Data;
        r.data = FromHex(a.substr(2));
    } else {
        r.kind = a == "T" ? Reply::Timeout : Reply::Error;
    }
    return r;
}

// Falls back to 1.0 when the exchange fails or the answer is not a positive number, such as "0" or
// "abc".
double SocketBackend::TimeScale() {
    std::string a;
    if (!Ask("S", &a)) return 1.0;
    const double v = std::strtod(a.c_str(), nullptr);
    return v > 0 ? v : 1.0;
}

} // namespace simgpib
