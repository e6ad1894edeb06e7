/*
 * Parses a formula text into a tree of Nodes by recursive descent and evaluates the tree against a
 * FormulaContext, with relative references shifted by row and column offsets. Parser goes from the
 * lowest precedence (comparison) down to primaries, bounding both nesting depth and the total
 * count of binary operators so recursion over the tree stays shallow. Evaluator walks the tree,
 * turning operands into numbers or text as each operator needs and passing errors through. An
 * empty optional means the value cannot be known, and it propagates straight up. MovedFormula
 * shifts references by the same offsets working on the text alone, without building a tree.
 */
#include "platform/workbook/Formula.h"

#include "platform/CNumber.h"

#include <cmath>
#include <vector>

namespace vmc::xlsx {

// Op decides which fields matter: constant for Const, ref for Ref, range for Range, func and args
// for Call, and one or two args for the operators.
struct Formula::Node {
    enum class Op { Const, Ref, Range, Neg, Percent, Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge, Call };
    Op op = Op::Const;
    Value constant;
    CellRef ref;
    CellRange range;
    QString func;
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = Formula::Node;
using Op = Node::Op;

// kMaxDepth counts nesting through parentheses, function arguments and signs; kMaxOperators caps
// binary operators over the whole formula.
constexpr int kMaxDepth = 64;
constexpr int kMaxOperators = 2048;

class Parser {
public:
    explicit Parser(const QString& text) : m_t(text) {}

