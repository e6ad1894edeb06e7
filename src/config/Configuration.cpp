/*
 * Turns a transmitter Configuration into labelled text rows, compares two configurations row by
 * row, and moves it to and from a versioned JSON file. Fields renders every setting as one row,
 * with a fixed set and order of rows. Compare pairs the rows of both sides by position, and
 * WritableDifferences keeps only the rows a clone may write. ToJson and FromJson are the two
 * halves of the file format. SaveFile and LoadFile wrap them with disk access, and FromJson
 * rejects any file of a foreign format or an unreadable version.
 */
#include "config/Configuration.h"

#include "hart/CodeTables.h"
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace config {
namespace {

// Shows a code as "name (code)" when the table names it, and as the bare number otherwise, so
// unknown codes still compare and display.
QString Coded(hart::CodeTable table, int code) {
    const QString name = hart::GetCodeName(table, code);
    return name.isEmpty() ? QString::number(code) : QStringLiteral("%1 (%2)").arg(name).arg(code);
}

// Pads the year to four digits and the month and day to two, with zeros. This is the same text
// FromJson splits on '-', so the file date and the compared date agree.
QString DateText(int year, int month, int day) {
    return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

// Stores the message only when the caller passed an error pointer; the callers here ignore the
// returned false.
bool Fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

// Typed reads of a JSON object that note the first missing or mistyped key.
class Reader {
public:
    explicit Reader(const QJsonObject& o) : m_o(o) {}
    // A key that is absent or holds a non-number reads as 0, and the first such key is remembered
    // so the caller can report it after all reads.
    int Int(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isDouble())
            return Missing(key), 0;
        return v.toInt();
    }
    // Negative numbers are refused like missing ones; the cast drops any fraction toward zero.
    std::uint32_t UInt(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isDouble() || v.toDouble() < 0)
            return Missing(key), 0u;
        return static_cast<std::uint32_t>(v.toDouble());
    }
    float Float(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isDouble())
            return Missing(key), 0.0f;
        return static_cast<float>(v.toDouble());
    }
    QString Text(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isString())
            return Missing(key), QString();
        return v.toString();
    }
    // An absent or null key is a lack, not an error. A present value of the wrong type still goes
    // through Int, is noted as missing and yields 0.
    std::optional<int> OptionalInt(const char* key) {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return Int(key);
    }
    // Null counts as absent here, unlike QJsonObject::contains alone.
    bool Has(const char* key) const { return m_o.contains(QLatin1String(key)) && !m_o.value(QLatin1String(key)).isNull(); }
    QJsonObject Object(const char* key) const { return m_o.value(QLatin1String(key)).toObject(); }
    // Empty when every read so far found its key in the right form.
    const QString& FirstMissing() const { return m_missing; }

private:
    // Only the first bad key is kept, so the reported key is the earliest read, not the last.
    void Missing(const char* key) {
        if (m_missing.isEmpty())
            m_missing = QLatin1String(key);
    }
    const QJsonObject& m_o;
    QString m_missing;
};

} // namespace

// Seven significant digits cover a float's precision, so a value written from this text reads back
// to the same float while its noise stays hidden.
QString FloatText(float v) { return QString::number(static_cast<double>(v), 'g', 7); }

QString Identity::ModelName() const {
    return QStringLiteral("%1 %2").arg(hart::GetManufacturerName(manufacturer), hart::GetDeviceTypeName(manufacturer, deviceType));
}

