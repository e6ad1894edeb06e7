/*
 * Works out where the bench folder is and where each named file sits inside it. The constructor
 * cleans the path once. Resolve picks the command-line option, then an absolute setting, then the
 * default. FilePath looks for an existing file whose name differs only in case; Exists and Remove
 * go through FilePath, so they act on that same file.
 */
#include "bench/settings/BenchFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// The identification number in decimal, for example 1234 gives "1234.dat".
QString bench_files::DeviceFile(long deviceId) { return QStringLiteral("%1.dat").arg(deviceId); }

CBenchFolder::CBenchFolder(QString path) : m_path(QDir::cleanPath(std::move(path))) {}

QString CBenchFolder::DefaultPath() {
    // When this comes back empty, the fixed folder under the home folder is used instead.
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share/vmc70");
    return QDir::cleanPath(base + QStringLiteral("/bench"));
}

QString CBenchFolder::Resolve(const QString& option, const QString& setting) {
    // A relative option is taken from the current folder at the moment of the call, for example
    // "run1" started in /home/u gives /home/u/run1.
    if (!option.trimmed().isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(option.trimmed()));
    // A relative setting would move with whatever folder the program was started from.
    if (!setting.trimmed().isEmpty() && QDir::isAbsolutePath(setting.trimmed()))
        return QDir::cleanPath(setting.trimmed());
    return DefaultPath();
}

bool CBenchFolder::Ensure(QString* error) const {
    // The isDir test also fails when the path is an existing file rather than a folder.
    if (QDir().mkpath(m_path) && QFileInfo(m_path).isDir())
        return true;
    if (error)
        *error = QStringLiteral("Cannot create the bench folder %1").arg(m_path);
    return false;
}

QString CBenchFolder::FilePath(const QString& name) const {
    const QDir dir(m_path);
    // The name exactly as given is tried first; only when it is absent is the folder listed.
    if (QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    // Without QDir::CaseSensitive the name filter matches in any case. The exact comparison below
    // drops names matched only through wildcard characters in the pattern. Sorting by name makes
    // the choice repeatable when several spellings exist.
    const QStringList found = dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& f : found)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    // With no match, a new file gets the one spelling it was asked for.
    return dir.filePath(name);
}

bool CBenchFolder::Exists(const QString& name) const { return QFileInfo::exists(FilePath(name)); }

bool CBenchFolder::Remove(const QString& name) const {
    QFile f(FilePath(name));
    // When the file is missing this returns false without trying to delete it.
    return f.exists() && f.remove();
}
