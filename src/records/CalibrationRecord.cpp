/*
 * Turns a calibration record into a CSV table and a one-page A4 PDF certificate. Both are built
 * from the same text helpers, so every number, date and device id reads the same in each. CsvText
 * writes one header line, then one line per as-found point and per as-left point, and each line
 * repeats the record's procedure, date, user and device fields. WriteCsv hands those bytes to
 * vmc::WriteFileAtomically. WritePdf draws the facts, both point tables and a signature line
 * through a QSaveFile, which replaces the target only on commit.
 */
#include "records/CalibrationRecord.h"

#include "platform/AtomicFile.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace records {
namespace {

// Example: `1,5` becomes `"1,5"` and `a"b` becomes `"a""b"`. Text with none of the four characters
// comes back unchanged.
QString Csv(QString s) {
    // Quoted when it holds a separator, a quote or a line break; quotes doubled.
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r'))) {
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

// A fixed pattern, year first and down to the second, so the CSV and the certificate agree. No
// time zone is written.
QString DateText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Five cells in the order of ColumnTitles. A missing meter reading gives an empty cell instead of
// dropping it, so every row keeps the same column count.
QStringList PointTexts(const CalibrationPoint& p) {
    return {NumberText(p.applied), NumberText(p.pv), NumberText(p.percent), NumberText(p.current),
            p.meter ? NumberText(*p.meter) : QString()};
}

// Unit names come from the record, so the applied and PV titles follow the procedure; for example,
// appliedUnit "mA" gives "Applied (mA)".
QStringList ColumnTitles(const CalibrationRecord& r) {
    return {QStringLiteral("Applied (%1)").arg(r.appliedUnit), QStringLiteral("PV (%1)").arg(r.pvUnit),
            QStringLiteral("Range (%)"), QStringLiteral("Loop current (mA)"), QStringLiteral("Meter (mA)")};
}

} // namespace

// Fixed-point with four decimals, e.g. 12.5 gives "12.5000" and 4 gives "4.0000".
QString NumberText(double v) { return QString::number(v, 'f', 4); }

// Hex, zero-padded to at least six digits and upper-cased, e.g. 0xAB12 gives "00AB12". Ids above
// 0xFFFFFF get more digits, not a cut.
QString DeviceIdText(std::uint32_t id) { return QStringLiteral("%1").arg(id, 6, 16, QLatin1Char('0')).toUpper(); }

QByteArray CsvText(const CalibrationRecord& r) {
    // The header is stage and point, then the five point columns, then nine record columns: 16 in
    // all, matching each data row below.
    QStringList header = {QStringLiteral("Stage"), QStringLiteral("Point")};
    header += ColumnTitles(r);
    header += {QStringLiteral("Procedure"), QStringLiteral("Date"), QStringLiteral("User"), QStringLiteral("Manufacturer"),
               QStringLiteral("Model"), QStringLiteral("Device ID"), QStringLiteral("Tag"), QStringLiteral("Polling address"),
               QStringLiteral("Range")};
    QStringList lines;
    QStringList h;
    for (const auto& s : header)
        h << Csv(s);
    lines << h.join(QLatin1Char(','));
    // Record-level fields are computed once and appended to every row, so each row stands alone
    // when the CSV is filtered or sorted.
    const QStringList tail = {r.procedure, DateText(r.date), r.user, r.manufacturer, r.model,
                              DeviceIdText(r.deviceId), r.tag, QString::number(r.address), r.range};
    auto rows = [&](const char* stage, const std::vector<CalibrationPoint>& points) {
        // Point numbers restart at 1 for each stage, and a stage with no points adds no rows.
        int n = 0;
        for (const auto& p : points) {
            QStringList f = {QLatin1String(stage), QString::number(++n)};
            f += PointTexts(p);
            f += tail;
            for (auto& s : f)
                s = Csv(s);
            lines << f.join(QLatin1Char(','));
        }
    };
    rows("As found", r.asFound);
    rows("As left", r.asLeft);
    // CRLF follows every line, the last one included, and the whole text is encoded as UTF-8.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

bool WriteCsv(const CalibrationRecord& r, const QString& path, QString* error) {
    return vmc::WriteFileAtomically(path, CsvText(r), error);
}

bool WritePdf(const CalibrationRecord& r, const QString& path, QString* error) {
    // QSaveFile writes to a temporary file. The file at path is replaced only when commit
    // succeeds, so a failed write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The writer and painter live in this block so that the page is finished and both are
        // destroyed before commit below.
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Calibration Certificate"));
        pdf.setCreator(QStringLiteral("VMC70"));
        QPainter p(&pdf);
        // Positions are device pixels at 300 dpi inside the 20 mm margins. Every row advances y by
        // the fixed line step.
        const int width = p.viewport().width();
        const int line = 75; // 1/4 inch at 300 dpi
        int y = line;
        QFont title(QStringLiteral("Sans Serif"), 16, QFont::Bold);
        QFont body(QStringLiteral("Sans Serif"), 9);
        QFont bold(QStringLiteral("Sans Serif"), 9, QFont::Bold);
        // No ligatures: "Certificate" must read back as its letters (search, text extraction).
        for (QFont* f : {&title, &body, &bold})
            f->setStyleStrategy(QFont::PreferNoShaping);
        p.setFont(title);
        p.drawText(0, y, QStringLiteral("Calibration Certificate"));
        y += line * 2;
        p.setFont(body);
        const std::pair<QString, QString> facts[] = {
            {QStringLiteral("Procedure"), r.procedure},
            {QStringLiteral("Date"), DateText(r.date)},
            {QStringLiteral("Performed by"), r.user},
            {QStringLiteral("Device"), QStringLiteral("%1 %2").arg(r.manufacturer, r.model)},
            {QStringLiteral("Device ID"), DeviceIdText(r.deviceId)},
            {QStringLiteral("Tag"), r.tag},
            {QStringLiteral("Polling address"), QString::number(r.address)},
            {QStringLiteral("Range"), r.range},
        };
        for (const auto& [k, v] : facts) {
            p.drawText(0, y, k + QLatin1Char(':'));
            // Values start a quarter of the page width in, so all values line up in one column
            // after their labels.
            p.drawText(width / 4, y, v);
            y += line;
        }
        const QStringList titles = QStringList{QStringLiteral("Point")} + ColumnTitles(r);
        // Six equal columns: the point number plus the five ColumnTitles.
        const int column = width / titles.size();
        auto table = [&](const QString& name, const std::vector<CalibrationPoint>& points) {
            y += line;
            p.setFont(bold);
            p.drawText(0, y, name);
            y += line;
            for (int i = 0; i < titles.size(); ++i)
                p.drawText(i * column, y, titles[i]);
            // A rule a quarter line below the title baseline separates the titles from the values.
            p.drawLine(0, y + line / 4, width, y + line / 4);
            y += line;
            p.setFont(body);
            int n = 0;
            for (const auto& pt : points) {
                const QStringList cells = QStringList{QString::number(++n)} + PointTexts(pt);
                for (int i = 0; i < cells.size(); ++i)
                    p.drawText(i * column, y, cells[i]);
                y += line;
            }
            // An empty stage still gets its heading and titles, followed by this placeholder row.
            if (points.empty()) {
                p.drawText(0, y, QStringLiteral("(not recorded)"));
                y += line;
            }
        };
        table(QStringLiteral("As found"), r.asFound);
        table(QStringLiteral("As left"), r.asLeft);
        y += line * 3;
        p.drawText(0, y, QStringLiteral("Signature: ______________________________"));
        p.end();
    }
    // On failure the target stays untouched and error receives QSaveFile's reason.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace records
