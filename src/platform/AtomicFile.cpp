/*
 * Writes a file so that readers see either the old contents or all of the new. WriteTemporary puts
 * the bytes in a hidden file in the same folder, sets its permissions and flushes it. The
 * temporary then takes the final name: by rename to replace, or by link or a no-replace rename to
 * create only. SyncFolder flushes the folder so the new name survives a crash, and every failure
 * path removes the temporary.
 */
#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmc {
namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Writes the bytes to a new temporary file beside `path` and flushes it; returns its name, or an
// empty string when it failed.
QByteArray WriteTemporary(const QString& path, const QByteArray& data, mode_t mode, QString* error) {
    const QFileInfo info(path);
    // The temporary sits in the target's folder because rename and link only work within one file
    // system. Example: /data/run.csv gives /data/.run.csv.tmp-XXXXXX, and mkstemp replaces the six
    // X's.
    QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                        QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        SetError(error, QStringLiteral("%1: %2").arg(info.absolutePath(), ErrnoText(errno)));
        return {};
    }
    const char* p = data.constData();
    qsizetype left = data.size();
    int err = 0;
    // write may take only part of the buffer, so the loop advances by what was written; EINTR
    // retries the same chunk.
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno != EINTR)
                err = errno;
            continue;
        }
        p += n;
        left -= n;
    }
    if (err == 0 && ::fchmod(fd, mode) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(name.constData());
        SetError(error, QStringLiteral("%1: %2").arg(path, ErrnoText(err)));
        return {};
    }
    return name;
}

void SyncFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

mode_t ModeFor(const QByteArray& target) {
    struct stat st {};
    if (::stat(target.constData(), &st) == 0)
        return st.st_mode & 07777;
    // umask can only be read by setting it, so it is set to 0 and put straight back. Example:
    // umask 022 gives 0644 for a new file, while an existing file keeps its own bits.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const QByteArray temp = WriteTemporary(path, data, ModeFor(target), error);
    if (temp.isEmpty())
        return false;
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        SetError(error, QStringLiteral("%1: %2").arg(path, ErrnoText(err)));
        return false;
    }
    SyncFolder(path);
    return true;
}

bool WriteNewFile(const QString& path, const QByteArray& data, bool* exists, QString* error) {
    if (exists)
        *exists = false;
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const QByteArray temp = WriteTemporary(path, data, ModeFor(target), error);
    if (temp.isEmpty())
        return false;
    // A hard link takes the name only when it is free, on every local file system; the
    // temporary name is dropped afterwards.
    int rc = ::link(temp.constData(), target.constData());
    int err = rc == 0 ? 0 : errno;
    if (rc != 0 && err != EEXIST) {
        // File systems without hard links: take the name with the no-replace rename.
        rc = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        err = rc == 0 ? 0 : errno;
        if (rc == 0) {
            SyncFolder(path);
            return true;
        }
    }
    ::unlink(temp.constData());
    if (rc != 0) {
        if (err == EEXIST && exists)
            *exists = true;
        SetError(error, QStringLiteral("%1: %2").arg(path, ErrnoText(err)));
        return false;
    }
    SyncFolder(path);
    return true;
}

} // namespace vmc
