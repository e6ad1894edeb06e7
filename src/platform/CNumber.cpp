/*
 * Formats and parses doubles with std::to_chars and std::from_chars, which never consult the
 * locale.
 */
#include "platform/CNumber.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vmc {
namespace {

QString Chars(double value, std::chars_format format, int precision) {
    // A result that does not fit in 400 characters comes back empty. For instance, FixedC(1e308,
    // 100) needs 309 digits, a point and 100 decimals.
    std::array<char, 400> buf{};
    const auto r = precision < 0 ? std::to_chars(buf.data(), buf.data() + buf.size(), value)
                                 : std::to_chars(buf.data(), buf.data() + buf.size(), value, format, precision);
    if (r.ec != std::errc())
        return {};
    return QString::fromLatin1(buf.data(), r.ptr - buf.data());
}

} // namespace

QString FixedC(double value, int decimals) { return Chars(value, std::chars_format::fixed, decimals); }

QString GeneralC(double value, int precision) { return Chars(value, std::chars_format::general, precision); }

QString ShortestC(double value) { return Chars(value, std::chars_format::general, -1); }

std::optional<double> ParseC(const QString& text) {
    QByteArray t = text.trimmed().toLatin1();
    // from_chars rejects a leading '+', so a single one is removed; "+-5" keeps its '+' and fails.
    if (t.startsWith('+') && !t.startsWith("+-"))
        t.remove(0, 1);
    if (t.isEmpty())
        return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(t.constData(), t.constData() + t.size(), v);
    // from_chars also reads "inf" and "nan", which isfinite turns away; trailing text such as
    // "12.5 V" fails the end check.
    if (r.ec != std::errc() || r.ptr != t.constData() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace vmc
