// Cell styles: fills, fonts, borders, alignment and number formats.
#include "platform/CNumber.h"
#include "platform/workbook/WorkbookImpl.h"

#include <QRegularExpression>
#include <array>
#include <sstream>
#include <cmath>
#include <cstring>

namespace vmc {

using namespace xlsx;

namespace {

constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;

// The spreadsheet's default palette for colours given by index.
constexpr std::array<std::uint32_t, 64> kPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF, 0xFF0000,
    0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080,
    0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080,
    0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
    0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699,
    0x969696, 0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

bool Is(pugi::xml_node n, const char* local) {
    return n.type() == pugi::node_element && std::strcmp(Local(n.name()), local) == 0;
}

std::vector<pugi::xml_node> Elements(pugi::xml_node parent, const char* local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : parent.children())
        if (Is(n, local))
            out.push_back(n);
    return out;
}

// A tint moves the colour's lightness towards black (below 0) or white (above 0).
std::uint32_t Tinted(std::uint32_t rgb, double tint) {
    // A tint of 0 returns the colour unchanged, and so does a NaN or infinite one; a colour
    // element without a "tint" attribute reads as 0 in ColorOf and comes back as it was.
    if (tint == 0 || !std::isfinite(tint))
        return rgb;
    // Clamping keeps the new lightness in [0, 1] for both formulas at 241.
    tint = std::clamp(tint, -1.0, 1.0);
    // The colour is converted to hue, saturation and lightness; only the lightness is changed, and
    // then it is converted back.
    double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double h = 0, s = 0, l = (mx + mn) / 2;
    // A grey (all channels equal) has no hue or saturation, so it takes the s == 0 branch at 255
    // and is rebuilt from lightness alone.
    if (mx != mn) {
        const double dd = mx - mn;
        s = l > 0.5 ? dd / (2 - mx - mn) : dd / (mx + mn);
        if (mx == r)
            h = (g - b) / dd + (g < b ? 6 : 0);
        else if (mx == g)
            h = (b - r) / dd + 2;
        else
            h = (r - g) / dd + 4;
        // Hue is worked out in sixths of the colour wheel and scaled to 0..1 here, which is the
        // range the hue lambda expects.
        h /= 6;
    }
    // Example: grey 0x808080 has l ≈ 0.502. A tint of 0.5 gives 0.502 * 0.5 + 0.5 ≈ 0.751, which
    // becomes 191.5 and rounds to 192, so the result is 0xC0C0C0. A tint of -0.5 instead gives l ≈
    // 0.251.
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    // Maps one channel's hue position back to a value between p and q, wrapping t into [0, 1]
    // first.
    auto hue = [](double p, double q, double t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    if (s == 0) {
        r = g = b = l;
    } else {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = hue(p, q, h + 1.0 / 3);
        g = hue(p, q, h);
        b = hue(p, q, h - 1.0 / 3);
    }
    // Clamps each channel before rounding so that floating error cannot go past 255 or below 0.
    auto byte = [](double x) { return static_cast<std::uint32_t>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// Gives the codes for the built-in number format ids the program handles. Every other id,
// including the built-in date and time ids, reads as "General". NumberFormat looks up the
// workbook's own formats before calling this.
const char* BuiltInFormat(int id) {
    switch (id) {
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 11:
        return "0.00E+00";
    case 37:
    // 37 and 38 share the plain code with 3, and 39 and 40 share it with 4, so any separate
    // negative or colour variants of those ids are not reproduced.
    case 38:
        return "#,##0";
    case 39:
    case 40:
        return "#,##0.00";
    case 48:
        return "##0.0E+0";
    case 49:
        return "@";
    default:
        return "General";
    }
}

// Very large or very small magnitudes (at least 1e11, or below 1e-9) are passed to GeneralC with 6
// and the rest with 10. Zero is excluded from the first test and always takes 10.
QString General(double v) {
    const double a = std::fabs(v);
    if (a != 0 && (a >= 1e11 || a < 1e-9))
        return GeneralC(v, 6);
    return GeneralC(v, 10);
}

// Example: "1234567.50" splits into "1234567" and ".50". Commas go in at 4 and then at 1, giving
// "1,234,567.50". Callers strip a leading "-" first so that it is not counted as a digit.
QString WithThousands(const QString& digits) {
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString rest = digits.contains(QLatin1Char('.')) ? QLatin1Char('.') + digits.section(QLatin1Char('.'), 1) : QString();
    for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, QLatin1Char(','));
    return intPart + rest;
}

} // namespace

QString xlsx::FormatNumber(double v, const QString& fullCode) {
    // The first section is for every number; a second one, when there is one, for negatives
    // (shown without their sign).
    QStringList sections;
    {
        // Splits on ";" outside double quotes. A backslash is copied together with the character
        // after it, so an escaped "\;" stays inside its section.
        QString cur;
        bool quoted = false;
        for (qsizetype i = 0; i < fullCode.size(); ++i) {
            const QChar c = fullCode[i];
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            if (c == QLatin1Char(';') && !quoted) {
                sections << cur;
                cur.clear();
                continue;
            }
            cur += c;
            if (c == QLatin1Char('\\') && i + 1 < fullCode.size())
                cur += fullCode[++i];
        }
        sections << cur;
    }
    // An empty code still yields one empty section, which leads to General. A third or fourth
    // section is never used.
    QString code = sections.value(0);
    bool sign = true;
    // The negative section is used only when it is present and non-empty; then the number is shown
    // as its absolute value, and that section has to supply any sign or brackets itself.
    if (v < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        code = sections[1];
        sign = false;
    }
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || code == QLatin1String("@"))
        return General(v);

    // Characters met before the first digit placeholder go into prefix and those met after it into
    // suffix. The digits themselves are made in one piece from the decimals, thousands, percent
    // and exponent flags.
    QString prefix, suffix;
    int decimals = 0;
    bool seenNumber = false, afterPoint = false, thousands = false, percent = false, exponent = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        QString literal;
        if (c == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote takes the rest of the code as literal text and ends the scan.
            literal = code.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('\\') && i + 1 < code.size()) {
            literal = code[++i];
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            i = end < 0 ? code.size() : end;
            continue;
        } else if (c == QLatin1Char('_') || c == QLatin1Char('*')) {
            if (c == QLatin1Char('_'))
                literal = QStringLiteral(" ");
            ++i;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            seenNumber = true;
            // Placeholders after the point count as decimals, but not those in the exponent part,
            // so "0.00E+00" gives 2 decimals.
            if (afterPoint && !exponent)
                ++decimals;
            continue;
        } else if (c == QLatin1Char('.') && !exponent) {
            afterPoint = true;
            seenNumber = true;
            continue;
        } else if (c == QLatin1Char(',') && seenNumber) {
            thousands = true;
            continue;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && seenNumber && i + 1 < code.size() &&
                   (code[i + 1] == QLatin1Char('+') || code[i + 1] == QLatin1Char('-'))) {
            exponent = true;
            ++i;
            continue;
        } else if (QStringLiteral("ymdhsYMDHS").contains(c)) {
            return General(v); // dates and times are not written by the program
        } else {
            if (c == QLatin1Char('%'))
                percent = true;
            literal = c;
        }
        (seenNumber ? suffix : prefix) += literal;
    }
    // A code without any placeholder shows only its literal text, and the number does not appear.
    if (!seenNumber)
        return prefix + suffix;
    double x = sign ? v : std::fabs(v);
    if (percent)
        x *= 100;
    // The cap keeps the precision passed to snprintf and FixedC bounded.
    decimals = std::min(decimals, 30);
    QString digits;
    if (exponent) {
        std::array<char, 64> buf{};
        // Example: 12345 with "0.00E+00" gives 2 decimals and "1.23E+04". The built-in "##0.0E+0"
        // also gets the library's two-digit exponent.
        std::snprintf(buf.data(), buf.size(), "%.*E", decimals, x);
        digits = QString::fromLatin1(buf.data());
        // The C library's exponent has at least two digits, like the format's "E+00".
        digits.replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        digits = FixedC(x, decimals);
        if (thousands)
            digits = digits.startsWith(QLatin1Char('-')) ? QLatin1Char('-') + WithThousands(digits.mid(1))
                                                         : WithThousands(digits);
    }
    // A negative number that shows as zero shows without its sign.
    if (digits.startsWith(QLatin1Char('-')) && digits.mid(1).count(QRegularExpression(QStringLiteral("[1-9]"))) == 0)
        digits.remove(0, 1);
    return prefix + digits + suffix;
}