// The rows are the same keys in the same order for every configuration. Optional parts show
// "(none)" rather than being left out, which is what lets Compare pair rows by index. The fourth
// member marks a row as writable by a clone, and the fifth marks it as part of the sensor table.
// Identity and sensor rows carry neither flag.
std::vector<FieldText> Fields(const Configuration& c) {
    using namespace hart;
    const Identity& id = c.identity;
    // Text fields are trimmed so trailing padding does not count as a difference. The device ID
    // shows as six upper-case hex digits, so 0xab12 becomes "00AB12".
    std::vector<FieldText> f = {
        {QStringLiteral("manufacturer"), QStringLiteral("Manufacturer"), Coded(ManufacturerTable(), id.manufacturer)},
        {QStringLiteral("deviceType"), QStringLiteral("Device type"),
         QStringLiteral("%1 (%2)").arg(GetDeviceTypeName(id.manufacturer, id.deviceType)).arg(id.deviceType)},
        {QStringLiteral("deviceId"), QStringLiteral("Device ID"), QStringLiteral("%1").arg(id.deviceId, 6, 16, QLatin1Char('0')).toUpper()},
        {QStringLiteral("revisions"), QStringLiteral("Revisions (universal/device/software/hardware)"),
         QStringLiteral("%1/%2/%3/%4").arg(id.universalRevision).arg(id.deviceRevision).arg(id.softwareRevision).arg(id.hardwareRevision)},
        {QStringLiteral("tag"), QStringLiteral("Tag"), c.tag.trimmed(), true},
        {QStringLiteral("descriptor"), QStringLiteral("Descriptor"), c.descriptor.trimmed(), true},
        {QStringLiteral("date"), QStringLiteral("Date"), DateText(c.year, c.month, c.day), true},
        {QStringLiteral("message"), QStringLiteral("Message"), c.message.trimmed(), true},
        {QStringLiteral("finalAssembly"), QStringLiteral("Final assembly number"), QString::number(c.finalAssembly), true},
        {QStringLiteral("pvUnit"), QStringLiteral("PV unit"), Coded(UnitTable(), c.pvUnit), true},
        {QStringLiteral("rangeUnit"), QStringLiteral("Range unit"), Coded(UnitTable(), c.rangeUnit), true},
        {QStringLiteral("upperRange"), QStringLiteral("Upper range value"), FloatText(c.upperRange), true},
        {QStringLiteral("lowerRange"), QStringLiteral("Lower range value"), FloatText(c.lowerRange), true},
        {QStringLiteral("damping"), QStringLiteral("Damping (s)"), FloatText(c.damping), true},
        {QStringLiteral("transferFunction"), QStringLiteral("Transfer function"), Coded(TransferFunctionTable(), c.transferFunction), true},
        {QStringLiteral("alarmSelect"), QStringLiteral("Alarm selection"), Coded(AlarmSelectTable(), c.alarmSelect)},
        {QStringLiteral("writeProtect"), QStringLiteral("Write protection"), Coded(WriteProtectTable(), c.writeProtect)},
        {QStringLiteral("sensorSerial"), QStringLiteral("Sensor serial number"), QString::number(c.sensorSerial)},
        {QStringLiteral("sensorLimitUnit"), QStringLiteral("Sensor limits unit"), Coded(UnitTable(), c.sensorLimitUnit)},
        {QStringLiteral("sensorUpperLimit"), QStringLiteral("Sensor upper limit"), FloatText(c.sensorUpperLimit)},
        {QStringLiteral("sensorLowerLimit"), QStringLiteral("Sensor lower limit"), FloatText(c.sensorLowerLimit)},
        {QStringLiteral("sensorMinSpan"), QStringLiteral("Sensor minimum span"), FloatText(c.sensorMinSpan)},
    };
    // Each display part gets its own row, so a device with only some of them still gives the full
    // set of rows.
    const QString none = QStringLiteral("(none)");
    f.push_back({QStringLiteral("displayMode"), QStringLiteral("LCD display mode"),
                 c.displayMode ? QString::number(*c.displayMode) : none, true});
    f.push_back({QStringLiteral("displayDecimals"), QStringLiteral("LCD decimal places"),
                 c.displayDecimals ? QString::number(*c.displayDecimals) : none, true});
    f.push_back({QStringLiteral("displayTransfer"), QStringLiteral("LCD engineering transfer function"),
                 c.displayTransfer ? Coded(TransferFunctionTable(), *c.displayTransfer) : none, true});
    // The user unit text, when present, is appended in quotes to the coded unit, so both have to
    // match for the unit row to compare equal.
    if (c.displayScale) {
        const DisplayScale& s = *c.displayScale;
        QString unit = Coded(UnitTable(), s.unit);
        if (!s.userUnit.isEmpty())
            unit += QStringLiteral(" \"%1\"").arg(s.userUnit);
        f.push_back({QStringLiteral("displayScaleUnit"), QStringLiteral("LCD engineering unit"), unit, true});
        f.push_back({QStringLiteral("displayScaleUpper"), QStringLiteral("LCD engineering upper value"), FloatText(s.upper), true});
        f.push_back({QStringLiteral("displayScaleLower"), QStringLiteral("LCD engineering lower value"), FloatText(s.lower), true});
    } else {
        f.push_back({QStringLiteral("displayScaleUnit"), QStringLiteral("LCD engineering unit"), none, true});
        f.push_back({QStringLiteral("displayScaleUpper"), QStringLiteral("LCD engineering upper value"), none, true});
        f.push_back({QStringLiteral("displayScaleLower"), QStringLiteral("LCD engineering lower value"), none, true});
    }
    // Always the same rows, so two configurations line up row for row.
    const ConverterTable* t = c.converter ? &*c.converter : nullptr;
    // A single summary row covers the table's sensor, unit and base. It is flagged writable and
    // sensor-table, so WritableDifferences can hold it back for other transmitters.
    f.push_back(
        {QStringLiteral("converter"), QStringLiteral("Sensor conversion table"),
         t ? QStringLiteral("sensor %1, %2, base %3 %4")
                 .arg(t->sensor)
                 .arg(Coded(UnitTable(), t->unit), FloatText(t->base), Coded(UnitTable(), t->baseUnit))
           : none,
         true, true});
    // The row count is fixed by kConverterPoints rather than by the table's size. Points past the
    // table's end, or any point when there is no table, show "(none)".
    for (int k = 0; k < hart::maker::kConverterPoints; ++k) {
        QString text = none;
        if (t && static_cast<std::size_t>(k) < t->points.size()) {
            const auto& p = t->points[static_cast<std::size_t>(k)];
            text = QStringLiteral("%1 counts = %2").arg(FloatText(p.first), FloatText(p.second));
            // A point marked unused still shows its numbers, so flipping only the flag is a
            // difference.
            if (!p.used)
                text += QStringLiteral(" (not used)");
        }
        f.push_back({QStringLiteral("converterPoint%1").arg(k),
                     QStringLiteral("Sensor conversion point %1").arg(k), text, true, true});
    }
    return f;
}

