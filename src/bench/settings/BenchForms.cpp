/*
 * Opens a workbook form and saves finished workbooks. A form in the bench folder is preferred over
 * the copy built into the program. Saved files go into the bench folder under the typed name with
 * any folder part removed.
 */
#include "bench/settings/BenchForms.h"

#include "resources/templates/BuiltInForms.h"

std::unique_ptr<vmc::Workbook> OpenBenchForm(const CBenchFolder& folder, const QString& name, QString* error) {
    // Exists matches names in any case, so a "DATALOG.XLSX" in the folder also replaces the
    // built-in form.
    if (folder.Exists(name))
        return vmc::Workbook::Open(folder.FilePath(name), error);
    // Empty bytes mean the program carries no form of that name.
    const QByteArray builtIn = res::BuiltInForm(name);
    if (builtIn.isEmpty()) {
        if (error)
            *error = QStringLiteral("No workbook form %1").arg(name);
        return nullptr;
    }
    return vmc::Workbook::FromBytes(builtIn, error);
}

QString SaveBenchWorkbook(vmc::Workbook& wb, const CBenchFolder& folder, const QString& baseName, QString* error) {
    // A name typed with a folder or an old extension still lands in the bench folder.
    QString name = baseName.section(QLatin1Char('/'), -1).trimmed();
    // For example "runs/Report.xls" becomes "Report".
    if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        name.chop(4);
    // These names would point at the bench folder itself or at its parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        if (error)
            *error = QStringLiteral("Invalid file name: %1").arg(baseName);
        return {};
    }
    if (!folder.Ensure(error))
        return {};
    // The name is passed without an extension, and the path SaveAsNew reports is returned.
    return wb.SaveAsNew(folder.Path() + QLatin1Char('/') + name, error);
}
