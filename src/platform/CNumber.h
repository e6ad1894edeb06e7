#pragma once
// Numbers as text in the C locale, whatever language the desktop uses: files, workbooks and
// instruments expect "12.5", never "12,5".
#include <QString>
#include <optional>

namespace vmc {

// printf's "%.Nf".
QString FixedC(double value, int decimals);
// printf's "%.Ng" (and "%g" for the default).
QString GeneralC(double value, int precision = 6);
// Shortest text that reads back as the same double.
QString ShortestC(double value);
// The whole text (blanks around it allowed) as a finite number, else nothing.
std::optional<double> ParseC(const QString& text);

} // namespace vmc
