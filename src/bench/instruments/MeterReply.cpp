/*
 * Turns the serial multimeter's reply lines into a reading in amperes or into a maker and model.
 * ParseMeterReading is strict: after trimming, the whole line must be one finite number below the
 * overload value. Each refusal goes through Refused, which quotes the visible reply in the error
 * text. ParseMeterIdentity keeps only the first two comma fields.
 */
#include "bench/instruments/MeterReply.h"

#include "platform/MeterChannel.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace bench {
namespace {

std::string_view Trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

MeterReading Refused(std::string_view reply, const char* why) {
    MeterReading r;
    // The reply is passed through VisibleText before it is quoted in the error.
    r.error = std::string(why) + ": \"" + vmc::VisibleText(std::string(reply)) + "\"";
    return r;
}

} // namespace

MeterReading ParseMeterReading(std::string_view reply) {
    std::string_view text = Trimmed(reply);
    if (text.empty()) return Refused(reply, "the meter sent an empty reading");
    std::string_view digits = text;
    bool negative = false;
    // The sign is taken by hand because from_chars does not accept a leading '+'.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars would also take "inf" and "nan"; a reading starts with a digit or a point.
    if (digits.empty() ||
        !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return Refused(reply, "the meter's answer is not a number");
    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Requiring `end` at the end of the line refuses trailing text: "1.5E-03 A" is not a reading.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return Refused(reply, "the meter's answer is not a number");
    // The test is on the magnitude before the sign is applied, so "-9.9E37" is refused as an
    // overload too.
    if (value >= kMeterOverload) return Refused(reply, "the meter reports an overload (range change)");
    MeterReading r;
    r.ok = true;
    r.amperes = negative ? -value : value;
    return r;
}

MeterIdentity ParseMeterIdentity(std::string_view reply) {
    MeterIdentity id;
    const std::string_view text = Trimmed(reply);
    // Without a comma `first` is npos: the whole text becomes the maker and the model stays empty,
    // so "ACME" gives maker "ACME".
    const auto first = text.find(',');
    id.maker = std::string(Trimmed(text.substr(0, first)));
    if (first != std::string_view::npos) {
        const std::string_view rest = text.substr(first + 1);
        id.model = std::string(Trimmed(rest.substr(0, rest.find(','))));
    }
    return id;
}

} // namespace bench
