/*
 * Owns one serial port and a reader thread. Open creates the port, then a wake pipe, then the
 * thread. Run polls the port and the pipe together, passes received bytes to the receiver and
 * marks the channel lost on hang-up. Close writes to the pipe, joins the thread and only then
 * closes the pipe and the port, so the reader never polls a closed descriptor.
 */
#include "platform/BenchChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vmc {

BenchChannel::BenchChannel(SerialPortFactory factory) : m_factory(std::move(factory)) {}

BenchChannel::~BenchChannel() {
    Close();
}

bool BenchChannel::Open(const SerialSettings& settings, Receiver receiver, std::string* error,
                        LostHandler lost) {
    Close();
    m_port = m_factory ? m_factory() : CreateTermiosPort();
    std::string why;
    if (!m_port || !m_port->Open(settings, &why)) {
        if (error) *error = m_port ? why : settings.path + ": no port";
        m_port.reset();
        return false;
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = std::string("cannot start the reader: ") + std::strerror(errno);
        m_port.reset();
        return false;
    }
    m_receiver = std::move(receiver);
    m_lostHandler = std::move(lost);
    m_lost = false;
    // Stale input is dropped before reading starts. The thread is started last because Run uses
    // m_port, m_receiver and m_wake.
    m_port->Purge();
    m_reader = std::thread([this] { Run(); });
    return true;
}

void BenchChannel::Close() {
    if (m_reader.joinable()) {
        const char c = 0;
        // One byte in the wake pipe makes Run's poll return, whether it is still reading or
        // waiting after a loss.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
        m_reader.join();
    }
    for (int& fd : m_wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (m_port) {
        // No purge here: on a pseudo-terminal it would take back frames the far side has not
        // read yet, and a real port has sent them by the time Write returns.
        m_port->Close();
        m_port.reset();
    }
    // These are cleared only after the join, so no chunk reaches the receiver once Close has
    // returned.
    m_receiver = nullptr;
    m_lostHandler = nullptr;
}

bool BenchChannel::IsOpen() const {
    return m_port && m_port->IsOpen();
}

bool BenchChannel::Write(const std::uint8_t* data, std::size_t size, std::string* error) {
    if (!IsOpen()) {
        if (error) *error = "port not open";
        return false;
    }
    if (m_lost) {
        if (error) *error = m_port->Name() + ": the device has gone";
        return false;
    }
    // A short write counts as a failure and is not retried.
    if (m_port->Write(data, size) != static_cast<long>(size)) {
        if (error) *error = m_port->Name() + ": write failed (" + std::strerror(errno) + ")";
        return false;
    }
    if (!m_port->Drain()) {
        if (error) *error = m_port->Name() + ": write not drained (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

void BenchChannel::Purge() {
    if (m_port) m_port->Purge();
}

void BenchChannel::PurgeOutput() {
    if (m_port) m_port->PurgeOutput();
}

std::string BenchChannel::Name() const {
    return m_port ? m_port->Name() : std::string();
}

bool BenchChannel::ReadModemLines(int* bits) {
    return m_port && m_port->ReadModemLines(bits);
}

void BenchChannel::Run() {
    std::uint8_t buffer[512];
    for (;;) {
        pollfd fds[2] = {{m_port->PollFd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            // Any other poll error leaves the loop for the wait below without marking the channel
            // lost.
            break;
        }
        // The wake pipe is checked before the port, so once Close has written, no further chunk is
        // delivered.
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            const long n = m_port->Read(buffer, sizeof buffer);
            if (n > 0) {
                if (m_receiver) m_receiver(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // Readable with nothing to read, or a read error: the terminal has hung up.
        }
        if (fds[0].revents) {
            m_lost = true;
            if (m_lostHandler) m_lostHandler(m_port->Name() + ": the device has gone");
            break;
        }
    }
    // Lost: wait for the owner's Close.
    pollfd wake{m_wake[0], POLLIN, 0};
    while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
}

} // namespace vmc
