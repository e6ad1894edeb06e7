#pragma once
// The lock files other programs leave beside a workbook they have open: LibreOffice's
// ".~lock.NAME#" and Excel's "~$NAME" (Excel shortens long names by their first characters).
#include <QString>
#include <optional>

namespace vmc::xlsx {

// Who holds the workbook at `path` ("user on host" as far as the lock file says, or the lock
// file's name), or nothing when no lock file is there.
std::optional<QString> ForeignLockOwner(const QString& path);

} // namespace vmc::xlsx
