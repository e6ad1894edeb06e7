#pragma once
// The program's workbook forms, a scratch folder, and the independent reader (openpyxl).
#include "platform/workbook/Workbook.h"
#include "resources/templates/BuiltInForms.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testing_support {

inline std::unique_ptr<vmc::Workbook> OpenForm(const char* name) {
    QString error;
    auto wb = vmc::Workbook::FromBytes(res::BuiltInForm(QString::fromLatin1(name)), &error);
    EXPECT_TRUE(wb) << name << ": " << error.toStdString();
    return wb;
}

inline QString WriteForm(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(res::BuiltInForm(QString::fromLatin1(name)));
    return path;
}

// What openpyxl reads from the file; an empty object when it could not.
inline QJsonObject ReadWithOpenpyxl(const QString& path) {
    // Debian's interpreter, which has the python3-openpyxl package.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    QProcess p;
    p.start(python, {QStringLiteral(VMC_XLSX_DUMP), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace testing_support
