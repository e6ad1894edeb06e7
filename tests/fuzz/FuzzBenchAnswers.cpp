// What the PLC, the relay bank or anything else on a bench port can send: cut into frames in
// chunks of any size, and read as PLC command text. Nothing may read outside its buffer, and no
// frame may come out whose CRC does not check.
#include "bench/links/PlcFrames.h"
#include "bench/links/RtuReplyParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t chunk = data[0] % 16 + 1;
    bench::CRtuReplyParser parser;
    for (std::size_t at = 1; at < size; at += chunk) {
        // Each piece in a buffer of its own size, as the reader thread hands them over.
        std::vector<std::uint8_t> piece(data + at, data + std::min(size, at + chunk));
        parser.Feed(piece.data(), piece.size());
        while (auto f = parser.Next()) {
            if (!bench::CrcMatches(f->raw.data(), f->raw.size())) std::abort();
            (void)f->Registers();
            (void)f->ReadData();
        }
        if (parser.Buffered() > bench::CRtuReplyParser::kMaxBuffered) std::abort();
    }
    const std::vector<char> text(data, data + size);
    if (auto bytes = bench::HexTextToBytes(std::string_view(text.data(), text.size())))
        (void)bench::WithCrc(*bytes);
    return 0;
}