void Workbook::Impl::LoadStyles() {
    // When the styles part is absent or fails to parse, the style vectors stay empty. FillOf,
    // Format and NumberFormat then return their defaults, and FillStyle returns -1.
    const std::string* data = stylesPart.empty() ? nullptr : Part(stylesPart);
    if (!data || !styles.load_buffer(data->data(), data->size(), kParse))
        return;
    const pugi::xml_node root = styles.document_element();
    // Each element's position in these vectors is the id that the fillId, fontId and borderId
    // attributes refer to. Elements skips the whitespace text that kParse keeps, so these
    // positions stay correct. A missing section gives an empty vector.
    for (pugi::xml_node n : Elements(Child(root, "numFmts"), "numFmt"))
        numFmts[n.attribute("numFmtId").as_int()] = QString::fromUtf8(n.attribute("formatCode").value());
    fonts = Elements(Child(root, "fonts"), "font");
    fills = Elements(Child(root, "fills"), "fill");
    borders = Elements(Child(root, "borders"), "border");
    xfs = Elements(Child(root, "cellXfs"), "xf");
}

// Precedence is rgb, then indexed, then theme. A colour marked "auto" returns the fallback
// untinted; every other path, including one where nothing matched, applies the tint.
std::uint32_t Workbook::Impl::ColorOf(pugi::xml_node color, std::uint32_t fallback) const {
    if (!color)
        return fallback;
    std::uint32_t rgb = fallback;
    if (pugi::xml_attribute a = color.attribute("rgb")) {
        bool ok = false;
        // The rgb attribute is ARGB hex: "FF00B050" gives 0x00B050 once alpha is masked off. Text
        // that is not valid hex keeps the fallback.
        const uint v = QByteArray(a.value()).toUInt(&ok, 16);
        if (ok)
            rgb = v & 0xFFFFFF;
    } else if (pugi::xml_attribute idx = color.attribute("indexed")) {
        const int i = idx.as_int();
        // Indexes 64 and 65 lie past the palette table and read as black and white. Any other
        // out-of-range index, and a theme index beyond the loaded theme, keeps the fallback.
        if (i >= 0 && i < static_cast<int>(kPalette.size()))
            rgb = kPalette[static_cast<std::size_t>(i)];
        else if (i == 65)
            rgb = 0xFFFFFF;
        else if (i == 64)
            rgb = 0x000000;
    } else if (pugi::xml_attribute th = color.attribute("theme")) {
        const int i = th.as_int();
        if (i >= 0 && i < static_cast<int>(theme.size()))
            rgb = theme[static_cast<std::size_t>(i)];
    } else if (color.attribute("auto").as_bool()) {
        return fallback;
    }
    return Tinted(rgb, color.attribute("tint").as_double());
}

