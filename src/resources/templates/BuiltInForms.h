#pragma once
// The workbook forms the program carries (built from MakeTemplates.cpp).
#include <QByteArray>
#include <QString>

namespace res {
// The form of this name ("DataLog.xlsx", ...), or empty when the program has none.
QByteArray BuiltInForm(const QString& name);
} // namespace res
