#pragma once
// The zip container of a workbook, read whole into memory and written whole.
#include <QByteArray>
#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace vmc::xlsx {

// Part names and contents, in the container's order.
using Parts = std::vector<std::pair<std::string, std::string>>;

// Refuses containers whose parts would unpack to more than the limits (a zip bomb handed in as
// a workbook form).
inline constexpr std::size_t kMaxPartSize = 64u << 20;
inline constexpr std::size_t kMaxPackageSize = 256u << 20;

bool ReadPackage(const QByteArray& zip, Parts* parts, QString* error);
// Empty with a reason when it failed.
QByteArray WritePackage(const Parts& parts, QString* error);

} // namespace vmc::xlsx
