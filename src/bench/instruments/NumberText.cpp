/*
 * Converts between doubles and instrument text with to_chars and from_chars, which ignore the
 * locale. Parsing takes only a leading number and leaves the rest of the text unread.
 */
#include "bench/instruments/NumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace bench {

std::string FormatFixed(double value, int decimals) {
    char text[128];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A value needing more than 128 characters, such as 1e200 in fixed notation, makes to_chars
    // fail and gives "0".
    if (r.ec != std::errc()) return "0";
    return std::string(text, r.ptr);
}

std::optional<double> ParseLeadingNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Digits or a point must come first: from_chars would also take "inf" and "nan".
    if (at >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
        return std::nullopt;
    double value = 0.0;
    const auto r =
        std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::general);
    // The end pointer is not checked, so "12.5 psi" gives 12.5; a second sign as in "--3" is
    // refused by the digit test above.
    if (r.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::string StripLineEnd(std::string text) {
    // Only trailing CR and LF are removed; blanks stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace bench