    std::unique_ptr<Node> ParseAll() {
        SkipBlanks();
        // A leading "=" is optional, so "=A1+1" and "A1+1" parse alike.
        if (Peek() == QLatin1Char('='))
            ++m_i;
        auto n = Compare(0);
        SkipBlanks();
        // Text left over after the expression fails the whole parse, so "1 2" is not read as 1.
        if (!n || m_i != m_t.size())
            return nullptr;
        return n;
    }

private:
    QChar Peek() {
        SkipBlanks();
        // A null QChar marks the end of the text, which Primary treats as a missing operand.
        return m_i < m_t.size() ? m_t[m_i] : QChar();
    }
    void SkipBlanks() {
        while (m_i < m_t.size() && m_t[m_i].isSpace())
            ++m_i;
    }
    bool Eat(const char* s) {
        SkipBlanks();
        const QLatin1String l(s);
        // Near the end of the text mid returns fewer characters, so a partial match compares
        // unequal.
        if (m_t.mid(m_i, l.size()) == l) {
            m_i += l.size();
            return true;
        }
        return false;
    }
    // Operator chains are bounded, so working out and freeing a formula never goes deep.
    std::unique_ptr<Node> Binary(Op op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        // A null operand from a failed sub-parse ends the chain with null, and so does the 2049th
        // binary operator.
        if (!a || !b || ++m_operators > kMaxOperators)
            return nullptr;
        auto n = std::make_unique<Node>();
        n->op = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Node> Compare(int depth) {
        // Only Compare and Unary check depth; every deeper level is reached through one of them
        // with depth + 1.
        if (depth > kMaxDepth)
            return nullptr;
        auto a = Concat(depth);
        while (a) {
            Op op;
            // Two-character operators are tried before their one-character prefixes, so "<=" is
            // not read as "<" followed by "=".
            if (Eat("<>"))
                op = Op::Ne;
            else if (Eat("<="))
                op = Op::Le;
            else if (Eat(">="))
                op = Op::Ge;
            else if (Eat("<"))
                op = Op::Lt;
            else if (Eat(">"))
                op = Op::Gt;
            else if (Eat("="))
                op = Op::Eq;
            else
                break;
            // Chains are built to the left: "1<2=TRUE" compares the result of 1<2 with TRUE.
            a = Binary(op, std::move(a), Concat(depth));
        }
        return a;
    }
    std::unique_ptr<Node> Concat(int depth) {
        auto a = Additive(depth);
        while (a && Eat("&"))
            a = Binary(Op::Concat, std::move(a), Additive(depth));
        return a;
    }
    std::unique_ptr<Node> Additive(int depth) {
        auto a = Term(depth);
        while (a) {
            if (Eat("+"))
                a = Binary(Op::Add, std::move(a), Term(depth));
            else if (Eat("-"))
                a = Binary(Op::Sub, std::move(a), Term(depth));
            else
                break;
        }
        return a;
    }
    std::unique_ptr<Node> Term(int depth) {
        auto a = Power(depth);
        while (a) {
            if (Eat("*"))
                a = Binary(Op::Mul, std::move(a), Power(depth));
            else if (Eat("/"))
                a = Binary(Op::Div, std::move(a), Power(depth));
            else
                break;
        }
        return a;
    }
    std::unique_ptr<Node> Power(int depth) {
        auto a = Unary(depth);
        // Powers also chain to the left, so 2^3^2 is (2^3)^2, which is 64.
        while (a && Eat("^"))
            a = Binary(Op::Pow, std::move(a), Unary(depth));
        return a;
    }
    // As in the spreadsheet programs, a sign binds tighter than "^": -2^2 is 4.
    std::unique_ptr<Node> Unary(int depth) {
        if (depth > kMaxDepth)
            return nullptr;
        if (Eat("-")) {
            // Each sign costs one level of depth, so a run of more than 64 signs fails the parse.
            auto inner = Unary(depth + 1);
            if (!inner)
                return nullptr;
            auto n = std::make_unique<Node>();
            n->op = Op::Neg;
            n->args.push_back(std::move(inner));
            return n;
        }
        // A plus sign adds no node.
        if (Eat("+"))
            return Unary(depth + 1);
        auto p = Primary(depth);
        // Percent is postfix and repeatable: "50%%" is 50 / 100 / 100.
        while (p && Eat("%")) {
            auto n = std::make_unique<Node>();
            n->op = Op::Percent;
            n->args.push_back(std::move(p));
            p = std::move(n);
        }
        return p;
    }
    std::unique_ptr<Node> Primary(int depth) {
        const QChar c = Peek();
        if (c.isNull())
            return nullptr;
        if (c == QLatin1Char('(')) {
            ++m_i;
            // Parentheses give back the inner tree; no node records them.
            auto n = Compare(depth + 1);
            if (!n || !Eat(")"))
                return nullptr;
            return n;
        }
        if (c == QLatin1Char('"')) {
            QString s;
            ++m_i;
            while (m_i < m_t.size()) {
                if (m_t[m_i] == QLatin1Char('"')) {
                    // A doubled quote inside a text stands for one quote character.
                    if (m_i + 1 < m_t.size() && m_t[m_i + 1] == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    auto n = std::make_unique<Node>();
                    n->constant = Value::Str(s);
                    return n;
                }
                s += m_t[m_i++];
            }
            // A text with no closing quote fails the parse.
            return nullptr;
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            const qsizetype start = m_i;
            // Digits and dots are taken together and left to ParseC to accept or reject.
            while (m_i < m_t.size() && (m_t[m_i].isDigit() || m_t[m_i] == QLatin1Char('.')))
                ++m_i;
            // An exponent is taken only when a digit follows the E and its optional sign.
            // Otherwise the E stays in the text, and the parse fails later because text is left
            // over.
            if (m_i < m_t.size() && (m_t[m_i] == QLatin1Char('E') || m_t[m_i] == QLatin1Char('e'))) {
                qsizetype j = m_i + 1;
                if (j < m_t.size() && (m_t[j] == QLatin1Char('+') || m_t[j] == QLatin1Char('-')))
                    ++j;
                if (j < m_t.size() && m_t[j].isDigit()) {
                    m_i = j;
                    while (m_i < m_t.size() && m_t[m_i].isDigit())
                        ++m_i;
                }
            }
            const auto v = ParseC(m_t.mid(start, m_i - start));
            if (!v)
                return nullptr;
            auto n = std::make_unique<Node>();
            n->constant = Value::Num(*v);
            return n;
        }
        if (c.isLetter() || c == QLatin1Char('$') || c == QLatin1Char('_')) {
            const qsizetype start = m_i;
            // The word may hold letters, digits, "$", "_" and ".", so "$B$4" or a dotted function
            // name is read in one piece.
            while (m_i < m_t.size() && (m_t[m_i].isLetterOrNumber() || m_t[m_i] == QLatin1Char('$') ||
                                        m_t[m_i] == QLatin1Char('_') || m_t[m_i] == QLatin1Char('.')))
                ++m_i;
            const QString word = m_t.mid(start, m_i - start);
            // A word followed by "(" is a call whatever its letters. The name is upper-cased, so
            // matching in Evaluator ignores case.
            if (Peek() == QLatin1Char('(')) {
                ++m_i;
                auto n = std::make_unique<Node>();
                n->op = Op::Call;
                n->func = word.toUpper();
                // An immediate ")" gives a call with no arguments.
                if (!Eat(")")) {
                    do {
                        auto arg = Compare(depth + 1);
                        if (!arg)
                            return nullptr;
                        n->args.push_back(std::move(arg));
                    } while (Eat(","));
                    if (!Eat(")"))
                        return nullptr;
                }
                return n;
            }
            if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                auto n = std::make_unique<Node>();
                // Both words compared equal to TRUE or FALSE ignoring case, so a length of four
                // means TRUE.
                n->constant = Value::Boolean(word.size() == 4);
                return n;
            }
            // Any other word must be a whole cell name; a word that is no cell makes the parse
            // fail.
            const auto first = ParseCell(word);
            if (!first)
                return nullptr; // names, other sheets
            auto n = std::make_unique<Node>();
            if (Eat(":")) {
                const qsizetype s2 = m_i;
                // The second corner is scanned with letters, digits and "$" only, and must itself
                // be a whole cell.
                while (m_i < m_t.size() && (m_t[m_i].isLetterOrNumber() || m_t[m_i] == QLatin1Char('$')))
                    ++m_i;
                const auto second = ParseCell(m_t.mid(s2, m_i - s2));
                if (!second)
                    return nullptr;
                n->op = Op::Range;
                // The corners are kept as written, not put in order the way ParseRange orders
                // them.
                n->range = {*first, *second};
                return n;
            }
            n->op = Op::Ref;
            n->ref = *first;
            return n;
        }
        return nullptr;
    }

    // The parser holds a reference, so the text must outlive the Parser; Formula::Parse uses it
    // only within the call.
    const QString& m_t;
    qsizetype m_i = 0;
    // Counts binary operators across the whole formula, not per nesting level.
    int m_operators = 0;
};

// Numbers as the arithmetic takes them.
Value ToNumber(const Value& v) {
    // Empty reads as 0 and a logical as its stored 0 or 1. Text must parse through ParseC or it
    // gives #VALUE!, and errors pass through unchanged.
    switch (v.kind) {
    case Value::Kind::Empty:
        return Value::Num(0);
    case Value::Kind::Number:
        return v;
    case Value::Kind::Bool:
        return Value::Num(v.number);
    case Value::Kind::Text: {
        const auto n = ParseC(v.text);
        return n ? Value::Num(*n) : Value::Err("#VALUE!");
    }
    case Value::Kind::Error:
        return v;
    }
    return v;
}

QString ToText(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Number:
        return GeneralC(v.number, 15);
    case Value::Kind::Bool:
        return v.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Value::Kind::Empty:
        return {};
    // Text gives itself and an error gives its name; Eval returns errors before reaching Concat.
    default:
        return v.text;
    }
}

// Infinite and NaN results become #NUM!.
Value Finite(double v) { return std::isfinite(v) ? Value::Num(v) : Value::Err("#NUM!"); }

// The order of the comparison operators: numbers before text before logical values.
int Rank(const Value& v) {
    // Errors and empty values never reach here: Eval returns errors before comparing, and
    // CompareValues replaces empty values first.
    switch (v.kind) {
    case Value::Kind::Text:
        return 1;
    case Value::Kind::Bool:
        return 2;
    default:
        return 0;
    }
}

class Evaluator {
public:
    // dr and dc are added to every relative reference read during evaluation.
    Evaluator(FormulaContext& ctx, int dr, int dc) : m_ctx(ctx), m_dr(dr), m_dc(dc) {}

