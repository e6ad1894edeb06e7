#pragma once
// Korvex-20.ini and Korvex-50.ini: what a calibration stage measured, one section per
// transmitter and kind ("Polling Addr(20-Cnt) : 3" holds "Cnt0" to "Cnt17", the averaged reading
// at each point row; "Polling Addr(20-Temp) : 3" holds "Temp"). Numbers are written in the C
// locale whatever the desktop's language.
#include "bench/settings/BenchFolder.h"

#include <QString>

class CRunDataFile {
public:
    enum class Stage { C20 = 20, C50 = 50 };

    CRunDataFile(const CBenchFolder& folder, Stage stage);

    QString FileName() const;
    QString FilePath() const;
    // "Polling Addr(20-%s) : %d" with the kind ("Cnt" or "Temp") and the polling address.
    QString SectionName(const QString& kind, int address) const;

    // Stored texts; a missing value reads as "00".
    QString Count(int address, int row) const;
    QString Temp(int address) const;
    bool SetCount(int address, int row, double value, QString* error = nullptr);
    // The integer part, as written after a table is read back from a transmitter.
    bool SetCountInt(int address, int row, int value, QString* error = nullptr);
    bool SetTemp(int address, double value, QString* error = nullptr);

    // Deletes the file ("Buffer Clear"); false when there was none or it could not be deleted.
    bool Clear() const;

private:
    bool Write(const QString& section, const QString& key, const QString& value, QString* error);
    QString Read(const QString& section, const QString& key) const;

    CBenchFolder m_folder;
    Stage m_stage;
};
