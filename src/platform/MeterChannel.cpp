/*
 * Runs request/answer exchanges with a multimeter over a BenchChannel serial line. The channel's
 * reader calls Take with each incoming chunk; Take builds m_partial and hands the first complete
 * line to m_line under m_mutex, then wakes Query through m_lineArrived. A lost-device callback
 * stores its reason in m_lost and wakes Query the same way. Query sets m_busy, clears leftovers,
 * writes, and waits for a line, an overlong line or a loss. Send only refuses while m_busy is set.
 * Open resets all per-session state and must succeed before either is used.
 */
#include "platform/MeterChannel.h"

#include "platform/TimeScale.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/ioctl.h>
#include <thread>

namespace vmc {

// Backslash is escaped as well, so a real backslash cannot be confused with an escape: "*IDN?\r\n"
// becomes "*IDN?\x0D\x0A".
std::string VisibleText(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

MeterChannel::MeterChannel(SerialPortFactory factory) : m_channel(std::move(factory)) {}

MeterChannel::~MeterChannel() {
    Close();
}

bool MeterChannel::Open(const SerialSettings& settings, std::string* error) {
    // Closing first drops any previous port, so a reopen never inherits its halves of lines.
    Close();
    {
        std::lock_guard lock(m_mutex);
        m_partial.clear();
        m_line.reset();
        m_overlong = false;
        // Close leaves m_lost and m_overlong as they are, so only a fresh Open stops an earlier
        // loss from failing the new session's queries.
        m_lost.clear();
    }
    // A write timeout of -1 would wait for good on a held line; it is replaced by the scaled
    // kWriteWaitMs, never below 1 ms.
    SerialSettings line = settings;
    if (line.writeTimeoutMs < 0)
        line.writeTimeoutMs = std::max(1, ScaledMs(kWriteWaitMs));
    const bool opened = m_channel.Open(
        line, [this](const std::uint8_t* data, std::size_t size) { Take(data, size); }, error,
        [this](const std::string& why) {
            // The callback runs on the channel's side, so the lock is taken before m_lost is set
            // and the waiter is woken.
            std::lock_guard lock(m_mutex);
            m_lost = why;
            m_lineArrived.notify_all();
        });
    if (!opened) return false;
    m_dsrSkipped = false;
    // With DTR/DSR flow control, a missing DSR closes the port again, so a failed Open leaves
    // nothing open.
    if (settings.flow == FlowControl::DtrDsr && !WaitForDsr(error)) {
        m_channel.Close();
        return false;
    }
    return true;
}

bool MeterChannel::WaitForDsr(std::string* error) {
    int lines = 0;
    if (!m_channel.ReadModemLines(&lines)) {
        m_dsrSkipped = true; // no modem status lines (a pseudo-terminal): nothing to wait for
        return true;
    }
    // DTR went up when the port opened; the meter answers with DSR once it is ready to talk.
    const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::milliseconds(kDsrWaitMs));
    // Ten scaled milliseconds per check, but never under 100 µs, so a small time scale does not
    // turn the wait into a spin.
    const auto step = std::max<std::chrono::microseconds>(Scaled(std::chrono::milliseconds(10)),
                                                          std::chrono::microseconds(100));
    for (;;) {
        // DSR is checked before the deadline, so a meter that is already ready returns without any
        // sleep.
        if (m_channel.ReadModemLines(&lines) && (lines & TIOCM_DSR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(step);
    }
    if (error)
        *error = m_channel.Name() + ": the meter did not raise DSR within " + std::to_string(kDsrWaitMs) +
                 " ms (is it on, and the cable a DTR/DSR one?)";
    return false;
}

void MeterChannel::Close() {
    m_channel.Close();
    std::lock_guard lock(m_mutex);
    m_partial.clear();
    m_line.reset();
}

bool MeterChannel::IsOpen() const {
    return m_channel.IsOpen();
}

bool MeterChannel::Busy() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

bool MeterChannel::HasStrayInput() const {
    std::lock_guard lock(m_mutex);
    // Bytes count as stray only while no exchange is running: a finished line or a started one.
    return !m_busy && (m_line || !m_partial.empty());
}

void MeterChannel::Take(const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            if (!m_partial.empty() && m_partial.back() == '\r') m_partial.pop_back();
            // Only the first finished line is kept until Query takes it; for "1.23\r\n4.56\n"
            // m_line is "1.23" and "4.56" is discarded.
            if (!m_line) m_line = m_partial;
            m_partial.clear();
            m_lineArrived.notify_all();
        } else if (m_partial.size() < kMaxLine) {
            m_partial += c;
        } else if (!m_overlong) {
            m_overlong = true;
            m_lineArrived.notify_all();
        }
    }
}

bool MeterChannel::Send(const std::string& text, std::string* error) {
    {
        std::lock_guard lock(m_mutex);
        // Send does not set m_busy itself; it only refuses while a Query is waiting for its
        // answer.
        if (m_busy) {
            if (error) *error = m_channel.Name() + ": the meter is still answering the previous request";
            return false;
        }
    }
    return Write(text, error);
}

bool MeterChannel::Write(const std::string& text, std::string* error) {
    if (m_channel.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error)) return true;
    // errno is read before PurgeOutput can change it; ETIMEDOUT marks a write deadline that ran
    // out while flow control held the line.
    const bool heldBack = errno == ETIMEDOUT;
    // What did not go out must not go out later, after the request has been given up.
    m_channel.PurgeOutput();
    // For any other failure, the message the channel wrote into *error stays as it is.
    if (heldBack && error)
        *error = m_channel.Name() + ": the meter held the line (flow control) for more than " +
                 std::to_string(kWriteWaitMs) + " ms; nothing was sent";
    return false;
}

