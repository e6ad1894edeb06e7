/*
 * Turns a rectangular range of one sheet into a single page scaled to fit. Layout adds up the
 * workbook's column widths and row heights into running edge positions in points. PaintRange
 * scales those edges by one factor and sweeps the range three times, for fills, then text, then
 * borders, so each layer sits on the one before. Render parses and bounds the range, orients the
 * page to the grid's shape, starts a painter on the device and hands it the printable size. The
 * three public entry points differ only in the device they set up: a PDF built in memory and then
 * written as a new file, a printer the caller prepared, or a printer looked up by name.
 */
#include "platform/workbook/SheetPrinter.h"

#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <map>

namespace vmc {

using namespace xlsx;

namespace {

// Column widths are in characters of the default font: about 7 pixels each plus 5 of padding
// at 96 pixels per inch, in points.
double ColumnPoints(double chars) { return chars <= 0 ? 0 : (chars * 7 + 5) * 0.75; }

// Takes a packed 0xRRGGBB value and ignores the top byte; for example 0x336699 gives red 0x33,
// green 0x66 and blue 0x99.
QColor Rgb(std::uint32_t v) { return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

// Holds running edges, so n columns give n+1 x values and Width() is the last of them; both
// vectors start with 0, so back() has a value even when the range adds nothing.
struct Grid {
    std::vector<double> x; // left edge of each column, then the right edge of the last (points)
    // Holds the top edge of each row, then the bottom edge of the last row, in points, built the
    // same way as x.
    std::vector<double> y;
    double Width() const { return x.back(); }
    double Height() const { return y.back(); }
};

// Each edge is the previous edge plus the size of the column or row before it. For example, two
// columns of 8.43 characters give x = 0, 48.0075, 96.015, since (8.43*7+5)*0.75 = 48.0075. A
// column or row the workbook reports as 0 keeps its slot but adds no width.
Grid Layout(const Workbook& wb, int sheet, const CellRange& r) {
    Grid g;
    g.x.push_back(0);
    for (int c = r.first.col; c <= r.last.col; ++c)
        g.x.push_back(g.x.back() + ColumnPoints(wb.ColumnWidth(sheet, c)));
    g.y.push_back(0);
    for (int row = r.first.row; row <= r.last.row; ++row)
        g.y.push_back(g.y.back() + wb.RowHeight(sheet, row));
    return g;
}

// Fails with a message for a sheet outside 1..SheetCount, a range that does not parse, or a range
// of more than 200000 cells. The cell count is taken as long long so a very large range cannot
// overflow int.
bool Render(const Workbook& wb, int sheet, const QString& rangeText, QPagedPaintDevice& device, QString* error) {
    const auto range = ParseRange(rangeText);
    if (sheet < 1 || sheet > wb.SheetCount() || !range) {
        if (error)
            *error = QStringLiteral("no such range: %1").arg(rangeText);
        return false;
    }
    // A range of a whole sheet would make a page of dust.
    if (static_cast<long long>(range->last.row - range->first.row + 1) * (range->last.col - range->first.col + 1) >
        200000) {
        if (error)
            *error = QStringLiteral("the range %1 is too large to print on one page").arg(rangeText);
        return false;
    }
    const Grid g = Layout(wb, sheet, *range);
    // Set before the painter starts and before the paint rectangle is read, so that rectangle
    // follows this orientation; a wide range goes landscape, so the fit scale shrinks it less.
    device.setPageOrientation(g.Width() > g.Height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("the printer could not be started");
        return false;
    }
    // Gives the printable area in device pixels; only its size is used, and PaintRange draws from
    // (0,0) within it.
    const QRect page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    PaintRange(wb, sheet, *range, painter, QRectF(0, 0, page.width(), page.height()));
    painter.end();
    return true;
}

} // namespace

// The scale s is the smallest of the width ratio, the height ratio and dpi/72, so the range
// shrinks to fit but is not drawn above its natural size in points. For example, a 600 x 400 pt
// grid into a 2300 x 3300 px target at 300 dpi gives 3.83, 8.25 and 4.17, so s = 3.83.
void PaintRange(const Workbook& wb, int sheet, const CellRange& r, QPainter& painter, const QRectF& target) {
    const Grid g = Layout(wb, sheet, r);
    // A range with no width or height has nothing to scale by, and returning here keeps the ratios
    // below from dividing by zero.
    if (g.Width() <= 0 || g.Height() <= 0)
        return;
    // With no device, the painter is taken to work at 72 units per inch, so a point maps to one
    // unit.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    const double s = std::min({target.width() / g.Width(), target.height() / g.Height(), dpi / 72.0});
    // X and Y turn a grid index (0 = the range's first column or row) into a device coordinate.
    auto X = [&](int i) { return target.left() + g.x[static_cast<std::size_t>(i)] * s; };
    auto Y = [&](int i) { return target.top() + g.y[static_cast<std::size_t>(i)] * s; };

    // Merged areas within the range: drawn once, from their first cell.
    std::map<std::pair<int, int>, CellRange> merged;
    // Marks each cell inside a merged area except its top-left one; every pass skips these cells,
    // so the area is painted once.
    std::map<std::pair<int, int>, bool> covered;
    for (CellRange m : wb.MergedCells(sheet)) {
        // Skips areas that lie wholly outside the range, then clips the rest to it. An area that
        // starts above or left of the range is then painted from the range's edge cell, using that
        // cell's format and text.
        if (m.last.row < r.first.row || m.first.row > r.last.row || m.last.col < r.first.col || m.first.col > r.last.col)
            continue;
        m.first.row = std::max(m.first.row, r.first.row);
        m.first.col = std::max(m.first.col, r.first.col);
        m.last.row = std::min(m.last.row, r.last.row);
        m.last.col = std::min(m.last.col, r.last.col);
        merged[{m.first.row, m.first.col}] = m;
        for (int row = m.first.row; row <= m.last.row; ++row)
            for (int col = m.first.col; col <= m.last.col; ++col)
                if (row != m.first.row || col != m.first.col)
                    covered[{row, col}] = true;
    }
    // Gives the device rectangle of one cell, or of the whole merged area when the cell starts
    // one. The far edges use index + 1 because x and y hold edges; for example, with the range
    // starting at B2, a merge of B2:C3 spans X(0)..X(2) by Y(0)..Y(2).
    auto Rect = [&](int row, int col) {
        int lastRow = row, lastCol = col;
        if (const auto m = merged.find({row, col}); m != merged.end()) {
            lastRow = m->second.last.row;
            lastCol = m->second.last.col;
        }
        return QRectF(QPointF(X(col - r.first.col), Y(row - r.first.row)),
                      QPointF(X(lastCol - r.first.col + 1), Y(lastRow - r.first.row + 1)));
    };

    // Clips to the scaled grid so run-on text and thick borders stay within the range; save and
    // restore return the caller's painter state.
    painter.save();
    painter.setClipRect(QRectF(X(0), Y(0), g.Width() * s, g.Height() * s));
    // Uses three full sweeps rather than one, so a fill painted in a later cell cannot cover text
    // that ran into it or a border drawn by its neighbour.
    for (int pass = 0; pass < 3; ++pass) {
        for (int row = r.first.row; row <= r.last.row; ++row) {
            for (int col = r.first.col; col <= r.last.col; ++col) {
                if (covered.count({row, col}))
                    continue;
                const QRectF cell = Rect(row, col);
                // Rows or columns of size 0 give empty rectangles, which are skipped in every
                // pass.
                if (cell.isEmpty())
                    continue;
                const CellFormat f = wb.FormatAt(sheet, row, col);
                if (pass == 0) {
                    if (f.fill)
                        painter.fillRect(cell, Rgb(*f.fill));
                } else if (pass == 1) {
                    const QString text = wb.DisplayText(sheet, row, col);
                    if (text.isEmpty())
                        continue;
                    QFont font(f.fontName);
                    // Scales the font's point size by s, then divides by dpi/72 because the device
                    // turns points into pixels itself. For example, 11 pt at s = 3.83 and 300 dpi
                    // gives 10.1. The 0.5 floor keeps a tiny scale from giving a zero size.
                    font.setPointSizeF(std::max(0.5, f.fontSize * s * 72.0 / dpi));
                    font.setBold(f.bold);
                    font.setItalic(f.italic);
                    font.setUnderline(f.underline);
                    painter.setFont(font);
                    painter.setPen(Rgb(f.fontColor));
                    const bool number = wb.ValueAt(sheet, row, col).kind == Value::Kind::Number;
                    // General alignment follows the value: numbers go right and everything else
                    // goes left.
                    int h = Qt::AlignLeft;
                    if (f.hAlign == CellFormat::HAlign::Center)
                        h = Qt::AlignHCenter;
                    else if (f.hAlign == CellFormat::HAlign::Right ||
                             (f.hAlign == CellFormat::HAlign::General && number))
                        h = Qt::AlignRight;
                    // Any vertical alignment other than Top or Center is drawn at the bottom.
                    const int v = f.vAlign == CellFormat::VAlign::Top
                                      ? Qt::AlignTop
                                      : (f.vAlign == CellFormat::VAlign::Center ? Qt::AlignVCenter : Qt::AlignBottom);
                    QRectF box = cell;
                    // Left-aligned text runs on over the empty cells to its right.
                    if (h == Qt::AlignLeft && !f.wrap && !merged.count({row, col})) {
                        const double need = QFontMetricsF(font, painter.device()).horizontalAdvance(text) + 4 * s;
                        for (int next = col + 1; next <= r.last.col && box.width() < need; ++next) {
                            if (covered.count({row, next}) || merged.count({row, next}) ||
                                wb.ValueAt(sheet, row, next).kind != Value::Kind::Empty)
                                break;
                            box.setRight(X(next - r.first.col + 1));
                        }
                    }
                    // Leaves 2s at the sides and s at the top and bottom, which is 2 and 1 points
                    // at any scale, matching the 4s added to the needed width above.
                    const QRectF inner = box.adjusted(2 * s, s, -2 * s, -s);
                    painter.save();
                    // Intersects with the range clip so text longer than its box is cut at the box
                    // edge; the nested save keeps each cell's clip from carrying over to the next
                    // cell.
                    painter.setClipRect(box, Qt::IntersectClip);
                    painter.drawText(inner, h | v | (f.wrap ? Qt::TextWordWrap : 0), text);
                    painter.restore();
                } else {
                    // Each f.border[i] is drawn on sides[i], in the order left, top, right,
                    // bottom.
                    const QLineF sides[4] = {{cell.topLeft(), cell.bottomLeft()},
                                             {cell.topLeft(), cell.topRight()},
                                             {cell.topRight(), cell.bottomRight()},
                                             {cell.bottomLeft(), cell.bottomRight()}};
                    // A merged area takes the borders of its first cell.
                    for (int i = 0; i < 4; ++i) {
                        if (f.border[i] == 0)
                            continue;
                        // The pen width scales with s, so border value 1 gives a half-point line
                        // and 2 gives a full point.
                        painter.setPen(QPen(Qt::black, s * 0.5 * f.border[i]));
                        painter.drawLine(sides[i]);
                    }
                }
            }
        }
    }
    painter.restore();
}

// Renders A4 at 300 dpi with 10 mm margins into a memory buffer. The writer and buffer live in
// their own block, so both are gone before the bytes are written out; a failed render returns
// without touching the file system.
bool PrintRangeToPdf(const Workbook& wb, int sheet, const QString& range, const QString& pdfPath, QString* error) {
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        writer.setTitle(wb.SheetName(sheet));
        if (!Render(wb, sheet, range, writer, error))
            return false;
    }
    // WriteNewFile sets exists when the path was already taken, and that case gets a plainer
    // message in place of its own.
    bool exists = false;
    if (!WriteNewFile(pdfPath, pdf, &exists, error)) {
        if (exists && error)
            *error = QStringLiteral("%1 exists already").arg(pdfPath);
        return false;
    }
    return true;
}

// Leaves every printer setting, such as copies, pages and resolution, to the caller.
bool PrintRange(const Workbook& wb, int sheet, const QString& range, QPrinter& printer, QString* error) {
    return Render(wb, sheet, range, printer, error);
}

// Prints one copy of page 1 only, at high resolution. A missing printer is reported by its name,
// or as none set up when the default printer was asked for.
bool PrintRangeToPrinter(const Workbook& wb, int sheet, const QString& range, const QString& printerName,
                         QString* error) {
    const QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) {
        if (error)
            *error = printerName.isEmpty() ? QStringLiteral("No printer is set up")
                                           : QStringLiteral("No printer \"%1\"").arg(printerName);
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setCopyCount(1);
    printer.setFromTo(1, 1);
    return Render(wb, sheet, range, printer, error);
}

} // namespace vmc
