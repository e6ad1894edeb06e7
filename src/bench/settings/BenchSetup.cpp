/*
 * Reads and writes integer settings in korvex_setup.ini through a fresh IniFile on each call. Get
 * uses a key's run default and GetForDialog its dialog default. StepOfRow keeps one entry per
 * point row in section "Index".
 */
#include "bench/settings/BenchSetup.h"

#include "platform/IniFile.h"

CBenchSetup::CBenchSetup(const CBenchFolder& folder) : m_folder(folder) {}

// The name is looked up again on every call, so a copy in another case that appears later is
// found.
QString CBenchSetup::FilePath() const { return m_folder.FilePath(QString::fromLatin1(bench_files::kSetup)); }

int CBenchSetup::GetInt(const QString& section, const QString& key, int def) const {
    vmc::IniFile ini;
    // When the file cannot be loaded, the default is returned, the same as for a missing key.
    if (!ini.Load(FilePath()))
        return def;
    return ini.GetInt(section, key, def);
}

bool CBenchSetup::SetInt(const QString& section, const QString& key, int value, QString* error) {
    vmc::IniFile ini;
    if (!ini.Load(FilePath(), error))
        return false; // an unreadable file is not replaced by one holding this key alone
    // The folder is created only after the load succeeded and before anything is saved.
    if (!m_folder.Ensure(error))
        return false;
    // IniFile can refuse a section or key name; nothing is saved then.
    if (!ini.SetInt(section, key, value)) {
        if (error)
            *error = QStringLiteral("Invalid setting name [%1] %2").arg(section, key);
        return false;
    }
    // The whole file is written again, carrying this key together with every key that was loaded.
    return ini.Save(FilePath(), error);
}

int CBenchSetup::Get(const CBenchKey& key) const {
    return GetInt(QString::fromLatin1(key.section), QString::fromLatin1(key.name), key.defaultValue);
}

int CBenchSetup::GetForDialog(const CBenchKey& key) const {
    // For kEnd20 a missing key reads as 30 in a run, but the dialog shows 17.
    return GetInt(QString::fromLatin1(key.section), QString::fromLatin1(key.name), key.dialogDefault);
}

bool CBenchSetup::Set(const CBenchKey& key, int value, QString* error) {
    return SetInt(QString::fromLatin1(key.section), QString::fromLatin1(key.name), value, error);
}

// The row number doubles as the default, so with no entry row 5 gives step 5.
int CBenchSetup::StepOfRow(int row) const { return GetInt(QStringLiteral("Index"), QString::number(row), row); }

bool CBenchSetup::SetStepOfRow(int row, int step, QString* error) {
    return SetInt(QStringLiteral("Index"), QString::number(row), step, error);
}
