/*
 * Tests the workbook layer on the program's built-in xlsx forms and on a hand-built package in
 * another program's style. It covers setting values and fills, reading them back, evaluating the
 * forms' formulas, saving under a fresh name, honouring other programs' lock files and refusing
 * damaged input. Saved files are checked by openpyxl through ReadWithOpenpyxl, whose JSON holds
 * per sheet a title, merged ranges, widths and cells with value, cached result and style. Sheets
 * are numbered from 1. FormatAt and DisplayText take sheet, row and column numbers.
 */
#include "WorkbookFixture.h"
#include "common/FileBytes.h"

#include "platform/CNumber.h"
#include "platform/workbook/LockFiles.h"

#include <QDir>
#include <QJsonArray>

using namespace testing_support;
using vmc::Workbook;
using vmc::xlsx::Value;

namespace {

// Sheets count from 1 while the dump's array counts from 0, hence sheet - 1. Missing keys come
// back as empty objects.
QJsonObject Cells(const QJsonObject& dump, int sheet) {
    return dump[QStringLiteral("sheets")].toArray()[sheet - 1].toObject()[QStringLiteral("cells")].toObject();
}

} // namespace

// The data log's use: a sample into B4 of the second transmitter's sheet, the next sample
// marked grey as rejected, saved. An independent reader finds exactly those two changes, the
// rest of the form as it was, and the form's own formulas showing values that include the sample.
TEST(Workbook, NumberAndGreyFillReachAnIndependentReaderWithTheRestOfTheFormUnchanged) {
    QTemporaryDir dir;
    const QString formPath = WriteForm(dir, "DataLog.xlsx");
    QString error;
    auto wb = Workbook::Open(formPath, &error);
    ASSERT_TRUE(wb) << error.toStdString();
    // Numeric text is stored as a number, as the isDouble check below confirms.
    ASSERT_TRUE(wb->SetValue(2, QStringLiteral("B4"), QStringLiteral("12345.5")));
    ASSERT_TRUE(wb->SetFillColor(2, QStringLiteral("B5"), vmc::xlsx::kGrey));
    // SaveAsNew adds ".xlsx" to a bare name and returns the path it actually used.
    const QString saved = wb->SaveAsNew(dir.filePath(QStringLiteral("20-202401011230")), &error);
    ASSERT_EQ(saved, dir.filePath(QStringLiteral("20-202401011230.xlsx"))) << error.toStdString();

    const QJsonObject before = ReadWithOpenpyxl(formPath);
    const QJsonObject after = ReadWithOpenpyxl(saved);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(after.isEmpty());
    // The saved workbook asks the reading program to recalculate all formulas when it opens the
    // file.
    EXPECT_TRUE(after[QStringLiteral("fullCalcOnLoad")].toBool());

    const QJsonObject b4 = Cells(after, 2)[QStringLiteral("B4")].toObject();
    EXPECT_TRUE(b4[QStringLiteral("value")].isDouble()) << "a number, not the text";
    EXPECT_DOUBLE_EQ(b4[QStringLiteral("value")].toDouble(), 12345.5);
    const QJsonArray fill = Cells(after, 2)[QStringLiteral("B5")].toObject()[QStringLiteral("style")]
                                .toObject()[QStringLiteral("fill")].toArray();
    EXPECT_EQ(fill[0].toString(), QStringLiteral("solid"));
    // Item 0 of the dump's fill is the pattern type; the colour is compared as the text the dump
    // writes for it.
    EXPECT_EQ(fill[1].toArray()[1].toString(), QStringLiteral("FFDEDEDE"));
    // The form's statistics rows are formulas; the values stored with them count the new sample.
    EXPECT_EQ(Cells(after, 2)[QStringLiteral("B46")].toObject()[QStringLiteral("value")].toString(),
              QStringLiteral("=MAX(B4:B43)"));
    // The cached results were worked out on save, so openpyxl, which does not calculate, already
    // sees them include the B4 sample.
    EXPECT_DOUBLE_EQ(Cells(after, 2)[QStringLiteral("B46")].toObject()[QStringLiteral("cached")].toDouble(), 12345.5);
    EXPECT_DOUBLE_EQ(Cells(after, 2)[QStringLiteral("B48")].toObject()[QStringLiteral("cached")].toDouble(), 1);

    // Everything else: every cell's value or formula and its style, merged cells, widths, titles.
    const QJsonArray sheetsBefore = before[QStringLiteral("sheets")].toArray();
    const QJsonArray sheetsAfter = after[QStringLiteral("sheets")].toArray();
    // The form has 16 sheets, and the saved copy must have the same number.
    ASSERT_EQ(sheetsBefore.size(), 16);
    ASSERT_EQ(sheetsAfter.size(), sheetsBefore.size());
    int compared = 0;
    for (int s = 0; s < sheetsBefore.size(); ++s) {
        const QJsonObject sb = sheetsBefore[s].toObject();
        const QJsonObject sa = sheetsAfter[s].toObject();
        EXPECT_EQ(sa[QStringLiteral("title")], sb[QStringLiteral("title")]);
        EXPECT_EQ(sa[QStringLiteral("merged")], sb[QStringLiteral("merged")]);
        EXPECT_EQ(sa[QStringLiteral("widths")], sb[QStringLiteral("widths")]);
        const QJsonObject cb = sb[QStringLiteral("cells")].toObject();
        const QJsonObject ca = sa[QStringLiteral("cells")].toObject();
        EXPECT_EQ(ca.keys(), cb.keys()) << "sheet " << s + 1;
        for (const QString& ref : cb.keys()) {
            const QJsonObject x = cb[ref].toObject();
            const QJsonObject y = ca[ref].toObject();
            // s counts from 0, so s == 1 is sheet 2. B4 changed value here, so only its style is
            // compared.
            if (s == 1 && ref == QLatin1String("B4")) {
                EXPECT_EQ(y[QStringLiteral("style")], x[QStringLiteral("style")]) << "B4 keeps its style";
                continue;
            }
            // On B5 only the fill changed, so the styles are compared with the fill removed and
            // the value compared in full.
            if (s == 1 && ref == QLatin1String("B5")) {
                QJsonObject xs = x[QStringLiteral("style")].toObject(), ys = y[QStringLiteral("style")].toObject();
                xs.remove(QStringLiteral("fill"));
                ys.remove(QStringLiteral("fill"));
                EXPECT_EQ(ys, xs) << "B5 keeps its borders and format";
                EXPECT_EQ(y[QStringLiteral("value")], x[QStringLiteral("value")]);
                continue;
            }
            EXPECT_EQ(y[QStringLiteral("value")], x[QStringLiteral("value")]) << "sheet " << s + 1 << " " << ref.toStdString();
            EXPECT_EQ(y[QStringLiteral("style")], x[QStringLiteral("style")]) << "sheet " << s + 1 << " " << ref.toStdString();
            ++compared;
        }
    }
    // Must exceed 16 × 40 × 19 = 12160 compared cells. Without this bound, a dump with almost no
    // cells would pass the loop.
    EXPECT_GT(compared, 16 * 40 * 19);
    // Saving wrote a new file, and the form's own bytes are still those of the built-in form.
    EXPECT_EQ(Bytes(formPath), res::BuiltInForm(QStringLiteral("DataLog.xlsx"))) << "the form itself is untouched";
}

