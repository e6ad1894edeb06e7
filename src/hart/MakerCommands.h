#pragma once
// The maker's device-specific commands of the service and calibration tools: their numbers, the
// limits of their fields, and their payloads both ways as plain values. Pages fill requests
// through the link's setters item by item; the simulated devices, the tests and the bench build
// and read whole payloads here, so all of them agree on every byte. Decoders take exactly the
// bytes they are given and never read past them.
#include "hart/Codecs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace hart::maker {

// Command numbers.
inline constexpr int kConverterWrite = 153;     // sensor input conversion table
inline constexpr int kConverterRead = 163;
inline constexpr int kTestModeWrite = 157;
inline constexpr int kTestModeRead = 167;
inline constexpr int kCompensationWrite = 171;  // operating temperature compensation table
inline constexpr int kCompensationRead = 181;
inline constexpr int kCompensationCoefficients = 182; // the table's coefficients after a run
inline constexpr int kSelfCompensation = 174;
inline constexpr int kCalibrationWrite = 175;   // one calibration mode and value
inline constexpr int kCalibrationRead = 185;
inline constexpr int kDebugRead = 220;
inline constexpr int kColdJunctionRead = 223;
inline constexpr int kColdJunctionWrite = 224;
inline constexpr int kCfgMultWrite = 238;
inline constexpr int kCfgMultRead = 248;
inline constexpr int kAutoZeroWrite = 239;
inline constexpr int kAutoZeroRead = 249;

// Response codes with which the transmitters refuse these commands.
enum Refusal : int {
    kInvalidSelection = 2,
    kTooFewDataBytes = 5,
    kWriteProtected = 7,
    kInvalidVariable = 9,
    kInvalidUnit = 10,
    kInvalidSensorOrType = 11, // sensor type (153) or compensation type (171, 174, 181)
    kInvalidPoint = 12,
    kAccessRestricted = 16,
    kNotImplemented = 64,
    kInvalidBaseValue = 73,
};

// ---- Point tables (153/163, 171/181) ----

// A point byte holds the point number in bits 0 to 4; bits 5 and 6 both set mark a point that
// is switched off. A byte with only one of the two bits set is read as switched off: a point is
// in use only when neither bit says otherwise.
inline constexpr int kPointNumberMask = 0x1F;
inline constexpr int kPointOffBits = 0x60;
std::uint8_t PointByte(int point, bool used);
inline int PointNumber(std::uint8_t b) { return b & kPointNumberMask; }
inline bool PointUsed(std::uint8_t b) { return (b & kPointOffBits) == 0; }

struct TablePoint {
    int point = 0;
    float first = 0.0f;  // AD count, or the first compensation value
    float second = 0.0f; // transmitter value, or the second compensation value
    bool used = true;
    bool operator==(const TablePoint&) const = default;
};

// Sensor input conversion table (153 write and its echo, 163 answer): variable, sensor type,
// unit of the values, unit of the counts, base value and its unit, the highest point index the
// device holds, then n points of point byte, AD count, transmitter value. 11 + 9 n bytes.
inline constexpr int kConverterPoints = 20;
inline constexpr int kConverterPointsPerFrame = 2;
inline constexpr int kCountUnit = 241;
inline constexpr int kConverterHeaderBytes = 11;
struct ConverterFrame {
    std::uint8_t variable = 1;
    std::uint8_t sensor = 0;
    std::uint8_t unit = 0;
    std::uint8_t countUnit = kCountUnit;
    float base = 0.0f;
    std::uint8_t baseUnit = 0;
    std::uint8_t highest = 0; // written as 0
    std::vector<TablePoint> points;
    bool operator==(const ConverterFrame&) const = default;
};
Bytes EncodeConverter(const ConverterFrame& f);
// The header must be complete; points are taken while whole ones remain (n says how many at most).
std::optional<ConverterFrame> DecodeConverter(const std::uint8_t* data, std::size_t size);

// 163 request: variable, 0, index of the first point wanted.
struct ConverterReadRequest {
    std::uint8_t variable = 1;
    std::uint8_t first = 0;
};
Bytes EncodeConverterRead(const ConverterReadRequest& r);
std::optional<ConverterReadRequest> DecodeConverterRead(const std::uint8_t* data, std::size_t size);

// Operating temperature compensation table (171 write and its echo, 181 answer): variable, unit of
// the values (written 0), compensation type, base value, its unit, the number of points the
// device holds (written 0), then n points of point number, two values. 10 + 9 n bytes.
inline constexpr int kCompensationPoints = 10;
inline constexpr int kCompensationHeaderBytes = 10;
struct CompensationFrame {
    std::uint8_t variable = 1;
    std::uint8_t unit = 0;
    std::uint8_t type = 0;
    float base = 0.0f;
    std::uint8_t baseUnit = 0;
    std::uint8_t count = 0;
    std::vector<TablePoint> points; // used is always true: the byte carries the number alone
    bool operator==(const CompensationFrame&) const = default;
};
Bytes EncodeCompensation(const CompensationFrame& f);
std::optional<CompensationFrame> DecodeCompensation(const std::uint8_t* data, std::size_t size);

// 181 request: variable, 0, compensation type, index of the first point wanted.
struct CompensationReadRequest {
    std::uint8_t variable = 1;
    std::uint8_t type = 0;
    std::uint8_t first = 0;
};
Bytes EncodeCompensationRead(const CompensationReadRequest& r);
std::optional<CompensationReadRequest> DecodeCompensationRead(const std::uint8_t* data, std::size_t size);

