#pragma once
// What the standard status bits mean, in words a service engineer reads at a glance: the field
// device status byte every answer carries, and the standard bytes of command 48 (extended device
// status, operating mode, standardized status 0). Each set bit also says how bad it is, so a
// device list can sum a device up as OK, warning or failure.
#include <QString>
#include <QStringList>
#include <vector>

namespace hart {

enum class Health { Ok = 0, Warning = 1, Failure = 2 };

struct StatusMeaning {
    int bit;
    QString text;
    Health health;
};

// Every set bit of the field device status, highest first.
std::vector<StatusMeaning> FieldDeviceStatusMeanings(int status);
// Command 48 data byte 6 (HART 6 and later).
std::vector<StatusMeaning> ExtendedDeviceStatusMeanings(int status);
// Command 48 data byte 8 (HART 6 and later).
std::vector<StatusMeaning> StandardizedStatus0Meanings(int status);
// Command 48 data byte 7; 0 is the only value defined so far.
QString OperatingModeText(int mode);

// The worst of the set bits; bytes given as -1 are not known and count as clear.
Health DeviceHealth(int fieldStatus, int extendedStatus = -1, int standardized0 = -1);
QString HealthText(Health h);

// "Cold Start; Configuration Changed" or "none".
QString MeaningsText(const std::vector<StatusMeaning>& meanings);

} // namespace hart
