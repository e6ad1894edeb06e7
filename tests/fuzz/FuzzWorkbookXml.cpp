// Any shared strings, styles and sheet XML inside a workbook form (a form in the bench folder is
// a file anyone may have edited): reading every cell, its look and its formula's value, writing
// values and fills, and saving never fail, and a number written reads back after saving.
#include "platform/workbook/Workbook.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

const char* kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml"/></Relationships>)";

} // namespace

// The input is the sheet, the shared strings, the styles and the theme, in this order, split at
// lines "--part--".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    std::string pieces[4];
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t next = in.find("\n--part--\n", at);
        pieces[i] = in.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos)
            break;
        at = next + 10;
    }
    vmc::xlsx::Parts parts{{"xl/workbook.xml", kWorkbook},
                           {"xl/_rels/workbook.xml.rels", kRels},
                           {"xl/worksheets/sheet1.xml", pieces[0]},
                           {"xl/sharedStrings.xml", pieces[1]},
                           {"xl/styles.xml", pieces[2]},
                           {"xl/theme/theme1.xml", pieces[3]}};
    QString error;
    auto wb = vmc::Workbook::FromParts(std::move(parts), &error);
    if (!wb)
        return 0;
    Check(wb->SheetCount() == 1);
    for (int row = 1; row <= 12; ++row) {
        (void)wb->RowHeight(1, row);
        for (int col = 1; col <= 8; ++col) {
            (void)wb->ValueAt(1, row, col);
            (void)wb->DisplayText(1, row, col);
            (void)wb->FormatAt(1, row, col);
            (void)wb->ColumnWidth(1, col);
            const int fill = wb->GetFillColor(1, vmc::xlsx::CellName(row, col));
            Check(fill >= 0 && fill <= 0xFFFFFF);
        }
    }
    (void)wb->MergedCells(1);
    Check(wb->SetValue(1, QStringLiteral("B2"), QStringLiteral("12.5")));
    Check(wb->GetNumber(1, QStringLiteral("B2")) == 12.5);
    Check(wb->SetValue(1, QStringLiteral("C3"), QStringLiteral("text <&>")));
    (void)wb->SetFillColor(1, QStringLiteral("D4"), vmc::xlsx::kGrey);
    const QByteArray saved = wb->ToBytes(&error);
    Check(!saved.isEmpty());
    auto back = vmc::Workbook::FromBytes(saved, &error);
    Check(back != nullptr);
    Check(back->GetNumber(1, QStringLiteral("B2")) == 12.5);
    Check(back->GetValue(1, QStringLiteral("C3")).text == QStringLiteral("text <&>"));
    return 0;
}
