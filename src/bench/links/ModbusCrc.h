#pragma once
// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001), the check of every Modbus RTU
// frame the bench sends or reads. It goes on the line low byte first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t size);
inline std::uint16_t Crc16Modbus(const Bytes& b) {
    return Crc16Modbus(b.data(), b.size());
}

// The bytes followed by their CRC, low byte first.
Bytes WithCrc(Bytes frame);
// True when the last two bytes are the CRC of the others.
bool CrcMatches(const std::uint8_t* frame, std::size_t size);

// "01 05 00 40 FF 00 8D EE": upper-case pairs separated by one space, for logs and messages.
std::string HexText(const std::uint8_t* data, std::size_t size);
inline std::string HexText(std::string_view text) {
    return HexText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
inline std::string HexText(const Bytes& b) {
    return HexText(b.data(), b.size());
}

} // namespace bench
