#pragma once
// Temperature chamber commands: ASCII text "@NN" + command code + data, then the XOR of every
// character so far in lower-case hexadecimal without a leading zero, "*" and a carriage return.
#include <optional>
#include <string>
#include <string_view>

namespace bench {

inline constexpr int kChamberSetTemperature = 2; // code "15"
inline constexpr int kChamberRunStop = 3;        // code "53"
inline constexpr int kMaxChamberText = 256;      // frames this long or longer are refused
inline const char* const kChamberRun = "01";
inline const char* const kChamberStop = "02";

// The frame text without the carriage return ("@015301177*"), or nothing for an unknown kind or
// a frame that is too long. Kind 2 takes the set-point in degrees Celsius, kind 3 the text
// ("01" run, "02" stop).
std::optional<std::string> ChamberFrameText(int chamberNumber, int kind, double value, std::string_view text);

// "%x" of the XOR of the characters.
std::string ChamberCheck(std::string_view body);

} // namespace bench