// What the program reads back: the sample, the grey that marks it, white for the others.
TEST(Workbook, ReadsBackValuesAndFillColoursAfterSaving) {
    QTemporaryDir dir;
    auto wb = OpenForm("DataLog.xlsx");
    ASSERT_TRUE(wb);
    // kNoFill is the answer for a cell with no fill and for one that was never written.
    EXPECT_EQ(wb->GetFillColor(2, QStringLiteral("B5")), vmc::xlsx::kNoFill) << "a cell without fill reads white";
    EXPECT_EQ(wb->GetFillColor(2, QStringLiteral("Z99")), vmc::xlsx::kNoFill) << "so does a cell never written";
    EXPECT_EQ(wb->GetFillColor(2, QStringLiteral("B3")), 0xF7EBDD) << "the header's light blue, as red + 256 green + 65536 blue";
    // SetNumber stores a double directly, with no text parsing.
    ASSERT_TRUE(wb->SetNumber(2, QStringLiteral("B4"), 12345.5));
    ASSERT_TRUE(wb->SetFillColor(2, QStringLiteral("B5"), vmc::xlsx::kGrey));
    ASSERT_TRUE(wb->SetFillColor(2, QStringLiteral("B6"), vmc::xlsx::kGrey));
    ASSERT_TRUE(wb->SetFillColor(3, QStringLiteral("C9"), 0x0000FF)) << "red";
    QString error;
    const QString saved = wb->SaveAsNew(dir.filePath(QStringLiteral("log")), &error);
    ASSERT_FALSE(saved.isEmpty()) << error.toStdString();

    // Reading the saved file back shows that numbers and fills survive a save and reopen.
    auto back = Workbook::Open(saved, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->GetNumber(2, QStringLiteral("B4")), 12345.5);
    EXPECT_EQ(back->GetFillColor(2, QStringLiteral("B5")), vmc::xlsx::kGrey);
    EXPECT_EQ(back->GetFillColor(2, QStringLiteral("B6")), vmc::xlsx::kGrey);
    EXPECT_EQ(back->GetFillColor(3, QStringLiteral("C9")), 0x0000FF);
    EXPECT_EQ(back->GetFillColor(2, QStringLiteral("B7")), vmc::xlsx::kNoFill);
    EXPECT_EQ(back->GetFillColor(1, QStringLiteral("B5")), vmc::xlsx::kNoFill) << "another sheet's cell is not touched";
    // FormatAt(2, 5, 2) is sheet 2, row 5, column 2, that is B5: the new fill did not drop the
    // form's border.
    EXPECT_EQ(back->FormatAt(2, 5, 2).border[0], 1) << "the grey cell keeps its thin border";
    EXPECT_EQ(back->SheetName(2), QStringLiteral("Addr 1"));
}

