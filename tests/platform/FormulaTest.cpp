/*
 * Tests a spreadsheet formula parser and evaluator against a small in-memory sheet. MapSheet
 * supplies cell values and range walks; a cell given as formula text is parsed and evaluated on
 * demand, and a busy set turns reference cycles into "no value". The tests cover operator
 * precedence, the functions and error values the forms use, formulas that are refused when parsed
 * or have no value when evaluated, and the shifting of relative references for shared formulas.
 */
#include "platform/workbook/Formula.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using vmc::xlsx::Formula;
using vmc::xlsx::Value;

namespace {

// A sheet of a few cells; a cell holding "=..." is a formula of its own.
class MapSheet final : public vmc::xlsx::FormulaContext {
public:
    // Keys are (row, column) with both counting from 1, so B24 is {24, 2}.
    std::map<std::pair<int, int>, Value> cells;
    std::map<std::pair<int, int>, QString> formulas;
    // Formula cells whose evaluation is in progress; meeting one again means a cycle, and the
    // result is nullopt.
    std::set<std::pair<int, int>> busy;

    std::optional<Value> CellValue(int row, int col) override {
        const auto key = std::make_pair(row, col);
        if (const auto f = formulas.find(key); f != formulas.end()) {
            if (busy.count(key))
                return std::nullopt;
            busy.insert(key);
            auto parsed = Formula::Parse(f->second);
            auto v = parsed ? parsed->Evaluate(*this) : std::nullopt;
            busy.erase(key);
            return v;
        }
        const auto it = cells.find(key);
        // A missing cell is an empty Value, not a failure, so Z99+1 gives 1 and ISNUMBER(Z99) is
        // false.
        return it == cells.end() ? Value{} : it->second;
    }
    // Plain cells are visited before formula cells, each set in (row, column) order; a formula
    // cell with no value stops the walk and returns false.
    bool ForEachCell(const vmc::xlsx::CellRange& r, const std::function<void(const Value&)>& fn) override {
        for (const auto& [key, v] : cells)
            if (r.Contains(key.first, key.second))
                fn(v);
        for (const auto& [key, text] : formulas)
            if (r.Contains(key.first, key.second)) {
                auto v = CellValue(key.first, key.second);
                if (!v)
                    return false;
                fn(*v);
            }
        return true;
    }
};

} // namespace

TEST(Formula, WorksOutWhatTheFormsUse) {
    MapSheet sheet;
    sheet.cells[{24, 2}] = Value::Num(4);      // B24
    sheet.cells[{24, 4}] = Value::Num(4.012);  // D24
    sheet.cells[{25, 4}] = Value::Str("error"); // D25
    sheet.cells[{4, 2}] = Value::Num(10);      // B4
    sheet.cells[{5, 2}] = Value::Num(30);      // B5
    sheet.cells[{6, 2}] = Value::Str("note");  // B6
    sheet.cells[{2, 3}] = Value::Num(250);     // C2
    // For example, "-2^2" is 4 because unary minus binds tighter than ^, and "2^3^2" is (2^3)^2 =
    // 64. (4.012 − 4) / 16 × 100 = 0.075. SUM, AVERAGE and COUNT skip the text in B6: 10 + 30 =
    // 40, 40 / 2 = 20, count 2. An empty AVERAGE gives #DIV/0! while an empty MAX gives 0. ROUND
    // rounds halves away from zero: 3 − 3 + 1.23.
    struct Case {
        const char* formula;
        Value::Kind kind;
        double number;
        const char* text;
    } const cases[] = {
        {"=1+2*3", Value::Kind::Number, 7, ""},
        {"(1+2)*3", Value::Kind::Number, 9, ""},
        {"-2^2", Value::Kind::Number, 4, ""},
        {"2^3^2", Value::Kind::Number, 64, ""},
        {"50%", Value::Kind::Number, 0.5, ""},
        {"1.5E+2/3", Value::Kind::Number, 50, ""},
        {"(D24-B24)/16*100", Value::Kind::Number, 0.075, ""},
        {"IF(ISNUMBER(D24),(D24-B24)/16*100,\"\")", Value::Kind::Number, 0.075, ""},
        {"IF(ISNUMBER(D25),(D25-B25)/16*100,\"\")", Value::Kind::Text, 0, ""},
        {"IF(ISNUMBER(Z99),1,2)", Value::Kind::Number, 2, ""},
        {"D25*2", Value::Kind::Error, 0, "#VALUE!"},
        {"1/0", Value::Kind::Error, 0, "#DIV/0!"},
        {"Z99+1", Value::Kind::Number, 1, ""},
        {"SUM(B4:B6)", Value::Kind::Number, 40, ""},
        {"AVERAGE(B4:B6)", Value::Kind::Number, 20, ""},
        {"MIN(B4:B23)", Value::Kind::Number, 10, ""},
        {"MAX(B4:B23)-MIN(B4:B23)", Value::Kind::Number, 20, ""},
        {"COUNT(B4:B23)", Value::Kind::Number, 2, ""},
        {"AVERAGE(Z1:Z9)", Value::Kind::Error, 0, "#DIV/0!"},
        {"MAX(Z1:Z9)", Value::Kind::Number, 0, ""},
        {"B5/100*$C$2", Value::Kind::Number, 75, ""},
        {"ROUND(2.5,0)+ROUND(-2.5,0)+ROUND(1.2345,2)", Value::Kind::Number, 1.23, ""},
        {"ABS(-3)", Value::Kind::Number, 3, ""},
        {"\"A\"&\"\"\"B\"", Value::Kind::Text, 0, "A\"B"},
        {"B4>5", Value::Kind::Bool, 1, ""},
        {"\"abc\"=\"ABC\"", Value::Kind::Bool, 1, ""},
        {"IF(B4<5,\"low\",\"high\")", Value::Kind::Text, 0, "high"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        auto f = Formula::Parse(QString::fromLatin1(c.formula));
        ASSERT_TRUE(f);
        auto v = f->Evaluate(sheet);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->kind, c.kind);
        // Bool results are compared through `number`, with true as 1; Text and Error results are
        // compared through `text`.
        if (c.kind == Value::Kind::Number || c.kind == Value::Kind::Bool) {
            EXPECT_NEAR(v->number, c.number, 1e-9);
        } else {
            EXPECT_EQ(v->text, QString::fromLatin1(c.text));
        }
    }
}

