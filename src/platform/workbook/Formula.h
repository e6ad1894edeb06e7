#pragma once
// The formulas a workbook form holds, worked out by us so that the values a formula shows are
// right in the saved file even for readers that do not calculate (and for the program reading
// a cell back). Arithmetic, comparisons, "&", cell and range references on the same sheet, and
// SUM, AVERAGE, MIN, MAX, COUNT, ABS, ROUND, IF, ISNUMBER. Anything else is "not understood" and
// the cell keeps the value stored with it; the spreadsheet program recalculates on opening.
#include "platform/workbook/CellRef.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vmc::xlsx {

struct Value {
    enum class Kind { Empty, Number, Text, Bool, Error };
    Kind kind = Kind::Empty;
    double number = 0;
    QString text; // the text, or the error's name ("#VALUE!")

    static Value Num(double v) { return {Kind::Number, v, {}}; }
    static Value Str(QString s) { return {Kind::Text, 0, std::move(s)}; }
    static Value Boolean(bool b) { return {Kind::Bool, b ? 1.0 : 0.0, {}}; }
    static Value Err(const char* name) { return {Kind::Error, 0, QString::fromLatin1(name)}; }
    bool IsError() const { return kind == Kind::Error; }
};

// What a formula sees of its sheet.
class FormulaContext {
public:
    virtual ~FormulaContext() = default;
    // The value of a cell (empty when the cell is missing); nothing when it cannot be known
    // (a cycle, a formula not understood).
    virtual std::optional<Value> CellValue(int row, int col) = 0;
    // Every cell present within the range, in rows then columns; false when one cannot be known.
    virtual bool ForEachCell(const CellRange& range, const std::function<void(const Value&)>& f) = 0;
};

class Formula {
public:
    ~Formula();
    Formula(Formula&&) noexcept;
    // Nothing when the text is not a formula we understand.
    static std::optional<Formula> Parse(const QString& text);
    // The result with relative references moved by the offsets (the cells that share one
    // formula); nothing when a value it needs cannot be known.
    std::optional<Value> Evaluate(FormulaContext& context, int rowOffset = 0, int colOffset = 0) const;

    struct Node;

private:
    explicit Formula(std::unique_ptr<Node> root);
    std::unique_ptr<Node> m_root;
};

// The formula's text with its relative references moved by the offsets, as the cells that share
// one formula read it.
QString MovedFormula(const QString& text, int rowOffset, int colOffset);

} // namespace vmc::xlsx