    // Nothing: the value cannot be known.
    std::optional<Value> Eval(const Node& n) {
        switch (n.op) {
        case Op::Const:
            return n.constant;
        case Op::Ref: {
            // The shift can move a reference off the sheet, which gives #REF! without reading any
            // cell.
            const CellRef r = Moved(n.ref);
            if (r.row < 1 || r.row > kMaxRow || r.col < 1 || r.col > kMaxColumn)
                return Value::Err("#REF!");
            auto v = m_ctx.CellValue(r.row, r.col);
            // An empty cell reads as 0 when referenced directly; ISNUMBER looks at the raw value
            // instead.
            if (v && v->kind == Value::Kind::Empty)
                return Value::Num(0);
            return v;
        }
        case Op::Range:
            return Value::Err("#VALUE!"); // a range outside a function
        case Op::Neg:
        case Op::Percent: {
            auto a = Eval(*n.args[0]);
            if (!a)
                return std::nullopt;
            const Value x = ToNumber(*a);
            if (x.IsError())
                return x;
            // Both unary operators convert first, so -"3" is -3 and -"x" is #VALUE!.
            return Value::Num(n.op == Op::Neg ? -x.number : x.number / 100);
        }
        case Op::Call:
            return Call(n);
        default:
            break;
        }
        // Both operands are evaluated before errors are checked, so an unknown right side makes
        // the result unknown even when the left is an error. A left error wins over a right one.
        auto a = Eval(*n.args[0]);
        if (!a)
            return std::nullopt;
        auto b = Eval(*n.args[1]);
        if (!b)
            return std::nullopt;
        if (a->IsError())
            return a;
        if (b->IsError())
            return b;
        if (n.op == Op::Concat)
            return Value::Str(ToText(*a) + ToText(*b));
        // This relies on Eq through Ge being the last operators before Call in Op's order; Call
        // has already returned above.
        if (n.op >= Op::Eq)
            return CompareValues(n.op, *a, *b);
        const Value x = ToNumber(*a);
        const Value y = ToNumber(*b);
        if (x.IsError())
            return x;
        if (y.IsError())
            return y;
        switch (n.op) {
        case Op::Add:
            return Finite(x.number + y.number);
        case Op::Sub:
            return Finite(x.number - y.number);
        case Op::Mul:
            return Finite(x.number * y.number);
        case Op::Div:
            // Division by exactly zero is #DIV/0!; any other non-finite quotient goes through
            // Finite.
            return y.number == 0 ? Value::Err("#DIV/0!") : Finite(x.number / y.number);
        case Op::Pow:
            // A negative base with a fractional exponent gives NaN from std::pow, which Finite
            // turns into #NUM!.
            return Finite(std::pow(x.number, y.number));
        default:
            return Value::Err("#VALUE!");
        }
    }

private:
    CellRef Moved(CellRef r) const {
        // A "$" fixes its part of the reference; the other part shifts.
        if (!r.absRow)
            r.row += m_dr;
        if (!r.absCol)
            r.col += m_dc;
        return r;
    }

