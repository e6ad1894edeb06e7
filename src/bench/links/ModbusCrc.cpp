#include "bench/links/ModbusCrc.h"

#include <array>

namespace bench {
namespace {

// The classic pair of tables (high and low byte of the reflected CRC of each index), built once
// at compile time from the polynomial instead of typed in.
struct CrcTables {
    std::array<std::uint8_t, 256> hi{};
    std::array<std::uint8_t, 256> lo{};
};

constexpr CrcTables MakeTables() {
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        t.hi[i] = static_cast<std::uint8_t>(crc >> 8);
        t.lo[i] = static_cast<std::uint8_t>(crc & 0xFF);
    }
    return t;
}

constexpr CrcTables kTables = MakeTables();

} // namespace

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t size) {
    std::uint8_t lo = 0xFF; // the byte that goes first on the line
    std::uint8_t hi = 0xFF;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t index = lo ^ data[i];
        lo = static_cast<std::uint8_t>(hi ^ kTables.lo[index]);
        hi = kTables.hi[index];
    }
    return static_cast<std::uint16_t>((hi << 8) | lo);
}

Bytes WithCrc(Bytes frame) {
    const std::uint16_t crc = Crc16Modbus(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool CrcMatches(const std::uint8_t* frame, std::size_t size) {
    if (size < 3) return false;
    const std::uint16_t crc = Crc16Modbus(frame, size - 2);
    return frame[size - 2] == (crc & 0xFF) && frame[size - 1] == (crc >> 8);
}

std::string HexText(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i) out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

} // namespace bench
