/*
 * Converts the data bytes of the maker's device-specific commands into typed frames and back, each
 * Encode appending fields in the order its Decode reads them. Decoding goes through Reader, which
 * reads fields in sequence and latches the first overrun. A short fixed head therefore yields no
 * frame, while trailing lists of points, entries, coefficients or floats take only as many whole
 * items as the bytes hold. A partial tail is ignored rather than rejected.
 */
#include "hart/MakerCommands.h"

#include <cmath>

namespace hart::maker {
namespace {

// Reads fields in order from a buffer of known size; any read past its end fails the whole decode.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // The subtraction cannot wrap, because the position only advances after a check. After one
    // failed read, every later Has returns false, so the rest of a decode reads zeros and Ok stays
    // false.
    bool Has(std::size_t n) const { return m_ok && m_size - m_pos >= n; }
    std::uint8_t U8() { return Has(1) ? m_data[m_pos++] : Fail<std::uint8_t>(); }
    std::uint16_t U16() {
        if (!Has(2))
            return Fail<std::uint16_t>();
        const std::uint16_t v = GetU16(m_data + m_pos);
        m_pos += 2;
        return v;
    }
    std::uint32_t U32() {
        if (!Has(4))
            return Fail<std::uint32_t>();
        const std::uint32_t v = GetU32(m_data + m_pos);
        m_pos += 4;
        return v;
    }
    float Float() {
        if (!Has(4))
            return Fail<float>();
        const float v = GetFloatBE(m_data + m_pos);
        m_pos += 4;
        return v;
    }
    bool Ok() const { return m_ok; }
    std::size_t Left() const { return m_size - m_pos; }

private:
    // A zero value for a failed read; callers test Ok, not the value.
    template <class T> T Fail() {
        m_ok = false;
        return T{};
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// One point byte plus two floats: 1 + 4 + 4.
constexpr std::size_t kPointBytes = 9;

void AppendPoint(Bytes& b, std::uint8_t pointByte, const TablePoint& p) {
    AppendU8(b, pointByte);
    AppendFloat(b, p.first);
    AppendFloat(b, p.second);
}

// n points announced; as many whole ones as the bytes hold.
template <class F> void ReadPoints(Reader& r, std::size_t n, std::vector<TablePoint>& out, F decodeByte) {
    // Stops at the announced count or at the first incomplete point, whichever comes first. With n
    // = 5 and 20 bytes left, two points (18 bytes) are read and the last 2 bytes are ignored.
    for (std::size_t k = 0; k < n && r.Has(kPointBytes); ++k) {
        TablePoint p;
        decodeByte(r.U8(), p);
        p.first = r.Float();
        p.second = r.Float();
        out.push_back(p);
    }
}

} // namespace

// Masks the point number into its bits and adds kPointOffBits when the point is unused;
// PointNumber and PointUsed undo this in DecodeConverter.
std::uint8_t PointByte(int point, bool used) {
    return static_cast<std::uint8_t>((point & kPointNumberMask) | (used ? 0 : kPointOffBits));
}

Bytes EncodeConverter(const ConverterFrame& f) {
    Bytes b;
    AppendU8(b, f.variable);
    AppendU8(b, f.sensor);
    AppendU8(b, f.unit);
    AppendU8(b, f.countUnit);
    AppendFloat(b, f.base);
    AppendU8(b, f.baseUnit);
    AppendU8(b, f.highest);
    // The count byte is the number of points actually written; the frame stores no separate count.
    AppendU8(b, static_cast<unsigned>(f.points.size()));
    for (const TablePoint& p : f.points)
        AppendPoint(b, PointByte(p.point, p.used), p);
    return b;
}

// The fixed part is 11 bytes: four bytes, a float, two bytes and the count. Fewer yields no frame,
// and any further bytes go to the points.
std::optional<ConverterFrame> DecodeConverter(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    ConverterFrame f;
    f.variable = r.U8();
    f.sensor = r.U8();
    f.unit = r.U8();
    f.countUnit = r.U8();
    f.base = r.Float();
    f.baseUnit = r.U8();
    f.highest = r.U8();
    const std::size_t n = r.U8();
    if (!r.Ok())
        return std::nullopt;
    ReadPoints(r, n, f.points, [](std::uint8_t b, TablePoint& p) {
        p.point = PointNumber(b);
        p.used = PointUsed(b);
    });
    return f;
}

// Three bytes with a zero in the middle; DecodeConverterRead skips the middle byte and takes the
// first and third.
Bytes EncodeConverterRead(const ConverterReadRequest& q) { return Bytes{q.variable, 0, q.first}; }

std::optional<ConverterReadRequest> DecodeConverterRead(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return std::nullopt;
    return ConverterReadRequest{data[0], data[2]};
}

Bytes EncodeCompensation(const CompensationFrame& f) {
    Bytes b;
    AppendU8(b, f.variable);
    AppendU8(b, f.unit);
    AppendU8(b, f.type);
    AppendFloat(b, f.base);
    AppendU8(b, f.baseUnit);
    AppendU8(b, f.count);
    AppendU8(b, static_cast<unsigned>(f.points.size()));
    // Unlike the converter, the point byte is the bare point number, and decoding marks every
    // point used.
    for (const TablePoint& p : f.points)
        AppendPoint(b, static_cast<std::uint8_t>(p.point), p);
    return b;
}

// The fixed part is 10 bytes: three bytes, a float, two bytes and the count.
std::optional<CompensationFrame> DecodeCompensation(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    CompensationFrame f;
    f.variable = r.U8();
    f.unit = r.U8();
    f.type = r.U8();
    f.base = r.Float();
    f.baseUnit = r.U8();
    f.count = r.U8();
    const std::size_t n = r.U8();
    if (!r.Ok())
        return std::nullopt;
    ReadPoints(r, n, f.points, [](std::uint8_t b, TablePoint& p) {
        p.point = b;
        p.used = true;
    });
    return f;
}

// Four bytes with a zero in the second; decoding reads bytes 0, 2 and 3.
Bytes EncodeCompensationRead(const CompensationReadRequest& q) { return Bytes{q.variable, 0, q.type, q.first}; }

std::optional<CompensationReadRequest> DecodeCompensationRead(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return std::nullopt;
    return CompensationReadRequest{data[0], data[2], data[3]};
}

// All head bytes must be present. Coefficients follow only when head[3] is 240 or more: head[3] -
// 239 of them, as far as whole floats remain, so 242 asks for three.
std::optional<CoefficientFrame> DecodeCoefficients(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    CoefficientFrame f;
    for (std::uint8_t& h : f.head)
        h = r.U8();
    if (!r.Ok())
        return std::nullopt;
    if (f.head[3] >= 240)
        for (int i = 0; i <= f.head[3] - 240 && r.Has(4); ++i)
            f.coefficients.push_back(r.Float());
    return f;
}

// Covers types 1 to 5 of CompensationTypeTable; any other type has no fixed base and gives
// nothing.
std::optional<FixedBase> FixedCompensationBase(int type) {
    switch (type) {
    case 1: return FixedBase{20.0f, 36};  // VRef, mV
    case 2: return FixedBase{100.0f, 37}; // RTD-Max, Ohms
    case 3: return FixedBase{20.0f, 32};  // CJ, degC
    case 4: return FixedBase{4.0f, 39};   // 4 mA
    case 5: return FixedBase{20.0f, 39};  // 20 mA
    default: return std::nullopt;
    }
}

// Writes the variable byte and then each entry, with no count, so the reader works out the number
// of entries from the length.
Bytes EncodeSelfCompensation(const SelfCompensationFrame& f) {
    Bytes b;
    AppendU8(b, f.variable);
    for (const SelfCompensationEntry& e : f.entries) {
        AppendU8(b, e.type);
        AppendU8(b, e.mode);
        AppendU8(b, e.unit);
        AppendFloat(b, e.value);
    }
    return b;
}

std::optional<SelfCompensationFrame> DecodeSelfCompensation(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    SelfCompensationFrame f;
    f.variable = r.U8();
    if (!r.Ok())
        return std::nullopt;
    // Reads entries while a whole one remains. A lone variable byte decodes to a frame with no
    // entries, and a partial tail is dropped.
    while (r.Has(kSelfCompensationEntryBytes)) {
        SelfCompensationEntry e;
        e.type = r.U8();
        e.mode = r.U8();
        e.unit = r.U8();
        e.value = r.Float();
        f.entries.push_back(e);
    }
    return f;
}

Bytes EncodeCalibrationMode(const CalibrationMode& c) {
    Bytes b;
    AppendU8(b, c.mode);
    AppendFloat(b, c.value);
    return b;
}

// Both the mode byte and the float must be present, five bytes in all.
std::optional<CalibrationMode> DecodeCalibrationMode(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    CalibrationMode c;
    c.mode = r.U8();
    c.value = r.Float();
    return r.Ok() ? std::optional(c) : std::nullopt;
}

Bytes EncodeTestMode(std::uint8_t mode) {
    Bytes b(kTestModeKey.begin(), kTestModeKey.end());
    b.push_back(mode);
    return b;
}

// Rejects data shorter than the key plus the mode byte, or differing from the key at any position.
// Bytes after the mode are ignored.
std::optional<std::uint8_t> DecodeTestModeWrite(const std::uint8_t* data, std::size_t size) {
    if (size < kTestModeKey.size() + 1)
        return std::nullopt;
    for (std::size_t i = 0; i < kTestModeKey.size(); ++i)
        if (data[i] != kTestModeKey[i])
            return std::nullopt;
    return data[kTestModeKey.size()];
}

Bytes EncodeDebugBlock(const DebugBlock& d) {
    Bytes b;
    AppendU8(b, static_cast<unsigned>(d.bytes.size()));
    AppendU8(b, static_cast<unsigned>(d.floats.size()));
    b.insert(b.end(), d.bytes.begin(), d.bytes.end());
    for (float f : d.floats)
        AppendFloat(b, f);
    return b;
}

// Both counts must be present. The bytes and floats are then read only as far as the data goes.
std::optional<DebugBlock> DecodeDebugBlock(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    const int a = r.U8();
    const int n = r.U8();
    if (!r.Ok())
        return std::nullopt;
    DebugBlock d;
    for (int i = 0; i < a && r.Has(1); ++i)
        d.bytes.push_back(r.U8());
    // The floats follow all A bytes; with bytes missing there are none.
    if (static_cast<int>(d.bytes.size()) == a)
        for (int i = 0; i < n && r.Has(4); ++i)
            d.floats.push_back(r.Float());
    return d;
}

// The trailing float goes out only with withExtra set; DecodeColdJunction accepts either length.
Bytes EncodeColdJunction(const ColdJunctionBlock& c, bool withExtra) {
    Bytes b;
    AppendU8(b, c.mode);
    AppendFloat(b, c.count);
    for (float v : c.values)
        AppendFloat(b, v);
    if (withExtra)
        AppendFloat(b, c.extra);
    return b;
}

std::optional<ColdJunctionBlock> DecodeColdJunction(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    ColdJunctionBlock c;
    c.mode = r.U8();
    c.count = r.Float();
    for (float& v : c.values)
        v = r.Float();
    // Mode, count and every value must be present. The extra float is optional and keeps its
    // default when absent.
    if (!r.Ok())
        return std::nullopt;
    if (r.Has(4))
        c.extra = r.Float();
    return c;
}

// Rejects a rate outside 0 to kMaxAvRate, and a cycle time that is negative, above kMaxCycleTime,
// infinite or NaN.
std::optional<std::uint32_t> PackCfgWord(int avRate, double cycleTimeUs) {
    if (avRate < 0 || avRate > kMaxAvRate || !std::isfinite(cycleTimeUs) || cycleTimeUs < 0.0 ||
        cycleTimeUs > kMaxCycleTime)
        return std::nullopt;
    // Quarter microseconds, truncated as the transmitter counts them.
    const auto quarters = static_cast<std::uint32_t>(cycleTimeUs / kCycleTimeStep);
    // Puts the cycle time from bit 12 up and the rate in the low bits. With a quarter-microsecond
    // step, rate 3 and 10.3 us give 41 quarters, and 41 << 12 | 3 = 167939.
    return (quarters << 12) | static_cast<std::uint32_t>(avRate);
}

Bytes EncodeCfgMult(const CfgMult& c) {
    Bytes b;
    AppendFloat(b, c.mult);
    AppendU32(b, c.word);
    return b;
}

// Needs the float and the full 32-bit word, eight bytes in all.
std::optional<CfgMult> DecodeCfgMult(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    CfgMult c;
    c.mult = r.Float();
    c.word = r.U32();
    return r.Ok() ? std::optional(c) : std::nullopt;
}

Bytes EncodeAutoZero(const AutoZero& a) {
    Bytes b;
    // The count travels as 16 bits, with a negative count in two's complement. Decoding casts it
    // back, so -1 goes out as 0xFFFF and returns as -1.
    AppendU16(b, static_cast<std::uint16_t>(a.checkCount));
    for (float v : a.rates)
        AppendFloat(b, v);
    return b;
}

// Needs the count and every rate; if any rate is missing, nothing is returned.
std::optional<AutoZero> DecodeAutoZero(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    AutoZero a;
    a.checkCount = static_cast<std::int16_t>(r.U16());
    for (float& v : a.rates)
        v = r.Float();
    return r.Ok() ? std::optional(a) : std::nullopt;
}

} // namespace hart::maker
