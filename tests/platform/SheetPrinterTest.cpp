/*
 * Prints a cell range of a built-in workbook form, either straight to a PDF or through a QPrinter
 * set to PDF output. The result is checked with the pdftotext and pdfinfo tools. Forms come from
 * OpenForm and get values on one sheet. The extracted text must hold the form's own texts, the
 * values set, and formula results inside the range, and nothing from cells outside it.
 */
#include "WorkbookFixture.h"

#include "platform/workbook/SheetPrinter.h"

#include <QPrinter>

using namespace testing_support;

namespace {

// Runs pdftotext in layout mode and writes the text to stdout ("-"). On a timeout or a nonzero
// exit it records a test failure and returns empty, so the text checks that follow fail as well.
QString PdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the number after "Pages:" in pdfinfo's output, where 6 skips the label. Gives -1 when the
// line is missing, and does not check the exit code.
int PdfPages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype at = info.indexOf(QStringLiteral("Pages:"));
    return at < 0 ? -1 : info.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

} // namespace

// A filled-in test report sheet, printed A1:H44 to PDF: the form's texts and the program's
// values are on the one page; what lies outside the range is not.
TEST(SheetPrinter, PrintsTheRangeWithItsTextsToPdf) {
    QTemporaryDir dir;
    auto wb = OpenForm("Test_Report.xlsx");
    ASSERT_TRUE(wb);
    ASSERT_TRUE(wb->SetValue(3, QStringLiteral("D6"), QStringLiteral(": Hanbit Chemical")));
    ASSERT_TRUE(wb->SetValue(3, QStringLiteral("A23"), QStringLiteral("Pressure                           (kPa)")));
    ASSERT_TRUE(wb->SetValue(3, QStringLiteral("D26"), QStringLiteral("12.012")));
    ASSERT_TRUE(wb->SetValue(3, QStringLiteral("H24"), QStringLiteral("GOOD")));
    ASSERT_TRUE(wb->SetValue(3, QStringLiteral("F42"), QStringLiteral("2024-12-11")));
    // J5 is right of column H and A45 is below row 44, so neither may appear in the printout.
    ASSERT_TRUE(wb->SetValue(3, QStringLiteral("J5"), QStringLiteral("outside the range")));
    ASSERT_TRUE(wb->SetValue(3, QStringLiteral("A45"), QStringLiteral("below the range")));
    // A grey fill on a printed cell must not keep its value out of the text.
    ASSERT_TRUE(wb->SetFillColor(3, QStringLiteral("D26"), vmc::xlsx::kGrey));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    ASSERT_TRUE(vmc::PrintRangeToPdf(*wb, 3, QStringLiteral("A1:H44"), pdf, &error)) << error.toStdString();
    const QString text = PdfText(pdf);
    // "0.075" is not set by this test: it is a formula result in the form, which must be printed
    // as a value, not as the formula.
    for (const char* expected : {"OUTPUT TEST REPORT", "Customer", ": Hanbit Chemical", "Pressure", "(kPa)",
                                 "Desired (mA)", "12.012", "0.075", "GOOD", "Process Connection", "2024-12-11",
                                 "Norvane Works Co., Ltd."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("outside the range")));
    EXPECT_FALSE(text.contains(QStringLiteral("below the range")));
    // The whole A1:H44 range must fit on one page.
    EXPECT_EQ(PdfPages(pdf), 1);
    // The same name again is not overwritten.
    EXPECT_FALSE(vmc::PrintRangeToPdf(*wb, 3, QStringLiteral("A1:H44"), pdf, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("exists"))) << error.toStdString();
    // Sheet 40 does not exist in this form.
    EXPECT_FALSE(vmc::PrintRangeToPdf(*wb, 40, QStringLiteral("A1:H44"), dir.filePath(QStringLiteral("x.pdf")), &error));
    // A range spanning a whole sheet is refused.
    EXPECT_FALSE(vmc::PrintRangeToPdf(*wb, 1, QStringLiteral("A1:XFD1048576"), dir.filePath(QStringLiteral("y.pdf")), &error));
}

// The printer path: a printer set up to print into a file gets the same page.
TEST(SheetPrinter, PrintsThroughAPrinter) {
    QTemporaryDir dir;
    auto wb = OpenForm("Calibration_Accuracy.xlsx");
    ASSERT_TRUE(wb);
    ASSERT_TRUE(wb->SetValue(1, QStringLiteral("F4"), QStringLiteral("4.004")));
    // A high-resolution printer writing into a PDF file stands in for a real printer, so
    // PrintRange takes the same printer path.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printer.pdf")));
    QString error;
    ASSERT_TRUE(vmc::PrintRange(*wb, 1, QStringLiteral("A1:H10"), printer, &error)) << error.toStdString();
    const QString text = PdfText(dir.filePath(QStringLiteral("printer.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Accuracy Test"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("4.004"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("0.025"))) << "the error formula beside the reading: " << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("250"))) << text.toStdString();
    // PrintRangeToPrinter picks a printer by name, and an unknown name fails with that name in the
    // error.
    EXPECT_FALSE(vmc::PrintRangeToPrinter(*wb, 1, QStringLiteral("A1:H10"), QStringLiteral("no such printer"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no such printer"))) << error.toStdString();
}
