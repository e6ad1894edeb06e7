#pragma once
// An as-found / as-left calibration record: the points applied before and after a trim with what
// the device and the meter read at each, who did it, when, and on which device. Written as a CSV
// table and as a printable certificate (PDF); both show every number with the same text.
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace records {

struct CalibrationPoint {
    double applied = 0.0;  // what was set or applied (mA for a DAC trim, the PV unit for a sensor trim)
    double pv = 0.0;       // PV the device reported
    double percent = 0.0;  // percent of range the device reported
    double current = 0.0;  // loop current the device reported (mA)
    std::optional<double> meter; // the reference meter's reading (mA), where there is one
};

struct CalibrationRecord {
    QString procedure;      // "DAC trim", "Sensor zero trim", ...
    QString appliedUnit;    // unit of the applied values
    QString pvUnit;
    QDateTime date;
    QString user;
    QString manufacturer;
    QString model;
    std::uint32_t deviceId = 0;
    QString tag;
    int address = 0;
    QString range;          // "0 to 100 kPa"
    std::vector<CalibrationPoint> asFound;
    std::vector<CalibrationPoint> asLeft;
};

// The text every number is written with, in the CSV and the certificate alike.
QString NumberText(double v);
QString DeviceIdText(std::uint32_t id);

// One row per point: stage, the point's values, then the record's date, user and device.
QByteArray CsvText(const CalibrationRecord& r);
bool WriteCsv(const CalibrationRecord& r, const QString& path, QString* error = nullptr);
// A one-page certificate on A4.
bool WritePdf(const CalibrationRecord& r, const QString& path, QString* error = nullptr);

} // namespace records
