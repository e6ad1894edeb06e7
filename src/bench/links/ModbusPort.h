#pragma once
// The relay bank's and the "MOD Bus" monitor's port (8N1 at the rate chosen, 38400 for the relay
// bank). Requests go out with address byte 0; the reader thread cuts the answers out of the
// stream by function, byte count and CRC, keeps the last input registers and output word, and
// posts WM_MODBUS_INPUTS (16 input registers) or WM_MODBUS_OUTPUTS (one register, wParam the
// word) to the receiver. Frames that do not check are dropped and counted.
#include "bench/links/RtuReplyParser.h"
#include "platform/BenchChannel.h"
#include "platform/MessageTarget.h"

#include <array>
#include <mutex>
#include <string>

namespace bench {

inline constexpr int kRelayBankBaud = 38400;
inline constexpr int kInputRegisterCount = 16;

class CModbusPort {
public:
    explicit CModbusPort(vmc::SerialPortFactory factory = {});
    ~CModbusPort();
    CModbusPort(const CModbusPort&) = delete;
    CModbusPort& operator=(const CModbusPort&) = delete;

    // Where answers are announced. Set before opening.
    void SetReceiver(vmc::TargetHandle receiver) { m_receiver = receiver; }

    bool Open(const std::string& path, int baud, std::string* error);
    void Close();
    bool IsOpen() const { return m_channel.IsOpen(); }
    std::string PortName() const { return m_channel.Name(); }

    // Sends a request frame; bytes still held from before are dropped first.
    bool Send(const Bytes& frame, std::string* error);
    // Function 6 at address byte 0.
    bool WriteRegister(std::uint16_t reg, std::uint16_t value, std::string* error);
    // Relay r (0 to 31): one register written, the other left alone.
    bool SelectRelay(int relay, std::string* error);

    // The last answers taken (under the port's lock; safe from any thread).
    std::array<std::uint16_t, kInputRegisterCount> InputRegisters() const;
    std::uint16_t OutputWord() const;
    std::size_t DroppedBytes() const;
    std::size_t BadCrcFrames() const;
    std::size_t FramesTaken() const;

private:
    void OnBytes(const std::uint8_t* data, std::size_t size);

    vmc::BenchChannel m_channel;
    vmc::TargetHandle m_receiver;
    mutable std::mutex m_mutex;
    CRtuReplyParser m_parser;
    std::array<std::uint16_t, kInputRegisterCount> m_inputs{};
    std::uint16_t m_outputs = 0;
    std::size_t m_frames = 0;
};

} // namespace bench
