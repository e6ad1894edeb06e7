#pragma once
// The record of every write the program made to a device: one tab-separated line per write with
// the time, the device, the setting, the value it held before (as last read from that device),
// the value sent and how the device took it. The file is only ever appended to and each line is
// flushed as it is written, so a crash loses at most the write in flight. It listens to the link's
// transaction hook, so every window's writes pass through it.
#include "hart/Codecs.h"
#include "link/HartComm.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace hart {

// What the log knows of a write command: its setting's name, how to show the value it sends,
// and which read command's answer holds the value before.
struct AuditedCommand {
    int command;
    const char* setting;
    std::function<QString(const Bytes&)> newText;
    int readCommand; // -1: none
    std::function<QString(const Bytes&)> oldText;
};
// The command's entry, or null when the command writes nothing.
const AuditedCommand* FindAuditedCommand(int command);

class AuditLog {
public:
    static constexpr char kHeader[] = "Time\tDevice\tTag\tAddress\tCommand\tSetting\tOld value\tNew value\tResult";

    explicit AuditLog(QString path);

    const QString& Path() const { return m_path; }
    // Why the last line could not be written; empty when it was.
    const QString& LastError() const { return m_error; }

    void OnLinkEvent(const LinkEvent& e);
    // Installs OnLinkEvent as the link's transaction hook.
    void Attach(CHartComm& comm);

    // The clock lines are stamped with (tests pin it).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The default file: in the per-user data folder.
    static QString DefaultPath();

private:
    struct Known {
        Bytes data;
        QString text; // set after an accepted write, when it holds the value written
        quint64 order = 0;
    };
    struct Pending {
        QDateTime time;
        int address;
        std::array<std::uint8_t, 5> uniqueId;
        int manufacturer;
        QString tag;
        const AuditedCommand* entry;
        Bytes data;
        QString oldText;
    };

    QString OldValue(const std::array<std::uint8_t, 5>& uid, const AuditedCommand& entry) const;
    void Write(const Pending& p, const QString& result);
    QString TagOf(const std::array<std::uint8_t, 5>& uid) const;

    QString m_path;
    QString m_error;
    std::function<QDateTime()> m_clock;
    std::optional<Pending> m_pending;
    // Last answer of each read command and last accepted value of each write command, per device.
    std::map<std::pair<std::array<std::uint8_t, 5>, int>, Known> m_reads;
    std::map<std::pair<std::array<std::uint8_t, 5>, int>, Known> m_written;
    quint64 m_order = 0;
};

} // namespace hart
