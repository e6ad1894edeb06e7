// Any bytes as a payload of the maker's service commands, read by every decoder in turn: none may
// read outside the bytes it is given, and what a decoder makes of them is stable: encoding it and
// decoding again gives the same bytes once more.
// Input: the whole input is the payload, copied to a buffer of exactly its size.
#include "hart/MakerCommands.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace hart::maker;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Encoding what was decoded is a fixed point after the first round.
template <class T, class Encode, class Decode> void Stable(const std::optional<T>& v, Encode encode, Decode decode) {
    if (!v)
        return;
    const hart::Bytes once = encode(*v);
    const auto again = decode(once.data(), once.size());
    Check(again.has_value());
    Check(encode(*again) == once);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A heap block of exactly the input's size, so a read one byte past it is caught.
    std::unique_ptr<std::uint8_t[]> owned(new std::uint8_t[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(owned.get(), data, size);
    const std::uint8_t* p = owned.get();

    const auto conv = DecodeConverter(p, size);
    Check(!conv || (size >= kConverterHeaderBytes && kConverterHeaderBytes + 9 * conv->points.size() <= size));
    if (conv)
        for (const TablePoint& pt : conv->points)
            Check(pt.point >= 0 && pt.point <= kPointNumberMask);
    Stable(conv, EncodeConverter, DecodeConverter);

    const auto comp = DecodeCompensation(p, size);
    Check(!comp || kCompensationHeaderBytes + 9 * comp->points.size() <= size);
    Stable(comp, EncodeCompensation, DecodeCompensation);

    const auto self = DecodeSelfCompensation(p, size);
    Check(!self || 1 + kSelfCompensationEntryBytes * self->entries.size() <= size);
    Stable(self, EncodeSelfCompensation, DecodeSelfCompensation);

    const auto debug = DecodeDebugBlock(p, size);
    Check(!debug || 2 + debug->bytes.size() + 4 * debug->floats.size() <= size);
    Stable(debug, EncodeDebugBlock, DecodeDebugBlock);

    const auto cj = DecodeColdJunction(p, size);
    Check(!cj || size >= static_cast<std::size_t>(kColdJunctionWriteBytes));
    Stable(cj, [](const ColdJunctionBlock& b) { return EncodeColdJunction(b, true); }, DecodeColdJunction);

    Stable(DecodeCalibrationMode(p, size), EncodeCalibrationMode, DecodeCalibrationMode);
    Stable(DecodeCfgMult(p, size), EncodeCfgMult, DecodeCfgMult);
    Stable(DecodeAutoZero(p, size), EncodeAutoZero, DecodeAutoZero);
    Stable(DecodeConverterRead(p, size), EncodeConverterRead, DecodeConverterRead);
    Stable(DecodeCompensationRead(p, size), EncodeCompensationRead, DecodeCompensationRead);

    const auto coefficients = DecodeCoefficients(p, size);
    Check(!coefficients || 4 + 4 * coefficients->coefficients.size() <= size);
    if (const auto mode = DecodeTestModeWrite(p, size))
        Check(size >= 5 && std::memcmp(p, "TEST", 4) == 0 && *mode == p[4]);

    if (size >= 4) {
        // Any word reads back into its two fields, and packing them gives the word's low 24 bits.
        const std::uint32_t word = hart::GetU32(p);
        const auto packed = PackCfgWord(CfgAvRate(word), CfgCycleTime(word));
        Check(packed && *packed == (word & 0xFFFFFF));
    }
    return 0;
}
