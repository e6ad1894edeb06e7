/*
 * Runs the relay bank's and monitor's serial port. Open sets up the channel with OnBytes as its
 * receive callback; Send clears the reply parser and writes one request; OnBytes, called with the
 * received bytes, takes each complete answer out of the parser, stores 16-register and
 * one-register answers and posts them to the receiver. Every field that OnBytes writes is read by
 * the getters under m_mutex, so the getters can run while answers arrive.
 */
#include "bench/links/ModbusPort.h"

#include "bench/links/RegisterFrames.h"
#include "platform/Log.h"

namespace bench {

CModbusPort::CModbusPort(vmc::SerialPortFactory factory) : m_channel(std::move(factory)) {}

CModbusPort::~CModbusPort() {
    Close();
}

bool CModbusPort::Open(const std::string& path, int baud, std::string* error) {
    // Closing first lets Open be called again on an open port without keeping the old channel.
    Close();
    vmc::SerialSettings s;
    s.path = path;
    s.baudRate = baud;
    s.byteSize = 8;
    s.parity = 0;
    s.stopBits = 0;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the channel opens, so bytes held from an earlier session are never joined
        // to the first new answer.
        m_parser.Reset();
    }
    return m_channel.Open(
        s, [this](const std::uint8_t* d, std::size_t n) { OnBytes(d, n); }, error);
}

void CModbusPort::Close() {
    m_channel.Close();
}

bool CModbusPort::Send(const Bytes& frame, std::string* error) {
    // An empty frame is refused before the reset, so bytes already held survive a call that sends
    // nothing.
    if (frame.empty()) {
        if (error) *error = "no request";
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        // The reset comes before the write: bytes of an earlier answer are dropped, and the answer
        // to this request lands in an empty buffer.
        m_parser.Reset();
    }
    return m_channel.Write(frame.data(), frame.size(), error);
}

bool CModbusPort::WriteRegister(std::uint16_t reg, std::uint16_t value, std::string* error) {
    return Send(RegisterFrame(kWriteSingleRegister, reg, value), error);
}

bool CModbusPort::SelectRelay(int relay, std::string* error) {
    const auto frame = SelectRelayFrame(relay);
    if (!frame) {
        if (error) *error = "no relay " + std::to_string(relay);
        return false;
    }
    return Send(*frame, error);
}

void CModbusPort::OnBytes(const std::uint8_t* data, std::size_t size) {
    std::unique_lock lock(m_mutex);
    m_parser.Feed(data, size);
    // One chunk can complete several frames; the loop takes every one before returning.
    while (auto frame = m_parser.Next()) {
        if (frame->function != kReadInputRegisters) {
            // Write echoes and refusals change nothing shown.
            qCDebug(lcBench) << "Modbus: answer" << HexText(frame->raw).c_str();
            continue;
        }
        const auto words = frame->Registers();
        // A 16-register read answer carries 32 data bytes (frame length 37). Any other register
        // count, except one, is taken from the parser but neither stored nor counted in m_frames.
        if (words.size() == kInputRegisterCount) {
            std::copy(words.begin(), words.end(), m_inputs.begin());
            ++m_frames;
            // The lock is released around the post and taken again because the loop goes on
            // calling Next, which needs it.
            lock.unlock();
            vmc::PostMessage(m_receiver, vmc::WM_MODBUS_INPUTS);
            lock.lock();
        } else if (words.size() == 1) {
            m_outputs = words[0];
            ++m_frames;
            lock.unlock();
            vmc::PostMessage(m_receiver, vmc::WM_MODBUS_OUTPUTS, words[0]);
            lock.lock();
        }
    }
}

// Returns a copy made under the lock, so the caller never sees a half-written set.
std::array<std::uint16_t, kInputRegisterCount> CModbusPort::InputRegisters() const {
    std::lock_guard lock(m_mutex);
    return m_inputs;
}

std::uint16_t CModbusPort::OutputWord() const {
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

std::size_t CModbusPort::DroppedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_parser.DroppedBytes();
}

std::size_t CModbusPort::BadCrcFrames() const {
    std::lock_guard lock(m_mutex);
    return m_parser.BadCrcFrames();
}

std::size_t CModbusPort::FramesTaken() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

} // namespace bench
