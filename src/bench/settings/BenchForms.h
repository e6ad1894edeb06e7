#pragma once
// The workbook forms of the bench (data log, test report, accuracy, PLC log): a form of the same
// name in the bench folder takes the place of the one the program carries, so a line can use its
// own layout. Saved workbooks go into the bench folder, never over an existing file.
#include "bench/settings/BenchFolder.h"
#include "platform/workbook/Workbook.h"

#include <memory>

// Opens a copy of the form (bench_files::kDataLogForm, ...). Nothing, with a reason, when the
// folder's form cannot be read or another program holds it.
std::unique_ptr<vmc::Workbook> OpenBenchForm(const CBenchFolder& folder, const QString& name, QString* error);

// Saves under `baseName` (".xlsx" added) in the bench folder, or "baseName-2.xlsx", ... when
// that is taken; returns the path written, or empty with a reason.
QString SaveBenchWorkbook(vmc::Workbook& wb, const CBenchFolder& folder, const QString& baseName, QString* error);
