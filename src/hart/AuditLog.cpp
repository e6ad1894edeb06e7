/*
 * Appends one tab-separated line for each audited command sent to a transmitter, holding the
 * device, its tag, the old value and the new value, and the outcome. It listens to CHartComm's
 * transaction hook. A Sent event for a command in the table opens a pending entry, and the next
 * Answered or Failed event closes it into a line. Answers with no pending entry are kept as the
 * last read of that command for that device. A running order number decides whether the last read
 * or the last logged write is newer, and that gives the "old" column and the tag. Each table row
 * pairs a write command and a formatter for its request data with the read command whose answer
 * shows the old value.
 */
#include "hart/AuditLog.h"

#include "hart/CodeTables.h"
#include "hart/ResponseText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>
#include <vector>

namespace hart {
namespace {

using Text = std::function<QString(const Bytes&)>;

// Each formatter falls back to the raw hex when the data is too short, so a short frame still gets
// logged.
bool Has(const Bytes& b, std::size_t need) { return b.size() >= need; }

QString FloatText(float v) { return QString::number(static_cast<double>(v), 'g', 7); }

QString Coded(CodeTable table, int code) {
    const QString name = GetCodeName(table, code);
    return name.isEmpty() ? QString::number(code) : QStringLiteral("%1 (%2)").arg(name).arg(code);
}

// Trimmed so the trailing space of the hex text does not reach the log field.
QString HexOf(const Bytes& b) { return HexText(b).trimmed(); }

// len bytes of packed text; Has checks all of them before unpacking.
Text Ascii(std::size_t at, int len) {
    return [=](const Bytes& b) {
        return Has(b, at + static_cast<std::size_t>(len)) ? UnpackAscii(b.data() + at, len).trimmed() : HexOf(b);
    };
}
Text U8(std::size_t at) {
    return [=](const Bytes& b) { return Has(b, at + 1) ? QString::number(b[at]) : HexOf(b); };
}
Text U24(std::size_t at) {
    return [=](const Bytes& b) { return Has(b, at + 3) ? QString::number(GetU24(b.data() + at)) : HexOf(b); };
}
// The float is read big-endian at the given offset. The prefix and suffix wrap only a decoded
// value, never the hex fallback.
Text Float(std::size_t at, QString prefix = {}, QString suffix = {}) {
    return [=](const Bytes& b) { return Has(b, at + 4) ? prefix + FloatText(GetFloatBE(b.data() + at)) + suffix : HexOf(b); };
}
Text CodedAt(CodeTable (*table)(), std::size_t at) {
    return [=](const Bytes& b) { return Has(b, at + 1) ? Coded(table(), b[at]) : HexOf(b); };
}
// Unit code, upper value, lower value.
Text Range(std::size_t at) {
    // Nine bytes from at: the unit code, then the upper float at +1 and the lower at +5. The text
    // puts the lower first, as "lower to upper unit".
    return [=](const Bytes& b) {
        if (!Has(b, at + 9))
            return HexOf(b);
        return QStringLiteral("%1 to %2 %3")
            .arg(FloatText(GetFloatBE(b.data() + at + 5)), FloatText(GetFloatBE(b.data() + at + 1)),
                 GetCodeName(UnitTable(), b[at]).isEmpty() ? QString::number(b[at]) : GetCodeName(UnitTable(), b[at]));
    };
}
// Tag (8 characters), descriptor (16), day, month, year - 1900.
Text TagDescriptorDate() {
    // Needs 21 bytes: six packed tag bytes, twelve packed descriptor bytes, then day, month and
    // year offset at 18, 19 and 20.
    return [](const Bytes& b) {
        if (!Has(b, 21))
            return HexOf(b);
        return QStringLiteral("%1 / %2 / %3-%4-%5")
            .arg(UnpackAscii(b.data(), 6).trimmed(), UnpackAscii(b.data() + 6, 12).trimmed())
            .arg(1900 + b[20], 4, 10, QLatin1Char('0'))
            .arg(b[19], 2, 10, QLatin1Char('0'))
            .arg(b[18], 2, 10, QLatin1Char('0'));
    };
}
// For commands whose data carries no value worth showing, the same text is logged whatever was
// sent.
Text Fixed(const char* text) {
    return [=](const Bytes&) { return QString::fromUtf8(text); };
}
Text Hex() { return [](const Bytes& b) { return HexOf(b); }; }

// Each row holds the command, the setting's name, the new-value formatter for the request, and
// then the read command with its formatter. A read command of -1 means no old value can be known,
// apart from the special case of command 6. Several commands share read 15, each taking its value
// from a different offset in that answer.
const std::vector<AuditedCommand>& Commands() {
    static const std::vector<AuditedCommand> table = {
        {6, "Polling address", U8(0), -1, {}},
        {17, "Message", Ascii(0, 24), 12, Ascii(0, 24)},
        {18, "Tag / descriptor / date", TagDescriptorDate(), 13, TagDescriptorDate()},
        {19, "Final assembly number", U24(0), 16, U24(0)},
        {34, "Damping (s)", Float(0), 15, Float(11)},
        {35, "Range", Range(0), 15, Range(2)},
        {36, "Upper range value", Fixed("the applied process"), 15, Range(2)},
        {37, "Lower range value", Fixed("the applied process"), 15, Range(2)},
        {38, "Configuration changed flag", Fixed("reset"), -1, {}},
        {39, "Non-volatile memory", U8(0), -1, {}},
        {40, "Fixed loop current (mA, 0 leaves fixed mode)", Float(0), -1, {}},
        {42, "Device reset", Fixed("reset"), -1, {}},
        {43, "Sensor zero trim", Fixed("the applied process reads zero"), -1, {}},
        {44, "PV unit", CodedAt(&UnitTable, 0), 1, CodedAt(&UnitTable, 0)},
        {45, "DAC zero trim (meter mA at 4 mA)", Float(0), -1, {}},
        {46, "DAC gain trim (meter mA at 20 mA)", Float(0), -1, {}},
        {47, "Transfer function", CodedAt(&TransferFunctionTable, 0), 15, CodedAt(&TransferFunctionTable, 1)},
        {49, "Sensor serial number", U24(0), 14, U24(0)},
        {59, "Response preambles", U8(0), -1, {}},
        // The maker's commands.
        {141, "Level PV assignment", U8(0), 140, U8(0)},
        {143, "Level parameters", Hex(), 142, Hex()},
        {145, "Factory zero adjustment", Hex(), -1, {}},
        {149, "Level sensitivity", U8(0), 148, U8(0)},
        {151, "Variable linearization table", Hex(), -1, {}},
        {152, "Sensor type", Hex(), 162, Hex()},
        {155, "Transfer function setup", Hex(), 165, Hex()},
        {156, "LCD decimal places", U8(0), 166, U8(0)},
        {158, "Alarm selection", U8(0), 15, U8(0)},
        {159, "Software write protection", U8(0), 15, U8(15)},
        {170, "Device identification number", Hex(), -1, {}},
        {173, "CJ linearization table", Hex(), -1, {}},
        {177, "Totalizer", Fixed("reset"), -1, {}},
        {178, "Pulse scale", Hex(), 188, Hex()},
        {179, "Flow range", Hex(), 189, Hex()},
        {197, "LCD display mode", U8(0), 207, U8(0)},
        {198, "Converter reference", Hex(), 208, Hex()},
        {199, "Sensor assembly maker", U8(0), 200, U8(0)},
        {241, "Reference values", Hex(), 231, Hex()},
        {242, "Sensor full trim point", Hex(), -1, {}},
        {243, "LCD engineering scale", Range(0), 233, Range(0)},
        {244, "LCD engineering transfer function", U8(0), 234, U8(0)},
        {245, "Low-flow cut-off", Hex(), 235, Hex()},
        {246, "Zero adjustment (PV to read)", Float(0), 236, Float(0, QStringLiteral("zero offset "))},
        {247, "Pulse width", U8(0), 237, U8(0)},
    };
    return table;
}

// Manufacturer in decimal, then byte 1 of the unique ID, then bytes 2 to 4 as six upper-case hex
// digits. For example, bytes 01 02 03 give "010203".
QString DeviceText(int manufacturer, const std::array<std::uint8_t, 5>& uid) {
    return QStringLiteral("%1/%2/%3")
        .arg(manufacturer)
        .arg(uid[1])
        .arg((uid[2] << 16) | (uid[3] << 8) | uid[4], 6, 16, QLatin1Char('0'))
        .toUpper();
}

// Tabs and line breaks inside a value would break the line into fields or lines.
QString Field(QString s) {
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

} // namespace

// A linear search. Only commands listed in the table are audited; every other command's answer
// becomes read data instead.
const AuditedCommand* FindAuditedCommand(int command) {
    for (const auto& c : Commands())
        if (c.command == command)
            return &c;
    return nullptr;
}

// The clock is a member, so the time stamp comes from one place.
AuditLog::AuditLog(QString path) : m_path(std::move(path)), m_clock([] { return QDateTime::currentDateTime(); }) {}

// Falls back to a path under the home directory when Qt has no writable application data location.
QString AuditLog::DefaultPath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share/vmc70");
    return QDir::cleanPath(base + QStringLiteral("/audit-log.tsv"));
}

// The hook captures this, so the log has to outlive any call comm makes to the hook.
void AuditLog::Attach(CHartComm& comm) {
    comm.SetTransactionHook([this](const LinkEvent& e) { OnLinkEvent(e); });
}

// A logged write wins over the cached read only when it came later by order number. Without a read
// command or a matching read, the answer is "(not read)".
QString AuditLog::OldValue(const std::array<std::uint8_t, 5>& uid, const AuditedCommand& entry) const {
    const Known* read = nullptr;
    const Known* written = nullptr;
    if (entry.readCommand >= 0)
        if (auto it = m_reads.find({uid, entry.readCommand}); it != m_reads.end())
            read = &it->second;
    if (auto it = m_written.find({uid, entry.command}); it != m_written.end())
        written = &it->second;
    // A write that the device refused or that failed was never stored, so it never shows as the
    // old value.
    if (written && (!read || written->order > read->order))
        return written->text;
    if (read && entry.oldText)
        return entry.oldText(read->data);
    return QStringLiteral("(not read)");
}

// The tag comes from the newer of the last command 13 read and the last command 18 write. Both
// keep the tag in their first six bytes.
QString AuditLog::TagOf(const std::array<std::uint8_t, 5>& uid) const {
    const Known* read = nullptr;
    const Known* written = nullptr;
    if (auto it = m_reads.find({uid, 13}); it != m_reads.end())
        read = &it->second;
    if (auto it = m_written.find({uid, 18}); it != m_written.end())
        written = &it->second;
    const Known* k = written && (!read || written->order > read->order) ? written : read;
    return k && k->data.size() >= 6 ? UnpackAscii(k->data.data(), 6).trimmed() : QString();
}

// Events are expected as Sent followed by Answered or Failed for the same command. A new Sent
// drops any pending entry that never got closed.
void AuditLog::OnLinkEvent(const LinkEvent& e) {
    switch (e.kind) {
    case LinkEvent::Sent: {
        m_pending.reset();
        const AuditedCommand* entry = FindAuditedCommand(e.command);
        if (!entry)
            return;
        // The old value and the tag are taken now, before the answer, so a successful write cannot
        // make them show the new value.
        Pending p{m_clock(), e.address, e.uniqueId, e.manufacturer, TagOf(e.uniqueId), entry, e.data, {}};
        // For command 6 the old value is the address the frame was sent to, since that is the
        // value the command changes.
        p.oldText = e.command == 6 ? QString::number(e.address) : OldValue(e.uniqueId, *entry);
        m_pending = std::move(p);
        return;
    }
    case LinkEvent::Answered: {
        // Answers to commands that are not audited update the read cache. Empty answers are
        // skipped so they do not hide older data.
        if (!m_pending) {
            if (!e.data.empty())
                m_reads[{e.uniqueId, e.command}] = {e.data, {}, ++m_order};
            return;
        }
        const Pending p = *std::exchange(m_pending, std::nullopt);
        // Only an empty answer with a non-zero code counts as refused. An answer with data and a
        // non-zero code is logged as a write with a warning.
        const bool refused = e.data.empty() && e.responseCode != 0;
        QString result;
        const QString text = GetResponseText(p.entry->command, e.responseCode, e.deviceStatus).trimmed();
        if (refused) {
            result = QStringLiteral("refused (%1): %2").arg(e.responseCode).arg(text);
        } else {
            result = e.responseCode == 0 ? QStringLiteral("written") : QStringLiteral("written, warning (%1): %2").arg(e.responseCode).arg(text);
            // The new text is stored beside the raw data so later OldValue calls can show it
            // without formatting again.
            m_written[{p.uniqueId, p.entry->command}] = {p.data, p.entry->newText(p.data), ++m_order};
        }
        Write(p, result);
        return;
    }
    case LinkEvent::Failed:
        // A failed frame is logged but not stored as written, so the old value for the next write
        // still comes from the earlier read.
        if (m_pending) {
            const Pending p = *std::exchange(m_pending, std::nullopt);
            // The device may have taken the write and its answer been lost.
            Write(p, e.state == NORESPONSE_COM_STATE ? QStringLiteral("no response (the device may hold the new value)")
                                                     : QStringLiteral("communication error (the device may hold the new value)"));
        }
        return;
    }
}

// On failure the line is lost and m_error holds the reason; the next successful write clears it.
void AuditLog::Write(const Pending& p, const QString& result) {
    QFile f(m_path);
    // A missing or empty file gets its directory created and the header written first, so every
    // log starts with its header.
    const bool fresh = !QFileInfo::exists(m_path) || QFileInfo(m_path).size() == 0;
    if (fresh)
        QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        m_error = f.errorString();
        return;
    }
    QStringList fields = {p.time.toString(Qt::ISODateWithMs),
                          DeviceText(p.manufacturer, p.uniqueId),
                          p.tag,
                          QString::number(p.address),
                          QString::number(p.entry->command),
                          QString::fromUtf8(p.entry->setting),
                          p.oldText,
                          p.entry->newText(p.data),
                          result};
    // Tabs and line breaks become spaces, so each entry stays one line of nine fields.
    for (auto& s : fields)
        s = Field(s);
    QByteArray line;
    if (fresh)
        line = QByteArray(kHeader) + '\n';
    line += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    // One write of the whole line, then to the disk: a crash leaves whole lines behind.
    if (f.write(line) != line.size() || !f.flush()) {
        m_error = f.errorString();
        return;
    }
    ::fsync(f.handle());
    // Cleared only after the line is written and flushed.
    m_error.clear();
}

} // namespace hart