std::optional<std::string> MeterChannel::Query(const std::string& text, int timeoutMs, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::string> {
        std::lock_guard lock(m_mutex);
        m_busy = false;
        if (error) *error = why;
        return std::nullopt;
    };
    {
        std::lock_guard lock(m_mutex);
        if (m_busy) {
            if (error) *error = m_channel.Name() + ": the meter is still answering the previous request";
            return std::nullopt;
        }
        // The check and the set share one lock, so two callers can never both start an exchange.
        m_busy = true;
        // A late answer to an earlier request that timed out must not pass for this one's. The
        // driver's input is left alone: a flow-control byte waiting there must still count.
        m_partial.clear();
        m_line.reset();
        m_overlong = false;
    }
    std::string why;
    if (!Write(text, &why)) return fail(why);
    std::string request = text;
    // Trailing line ends are cut only for messages: "MEAS:VOLT?\r\n" is reported as "MEAS:VOLT?".
    while (!request.empty() && (request.back() == '\n' || request.back() == '\r'))
        request.pop_back();
    std::unique_lock lock(m_mutex);
    const bool arrived = m_lineArrived.wait_for(lock, Scaled(std::chrono::milliseconds(timeoutMs)),
                                                [&] { return m_line || m_overlong || !m_lost.empty(); });
    // A finished line wins even when a loss or an overlong line was flagged at the same time.
    if (arrived && m_line) {
        std::string line = std::move(*m_line);
        m_line.reset();
        m_busy = false;
        return line;
    }
    std::string reason;
    // Reasons are chosen in order: loss of the device, then an overlong line, then a plain
    // time-out that quotes any partial answer.
    if (!m_lost.empty())
        reason = m_lost;
    else if (m_overlong)
        reason = m_channel.Name() + ": the answer to \"" + VisibleText(request) + "\" ran past " +
                 std::to_string(kMaxLine) + " bytes without a line end";
    else
        reason = m_channel.Name() + ": no answer to \"" + VisibleText(request) + "\" within " +
                 std::to_string(timeoutMs) + " ms" +
                 (m_partial.empty() ? std::string() : " (received only \"" + VisibleText(m_partial) + "\")");
    // m_lost is kept, so every later Query fails at once until Open clears it.
    m_partial.clear();
    m_overlong = false;
    m_busy = false;
    if (error) *error = reason;
    return std::nullopt;
}

} // namespace vmc
