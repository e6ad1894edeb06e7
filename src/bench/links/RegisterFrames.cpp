/*
 * Builds 8-byte register frames, picks the register and bit that select one relay, and keeps the
 * monitor's last request for sending again.
 */
#include "bench/links/RegisterFrames.h"

namespace bench {

Bytes RegisterFrame(std::uint8_t function, std::uint16_t reg, std::uint16_t countOrValue,
                    std::uint8_t address) {
    return WithCrc({address, function, static_cast<std::uint8_t>(reg >> 8),
                    static_cast<std::uint8_t>(reg & 0xFF), static_cast<std::uint8_t>(countOrValue >> 8),
                    static_cast<std::uint8_t>(countOrValue & 0xFF)});
}

std::optional<Bytes> SelectRelayFrame(int relay) {
    if (relay < 0 || relay >= kRelayCount) return std::nullopt;
    // Relay 3 writes 0x0008 to 0x0030; relay 20 writes 1 << 4 = 0x0010 to 0x0031.
    if (relay < 16)
        return RegisterFrame(kWriteSingleRegister, kRelayLowRegister,
                             static_cast<std::uint16_t>(1u << relay));
    return RegisterFrame(kWriteSingleRegister, kRelayHighRegister,
                         static_cast<std::uint16_t>(1u << (relay - 16)));
}

const Bytes& CMonitorRequest::Build(int function, std::uint16_t reg, std::uint16_t countOrValue) {
    // A code outside 4 to 6 leaves m_last as it is, empty if no valid code has been built yet.
    if (function >= 4 && function <= 6)
        m_last = RegisterFrame(static_cast<std::uint8_t>(function), reg, countOrValue);
    return m_last;
}

} // namespace bench