// Returns nothing for a style out of range, a missing or "none" pattern, or a pattern without an
// fgColor. A non-solid pattern still reports its foreground colour.
std::optional<std::uint32_t> Workbook::Impl::FillOf(int styleIndex) const {
    if (styleIndex < 0 || styleIndex >= static_cast<int>(xfs.size()))
        return std::nullopt;
    const int fillId = xfs[static_cast<std::size_t>(styleIndex)].attribute("fillId").as_int();
    if (fillId < 0 || fillId >= static_cast<int>(fills.size()))
        return std::nullopt;
    const pugi::xml_node pattern = Child(fills[static_cast<std::size_t>(fillId)], "patternFill");
    const std::string type = pattern.attribute("patternType").value();
    if (!pattern || type.empty() || type == "none")
        return std::nullopt;
    const pugi::xml_node fg = Child(pattern, "fgColor");
    if (!fg)
        return std::nullopt;
    return ColorOf(fg, 0xFFFFFF);
}

// The style index of `styleIndex` with a solid fill of `rgb`: an existing one when the styles
// hold it already, else a new one. Fonts, borders, number format and alignment stay.
int Workbook::Impl::FillStyle(int styleIndex, std::uint32_t rgb) {
    pugi::xml_node root = styles.document_element();
    pugi::xml_node fillsNode = Child(root, "fills");
    pugi::xml_node xfsNode = Child(root, "cellXfs");
    // Without fills, cellXfs or any loaded style, no style can be made, and -1 is returned.
    if (!fillsNode || !xfsNode || xfs.empty())
        return -1;
    if (styleIndex < 0 || styleIndex >= static_cast<int>(xfs.size()))
        styleIndex = 0;
    char hex[16];
    // Example: rgb 0x00B050 gives "FF00B050", the ARGB form written to new fills and compared
    // against existing ones.
    std::snprintf(hex, sizeof hex, "FF%06X", rgb & 0xFFFFFF);

    int fillId = -1;
    // An existing fill is reused only when it is solid, has the same rgb (case-insensitive) and no
    // tint, so theme- or index-coloured fills never match.
    for (std::size_t i = 0; i < fills.size() && fillId < 0; ++i) {
        const pugi::xml_node p = Child(fills[i], "patternFill");
        if (std::string(p.attribute("patternType").value()) == "solid" &&
            QByteArray(Child(p, "fgColor").attribute("rgb").value()).toUpper() == QByteArray(hex) &&
            !Child(p, "fgColor").attribute("tint"))
            fillId = static_cast<int>(i);
    }
    if (fillId < 0) {
        // The new fill and its children get their element names from Prefixed.
        pugi::xml_node f = fillsNode.append_child(Prefixed(fillsNode.first_child() ? fillsNode.first_child() : fillsNode, "fill").c_str());
        pugi::xml_node p = f.append_child(Prefixed(f, "patternFill").c_str());
        p.append_attribute("patternType") = "solid";
        p.append_child(Prefixed(f, "fgColor").c_str()).append_attribute("rgb") = hex;
        p.append_child(Prefixed(f, "bgColor").c_str()).append_attribute("indexed") = 64;
        fills.push_back(f);
        fillId = static_cast<int>(fills.size()) - 1;
        // count attributes are updated only where the file already has them.
        if (fillsNode.attribute("count"))
            fillsNode.attribute("count") = static_cast<int>(fills.size());
    }

    const pugi::xml_node base = xfs[static_cast<std::size_t>(styleIndex)];
    // The style already has this fill, so nothing changes and no new style is made.
    if (base.attribute("fillId").as_int() == fillId)
        return styleIndex;
    // Matches an existing style that has the new fill and whose every other attribute of base, and
    // its child elements when printed raw, are the same. This avoids adding duplicate styles on
    // repeated colouring.
    auto sameBut = [&](pugi::xml_node x) {
        if (x.attribute("fillId").as_int() != fillId)
            return false;
        for (pugi::xml_attribute a : base.attributes()) {
            const std::string n = a.name();
            if (n == "fillId" || n == "applyFill")
                continue;
            if (std::string(x.attribute(a.name()).value()) != a.value())
                return false;
        }
        std::ostringstream l, r;
        for (pugi::xml_node c : base.children())
            c.print(l, "", pugi::format_raw);
        for (pugi::xml_node c : x.children())
            c.print(r, "", pugi::format_raw);
        return l.str() == r.str();
    };
    for (std::size_t i = 0; i < xfs.size(); ++i)
        if (sameBut(xfs[i]))
            return static_cast<int>(i);
    // The copy keeps the font, border, number format and alignment of base, and gets the new fill
    // with applyFill set to 1.
    pugi::xml_node x = xfsNode.append_copy(base);
    if (!x.attribute("fillId"))
        x.append_attribute("fillId");
    x.attribute("fillId") = fillId;
    if (!x.attribute("applyFill"))
        x.append_attribute("applyFill");
    x.attribute("applyFill") = 1;
    xfs.push_back(x);
    if (xfsNode.attribute("count"))
        xfsNode.attribute("count") = static_cast<int>(xfs.size());
    // Marks the styles part as changed, since a new cell style was added.
    stylesDirty = true;
    return static_cast<int>(xfs.size()) - 1;
}

