// Writes the bench's workbook forms into a folder: DataLog.xlsx, Test_Report.xlsx,
// Calibration_Accuracy.xlsx and PLCDataLog.xlsx. Run by the build; the program carries the
// results. usage: xlsx_templates FOLDER
#include <xlsxwriter.h>

#include <cstdio>
#include <string>

namespace {

// RGB fill behind the header cells; only the header format uses it.
constexpr lxw_color_t kHeaderFill = 0xDDEBF7;

// Formats of one workbook, filled by MakeFormats; the pointers belong to that workbook and serve
// all of its sheets, so they are made again for each workbook.
struct Formats {
    lxw_format* title;
    lxw_format* label;
    lxw_format* header;
    lxw_format* cell;
    lxw_format* number;
    lxw_format* milliamps;
    lxw_format* percent;
    lxw_format* result;
    lxw_format* note;
};

// Adds the nine formats to wb: header, cell, number, milliamps and percent get thin borders,
// result a medium one for the merged result box, and title, label and note none.
Formats MakeFormats(lxw_workbook* wb) {
    Formats f{};
    f.title = workbook_add_format(wb);
    format_set_bold(f.title);
    format_set_font_size(f.title, 16);
    format_set_align(f.title, LXW_ALIGN_CENTER);
    format_set_align(f.title, LXW_ALIGN_VERTICAL_CENTER);
    f.label = workbook_add_format(wb);
    format_set_bold(f.label);
    f.header = workbook_add_format(wb);
    format_set_bold(f.header);
    format_set_border(f.header, LXW_BORDER_THIN);
    format_set_bg_color(f.header, kHeaderFill);
    format_set_align(f.header, LXW_ALIGN_CENTER);
    format_set_align(f.header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(f.header);
    f.cell = workbook_add_format(wb);
    format_set_border(f.cell, LXW_BORDER_THIN);
    format_set_align(f.cell, LXW_ALIGN_CENTER);
    f.number = workbook_add_format(wb);
    format_set_border(f.number, LXW_BORDER_THIN);
    f.milliamps = workbook_add_format(wb);
    format_set_border(f.milliamps, LXW_BORDER_THIN);
    // Three decimals: a reading of 12.3456 shows as 12.346.
    format_set_num_format(f.milliamps, "0.000");
    f.percent = workbook_add_format(wb);
    format_set_border(f.percent, LXW_BORDER_THIN);
    // Error values take the same three-decimal pattern rather than a percent format, since the
    // formulas already multiply by 100.
    format_set_num_format(f.percent, "0.000");
    f.result = workbook_add_format(wb);
    format_set_bold(f.result);
    format_set_border(f.result, LXW_BORDER_MEDIUM);
    format_set_align(f.result, LXW_ALIGN_CENTER);
    format_set_align(f.result, LXW_ALIGN_VERTICAL_CENTER);
    f.note = workbook_add_format(wb);
    format_set_italic(f.note);
    format_set_font_size(f.note, 9);
    return f;
}

std::string Cell(int row, int col) {
    // 0-based row and column to "A1" names.
    std::string letters;
    // Each step takes the last letter from (c - 1) % 26 and drops it with (c - 1) / 26. For col
    // 27, c = 28 gives B, then c = 1 gives A, so the letters are AB. Col 0 gives A, col 25 Z and
    // col 26 AA.
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

// Creates the workbook at path and sets its document properties; returns nullptr when
// libxlsxwriter cannot create the workbook, and the callers then report failure.
lxw_workbook* NewWorkbook(const std::string& path, const char* title) {
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb)
        return nullptr;
    // A fixed date, so the forms come out the same on every build.
    static char company[] = "Norvane Works Co., Ltd.";
    // The strings live in statics so the pointers stored in props stay valid after return. company
    // is a writable array because the property fields are plain char pointers. titleText is shared
    // by all calls and reassigned on each one.
    static std::string titleText;
    titleText = title;
    static lxw_doc_properties props{};
    props.title = titleText.data();
    props.company = company;
    props.created = 1704067200; // 2024-01-01
    workbook_set_properties(wb, &props);
    return wb;
}

// One sheet per polling address (sheet n is address n - 1). B2 device number, F2 temperature,
// samples from row 4 in one column per point row (B for row 0 to S for row 17).
bool DataLog(const std::string& dir) {
    // Layout of each sheet: a title row, the device and temperature row, the header in row 3, 40
    // sample rows (4 to 43), and four summary rows (45 to 48), with row 44 left empty.
    lxw_workbook* wb = NewWorkbook(dir + "/DataLog.xlsx", "Calibration data log");
    if (!wb)
        return false;
    const Formats f = MakeFormats(wb);
    // Sheets are added in address order, so a sheet's position gives its address.
    for (int address = 0; address < 16; ++address) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, ("Addr " + std::to_string(address)).c_str());
        worksheet_set_column(ws, 0, 0, 10, nullptr);
        worksheet_set_column(ws, 1, 18, 10, nullptr);
        // The title spans A1:S1, the sample column plus the 18 point columns.
        worksheet_merge_range(ws, 0, 0, 0, 18, "Calibration Data Log", f.title);
        worksheet_set_row(ws, 0, 24, nullptr);
        worksheet_write_string(ws, 1, 0, "Device ID", f.label);
        worksheet_write_string(ws, 1, 4, "Temp.", f.label);
        worksheet_write_string(ws, 1, 8, ("Polling address " + std::to_string(address)).c_str(), f.note);
        worksheet_write_string(ws, 2, 0, "Sample", f.header);
        // Point headers go in B3:S3, at column 1 + row.
        for (int row = 0; row < 18; ++row)
            worksheet_write_string(ws, 2, 1 + row, ("Row " + std::to_string(row)).c_str(), f.header);
        // Sample numbers 1 to 40 go in A4:A43. The data cells are written blank so they carry the
        // bordered number format before the program fills them.
        for (int sample = 0; sample < 40; ++sample) {
            worksheet_write_number(ws, 3 + sample, 0, sample + 1, f.cell);
            for (int col = 1; col <= 18; ++col)
                worksheet_write_blank(ws, 3 + sample, col, f.number);
        }
        // Summary labels in A45:A48; the formulas beside them read rows 4 to 43 of each column.
        const char* names[] = {"Min", "Max", "Spread", "Count"};
        for (int i = 0; i < 4; ++i)
            worksheet_write_string(ws, 44 + i, 0, names[i], f.header);
        for (int col = 1; col <= 18; ++col) {
            // For column B this gives "B4:B43".
            const std::string range = Cell(3, col) + ":" + Cell(42, col);
            // Each formula is stored with a cached result of 0, which shows until the spreadsheet
            // recalculates.
            worksheet_write_formula_num(ws, 44, col, ("=MIN(" + range + ")").c_str(), f.number, 0);
            worksheet_write_formula_num(ws, 45, col, ("=MAX(" + range + ")").c_str(), f.number, 0);
            // Spread is Max minus Min of the same column: for column B, =B46-B45.
            worksheet_write_formula_num(ws, 46, col, ("=" + Cell(45, col) + "-" + Cell(44, col)).c_str(), f.number, 0);
            worksheet_write_formula_num(ws, 47, col, ("=COUNT(" + range + ")").c_str(), f.number, 0);
        }
        // Rows 1 to 3 and the sample column stay in view while scrolling.
        worksheet_freeze_panes(ws, 3, 1);
    }
    // The file is written only on close; false when that fails.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// One sheet per relay position. The program fills the order data (D6:D19), the pressures
// (A23:A28), the currents (D24:D28 rising, F24:F27 falling), the result (H24) and the date (F42);
// columns E and G work out the error in percent of the 16 mA span.
bool TestReport(const std::string& dir) {
    lxw_workbook* wb = NewWorkbook(dir + "/Test_Report.xlsx", "Output test report");
    if (!wb)
        return false;
    const Formats f = MakeFormats(wb);
    // Labels for A6:A19, one per entry; the null entry leaves row 10 without a label.
    const char* order[] = {"Customer",       "End User",     "Plant",         "Purchase Order",
                           "Sales Order Number", nullptr,    "Equipment Name", "Model Number",
                           "Serial Number",  "Sensor Serial Number", "Item Number", "Tag Number",
                           "Calibration Range", "Output Mode"};
    // Sheets named 1 to 32, one per relay position; each also shows its number in H3.
    for (int position = 1; position <= 32; ++position) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, std::to_string(position).c_str());
        const double widths[] = {22, 16, 8, 12, 10, 12, 10, 12};
        for (int c = 0; c < 8; ++c)
            worksheet_set_column(ws, c, c, widths[c], nullptr);
        worksheet_set_row(ws, 0, 30, nullptr);
        worksheet_merge_range(ws, 0, 0, 0, 7, "OUTPUT TEST REPORT", f.title);
        worksheet_write_string(ws, 2, 0, "Korvex Smart Transmitter", f.label);
        worksheet_write_string(ws, 2, 6, "Position", f.label);
        worksheet_write_number(ws, 2, 7, position, nullptr);
        for (int i = 0; i < 14; ++i)
            if (order[i])
                worksheet_write_string(ws, 5 + i, 0, order[i], f.label);
        worksheet_write_string(ws, 21, 0, "Output Check", f.label);
        const char* heads[] = {"Pressure", "Desired (mA)", "%", "Inc. (mA)", "Error (%)", "Dec. (mA)", "Error (%)",
                               "Result"};
        // "Pressure" and the unit the program adds behind it take two lines.
        worksheet_set_row(ws, 22, 30, nullptr);
        for (int c = 0; c < 8; ++c)
            worksheet_write_string(ws, 22, c, heads[c], f.header);
        // Five check points from row 24, with a desired current of 4 + 4p mA at 25p %. For
        // example, p = 2 gives 12 mA at 50 %.
        for (int p = 0; p < 5; ++p) {
            const int row = 23 + p;
            const std::string r = std::to_string(row + 1);
            worksheet_write_blank(ws, row, 0, f.cell);
            worksheet_write_number(ws, row, 1, 4 + 4 * p, f.cell);
            worksheet_write_number(ws, row, 2, 25 * p, f.cell);
            worksheet_write_blank(ws, row, 3, f.milliamps);
            // Error in percent of the 16 mA span, blank while D is empty: D24 = 4.012 against B24
            // = 4 gives 0.075. The cached result is an empty string.
            worksheet_write_formula_str(ws, row, 4, ("=IF(ISNUMBER(D" + r + "),(D" + r + "-B" + r + ")/16*100,\"\")").c_str(),
                                        f.percent, "");
            worksheet_write_blank(ws, row, 5, f.milliamps);
            // The falling run has no error formula at the last point, so F28 stays a plain cell
            // and G28 blank.
            if (p < 4)
                worksheet_write_formula_str(ws, row, 6,
                                            ("=IF(ISNUMBER(F" + r + "),(F" + r + "-B" + r + ")/16*100,\"\")").c_str(),
                                            f.percent, "");
            else
                worksheet_write_blank(ws, row, 6, f.percent);
        }
        // H24:H28 becomes one bold box with a medium border for the result.
        worksheet_merge_range(ws, 23, 7, 27, 7, "", f.result);
        worksheet_write_string(ws, 29, 0, "Accuracy: within +/-0.075 % of span", f.note);
        worksheet_write_string(ws, 34, 0, "Process Connection", f.label);
        worksheet_write_string(ws, 35, 0, "Conduit Hole", f.label);
        worksheet_write_string(ws, 39, 0, "Inspected by", f.label);
        worksheet_write_string(ws, 41, 4, "Date :", f.label);
        worksheet_write_string(ws, 43, 0, "Norvane Works Co., Ltd.", f.note);
        // The print area is A1:H44; the two calls after it put it on one A4 page.
        worksheet_print_area(ws, 0, 0, 43, 7);
        worksheet_set_paper(ws, 9); // A4
        worksheet_fit_to_pages(ws, 1, 1);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Set-points in C4:C36, worked out from the full range in C2 and the percentages in column B
// (three runs up and down); readings of position n in every second column from F, each with its
// error beside it.
bool Accuracy(const std::string& dir) {
    lxw_workbook* wb = NewWorkbook(dir + "/Calibration_Accuracy.xlsx", "Accuracy test");
    if (!wb)
        return false;
    const Formats f = MakeFormats(wb);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Accuracy");
    // Columns A to C hold number, percent and set-point, and D and E are narrow, with D taking the
    // unit. Columns F to BQ hold 32 pairs of reading and error.
    worksheet_set_column(ws, 0, 2, 10, nullptr);
    worksheet_set_column(ws, 3, 4, 4, nullptr);
    worksheet_set_column(ws, 5, 68, 9, nullptr);
    worksheet_merge_range(ws, 0, 0, 0, 10, "Accuracy Test", f.title);
    worksheet_write_string(ws, 1, 0, "Full Range :", f.label);
    // Default full range in C2; every set-point formula scales by it, so changing C2 changes them
    // all.
    worksheet_write_number(ws, 1, 2, 250, f.number);
    worksheet_write_string(ws, 1, 3, "kPa", nullptr);
    worksheet_write_string(ws, 2, 0, "No.", f.header);
    worksheet_write_string(ws, 2, 1, "%", f.header);
    worksheet_write_string(ws, 2, 2, "Set-point", f.header);
    for (int n = 0; n < 32; ++n) {
        // Position n + 1 has its reading header at column 5 + 2n and its error header right after
        // it: position 1 in F3 and G3, position 32 in BP3 and BQ3.
        worksheet_write_string(ws, 2, 5 + 2 * n, ("No." + std::to_string(n + 1)).c_str(), f.header);
        worksheet_write_string(ws, 2, 6 + 2 * n, "Err.%", f.header);
    }
    // One run from 0 to 100 % and back in 20 % steps. Row i takes cycle[i % 11], so the 33 rows
    // cover the run three times.
    const int cycle[] = {0, 20, 40, 60, 80, 100, 80, 60, 40, 20, 0};
    for (int i = 0; i < 33; ++i) {
        const int row = 3 + i;
        const std::string r = std::to_string(row + 1);
        worksheet_write_number(ws, row, 0, i + 1, f.cell);
        worksheet_write_number(ws, row, 1, cycle[i % 11], f.cell);
        // The cached value is the percentage times 2.5, which is the result for the default 250 in
        // C2: 60 % gives 150.
        worksheet_write_formula_num(ws, row, 2, ("=B" + r + "/100*$C$2").c_str(), f.number, cycle[i % 11] * 2.5);
        for (int n = 0; n < 32; ++n) {
            const std::string reading = Cell(row, 5 + 2 * n);
            worksheet_write_blank(ws, row, 5 + 2 * n, f.milliamps);
            // Error against the ideal 4 to 20 mA output for the row's percent. At 60 % the
            // expected current is 4 + 16 * 0.6 = 13.6, so a reading of 13.612 gives 0.075. The
            // cell stays empty while the reading is blank.
            worksheet_write_formula_str(
                ws, row, 6 + 2 * n,
                ("=IF(ISNUMBER(" + reading + "),(" + reading + "-(4+16*$B" + r + "/100))/16*100,\"\")").c_str(),
                f.percent, "");
        }
    }
    // The header rows and the number, percent and set-point columns stay in view.
    worksheet_freeze_panes(ws, 3, 3);
    return workbook_close(wb) == LXW_NO_ERROR;
}

// The Modbus monitor's log: the time in column A, the 16 inputs in mA beside it, from row 4.
bool PlcLog(const std::string& dir) {
    lxw_workbook* wb = NewWorkbook(dir + "/PLCDataLog.xlsx", "PLC data log");
    if (!wb)
        return false;
    const Formats f = MakeFormats(wb);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "PLC Log");
    worksheet_set_column(ws, 0, 0, 12, nullptr);
    // Columns B to Q get the bordered three-decimal milliamp format as their column format.
    worksheet_set_column(ws, 1, 16, 8, f.milliamps);
    worksheet_merge_range(ws, 0, 0, 0, 16, "PLC Data Log", f.title);
    worksheet_write_string(ws, 1, 0, "Inputs in mA", f.note);
    worksheet_write_string(ws, 2, 0, "Time", f.header);
    for (int ch = 0; ch < 16; ++ch)
        worksheet_write_string(ws, 2, 1 + ch, ("Ch." + std::to_string(ch + 1)).c_str(), f.header);
    // The time column and rows 1 to 3 stay in view.
    worksheet_freeze_panes(ws, 3, 1);
    return workbook_close(wb) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output folder; exit code 2 for a wrong call.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // && stops at the first workbook that fails, so the later ones are not written.
    const bool ok = DataLog(dir) && TestReport(dir) && Accuracy(dir) && PlcLog(dir);
    if (!ok)
        std::fprintf(stderr, "%s: could not write the workbook forms into %s\n", argv[0], dir.c_str());
    // 0 when all four were written, 1 otherwise.
    return ok ? 0 : 1;
}