// Text becomes a number only when the trimmed text is a finite decimal. " 7 " gives 7, "12,5" and
// "1.5.2" stay text, "inf" and "nan" stay text, and empty text clears the cell.
TEST(Workbook, TextThatReadsAsANumberIsStoredAsOne) {
    struct Case {
        const char* text;
        Value::Kind kind;
        double number;
    } const cases[] = {
        {"12345.5", Value::Kind::Number, 12345.5}, {"-1e3", Value::Kind::Number, -1000},
        {" 7 ", Value::Kind::Number, 7},          {"12.300", Value::Kind::Number, 12.3},
        {"error", Value::Kind::Text, 0},          {"12,5", Value::Kind::Text, 0},
        {"1.5.2", Value::Kind::Text, 0},          {"inf", Value::Kind::Text, 0},
        {"nan", Value::Kind::Text, 0},            {"", Value::Kind::Empty, 0},
        {": Norvane", Value::Kind::Text, 0},
    };
    auto wb = OpenForm("Test_Report.xlsx");
    ASSERT_TRUE(wb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case writes the same cell D6, so each also checks that the new value replaces the
        // kind left by the one before.
        ASSERT_TRUE(wb->SetValue(1, QStringLiteral("D6"), QString::fromUtf8(c.text)));
        const Value v = wb->GetValue(1, QStringLiteral("D6"));
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == Value::Kind::Number) {
            EXPECT_DOUBLE_EQ(v.number, c.number);
        }
        if (c.kind == Value::Kind::Text) {
            EXPECT_EQ(v.text, QString::fromUtf8(c.text));
        }
    }
}