    static Value CompareValues(Op op, Value a, Value b) {
        // An empty side takes the other side's type: empty against text becomes "", otherwise 0.
        if (a.kind == Value::Kind::Empty)
            a = b.kind == Value::Kind::Text ? Value::Str({}) : Value::Num(0);
        if (b.kind == Value::Kind::Empty)
            b = a.kind == Value::Kind::Text ? Value::Str({}) : Value::Num(0);
        int c = 0;
        // Different kinds order by Rank, so any number is less than any text, and any text is less
        // than TRUE or FALSE. Texts compare without case, so "a"="A" is TRUE.
        if (Rank(a) != Rank(b))
            c = Rank(a) < Rank(b) ? -1 : 1;
        else if (a.kind == Value::Kind::Text)
            c = a.text.compare(b.text, Qt::CaseInsensitive);
        else
            c = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        switch (op) {
        case Op::Eq:
            return Value::Boolean(c == 0);
        case Op::Ne:
            return Value::Boolean(c != 0);
        case Op::Lt:
            return Value::Boolean(c < 0);
        case Op::Gt:
            return Value::Boolean(c > 0);
        case Op::Le:
            return Value::Boolean(c <= 0);
        default:
            return Value::Boolean(c >= 0);
        }
    }

    // The numbers of the arguments the way the aggregate functions take them: from ranges and
    // references only numbers; typed arguments converted.
    bool Numbers(const Node& call, std::vector<double>& out, std::optional<Value>& error) {
        for (const auto& arg : call.args) {
            if (arg->op == Op::Range || arg->op == Op::Ref) {
                // A single reference is treated as a one-cell range, so its text or logical value
                // is skipped rather than converted.
                CellRange r = arg->op == Op::Range ? arg->range : CellRange{arg->ref, arg->ref};
                r.first = Moved(r.first);
                r.last = Moved(r.last);
                // An off-sheet range records #REF! and returns true, so the caller reports the
                // error rather than an unknown value.
                if (r.first.row < 1 || r.first.col < 1 || r.last.row > kMaxRow || r.last.col > kMaxColumn) {
                    error = Value::Err("#REF!");
                    return true;
                }
                // Only cells holding numbers count; text, logical and empty cells are skipped, and
                // the first error seen is kept.
                const bool known = m_ctx.ForEachCell(r, [&](const Value& v) {
                    if (v.kind == Value::Kind::Number)
                        out.push_back(v.number);
                    else if (v.IsError() && !error)
                        error = v;
                });
                // One unknown cell makes the whole aggregate unknown.
                if (!known)
                    return false;
                continue;
            }
            // Other arguments are evaluated and converted, so SUM(TRUE,"2") is 3.
            auto v = Eval(*arg);
            if (!v)
                return false;
            const Value x = ToNumber(*v);
            if (x.IsError() && !error)
                error = x;
            else
                out.push_back(x.number);
        }
        return true;
    }

