#pragma once
// Numbers to and from instrument text, always in the C locale: a German desktop must not send
// "PRES 5,00" or read "0.0123" as 0.
#include <optional>
#include <string>
#include <string_view>

namespace bench {

// printf's "%.Nf" without the locale ("-0.00" for -0.001 with two decimals, as printf gives).
std::string FormatFixed(double value, int decimals);
// The leading number of the text (blanks and a sign allowed in front, the rest ignored), or
// nothing when the text does not start with one.
std::optional<double> ParseLeadingNumber(std::string_view text);
// The text-to-float rule of the settings and set-point cells: the leading number, else 0.
inline double TextToFloat(std::string_view text) {
    return ParseLeadingNumber(text).value_or(0.0);
}
// Drops the line end (CR and LF only) an instrument puts after its answer.
std::string StripLineEnd(std::string text);

} // namespace bench
