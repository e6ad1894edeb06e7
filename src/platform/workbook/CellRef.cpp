/*
 * Converts between column numbers and letters in bijective base 26, builds names like "B4", and
 * parses single cells and two-corner ranges with optional "$" marks, rejecting anything outside
 * the sheet limits. ParseCell relies on ColumnNumber for the letters, and ParseRange relies on
 * ParseCell for each corner.
 */
#include "platform/workbook/CellRef.h"

#include <algorithm>

namespace vmc::xlsx {

QString ColumnName(int col) {
    if (col < 1 || col > kMaxColumn)
        return {};
    QString s;
    while (col > 0) {
        // The digits run from 1 to 26, not 0 to 25. For 28, d is 1 ('B') and col becomes 1, then d
        // is 0 ('A'), giving "AB".
        const int d = (col - 1) % 26;
        s.prepend(QLatin1Char(static_cast<char>('A' + d)));
        col = (col - 1) / 26;
    }
    return s;
}

int ColumnNumber(const QString& letters) {
    // More than three letters is already past "XFD", and rejecting it here also keeps n far from
    // overflow.
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (QChar c : letters) {
        const char u = c.toUpper().toLatin1();
        if (u < 'A' || u > 'Z')
            return 0;
        n = n * 26 + (u - 'A' + 1);
    }
    return n <= kMaxColumn ? n : 0;
}

QString CellName(int row, int col) {
    const QString c = ColumnName(col);
    if (c.isEmpty() || row < 1 || row > kMaxRow)
        return {};
    return c + QString::number(row);
}

std::optional<CellRef> ParseCell(const QString& text) {
    const QString t = text.trimmed();
    CellRef ref;
    qsizetype i = 0;
    if (i < t.size() && t[i] == QLatin1Char('$')) {
        ref.absCol = true;
        ++i;
    }
    const qsizetype letters = i;
    while (i < t.size() && t[i].isLetter() && t[i].unicode() < 128)
        ++i;
    ref.col = ColumnNumber(t.mid(letters, i - letters));
    if (ref.col == 0)
        return std::nullopt;
    if (i < t.size() && t[i] == QLatin1Char('$')) {
        ref.absRow = true;
        ++i;
    }
    const qsizetype digits = i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
        ++i;
    // This fails on trailing text, on no digits, or on more than seven digits. Seven digits is the
    // most a row up to 1048576 needs, and the limit keeps toInt in range.
    if (i != t.size() || i == digits || i - digits > 7)
        return std::nullopt;
    ref.row = t.mid(digits).toInt();
    if (ref.row < 1 || ref.row > kMaxRow)
        return std::nullopt;
    return ref;
}

std::optional<CellRange> ParseRange(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const auto a = ParseCell(colon < 0 ? text : text.left(colon));
    const auto b = colon < 0 ? a : ParseCell(text.mid(colon + 1));
    if (!a || !b)
        return std::nullopt;
    CellRange r{*a, *b};
    // Rows and columns are swapped separately, so "B5:A1" becomes A1:B5; the absolute flags stay
    // with their corner.
    if (r.first.row > r.last.row)
        std::swap(r.first.row, r.last.row);
    if (r.first.col > r.last.col)
        std::swap(r.first.col, r.last.col);
    return r;
}

} // namespace vmc::xlsx
