/*
 * Builds the PLC's coil-write frames in three steps: PlcCommandText writes the hex text,
 * HexTextToBytes reads it back into bytes and PlcFrame appends the CRC. PlcExpectedReply gives the
 * exact bytes the PLC's answer must equal, CRC included.
 */
#include "bench/links/PlcFrames.h"

#include <cstdio>

namespace bench {
namespace {

int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // So "0G" reads as 0x00 rather than failing.
    return 0;
}

} // namespace

std::optional<Bytes> HexTextToBytes(std::string_view text) {
    if (text.size() >= static_cast<std::size_t>(kMaxPlcText)) return std::nullopt;
    // "01 05 00 40 FF 00" is 17 characters: 17 / 3 = 5, remainder 2, so 6 bytes. With a trailing
    // space (18) it is still 6; with 16 the lone last digit is ignored and 5 bytes remain.
    std::size_t count = text.size() / 3;
    if (text.size() % 3 == 2) ++count;
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(Nibble(text[i * 3]) << 4 | Nibble(text[i * 3 + 1]));
    return out;
}

std::string PlcCommandText(int kind, int coil, bool off) {
    if (kind == kPlcWriteCoils) return "01 0F 00 40 00 0C 02 00 00";
    if (kind != kPlcWriteCoil || coil < 0 || coil >= kPlcCoilCount) return {};
    char text[32];
    // Coil 10 gives address 0x4a: "01 05 00 4a FF 00" on, "01 05 00 4a 00 00" off.
    std::snprintf(text, sizeof text, "01 05 00 %02x %s", kPlcCoilBase + coil, off ? "00 00" : "FF 00");
    return text;
}

std::optional<Bytes> PlcFrame(std::string_view text) {
    auto bytes = HexTextToBytes(text);
    if (!bytes) return std::nullopt;
    return WithCrc(std::move(*bytes));
}

Bytes PlcExpectedReply(const Bytes& request) {
    // The size check guards the read of byte 1. A function-15 answer is the first 6 request bytes
    // with a fresh CRC, so "01 0F 00 40 00 0C 02 00 00" expects "01 0F 00 40 00 0C" plus CRC;
    // function 5 expects the request itself.
    if (request.size() >= 8 && request[1] == kPlcWriteCoils)
        return WithCrc(Bytes(request.begin(), request.begin() + 6));
    return request;
}

} // namespace bench