// The test report's error columns are the form's formulas: they follow the measured currents, in
// the program and in the saved file; a failed reading ("error") is not a number there.
TEST(Workbook, FormulaValuesFollowTheCellsTheyReadInTheProgramAndInTheFile) {
    QTemporaryDir dir;
    auto wb = OpenForm("Test_Report.xlsx");
    ASSERT_TRUE(wb);
    // Before a reading exists, the formula's "" branch gives empty text.
    EXPECT_EQ(wb->GetValue(4, QStringLiteral("E24")).text, QString()) << "nothing measured yet";
    ASSERT_TRUE(wb->SetValue(4, QStringLiteral("D24"), QStringLiteral("4.000")));
    ASSERT_TRUE(wb->SetValue(4, QStringLiteral("D26"), QStringLiteral("12.012")));
    ASSERT_TRUE(wb->SetValue(4, QStringLiteral("D27"), QStringLiteral("16.013")));
    ASSERT_TRUE(wb->SetValue(4, QStringLiteral("D28"), QStringLiteral("error")));
    // With the formula shown below and B26 at 12, (12.012 − 12) / 16 × 100 = 0.075. In the same
    // way (16.013 − 16) / 16 × 100 = 0.08125, and 4.000 against 4 gives 0.
    EXPECT_NEAR(*wb->GetNumber(4, QStringLiteral("E24")), 0.0, 1e-12);
    EXPECT_NEAR(*wb->GetNumber(4, QStringLiteral("E26")), 0.075, 1e-9);
    EXPECT_NEAR(*wb->GetNumber(4, QStringLiteral("E27")), 0.08125, 1e-9);
    // "error" is text, so ISNUMBER is false, the formula gives "", and GetNumber gives no value.
    EXPECT_FALSE(wb->GetNumber(4, QStringLiteral("E28"))) << "a failed reading gives no error value";
    // DisplayText(4, 26, 5) is E26 on sheet 4, shown with the column's number format.
    EXPECT_EQ(wb->DisplayText(4, 26, 5), QStringLiteral("0.075")) << "the column's 0.000 format";
    // GetFormula returns the formula without the "=" that openpyxl shows in front of it.
    EXPECT_EQ(wb->GetFormula(4, QStringLiteral("E26")), QStringLiteral("IF(ISNUMBER(D26),(D26-B26)/16*100,\"\")"));
    QString error;
    const QString saved = wb->SaveAsNew(dir.filePath(QStringLiteral("TestReport")), &error);
    ASSERT_FALSE(saved.isEmpty()) << error.toStdString();
    const QJsonObject cells = Cells(ReadWithOpenpyxl(saved), 4);
    EXPECT_NEAR(cells[QStringLiteral("E26")].toObject()[QStringLiteral("cached")].toDouble(), 0.075, 1e-9);
    // The saved cached result for E28 is the empty text of the formula's "" branch.
    EXPECT_EQ(cells[QStringLiteral("E28")].toObject()[QStringLiteral("cached")].toString(), QString());
    EXPECT_EQ(cells[QStringLiteral("E28")].toObject()[QStringLiteral("value")].toString(),
              QStringLiteral("=IF(ISNUMBER(D28),(D28-B28)/16*100,\"\")"));
    EXPECT_EQ(cells[QStringLiteral("D28")].toObject()[QStringLiteral("value")].toString(), QStringLiteral("error"));

    // The accuracy form's set-points are worked out from its full range.
    auto acc = OpenForm("Calibration_Accuracy.xlsx");
    ASSERT_TRUE(acc);
    // The accuracy form's values come from its own formulas as soon as it is opened, with no save
    // needed.
    EXPECT_EQ(acc->GetNumber(1, QStringLiteral("C4")), 0.0);
    EXPECT_EQ(acc->GetNumber(1, QStringLiteral("C9")), 250.0);
    EXPECT_EQ(acc->GetNumber(1, QStringLiteral("C36")), 0.0);
    ASSERT_TRUE(acc->SetValue(1, QStringLiteral("C2"), QStringLiteral("100")));
    // Changing C2 recalculates the dependent set-points at once.
    EXPECT_EQ(acc->GetNumber(1, QStringLiteral("C7")), 60.0);
    // A value put over a formula replaces it.
    ASSERT_TRUE(acc->SetValue(1, QStringLiteral("C5"), QStringLiteral("33")));
    // GetFormula is empty once a plain value has replaced the formula.
    EXPECT_EQ(acc->GetFormula(1, QStringLiteral("C5")), QString());
    EXPECT_EQ(acc->GetNumber(1, QStringLiteral("C5")), 33.0);
}

