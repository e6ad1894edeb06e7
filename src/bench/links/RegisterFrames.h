#pragma once
// Register frames of the relay bank and the "MOD Bus" monitor: 8 bytes, address byte 0, the
// function, the register address, the count or value (both most significant byte first) and
// the CRC. The relay bank holds relays 0 to 15 in register 0x0030 and 16 to 31 in 0x0031.
#include "bench/links/ModbusCrc.h"

#include <optional>

namespace bench {

inline constexpr std::uint8_t kReadInputRegisters = 4;
inline constexpr std::uint8_t kWriteSingleRegister = 6;
inline constexpr std::uint16_t kRelayLowRegister = 0x0030;
inline constexpr std::uint16_t kRelayHighRegister = 0x0031;
inline constexpr int kRelayCount = 32;

Bytes RegisterFrame(std::uint8_t function, std::uint16_t reg, std::uint16_t countOrValue,
                    std::uint8_t address = 0);

// The register write that selects relay r (0 to 31): one bit in one of the two registers; the
// other register is not written. Nothing for r outside 0 to 31.
std::optional<Bytes> SelectRelayFrame(int relay);

// The monitor's requests: only functions 4 to 6 build a new frame; any other code keeps the
// previous one, which is sent again.
class CMonitorRequest {
public:
    // Returns the frame to send (the previous one for a code outside 4 to 6; empty before any).
    const Bytes& Build(int function, std::uint16_t reg, std::uint16_t countOrValue);
    const Bytes& Last() const { return m_last; }

private:
    Bytes m_last;
};

// The register value that sets the 16 output boxes: box n is bit n ("00" bit 0 of the low byte,
// "08" bit 0 of the high byte).
inline std::uint16_t OutputWord(const bool (&boxes)[16]) {
    std::uint16_t v = 0;
    for (int n = 0; n < 16; ++n)
        if (boxes[n]) v = static_cast<std::uint16_t>(v | (1u << n));
    return v;
}

// mA shown for an input register: value x 0.001 + 4.
inline double RegisterToMilliamps(std::uint16_t value) {
    return value * 0.001 + 4.0;
}

} // namespace bench
