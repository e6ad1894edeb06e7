// Calibration records: the CSV table and the PDF certificate carry the same numbers, and texts
// that would break a CSV row are quoted.
#include "records/CalibrationRecord.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a record with two as-found and two as-left points. The second as-left point has no meter
// reading. The user name holds a comma, so its CSV cell has to be quoted.
records::CalibrationRecord Sample() {
    records::CalibrationRecord r;
    r.procedure = QStringLiteral("DAC trim");
    r.appliedUnit = QStringLiteral("mA");
    r.pvUnit = QStringLiteral("kPa");
    r.date = QDateTime(QDate(2026, 12, 11), QTime(9, 45, 12));
    r.user = QStringLiteral("Kim, J.");
    r.manufacturer = QStringLiteral("Korvex");
    r.model = QStringLiteral("KP510");
    r.deviceId = 0xA101;
    r.tag = QStringLiteral("PT-101");
    r.range = QStringLiteral("0 to 100 kPa");
    // Each point's five numbers appear in the CSV as Applied, PV, Range (%), Loop current and
    // Meter, with four decimals each: 4.0213 stays 4.0213 and 4.0 becomes 4.0000.
    r.asFound = {{4.0, 0.0, 0.0, 4.0, 4.0213}, {20.0, 100.0, 100.0, 20.0, 19.8764}};
    r.asLeft = {{4.0, 0.0, 0.0, 4.0, 4.0002}, {20.0, 100.0, 100.0, 20.0, std::nullopt}};
    return r;
}

// Returns empty text when pdftotext is not on the path or does not finish within 30 s. The
// caller's ASSERT then fails, naming the tool. "-" sends the text to standard output, and
// "-layout" keeps the columns on one line.
QString PdfText(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(CalibrationRecord, CsvIsOneTableWithARowPerPoint) {
    // SkipEmptyParts drops the empty piece after the last CRLF, which leaves the header plus one
    // line for each of the four points.
    const QStringList lines = QString::fromUtf8(records::CsvText(Sample())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Stage,Point,Applied (mA),PV (kPa),Range (%),Loop current (mA),Meter (mA),Procedure,"
                                       "Date,User,Manufacturer,Model,Device ID,Tag,Polling address,Range"));
    // Device ID 0xA101 is written as six hex digits, 00A101, and the polling address as 0.
    EXPECT_EQ(lines[1], QStringLiteral("As found,1,4.0000,0.0000,0.0000,4.0000,4.0213,DAC trim,2026-12-11 09:45:12,"
                                       "\"Kim, J.\",Korvex,KP510,00A101,PT-101,0,0 to 100 kPa"));
    // A point without a meter reading leaves its cell empty, the columns stay in place.
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("As left,2,20.0000,100.0000,100.0000,20.0000,,DAC trim,")));
    // Every row has as many fields as the header, outside quotes.
    for (const QString& l : lines) {
        // Each unquoted comma adds a field, and each quote toggles the quoted state, so "Kim, J."
        // counts as one field. Sixteen fields means fifteen separating commas.
        int fields = 1;
        bool quoted = false;
        for (QChar c : l) {
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (c == QLatin1Char(',') && !quoted)
                ++fields;
        }
        EXPECT_EQ(fields, 16) << l.toStdString();
    }
}

TEST(CalibrationRecord, CertificateHoldsTheCsvNumbers) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cert.pdf"));
    const QString csv = dir.filePath(QStringLiteral("cert.csv"));
    const auto r = Sample();
    QString error;
    ASSERT_TRUE(records::WritePdf(r, pdf, &error)) << error.toStdString();
    ASSERT_TRUE(records::WriteCsv(r, csv, &error)) << error.toStdString();
    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) gave no text";
    for (const char* s : {"Calibration Certificate", "DAC trim", "Kim, J.", "00A101", "PT-101", "2026-12-11 09:45:12",
                          "As found", "As left", "4.0213", "19.8764", "4.0002", "100.0000"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s << " in\n" << text.toStdString();
    // Each as-found row of the certificate reads as the CSV's row does.
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (int i = 1; i < rows.size(); ++i) {
        // A plain split on commas is enough here because the quoted user cell comes after the
        // cells this loop uses.
        const QStringList cells = rows[i].split(QLatin1Char(','));
        // Cells 1 to 6 run from Point to Meter. For the as-left row without a meter reading, the
        // empty cell leaves a trailing space, which simplified() removes.
        const QString numbers = cells.mid(1, 6).join(QLatin1Char(' ')).simplified();
        // simplified() collapses the spacing that -layout puts between columns, so a row's numbers
        // can match as one space-separated run.
        const QString flat = text.simplified();
        EXPECT_TRUE(flat.contains(numbers)) << numbers.toStdString();
    }
}

TEST(CalibrationRecord, AFolderThatIsNotThereIsReported) {
    QString error;
    EXPECT_FALSE(records::WritePdf(Sample(), QStringLiteral("/nonexistent-folder/cert.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
    // Cleared so the next check sees only the message set by WriteCsv.
    error.clear();
    EXPECT_FALSE(records::WriteCsv(Sample(), QStringLiteral("/nonexistent-folder/cert.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
