#pragma once
// A spreadsheet workbook (.xlsx) edited in place: the form's sheets, styles, formulas, column
// widths and everything else we do not touch stay as they were; cell values and fill colours are
// changed where asked. Formulas we understand get their values worked out again before saving,
// and the file asks the spreadsheet program to recalculate everything when it opens it.
//
// Sheets are numbered from 1 in the workbook's order; cells are named like "B4". Colours are the
// spreadsheet's colour numbers (red + 256 * green + 65536 * blue): 16777215 is white, which is
// also what a cell without fill reads as.
#include "platform/workbook/CellRef.h"
#include "platform/workbook/Formula.h"
#include "platform/workbook/Package.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vmc {

namespace xlsx {
inline constexpr int kNoFill = 16777215;
inline constexpr int kGrey = 14606046;

// How a cell looks, for printing.
struct CellFormat {
    enum class HAlign { General, Left, Center, Right };
    enum class VAlign { Bottom, Center, Top };
    QString fontName = QStringLiteral("Calibri");
    double fontSize = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t fontColor = 0;          // 0xRRGGBB
    std::optional<std::uint32_t> fill;    // 0xRRGGBB; nothing for no fill
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    // Line widths of the left, top, right and bottom borders: 0 none, 1 thin, 2 medium, 3 thick.
    int border[4] = {0, 0, 0, 0};
};
} // namespace xlsx

class Workbook {
public:
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Reads a workbook file. Refuses one that another program has open (its lock file is
    // there), naming who holds it.
    static std::unique_ptr<Workbook> Open(const QString& path, QString* error);
    static std::unique_ptr<Workbook> FromBytes(const QByteArray& bytes, QString* error);
    // From the unpacked parts of a workbook.
    static std::unique_ptr<Workbook> FromParts(xlsx::Parts parts, QString* error);

    int SheetCount() const;
    QString SheetName(int sheet) const;

    // Puts a value: a number when the whole text reads as one ("12345.5", "-1e3"), an empty cell
    // for an empty text, else the text. A formula in the cell gives way to the value. False for a
    // sheet or cell that does not exist.
    bool SetValue(int sheet, const QString& cell, const QString& text);
    bool SetNumber(int sheet, const QString& cell, double value);
    // The cell's value; a formula's value worked out from the current cells.
    xlsx::Value GetValue(int sheet, const QString& cell) const;
    xlsx::Value ValueAt(int sheet, int row, int col) const;
    // The value as a number: numbers, and texts that read as one; nothing for anything else.
    std::optional<double> GetNumber(int sheet, const QString& cell) const;
    // The value as the sheet shows it (its number format applied).
    QString DisplayText(int sheet, int row, int col) const;
    // The formula without "=", or empty.
    QString GetFormula(int sheet, const QString& cell) const;

    // Fill colour: kNoFill for a cell without fill; -1 for a sheet or cell that does not exist.
    int GetFillColor(int sheet, const QString& cell) const;
    bool SetFillColor(int sheet, const QString& cell, int color);

    // Layout, for printing.
    xlsx::CellFormat FormatAt(int sheet, int row, int col) const;
    double ColumnWidth(int sheet, int col) const; // characters of the default font; 0 when hidden
    double RowHeight(int sheet, int row) const;   // points; 0 when hidden
    std::vector<xlsx::CellRange> MergedCells(int sheet) const;

    // The workbook file as it stands now.
    QByteArray ToBytes(QString* error);
    // Saves under `path` (".xlsx" added when missing) without ever replacing a file: when the
    // name is taken, or another program holds a lock on it, "NAME-2.xlsx", "NAME-3.xlsx", ... is
    // used instead. Returns the path written, or empty with a reason.
    QString SaveAsNew(const QString& path, QString* error);

    struct Impl;

private:
    explicit Workbook(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace vmc