// 172 / 182: variable, two bytes, then a byte 240 + T followed by T + 1 coefficients.
struct CoefficientFrame {
    std::array<std::uint8_t, 4> head{};
    std::vector<float> coefficients;
};
std::optional<CoefficientFrame> DecodeCoefficients(const std::uint8_t* data, std::size_t size);

// The compensation types whose base value and unit are fixed (VRef, RTD-Max, CJ, 4mA, 20mA);
// the others carry the device's base value. Codes and labels: hart::CompensationTypeTable().
struct FixedBase {
    float base;
    int unit;
};
std::optional<FixedBase> FixedCompensationBase(int type);

// ---- Self compensation (174) and the calibration mode (175 / 185) ----

inline constexpr int kSelfCompensationEntryBytes = 7;
// A frame stops taking entries once it holds 15 bytes: two entries after the variable.
inline constexpr int kSelfCompensationFrameBytes = 15;
inline constexpr int kSelfCompensationModes = 4; // OFF, ON, Prog., Stop
struct SelfCompensationEntry {
    std::uint8_t type = 0;
    std::uint8_t mode = 0;
    std::uint8_t unit = 0;
    float value = 0.0f;
    bool operator==(const SelfCompensationEntry&) const = default;
};
struct SelfCompensationFrame {
    std::uint8_t variable = 1;
    std::vector<SelfCompensationEntry> entries;
    bool operator==(const SelfCompensationFrame&) const = default;
};
Bytes EncodeSelfCompensation(const SelfCompensationFrame& f);
// Whole entries only; bytes after the last whole entry are not read.
std::optional<SelfCompensationFrame> DecodeSelfCompensation(const std::uint8_t* data, std::size_t size);

struct CalibrationMode {
    std::uint8_t mode = 0;
    float value = 0.0f;
    bool operator==(const CalibrationMode&) const = default;
};
Bytes EncodeCalibrationMode(const CalibrationMode& c);
std::optional<CalibrationMode> DecodeCalibrationMode(const std::uint8_t* data, std::size_t size);

// ---- Test mode (157 / 167) ----

// 157 carries the letters T, E, S, T before the mode, so that no stray frame switches it.
inline constexpr std::array<std::uint8_t, 4> kTestModeKey{'T', 'E', 'S', 'T'};
Bytes EncodeTestMode(std::uint8_t mode);
// The mode of a 157 request; nothing unless its first four bytes spell the key.
std::optional<std::uint8_t> DecodeTestModeWrite(const std::uint8_t* data, std::size_t size);

// ---- Debug block (220) ----

// Count of byte values A, count of float values B, A bytes, B floats.
struct DebugBlock {
    std::vector<std::uint8_t> bytes;
    std::vector<float> floats;
    bool operator==(const DebugBlock&) const = default;
};
Bytes EncodeDebugBlock(const DebugBlock& b);
// Takes the values the counts announce while they are there.
std::optional<DebugBlock> DecodeDebugBlock(const std::uint8_t* data, std::size_t size);

// ---- Cold-junction block (223 / 224) ----

struct ColdJunctionBlock {
    std::uint8_t mode = 0;
    float count = 0.0f;
    std::array<float, 4> values{};
    float extra = 0.0f; // answers only
    bool operator==(const ColdJunctionBlock&) const = default;
};
inline constexpr int kColdJunctionWriteBytes = 21;
inline constexpr int kColdJunctionAnswerBytes = 25;
// 21 bytes without the extra value (the 224 request), 25 with it (the answers).
Bytes EncodeColdJunction(const ColdJunctionBlock& b, bool withExtra);
std::optional<ColdJunctionBlock> DecodeColdJunction(const std::uint8_t* data, std::size_t size);

// ---- CFG_MULT (238 / 248) ----

// The packed word holds CFG_AVRATE in bits 0 to 11 and CFG_CYCLETIME in quarter microseconds
// from bit 12 on; twelve bits each, so CYCLETIME reaches 1023.75 us.
inline constexpr int kMaxAvRate = 4095;
inline constexpr double kCycleTimeStep = 0.25;
inline constexpr double kMaxCycleTime = 4095 * kCycleTimeStep;
// Nothing when a value is outside its field (the word would silently lose bits).
std::optional<std::uint32_t> PackCfgWord(int avRate, double cycleTimeUs);
inline int CfgAvRate(std::uint32_t word) { return static_cast<int>(word & 0xFFF); }
inline double CfgCycleTime(std::uint32_t word) { return static_cast<double>((word >> 12) & 0xFFF) * kCycleTimeStep; }
struct CfgMult {
    float mult = 0.0f;
    std::uint32_t word = 0;
    bool operator==(const CfgMult&) const = default;
};
Bytes EncodeCfgMult(const CfgMult& c);
std::optional<CfgMult> DecodeCfgMult(const std::uint8_t* data, std::size_t size);

// ---- Auto zeroing (239 / 249) ----

struct AutoZero {
    std::int16_t checkCount = 0;
    std::array<float, 5> rates{}; // zero band, avoid band, shift limit, variation, escape (%)
    bool operator==(const AutoZero&) const = default;
};
inline constexpr int kAutoZeroBytes = 22;
Bytes EncodeAutoZero(const AutoZero& a);
std::optional<AutoZero> DecodeAutoZero(const std::uint8_t* data, std::size_t size);

} // namespace hart::maker
