/*
 * Returns a workbook form's bytes from the ":/forms/" resources, or empty bytes when it cannot be
 * opened.
 */
#include "resources/templates/BuiltInForms.h"

#include <QFile>

QByteArray res::BuiltInForm(const QString& name) {
    QFile f(QStringLiteral(":/forms/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
