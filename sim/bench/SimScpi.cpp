/*
 * Text helpers for the simulated instruments: normalising a message header, reading the number
 * after it, and writing fixed and scientific numbers through std::from_chars and std::to_chars,
 * which ignore the locale.
 */
#include "sim/bench/SimInstruments.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace sim {

std::string ScpiHeader(const std::string& message) {
    std::string out;
    for (char c : message) {
        if (c == '\n' || c == '\r') continue;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Line ends are dropped anywhere in the message, but only outer blanks are trimmed; blanks
    // inside the message stay.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

bool ScpiNumber(const std::string& message, double* value) {
    const std::size_t space = message.find(' ');
    if (space == std::string::npos) return false;
    std::size_t at = space;
    // Skips every blank after the first one and a leading '+', which from_chars does not accept.
    while (at < message.size() && message[at] == ' ')
        ++at;
    if (at < message.size() && message[at] == '+') ++at;
    const char* begin = message.data() + at;
    const char* end = message.data() + message.size();
    // Only a number at the start is needed; text after it is not checked, so "PRES 5.0X" reads
    // 5.0.
    return std::from_chars(begin, end, *value).ec == std::errc();
}

std::string FixedText(double value, int decimals) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, r.ptr);
}

std::string ScientificText(double value) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 8);
    std::string out(text, r.ptr);
    // Only non-negative values get a '+', since to_chars already writes '-' for the others.
    if (value >= 0) out.insert(out.begin(), '+');
    // to_chars writes "e-02"; the meters write "E-02".
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

} // namespace sim