// Because Fields always yields the same rows, index i is the same key on both sides. The bound on
// both sizes only guards the loop. Key, label and flags come from the left side.
std::vector<Difference> Compare(const Configuration& left, const Configuration& right) {
    const auto a = Fields(left);
    const auto b = Fields(right);
    std::vector<Difference> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i].text != b[i].text)
            out.push_back({a[i].key, a[i].label, a[i].text, b[i].text, a[i].writable, a[i].sensorTable});
    return out;
}

// Drops rows a clone does not write. Sensor-table rows survive only when model and device ID both
// match, because the table belongs to the sensor it was calibrated on.
std::vector<Difference> WritableDifferences(const Configuration& current, const Configuration& wanted) {
    std::vector<Difference> out;
    const bool sameDevice = current.SameDevice(wanted);
    for (auto& d : Compare(current, wanted))
        if (d.writable && (!d.sensorTable || sameDevice))
            out.push_back(std::move(d));
    return out;
}

// Codes are stored as numbers, not labels, and the names written beside them are for readers only:
// FromJson ignores them. The 32-bit unsigned fields go out as doubles, which hold every such value
// exactly.
QJsonObject ToJson(const Configuration& c, const QString& savedAt) {
    const Identity& id = c.identity;
    QJsonObject identity{
        {QStringLiteral("manufacturer"), id.manufacturer},
        {QStringLiteral("manufacturerName"), hart::GetManufacturerName(id.manufacturer)},
        {QStringLiteral("deviceType"), id.deviceType},
        {QStringLiteral("model"), hart::GetDeviceTypeName(id.manufacturer, id.deviceType)},
        {QStringLiteral("deviceId"), static_cast<double>(id.deviceId)},
        {QStringLiteral("universalRevision"), id.universalRevision},
        {QStringLiteral("deviceRevision"), id.deviceRevision},
        {QStringLiteral("softwareRevision"), id.softwareRevision},
        {QStringLiteral("hardwareRevision"), id.hardwareRevision},
    };
    QJsonObject settings{
        {QStringLiteral("tag"), c.tag},
        {QStringLiteral("descriptor"), c.descriptor},
        {QStringLiteral("message"), c.message},
        {QStringLiteral("date"), DateText(c.year, c.month, c.day)},
        {QStringLiteral("finalAssembly"), static_cast<double>(c.finalAssembly)},
        {QStringLiteral("pvUnit"), c.pvUnit},
        {QStringLiteral("rangeUnit"), c.rangeUnit},
        {QStringLiteral("upperRange"), static_cast<double>(c.upperRange)},
        {QStringLiteral("lowerRange"), static_cast<double>(c.lowerRange)},
        {QStringLiteral("damping"), static_cast<double>(c.damping)},
        {QStringLiteral("transferFunction"), c.transferFunction},
        {QStringLiteral("alarmSelect"), c.alarmSelect},
        {QStringLiteral("writeProtect"), c.writeProtect},
    };
    QJsonObject sensor{
        {QStringLiteral("serial"), static_cast<double>(c.sensorSerial)},
        {QStringLiteral("limitUnit"), c.sensorLimitUnit},
        {QStringLiteral("upperLimit"), static_cast<double>(c.sensorUpperLimit)},
        {QStringLiteral("lowerLimit"), static_cast<double>(c.sensorLowerLimit)},
        {QStringLiteral("minSpan"), static_cast<double>(c.sensorMinSpan)},
    };
    // Absent display parts are simply left out; FromJson reads an absent key back as no value.
    QJsonObject display;
    if (c.displayMode)
        display.insert(QStringLiteral("mode"), *c.displayMode);
    if (c.displayDecimals)
        display.insert(QStringLiteral("decimals"), *c.displayDecimals);
    if (c.displayTransfer)
        display.insert(QStringLiteral("transferFunction"), *c.displayTransfer);
    if (c.displayScale) {
        QJsonObject s{{QStringLiteral("unit"), c.displayScale->unit},
                      {QStringLiteral("upper"), static_cast<double>(c.displayScale->upper)},
                      {QStringLiteral("lower"), static_cast<double>(c.displayScale->lower)}};
        if (!c.displayScale->userUnit.isEmpty())
            s.insert(QStringLiteral("userUnit"), c.displayScale->userUnit);
        display.insert(QStringLiteral("scale"), s);
    }
    // The format and version keys are what FromJson checks first.
    QJsonObject o{
        {QStringLiteral("format"), QLatin1String(kFileFormat)},
        {QStringLiteral("version"), kFileVersion},
        {QStringLiteral("identity"), identity},
        {QStringLiteral("settings"), settings},
        {QStringLiteral("sensor"), sensor},
    };
    // A device without any display part gets no "display" key at all.
    if (!display.isEmpty())
        o.insert(QStringLiteral("display"), display);
    // Points are written in vector order, each with its own number. FromJson insists that number
    // equals its position.
    if (c.converter) {
        QJsonArray points;
        for (const auto& p : c.converter->points)
            points.append(QJsonObject{{QStringLiteral("point"), p.point},
                                      {QStringLiteral("count"), static_cast<double>(p.first)},
                                      {QStringLiteral("value"), static_cast<double>(p.second)},
                                      {QStringLiteral("used"), p.used}});
        o.insert(QStringLiteral("converterTable"),
                 QJsonObject{{QStringLiteral("sensor"), c.converter->sensor},
                             {QStringLiteral("unit"), c.converter->unit},
                             {QStringLiteral("base"), static_cast<double>(c.converter->base)},
                             {QStringLiteral("baseUnit"), c.converter->baseUnit},
                             {QStringLiteral("points"), points}});
    }
    // An empty savedAt leaves the key out; FromJson never reads it.
    if (!savedAt.isEmpty())
        o.insert(QStringLiteral("saved"), savedAt);
    return o;
}