// Formulas we do not understand are left to the spreadsheet program: nothing is made up for them.
TEST(Formula, LeavesWhatItDoesNotUnderstand) {
    // Each text must either fail to parse or parse but give no value; nothing is required as to
    // which.
    for (const char* text : {"", "=", "1+", "(1", "VLOOKUP(1,A1:B2,2)", "Sheet2!A1+1", "'My sheet'!A1", "{1,2}",
                             "A1:B2:C3", "#REF!+1", "SUM(", "1 2", "\"open"}) {
        auto f = Formula::Parse(QString::fromLatin1(text));
        MapSheet sheet;
        EXPECT_TRUE(!f || !f->Evaluate(sheet)) << text;
    }
    // A cycle has no value.
    MapSheet sheet;
    // A1 refers to B1 and B1 refers back to A1, so evaluating A1 meets A1 again while it is still
    // in the busy set.
    sheet.formulas[{1, 1}] = QStringLiteral("B1+1");
    sheet.formulas[{1, 2}] = QStringLiteral("A1+1");
    EXPECT_FALSE(Formula::Parse(QStringLiteral("A1*2"))->Evaluate(sheet));
    // Deep nesting and long chains are refused when read, not when worked out.
    EXPECT_FALSE(Formula::Parse(QString(500, QLatin1Char('(')) + QStringLiteral("1") + QString(500, QLatin1Char(')'))));
    QString chain = QStringLiteral("1");
    for (int i = 0; i < 5000; ++i)
        chain += QStringLiteral("+1");
    // A chain of 5001 terms is refused by Parse itself.
    EXPECT_FALSE(Formula::Parse(chain));
}

TEST(Formula, SharedFormulasMoveTheirRelativeReferences) {
    MapSheet sheet;
    sheet.cells[{3, 1}] = Value::Num(5);
    sheet.cells[{1, 3}] = Value::Num(100);
    auto f = Formula::Parse(QStringLiteral("A1*2+$C$1"));
    ASSERT_TRUE(f);
    // Evaluating with a shift of 2 rows and 0 columns reads A1 as A3: 5 × 2 + 100 = 110, because
    // the absolute $C$1 stays put.
    EXPECT_EQ(f->Evaluate(sheet, 2, 0)->number, 110);
    // Moving by 2 rows and 1 column turns A1 into B3 and B2:B$3 into C4:C$3, while $C$1, the row
    // after a $, the function name LOG10 and the "A1" inside the string all stay as they are.
    EXPECT_EQ(vmc::xlsx::MovedFormula(QStringLiteral("A1*2+$C$1+SUM(B2:B$3)+LOG10(4)&\"A1\""), 2, 1),
              QStringLiteral("B3*2+$C$1+SUM(C4:C$3)+LOG10(4)&\"A1\""));
    // Moving A1 up one row goes past the first row, so the whole result becomes #REF!.
    EXPECT_EQ(vmc::xlsx::MovedFormula(QStringLiteral("A1"), -1, 0), QStringLiteral("#REF!"));
}