QString Workbook::Impl::NumberFormat(int styleIndex) const {
    if (styleIndex < 0 || styleIndex >= static_cast<int>(xfs.size()))
        return QStringLiteral("General");
    // Custom formats take precedence over built-in ones with the same id. A missing numFmtId reads
    // as 0 and comes back as "General".
    const int id = xfs[static_cast<std::size_t>(styleIndex)].attribute("numFmtId").as_int();
    if (const auto it = numFmts.find(id); it != numFmts.end())
        return it->second;
    return QString::fromLatin1(BuiltInFormat(id));
}

CellFormat Workbook::Impl::Format(int styleIndex) const {
    CellFormat f;
    if (styleIndex < 0 || styleIndex >= static_cast<int>(xfs.size()))
        return f;
    const pugi::xml_node xf = xfs[static_cast<std::size_t>(styleIndex)];
    // A missing fontId or borderId reads as 0, so the first font or border is used.
    const int fontId = xf.attribute("fontId").as_int();
    if (fontId >= 0 && fontId < static_cast<int>(fonts.size())) {
        const pugi::xml_node font = fonts[static_cast<std::size_t>(fontId)];
        if (pugi::xml_node n = Child(font, "name"))
            f.fontName = QString::fromUtf8(n.attribute("val").value());
        if (pugi::xml_node sz = Child(font, "sz"))
            f.fontSize = std::clamp(sz.attribute("val").as_double(11), 1.0, 409.0);
        auto flag = [&](const char* name) {
            const pugi::xml_node n = Child(font, name);
            // The element alone means on. For "u", any val other than "none", such as "double",
            // also counts, even when as_bool reads it as false.
            return n && (!n.attribute("val") || n.attribute("val").as_bool() ||
                         (std::strcmp(name, "u") == 0 && std::string(n.attribute("val").value()) != "none"));
        };
        f.bold = flag("b");
        f.italic = flag("i");
        f.underline = flag("u");
        f.fontColor = ColorOf(Child(font, "color"), 0x000000);
    }
    f.fill = FillOf(styleIndex);
    const int borderId = xf.attribute("borderId").as_int();
    if (borderId >= 0 && borderId < static_cast<int>(borders.size())) {
        const pugi::xml_node border = borders[static_cast<std::size_t>(borderId)];
        const char* sides[4] = {"left", "top", "right", "bottom"};
        for (int i = 0; i < 4; ++i) {
            const std::string style = Child(border, sides[i]).attribute("style").value();
            // The border style name maps to 0 (none), 2 (medium, the medium dashed styles and
            // double), 3 (thick) or 1 (all other styles).
            f.border[i] = style.empty() || style == "none" ? 0
                          : (style == "medium" || style == "mediumDashed" || style == "mediumDashDot" ||
                             style == "double")
                              ? 2
                              : (style == "thick" ? 3 : 1);
        }
    }
    if (pugi::xml_node a = Child(xf, "alignment")) {
        const std::string h = a.attribute("horizontal").value();
        if (h == "left")
            f.hAlign = CellFormat::HAlign::Left;
        else if (h == "center" || h == "centerContinuous")
            f.hAlign = CellFormat::HAlign::Center;
        else if (h == "right")
            f.hAlign = CellFormat::HAlign::Right;
        const std::string v = a.attribute("vertical").value();
        if (v == "center")
            f.vAlign = CellFormat::VAlign::Center;
        else if (v == "top")
            f.vAlign = CellFormat::VAlign::Top;
        // wrapText is read only when an alignment element exists; otherwise wrap stays false.
        f.wrap = a.attribute("wrapText").as_bool();
    }
    return f;
}

} // namespace vmc
