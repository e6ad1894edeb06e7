/*
 * Looks beside a workbook for a lock file left by LibreOffice or Excel and reads the holder's name
 * from it, falling back to the lock file's own name when the content gives none. The LibreOffice
 * lock is checked first, then the Excel lock under the full name and under the name shortened by
 * one and by two leading characters.
 */
#include "platform/workbook/LockFiles.h"

#include <QFile>
#include <QFileInfo>

namespace vmc::xlsx {
namespace {

// LibreOffice: "Full Name,host,user,date,profile;".
QString LibreOfficeOwner(const QByteArray& content) {
    const QList<QByteArray> fields = content.split(',');
    const QString name = QString::fromUtf8(fields.value(0).trimmed());
    const QString host = QString::fromUtf8(fields.value(1).trimmed());
    const QString user = QString::fromUtf8(fields.value(2).trimmed());
    // The full name is preferred, with the user field as the fallback; a missing field reads as
    // empty.
    const QString who = !name.isEmpty() ? name : user;
    if (who.isEmpty())
        return {};
    return host.isEmpty() ? who : QStringLiteral("%1 on %2").arg(who, host);
}

// Excel: a length byte and the user name.
QString ExcelOwner(const QByteArray& content) {
    if (content.isEmpty())
        return {};
    // The first byte gives the name length. Only printable ASCII bytes within that length are
    // kept, and a length past the end reads only what is there.
    const int n = static_cast<unsigned char>(content[0]);
    QString who;
    for (int i = 1; i <= n && i < content.size(); ++i) {
        const char c = content[i];
        if (c >= 0x20 && c < 0x7F)
            who += QLatin1Char(c);
    }
    return who.trimmed();
}

} // namespace

std::optional<QString> ForeignLockOwner(const QString& path) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath() + QLatin1Char('/');
    const QString name = info.fileName();
    const QString office = dir + QStringLiteral(".~lock.") + name + QLatin1Char('#');
    if (QFileInfo::exists(office)) {
        QFile f(office);
        QString who;
        if (f.open(QIODevice::ReadOnly))
            who = LibreOfficeOwner(f.read(4096));
        // A lock that cannot be read or names nobody still counts as held.
        return who.isEmpty() ? QFileInfo(office).fileName() : who;
    }
    for (const QString& candidate : {name, name.mid(1), name.mid(2)}) {
        if (candidate.isEmpty())
            continue;
        const QString excel = dir + QStringLiteral("~$") + candidate;
        if (QFileInfo::exists(excel)) {
            QFile f(excel);
            QString who;
            if (f.open(QIODevice::ReadOnly))
                who = ExcelOwner(f.read(256));
            // The first Excel lock found wins, so the full name is preferred over the shortened
            // ones.
            return who.isEmpty() ? QFileInfo(excel).fileName() : who;
        }
    }
    return std::nullopt;
}

} // namespace vmc::xlsx
