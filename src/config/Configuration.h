#pragma once
// A transmitter's configuration as one value: its identity (command 0) and every setting the
// program can read back, kept as the device reports them (codes, not labels). Saved as a
// versioned JSON file, compared field by field, and written to another transmitter of the same
// model. Knows nothing of the link; ConfigExchange reads and writes it.
#include "hart/MakerCommands.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace config {

inline constexpr int kFileVersion = 1;
inline constexpr char kFileFormat[] = "vmc70-configuration";

struct Identity {
    int manufacturer = 0;
    int deviceType = 0;
    std::uint32_t deviceId = 0;
    int universalRevision = 0;
    int deviceRevision = 0;
    int softwareRevision = 0;
    int hardwareRevision = 0;
    // Model = manufacturer and device type: what a configuration may be written to.
    bool SameModel(const Identity& o) const { return manufacturer == o.manufacturer && deviceType == o.deviceType; }
    QString ModelName() const;
};

// The engineering scale of the local display.
struct DisplayScale {
    int unit = 0;
    float upper = 0.0f;
    float lower = 0.0f;
    QString userUnit; // six characters, with unit 249 only
};

// The maker's sensor input conversion table of the PV (AD counts to values). It belongs to the
// sensor it was calibrated on: saved and compared, written back only to that same transmitter.
struct ConverterTable {
    int sensor = 0;
    int unit = 0;
    float base = 0.0f;
    int baseUnit = 0;
    std::vector<hart::maker::TablePoint> points; // by point number, as many as the device holds
};

struct Configuration {
    Identity identity;
    QString tag;
    QString descriptor;
    QString message;
    int day = 1, month = 1, year = 1900;
    std::uint32_t finalAssembly = 0;
    int pvUnit = 0;
    int rangeUnit = 0;
    float upperRange = 0.0f;
    float lowerRange = 0.0f;
    float damping = 0.0f;
    int transferFunction = 0;
    int alarmSelect = 0;
    int writeProtect = 0;
    // Sensor (read only).
    std::uint32_t sensorSerial = 0;
    int sensorLimitUnit = 0;
    float sensorUpperLimit = 0.0f;
    float sensorLowerLimit = 0.0f;
    float sensorMinSpan = 0.0f;
    // Local display: the maker's devices only; each part absent when the device does not have it.
    std::optional<int> displayMode;
    std::optional<int> displayDecimals;
    std::optional<int> displayTransfer;
    std::optional<DisplayScale> displayScale;
    std::optional<ConverterTable> converter;
    // The same transmitter (model and device ID): the only one a sensor table goes back to.
    bool SameDevice(const Configuration& o) const {
        return identity.SameModel(o.identity) && identity.deviceId == o.identity.deviceId;
    }
};

// One line of a comparison: the field's label and both sides as text.
struct Difference {
    QString key;
    QString label;
    QString left;
    QString right;
    bool writable = false;    // a clone changes it
    bool sensorTable = false; // written back only to the same transmitter
};

// Every field with its label and text, in the order the comparison shows them.
struct FieldText {
    QString key;
    QString label;
    QString text;
    bool writable = false;
    bool sensorTable = false;
};
std::vector<FieldText> Fields(const Configuration& c);

// The fields whose texts differ; a field only one side has counts as a difference.
std::vector<Difference> Compare(const Configuration& left, const Configuration& right);
// Differences of the settings a clone writes (identity and read-only fields left out; the sensor
// table only when both are the same transmitter).
std::vector<Difference> WritableDifferences(const Configuration& current, const Configuration& wanted);

QJsonObject ToJson(const Configuration& c, const QString& savedAt = {});
// Nothing when the object is not a configuration file of a version this program reads; error
// says why.
std::optional<Configuration> FromJson(const QJsonObject& o, QString* error = nullptr);

// Files: UTF-8 JSON, written through a temporary file.
bool SaveFile(const Configuration& c, const QString& path, QString* error = nullptr);
std::optional<Configuration> LoadFile(const QString& path, QString* error = nullptr);

// The text a float is compared and shown with: enough digits that what was written reads back
// the same, few enough that the float's own noise does not show.
QString FloatText(float v);

} // namespace config
