#pragma once
// korvex_setup.ini: the settings of a calibration run. Like the private-profile calls they
// replace, every read goes to the file and every write reaches the file at once, so a run reads
// what the Setup dialog wrote a moment before and a write that fails half-way stops with the
// earlier ones kept.
#include "bench/settings/BenchFolder.h"

#include <QString>

struct CBenchKey {
    const char* section;
    const char* name;
    int defaultValue;       // what a run reads when the key is missing
    int dialogDefault;      // what the Setup dialog shows when it is missing
};

namespace bench_setup {
inline constexpr CBenchKey kNextTime{"NextTime", "NextTime", 30, 30};
inline constexpr CBenchKey kChamberTime{"ChamberTime", "ChamberTime", 60, 60};
inline constexpr CBenchKey kEnd20{"End", "20_End", 30, 17};
inline constexpr CBenchKey kEnd50{"End", "50_End", 30, 17};
inline constexpr CBenchKey kVentPoint{"Vent_Point", "Vent_Point", 8, 8};
inline constexpr CBenchKey kRestartRow20{"Restart", "Index20", 0, 0};
inline constexpr CBenchKey kRestartRow50{"Restart", "Index50", 0, 0};
inline constexpr CBenchKey kRestart20{"RestartIndex", "RestartIndex_20", 1, 1};
inline constexpr CBenchKey kRestart50{"RestartIndex", "RestartIndex_50", 1, 1};
inline constexpr CBenchKey kChamber{"Chamber", "Chamber", 1, 1};
inline constexpr CBenchKey kChamberNumber{"Chamber", "Number", 1, 1};
inline constexpr CBenchKey kGpib{"GPIB", "GPIB", 1, 1};
inline constexpr CBenchKey kAutoSetup{"AutoSetup", "AutoSetup", 1, 1};
inline constexpr CBenchKey kLog{"LOG", "LOG", 1, 1};
inline constexpr CBenchKey kStart{"Start", "Start", 1, 1};
inline constexpr CBenchKey kPlcUse{"PLC_USE", "PLC_USE", 1, 1};
inline constexpr CBenchKey kPlcLow{"PLC_LOW", "PLC_LOW", 0, 0};
inline constexpr CBenchKey kPlcHigh{"PLC_HIGH", "PLC_HIGH", 0, 0};
inline constexpr CBenchKey kPressureStable{"PRESSURE_STABLE", "PRESSURE_STABLE", 1, 1};
inline constexpr CBenchKey kFrameUse{"FRAME_USE", "FRAME_USE", 1, 1};
inline constexpr CBenchKey kController{"CONTROLLER", "CONTROLLER", 1, 1};
inline constexpr CBenchKey kFullPressure{"FULL_PRESSURE", "FULL_PRESSURE", 16, 16};
inline constexpr CBenchKey kReservation{"RESERVATION", "USE", 0, 0};
inline constexpr CBenchKey kReservationHour{"RESERVATION", "HOUR", 1, 1};
inline constexpr CBenchKey kReservationMinute{"RESERVATION", "MINUTE", 0, 0};

// Point rows 0 to 17; the step queue reads one key further.
inline constexpr int kPointRows = 18;
inline constexpr int kStepKeys = 19;
// CONTROLLER values.
inline constexpr int kControllerRuska = 1;
inline constexpr int kControllerDhi = 0;
} // namespace bench_setup

class CBenchSetup {
public:
    explicit CBenchSetup(const CBenchFolder& folder);

    QString FilePath() const;

    int Get(const CBenchKey& key) const;
    int GetForDialog(const CBenchKey& key) const;
    bool Set(const CBenchKey& key, int value, QString* error = nullptr);

    // Step number of point row `row` (section "Index", key "0" to "18"; default the row itself).
    int StepOfRow(int row) const;
    bool SetStepOfRow(int row, int step, QString* error = nullptr);

    // Any key, for settings written under another spelling.
    int GetInt(const QString& section, const QString& key, int def) const;
    bool SetInt(const QString& section, const QString& key, int value, QString* error = nullptr);

private:
    CBenchFolder m_folder;
};