    std::optional<Value> Call(const Node& n) {
        const QString& f = n.func;
        if (f == QLatin1String("SUM") || f == QLatin1String("AVERAGE") || f == QLatin1String("MIN") ||
            f == QLatin1String("MAX") || f == QLatin1String("COUNT")) {
            std::vector<double> xs;
            std::optional<Value> error;
            if (!Numbers(n, xs, error))
                return std::nullopt;
            // COUNT returns before the error check, so errors among its arguments are left
            // uncounted and do not make COUNT an error.
            if (f == QLatin1String("COUNT"))
                return Value::Num(static_cast<double>(xs.size()));
            if (error)
                return error;
            double acc = 0;
            if (f == QLatin1String("MIN") || f == QLatin1String("MAX")) {
                // MIN or MAX of no numbers is 0, not an error.
                if (xs.empty())
                    return Value::Num(0);
                acc = xs.front();
                for (double x : xs)
                    acc = f == QLatin1String("MIN") ? std::min(acc, x) : std::max(acc, x);
                return Value::Num(acc);
            }
            for (double x : xs)
                acc += x;
            if (f == QLatin1String("AVERAGE"))
                return xs.empty() ? Value::Err("#DIV/0!") : Finite(acc / static_cast<double>(xs.size()));
            return Finite(acc);
        }
        if (f == QLatin1String("ABS") && n.args.size() == 1) {
            auto v = Eval(*n.args[0]);
            if (!v)
                return std::nullopt;
            const Value x = ToNumber(*v);
            return x.IsError() ? x : Value::Num(std::fabs(x.number));
        }
        if (f == QLatin1String("ROUND") && n.args.size() == 2) {
            auto v = Eval(*n.args[0]);
            auto d = Eval(*n.args[1]);
            if (!v || !d)
                return std::nullopt;
            const Value x = ToNumber(*v);
            const Value digits = ToNumber(*d);
            if (x.IsError())
                return x;
            if (digits.IsError())
                return digits;
            // The digit count is clamped to -300..300 and truncated toward zero, so ROUND(x,1.9)
            // rounds to one place. std::round takes halves away from zero, so ROUND(2.5,0) is 3,
            // and a product that overflows gives #NUM! through Finite.
            const double k = std::pow(10.0, std::trunc(std::clamp(digits.number, -300.0, 300.0)));
            return Finite(std::round(x.number * k) / k);
        }
        if (f == QLatin1String("ISNUMBER") && n.args.size() == 1) {
            auto v = Eval(*n.args[0]);
            if (!v)
                return std::nullopt;
            // A reference to an empty cell reads as 0 in arithmetic but is no number here.
            if (n.args[0]->op == Op::Ref) {
                // This reads the same shifted cell as Eval did, but without the empty-to-0
                // conversion.
                auto raw = m_ctx.CellValue(Moved(n.args[0]->ref).row, Moved(n.args[0]->ref).col);
                if (!raw)
                    return std::nullopt;
                return Value::Boolean(raw->kind == Value::Kind::Number);
            }
            return Value::Boolean(v->kind == Value::Kind::Number);
        }
        if (f == QLatin1String("IF") && (n.args.size() == 2 || n.args.size() == 3)) {
            auto c = Eval(*n.args[0]);
            if (!c)
                return std::nullopt;
            if (c->IsError())
                return c;
            bool truth = false;
            // Text works as a condition only when it spells TRUE or FALSE, in any case; other text
            // is #VALUE!.
            if (c->kind == Value::Kind::Text) {
                if (c->text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
                    truth = true;
                else if (c->text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0)
                    return Value::Err("#VALUE!");
            } else {
                // Numbers, logicals and empty values are true when nonzero.
                truth = c->number != 0;
            }
            if (truth)
                return Eval(*n.args[1]);
            // Only the chosen branch is evaluated, so an unknown value in the other branch does
            // not matter. With two arguments, a false condition gives FALSE.
            return n.args.size() == 3 ? Eval(*n.args[2]) : std::optional<Value>(Value::Boolean(false));
        }
        // This is also reached when a known function has the wrong count of arguments, such as
        // ROUND with one.
        return std::nullopt; // a function we do not know
    }

    FormulaContext& m_ctx;
    int m_dr;
    int m_dc;
};

} // namespace

// Works on the text alone: quoted texts are copied unchanged, words that read as cells are
// rewritten, and every other character passes through.
QString MovedFormula(const QString& text, int rowOffset, int colOffset) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) { // texts stay as they are
            // An unclosed text is copied to the end. A doubled quote closes one text and opens the
            // next, which copies the same characters.
            const qsizetype end = text.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = end < 0 ? text.size() : end + 1;
            out += text.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('$') || c == QLatin1Char('_')) {
            qsizetype j = i;
            while (j < text.size() && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('$') ||
                                       text[j] == QLatin1Char('_') || text[j] == QLatin1Char('.')))
                ++j;
            const QString word = text.mid(i, j - i);
            qsizetype k = j;
            while (k < text.size() && text[k].isSpace())
                ++k;
            const bool call = k < text.size() && text[k] == QLatin1Char('(');
            const bool sheetName = j < text.size() && text[j] == QLatin1Char('!');
            // Function names and names before "!" stay unchanged even when they read as cells,
            // such as LOG10 before "(".
            auto ref = call || sheetName ? std::nullopt : ParseCell(word);
            if (ref) {
                if (!ref->absRow)
                    ref->row += rowOffset;
                if (!ref->absCol)
                    ref->col += colOffset;
                // A reference moved off the sheet is written as #REF!, for example A1 moved up by
                // one row.
                if (ref->row < 1 || ref->row > kMaxRow || ref->col < 1 || ref->col > kMaxColumn) {
                    out += QStringLiteral("#REF!");
                } else {
                    // The cell is rebuilt from its numbers, so letters come out upper case: "b4"
                    // moved down one row becomes "B5".
                    out += (ref->absCol ? QStringLiteral("$") : QString()) + ColumnName(ref->col) +
                           (ref->absRow ? QStringLiteral("$") : QString()) + QString::number(ref->row);
                }
            } else {
                out += word;
            }
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// These are defined here, where Node is complete, as unique_ptr to an incomplete type requires.
Formula::Formula(std::unique_ptr<Node> root) : m_root(std::move(root)) {}
Formula::~Formula() = default;
Formula::Formula(Formula&&) noexcept = default;

std::optional<Formula> Formula::Parse(const QString& text) {
    Parser p(text);
    auto root = p.ParseAll();
    if (!root)
        return std::nullopt;
    return Formula(std::move(root));
}

std::optional<Value> Formula::Evaluate(FormulaContext& context, int rowOffset, int colOffset) const {
    Evaluator e(context, rowOffset, colOffset);
    // Parse creates a Formula only from a non-null tree, so dereferencing m_root is valid for a
    // parsed Formula.
    return e.Eval(*m_root);
}

} // namespace vmc::xlsx
