/*
 * Stores what one stage measured in that stage's ini file. The stage picks the file name and the
 * number in every section name. Reads load the file each time and fall back to "00". Writes load,
 * create the folder, set the value and save the whole file.
 */
#include "bench/settings/RunDataFile.h"

#include "platform/IniFile.h"

#include "platform/CNumber.h"

CRunDataFile::CRunDataFile(const CBenchFolder& folder, Stage stage) : m_folder(folder), m_stage(stage) {}

QString CRunDataFile::FileName() const {
    // Stage::C20 uses Korvex-20.ini, and every other stage uses Korvex-50.ini.
    return QString::fromLatin1(m_stage == Stage::C20 ? bench_files::kRunData20 : bench_files::kRunData50);
}

QString CRunDataFile::FilePath() const { return m_folder.FilePath(FileName()); }

QString CRunDataFile::SectionName(const QString& kind, int address) const {
    // For example stage C50, kind "Temp" and address 3 give "Polling Addr(50-Temp) : 3".
    return QStringLiteral("Polling Addr(%1-%2) : %3").arg(static_cast<int>(m_stage)).arg(kind).arg(address);
}

QString CRunDataFile::Read(const QString& section, const QString& key) const {
    vmc::IniFile ini;
    ini.Load(FilePath());
    // The load result is not checked here, so any key that is not found reads as "00".
    return ini.GetString(section, key, QStringLiteral("00"));
}

bool CRunDataFile::Write(const QString& section, const QString& key, const QString& value, QString* error) {
    vmc::IniFile ini;
    // When the file cannot be loaded or the folder cannot be made, nothing is written.
    if (!ini.Load(FilePath(), error) || !m_folder.Ensure(error))
        return false;
    ini.SetString(section, key, value);
    return ini.Save(FilePath(), error);
}

QString CRunDataFile::Count(int address, int row) const {
    return Read(SectionName(QStringLiteral("Cnt"), address), QStringLiteral("Cnt%1").arg(row));
}

QString CRunDataFile::Temp(int address) const {
    return Read(SectionName(QStringLiteral("Temp"), address), QStringLiteral("Temp"));
}

bool CRunDataFile::SetCount(int address, int row, double value, QString* error) {
    // Formatted by vmc::FixedC with 6 as its digit count; temperatures below use 2.
    return Write(SectionName(QStringLiteral("Cnt"), address), QStringLiteral("Cnt%1").arg(row), vmc::FixedC(value, 6),
                 error);
}

bool CRunDataFile::SetCountInt(int address, int row, int value, QString* error) {
    // Same section and key as SetCount, so the plain integer text replaces any earlier decimal
    // value.
    return Write(SectionName(QStringLiteral("Cnt"), address), QStringLiteral("Cnt%1").arg(row), QString::number(value),
                 error);
}

bool CRunDataFile::SetTemp(int address, double value, QString* error) {
    return Write(SectionName(QStringLiteral("Temp"), address), QStringLiteral("Temp"), vmc::FixedC(value, 2), error);
}

// Removes by name through FilePath, so a copy saved in another case is deleted too.
bool CRunDataFile::Clear() const { return m_folder.Remove(FileName()); }