// All fields are read before any lack is reported, so a file missing several keys names just the
// first one from the first Reader in the list below.
std::optional<Configuration> FromJson(const QJsonObject& o, QString* error) {
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(kFileFormat)) {
        Fail(error, QStringLiteral("not a configuration file"));
        return std::nullopt;
    }
    // A missing or non-numeric version becomes -1 and so fails the range check.
    const int version = o.value(QStringLiteral("version")).toInt(-1);
    if (version < 1 || version > kFileVersion) {
        Fail(error, QStringLiteral("configuration file version %1; this program reads version %2").arg(version).arg(kFileVersion));
        return std::nullopt;
    }
    // A missing section turns into an empty object, so every key read from it is reported as
    // missing.
    Configuration c;
    const QJsonObject identity = o.value(QStringLiteral("identity")).toObject();
    const QJsonObject settings = o.value(QStringLiteral("settings")).toObject();
    const QJsonObject sensor = o.value(QStringLiteral("sensor")).toObject();
    const QJsonObject display = o.value(QStringLiteral("display")).toObject();
    Reader id(identity), set(settings), sen(sensor), dis(display);
    c.identity.manufacturer = id.Int("manufacturer");
    c.identity.deviceType = id.Int("deviceType");
    c.identity.deviceId = id.UInt("deviceId");
    c.identity.universalRevision = id.Int("universalRevision");
    c.identity.deviceRevision = id.Int("deviceRevision");
    c.identity.softwareRevision = id.Int("softwareRevision");
    c.identity.hardwareRevision = id.Int("hardwareRevision");
    c.tag = set.Text("tag");
    c.descriptor = set.Text("descriptor");
    c.message = set.Text("message");
    // A missing date gives an empty string, which splits into a single part and fails okDate. The
    // Reader lack for "date" is reported first anyway.
    const QStringList date = set.Text("date").split(QLatin1Char('-'));
    bool okDate = date.size() == 3;
    if (okDate) {
        bool y = false, m = false, d = false;
        c.year = date[0].toInt(&y);
        c.month = date[1].toInt(&m);
        c.day = date[2].toInt(&d);
        // Each part is checked only against its own range. The years 1900 to 2155 are 1900 plus 0
        // to 255, the span a one-byte year offset can hold.
        okDate = y && m && d && c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && c.year >= 1900 && c.year <= 2155;
    }
    c.finalAssembly = set.UInt("finalAssembly");
    c.pvUnit = set.Int("pvUnit");
    c.rangeUnit = set.Int("rangeUnit");
    c.upperRange = set.Float("upperRange");
    c.lowerRange = set.Float("lowerRange");
    c.damping = set.Float("damping");
    c.transferFunction = set.Int("transferFunction");
    c.alarmSelect = set.Int("alarmSelect");
    c.writeProtect = set.Int("writeProtect");
    c.sensorSerial = sen.UInt("serial");
    c.sensorLimitUnit = sen.Int("limitUnit");
    c.sensorUpperLimit = sen.Float("upperLimit");
    c.sensorLowerLimit = sen.Float("lowerLimit");
    c.sensorMinSpan = sen.Float("minSpan");
    // Display parts are optional. Only a present value of the wrong type fails the load.
    c.displayMode = dis.OptionalInt("mode");
    c.displayDecimals = dis.OptionalInt("decimals");
    c.displayTransfer = dis.OptionalInt("transferFunction");
    Reader scale(display.value(QStringLiteral("scale")).toObject());
    // The scale exists only when its key is present and not null. Once present, its unit, upper
    // and lower keys are required.
    if (dis.Has("scale")) {
        DisplayScale s;
        s.unit = scale.Int("unit");
        s.upper = scale.Float("upper");
        s.lower = scale.Float("lower");
        // The user unit is optional even inside a scale; without it the text stays empty, matching
        // a ToJson that left it out.
        if (scale.Has("userUnit"))
            s.userUnit = scale.Text("userUnit");
        c.displayScale = s;
    }
    const QJsonObject table = o.value(QStringLiteral("converterTable")).toObject();
    Reader tab(table);
    // Unlike the scale, a null converterTable still counts as present. Its empty object then fails
    // on the first required key.
    if (o.contains(QStringLiteral("converterTable"))) {
        ConverterTable t;
        t.sensor = tab.Int("sensor");
        t.unit = tab.Int("unit");
        t.base = tab.Float("base");
        t.baseUnit = tab.Int("baseUnit");
        const QJsonArray points = table.value(QStringLiteral("points")).toArray();
        // More points than Fields has rows for are refused, since the extras could never be
        // compared or shown.
        if (points.size() > hart::maker::kConverterPoints) {
            Fail(error, QStringLiteral("the file's conversion table has more than %1 points")
                            .arg(hart::maker::kConverterPoints));
            return std::nullopt;
        }
        // Point errors return at once, unlike the other fields. For example, a second entry
        // numbered 2 instead of 1 fails at k = 1.
        for (qsizetype k = 0; k < points.size(); ++k) {
            const QJsonObject po = points[k].toObject();
            Reader pr(po);
            hart::maker::TablePoint p;
            p.point = pr.Int("point");
            p.first = pr.Float("count");
            p.second = pr.Float("value");
            // A missing "used" flag means the point is used.
            p.used = po.value(QStringLiteral("used")).toBool(true);
            if (!pr.FirstMissing().isEmpty() || p.point != k) {
                Fail(error,
                     QStringLiteral("the file's conversion table point %1 is incomplete or out of order")
                         .arg(k));
                return std::nullopt;
            }
            t.points.push_back(p);
        }
        c.converter = t;
    }
    // Reports in a fixed order: identity, settings, sensor, display, scale, table.
    for (const Reader* r : {&id, &set, &sen, &dis, &scale, &tab}) {
        if (!r->FirstMissing().isEmpty()) {
            Fail(error, QStringLiteral("the file lacks \"%1\" or holds it in another form").arg(r->FirstMissing()));
            return std::nullopt;
        }
    }
    // The date is checked last, so a file with both a missing key and a bad date reports the key.
    if (!okDate) {
        Fail(error, QStringLiteral("the file's date is not a date (YYYY-MM-DD)"));
        return std::nullopt;
    }
    return c;
}

bool SaveFile(const Configuration& c, const QString& path, QString* error) {
    // The save time is local time in ISO form. It is written for people reading the file and never
    // read back.
    const QByteArray text = QJsonDocument(ToJson(c, QDateTime::currentDateTime().toString(Qt::ISODate))).toJson(QJsonDocument::Indented);
    return vmc::WriteFileAtomically(path, text, error);
}

// Fails on an unreadable file, on text that is not JSON, or on a top-level value that is not an
// object. Everything else is left to FromJson.
std::optional<Configuration> LoadFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(error, f.errorString());
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        Fail(error, QStringLiteral("not a JSON object: %1").arg(parse.errorString()));
        return std::nullopt;
    }
    return FromJson(doc.object(), error);
}

} // namespace config