TEST(Workbook, RefusesSheetsAndCellsThatDoNotExist) {
    auto wb = OpenForm("Test_Report.xlsx");
    ASSERT_TRUE(wb);
    // Valid sheet numbers are 1 to 32, so 0, 33 and -1 are refused below.
    EXPECT_EQ(wb->SheetCount(), 32) << "one sheet per relay position";
    for (int sheet : {0, 33, -1})
        EXPECT_FALSE(wb->SetValue(sheet, QStringLiteral("B2"), QStringLiteral("1"))) << sheet;
    // Refused: empty text, no column letters, row 0, a row past 1048576, a column past XFD,
    // trailing text and a range.
    for (const char* cell : {"", "4", "B0", "B1048577", "XFE1", "B4x", "A1:B2"})
        EXPECT_FALSE(wb->SetValue(1, QString::fromLatin1(cell), QStringLiteral("1"))) << cell;
    // A bad cell reference gives -1 from GetFillColor rather than kNoFill.
    EXPECT_EQ(wb->GetFillColor(1, QStringLiteral("4")), -1);
    // 0x1000000 is larger than any colour that fits in 24 bits.
    EXPECT_FALSE(wb->SetFillColor(1, QStringLiteral("B4"), 0x1000000));
    // Far cells are fine: the accuracy test's last position writes into BP.
    EXPECT_TRUE(wb->SetValue(1, QStringLiteral("BP36"), QStringLiteral("20.001")));
    EXPECT_EQ(wb->GetNumber(1, QStringLiteral("BP36")), 20.001);
}

TEST(Workbook, SavingNeverReplacesAFileAndSaysWhichNameItUsed) {
    QTemporaryDir dir;
    auto wb = OpenForm("PLCDataLog.xlsx");
    ASSERT_TRUE(wb);
    QString error;
    // The first save gets the plain name with ".xlsx" added.
    const QString first = wb->SaveAsNew(dir.filePath(QStringLiteral("TestReport")), &error);
    EXPECT_EQ(first, dir.filePath(QStringLiteral("TestReport.xlsx")));
    const QByteArray firstBytes = Bytes(first);
    ASSERT_TRUE(wb->SetValue(1, QStringLiteral("A4"), QStringLiteral("10 : 00 : 00")));
    // A name already ending in ".xlsx" gets no second extension. Since TestReport.xlsx exists,
    // numbering starts at -2.
    EXPECT_EQ(wb->SaveAsNew(dir.filePath(QStringLiteral("TestReport.xlsx")), &error),
              dir.filePath(QStringLiteral("TestReport-2.xlsx")));
    // A name taken in another spelling is taken too, and "-3" is skipped when it exists.
    QFile(dir.filePath(QStringLiteral("testreport-3.XLSX"))).open(QIODevice::WriteOnly);
    // testreport-3.XLSX matches TestReport-3.xlsx when case is ignored, so the next free number is
    // -4.
    EXPECT_EQ(wb->SaveAsNew(dir.filePath(QStringLiteral("TestReport")), &error),
              dir.filePath(QStringLiteral("TestReport-4.xlsx")));
    // Later saves never wrote into the first file.
    EXPECT_EQ(Bytes(first), firstBytes) << "the first file is as it was written";
    // The placeholder file is still empty, so it was skipped, not overwritten.
    EXPECT_EQ(Bytes(dir.filePath(QStringLiteral("testreport-3.XLSX"))), QByteArray());
    auto second = Workbook::Open(dir.filePath(QStringLiteral("TestReport-2.xlsx")), &error);
    ASSERT_TRUE(second) << error.toStdString();
    EXPECT_EQ(second->GetValue(1, QStringLiteral("A4")).text, QStringLiteral("10 : 00 : 00"));
    // No temporary files are left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    // A folder that cannot take the file: an error, no name.
    EXPECT_EQ(wb->SaveAsNew(dir.filePath(QStringLiteral("missing/folder/x")), &error), QString());
    // The failed save gives an empty path and fills the error.
    EXPECT_FALSE(error.isEmpty());
}

