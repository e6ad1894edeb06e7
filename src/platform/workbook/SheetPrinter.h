#pragma once
// Prints a range of a sheet (such as "A1:H44") on one page, the way the sheet shows it: column
// widths, row heights, fonts, fills, borders, alignment and merged cells; scaled down to fit.
#include "platform/workbook/Workbook.h"

#include <QRectF>
#include <QString>

class QPainter;
class QPrinter;

namespace vmc {

// Draws the range into `target` (device pixels of the painter's device).
void PaintRange(const Workbook& wb, int sheet, const xlsx::CellRange& range, QPainter& painter, const QRectF& target);

// To a new PDF file (an existing file is never replaced).
bool PrintRangeToPdf(const Workbook& wb, int sheet, const QString& range, const QString& pdfPath, QString* error);
// To a printer set up by the caller.
bool PrintRange(const Workbook& wb, int sheet, const QString& range, QPrinter& printer, QString* error);
// To the named printer, or the system's default printer for an empty name.
bool PrintRangeToPrinter(const Workbook& wb, int sheet, const QString& range, const QString& printerName,
                         QString* error);

} // namespace vmc
