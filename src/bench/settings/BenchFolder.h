#pragma once
// The one folder that holds every file of the bench: the settings files, the run data files,
// the error logs, the per-transmitter files, the saved workbooks and any workbook forms of this
// bench. By default it is "bench" in the user's data folder; a setting or a command-line option
// points it elsewhere (a shared folder of the production line, a test's own folder).
//
// Files are named in one spelling each (below). A file copied from another computer under
// another case ("KORVEX_SETUP.INI") is found and used under its own name rather than doubled.
#include <QString>

namespace bench_files {
inline constexpr const char* kSetup = "korvex_setup.ini";
inline constexpr const char* kRunData20 = "Korvex-20.ini";
inline constexpr const char* kRunData50 = "Korvex-50.ini";
inline constexpr const char* kErrorLog20 = "ErrorLog.dat";
inline constexpr const char* kErrorLog50 = "ErrorLog2.dat";
inline constexpr const char* kDataLogForm = "DataLog.xlsx";
inline constexpr const char* kTestReportForm = "Test_Report.xlsx";
inline constexpr const char* kAccuracyForm = "Calibration_Accuracy.xlsx";
inline constexpr const char* kPlcLogForm = "PLCDataLog.xlsx";
// The file of one transmitter, named with its device identification number.
QString DeviceFile(long deviceId);
} // namespace bench_files

class CBenchFolder {
public:
    explicit CBenchFolder(QString path);

    // The folder for this run: the command-line option when given, else the setting when it is
    // an absolute path, else the default. Relative paths of the option are taken from the
    // current folder.
    static QString Resolve(const QString& option, const QString& setting);
    // "bench" in the user's data folder.
    static QString DefaultPath();

    const QString& Path() const { return m_path; }
    // Creates the folder when it is missing; false with a reason when it cannot.
    bool Ensure(QString* error = nullptr) const;
    // Where the file of this name is: an existing file whose name differs only in case, or the
    // name as given.
    QString FilePath(const QString& name) const;
    bool Exists(const QString& name) const;
    // Deletes the file; false when there was none or it could not be deleted.
    bool Remove(const QString& name) const;

private:
    QString m_path;
};