TEST(Workbook, HonoursTheLockFilesOfOtherPrograms) {
    QTemporaryDir dir;
    const QString form = WriteForm(dir, "Test_Report.xlsx");
    // Writes raw bytes to a file in the scratch folder, standing in for another program's lock
    // file.
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // LibreOffice holds the form: it is not opened, and the message says who holds it.
    write(QStringLiteral(".~lock.Test_Report.xlsx#"), "Kim Operator,bench-pc,kim,11.12.2024 09:15,file:///home/kim/.config/libreoffice/4;");
    // The owner text is built from the lock's first two comma-separated fields, the name and the
    // machine, joined by " on ".
    EXPECT_EQ(vmc::xlsx::ForeignLockOwner(form), QStringLiteral("Kim Operator on bench-pc"));
    QString error;
    // Open refuses a held form, and its error names the holder.
    EXPECT_FALSE(Workbook::Open(form, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Kim Operator on bench-pc"))) << error.toStdString();
    QFile::remove(dir.filePath(QStringLiteral(".~lock.Test_Report.xlsx#")));
    // With the lock file gone, the same form opens.
    auto wb = Workbook::Open(form, &error);
    ASSERT_TRUE(wb) << error.toStdString();

    // Excel names its owner file after the workbook, its first two letters replaced on long names.
    write(QStringLiteral("~$port.xlsx"), QByteArray("\x03" "lee", 4));
    // For Report.xlsx the lock name is "~$port.xlsx", and the owner comes out without the leading
    // byte of the file's content.
    EXPECT_EQ(vmc::xlsx::ForeignLockOwner(dir.filePath(QStringLiteral("Report.xlsx"))), QStringLiteral("lee"));
    // A name another program holds open (its file deleted meanwhile) is not written either.
    EXPECT_EQ(wb->SaveAsNew(dir.filePath(QStringLiteral("Report")), &error), dir.filePath(QStringLiteral("Report-2.xlsx")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Report.xlsx"))));
    // A workbook without a lock file gives an empty owner.
    EXPECT_FALSE(vmc::xlsx::ForeignLockOwner(dir.filePath(QStringLiteral("Other.xlsx"))));
}

TEST(Workbook, DamagedFilesAreRefusedWithAReason) {
    QString error;
    // Bytes opening like a zip, followed by junk, are refused with a reason.
    EXPECT_FALSE(Workbook::FromBytes(QByteArray("PK\x03\x04 not really"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Workbook::FromBytes(QByteArray(), &error));
    // A zip without a workbook in it.
    vmc::xlsx::Parts parts{{"hello.txt", "hi"}};
    const QByteArray zip = vmc::xlsx::WritePackage(parts, &error);
    ASSERT_FALSE(zip.isEmpty());
    // A valid zip is not enough: Workbook needs a workbook part, and the error says so.
    EXPECT_FALSE(Workbook::FromBytes(zip, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("workbook"))) << error.toStdString();
    QTemporaryDir dir;
    EXPECT_FALSE(Workbook::Open(dir.filePath(QStringLiteral("none.xlsx")), &error));
}

namespace {

// A workbook written by another program: prefixed element names, a shared formula, a rich
// shared string, a calculation chain, cells without "r".
vmc::xlsx::Parts ForeignParts() {
    // Row 1's cells have no r attribute, so their position comes from their order. A1 is shared
    // string 0, built from two runs plus a phonetic run that is not part of the text. B1 uses
    // style 1, whose fill is indexed colour 13. C2 holds a shared formula A2*2 for C2:C3, and C3
    // only refers to it by si="0". The worksheet's target is an absolute path, while the other
    // targets are relative.
    return {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/xl/workbook.xml" ContentType="x"/><Override PartName="/xl/calcChain.xml" ContentType="y"/></Types>)"},
        {"_rels/.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="Only" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/s1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"},
        {"xl/sharedStrings.xml",
         R"(<x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:si><x:r><x:t>Tag </x:t></x:r><x:r><x:t>PT-101</x:t></x:r><x:rPh><x:t>ignored</x:t></x:rPh></x:si></x:sst>)"},
        {"xl/styles.xml",
         R"(<x:styleSheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:fills count="2"><x:fill><x:patternFill patternType="none"/></x:fill><x:fill><x:patternFill patternType="solid"><x:fgColor indexed="13"/></x:patternFill></x:fill></x:fills><x:cellXfs count="2"><x:xf fillId="0"/><x:xf fillId="1"/></x:cellXfs></x:styleSheet>)"},
        {"xl/worksheets/s1.xml",
         R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="1"><x:c t="s"><x:v>0</x:v></x:c><x:c s="1"><x:v>2</x:v></x:c></x:row><x:row r="2"><x:c r="A2"><x:v>10</x:v></x:c><x:c r="B2"><x:v>20</x:v></x:c><x:c r="C2"><x:f t="shared" si="0" ref="C2:C3">A2*2</x:f><x:v>20</x:v></x:c></x:row><x:row r="3"><x:c r="A3"><x:v>30</x:v></x:c><x:c r="C3"><x:f t="shared" si="0"/><x:v>60</x:v></x:c></x:row></x:sheetData></x:worksheet>)"},
        {"xl/calcChain.xml", R"(<calcChain/>)"},
    };
}

} // namespace

TEST(Workbook, ReadsAndEditsWorkbooksOfOtherPrograms) {
    QString error;
    auto wb = Workbook::FromParts(ForeignParts(), &error);
    ASSERT_TRUE(wb) << error.toStdString();
    // The runs are joined into "Tag PT-101" and the phonetic run is left out.
    EXPECT_EQ(wb->GetValue(1, QStringLiteral("A1")).text, QStringLiteral("Tag PT-101"));
    EXPECT_EQ(wb->GetNumber(1, QStringLiteral("B1")), 2.0) << "a cell without a name follows the one before";
    EXPECT_EQ(wb->GetFillColor(1, QStringLiteral("B1")), 0x00FFFF) << "palette entry 13 is yellow";
    EXPECT_EQ(wb->GetNumber(1, QStringLiteral("C3")), 60.0) << "the shared formula moved one row down";
    // C3's inherited formula becomes A3*2, so A3 = 7 gives 14.
    ASSERT_TRUE(wb->SetValue(1, QStringLiteral("A3"), QStringLiteral("7")));
    EXPECT_EQ(wb->GetNumber(1, QStringLiteral("C3")), 14.0);
    // Writing over C2, the shared formula's master, must not take the formula away from C3.
    ASSERT_TRUE(wb->SetValue(1, QStringLiteral("C2"), QStringLiteral("1"))) << "a value over the formula's first cell";
    EXPECT_EQ(wb->GetNumber(1, QStringLiteral("C3")), 14.0) << "the others keep the formula";
    ASSERT_TRUE(wb->SetValue(1, QStringLiteral("B3"), QStringLiteral("new")));
    // ToBytes builds the package in memory without writing a file.
    const QByteArray bytes = wb->ToBytes(&error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();

    vmc::xlsx::Parts parts;
    ASSERT_TRUE(vmc::xlsx::ReadPackage(bytes, &parts, &error));
    std::map<std::string, std::string> byName(parts.begin(), parts.end());
    // A formula cell was replaced, so the calculation chain is dropped, along with its
    // content-type override and its relationship.
    EXPECT_EQ(byName.count("xl/calcChain.xml"), 0u) << "the chain named a formula that is gone";
    EXPECT_EQ(byName["[Content_Types].xml"].find("calcChain"), std::string::npos);
    EXPECT_EQ(byName["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
    const std::string& sheet = byName["xl/worksheets/s1.xml"];
    // The new text is written as an inline string, using the sheet's own x: prefix.
    EXPECT_NE(sheet.find(R"(<x:c r="B3" t="inlineStr"><x:is><x:t>new</x:t></x:is></x:c>)"), std::string::npos) << sheet;
    // C3 now carries its own formula A3*2 with the recalculated cached 14, no longer pointing at
    // the shared master.
    EXPECT_NE(sheet.find(R"(<x:c r="C3"><x:f>A3*2</x:f><x:v>14</x:v></x:c>)"), std::string::npos) << sheet;
    // A calcPr with fullCalcOnLoad is added to workbook.xml so a reading program recalculates on
    // open.
    EXPECT_NE(byName["xl/workbook.xml"].find(R"(<x:calcPr fullCalcOnLoad="1"/>)"), std::string::npos);
    // The edited package reads back and still holds the inline text.
    auto again = Workbook::FromBytes(bytes, &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->GetValue(1, QStringLiteral("B3")).text, QStringLiteral("new"));
}
