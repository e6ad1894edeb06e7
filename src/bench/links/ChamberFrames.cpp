#include "bench/links/ChamberFrames.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bench {

std::string ChamberCheck(std::string_view body) {
    unsigned check = 0;
    for (char c : body)
        check ^= static_cast<unsigned char>(c);
    char text[8];
    std::snprintf(text, sizeof text, "%x", check);
    return text;
}

std::optional<std::string> ChamberFrameText(int chamberNumber, int kind, double value,
                                            std::string_view text) {
    char head[32];
    std::snprintf(head, sizeof head, "@%02d", chamberNumber);
    std::string body = head;
    if (kind == kChamberSetTemperature) {
        // Tenths of a degree, rounded: 0.3 * 10 must not become 2 by truncation. A negative
        // set-point is its 16-bit two's complement, the last four digits of "%04X".
        const long tenths = std::lround(value * 10.0);
        char data[32];
        std::snprintf(data, sizeof data, "15%04X00000A0A10",
                      static_cast<unsigned>(static_cast<std::uint16_t>(tenths)));
        body += data;
    } else if (kind == kChamberRunStop) {
        body += "53";
        body += text;
        body += '1';
    } else {
        return std::nullopt;
    }
    std::string frame = body + ChamberCheck(body) + '*';
    if (frame.size() + 1 >= static_cast<std::size_t>(kMaxChamberText)) return std::nullopt;
    return frame;
}

} // namespace bench
