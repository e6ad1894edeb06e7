#pragma once
// Cell names: a column of letters ("A" to "XFD") and a row number from 1, such as "B4" or "$B$4",
// and ranges of two corners ("A1:H44").
#include <QString>
#include <optional>

namespace vmc::xlsx {

inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxColumn = 16384;

struct CellRef {
    int row = 0; // from 1
    int col = 0; // from 1
    bool absRow = false;
    bool absCol = false;
    bool operator==(const CellRef& o) const { return row == o.row && col == o.col; }
};

struct CellRange {
    CellRef first;
    CellRef last;
    bool Contains(int row, int col) const {
        return row >= first.row && row <= last.row && col >= first.col && col <= last.col;
    }
};

// "A" for 1, "Z" for 26, "AA" for 27; empty outside 1 to 16384.
QString ColumnName(int col);
// 1 for "A"; 0 when the text is not a column name within the limit.
int ColumnNumber(const QString& letters);
QString CellName(int row, int col);
std::optional<CellRef> ParseCell(const QString& text);
// One cell or two corners; the corners are put in order.
std::optional<CellRange> ParseRange(const QString& text);

} // namespace vmc::xlsx
