#pragma once
// Files written whole or not at all: the bytes go to a hidden temporary file in the same folder,
// are flushed to the disk, and only then take the file's name. A crash or a full disk in the
// middle leaves the previous file as it was.
#include <QByteArray>
#include <QString>

namespace vmc {

// Replaces `path` (or creates it) with `data`. False with a reason in `error` when it could not.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Writes `data` under `path` only when no file of that name exists; false with `exists` set when
// one does (never replaces it, even when another program creates it meanwhile).
bool WriteNewFile(const QString& path, const QByteArray& data, bool* exists, QString* error = nullptr);

} // namespace vmc
