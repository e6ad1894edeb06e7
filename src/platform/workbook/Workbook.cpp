/*
 * Holds an xlsx workbook as its list of zip parts plus parsed XML for the workbook, its styles and
 * each worksheet; cell values and formats are read and edited in that XML, and the parts are
 * written back out. Impl::Load finds the workbook part through the package relationships, reads
 * shared strings and theme colours, and builds one Sheet per worksheet, which IndexSheet maps row
 * by row and cell by cell to XML nodes and parsed formulas. Edits go through MakeCell and
 * ClearValue, which keep those maps and the XML in step and mark the sheet dirty. Values are read
 * through SheetContext, which evaluates formulas, caching results and stopping at cycles. ToBytes
 * recalculates stored formula values, reserializes only changed parts, asks for a full
 * recalculation on load and drops the calculation chain once a formula has been removed.
 */
#include "platform/workbook/Workbook.h"

#include "platform/AtomicFile.h"
#include "platform/CNumber.h"
#include "platform/workbook/LockFiles.h"
#include "platform/workbook/WorkbookImpl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>
#include <sstream>

namespace vmc {

using namespace xlsx;

namespace xlsx {

// Strips a namespace prefix, so names match whatever prefix the file uses; "x:row" gives "row",
// and "row" stays "row".
const char* Local(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Returns the first element child with that local name, or a null node; pugixml calls on a null
// node give empty results, so callers can chain through a missing child.
pugi::xml_node Child(pugi::xml_node n, const char* local) {
    for (pugi::xml_node c : n.children())
        if (c.type() == pugi::node_element && std::strcmp(Local(c.name()), local) == 0)
            return c;
    return {};
}

// A new element's name with the prefix its neighbours use.
std::string Prefixed(pugi::xml_node sibling, const char* local) {
    // For example, a sibling named "x:row" and the local name "c" give "x:c"; an unprefixed
    // sibling gives plain "c".
    const char* name = sibling.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, static_cast<std::size_t>(colon - name + 1)) + local : std::string(local);
}

} // namespace xlsx

namespace {

// Keeps the XML declaration and whitespace-only text, so a cell text made only of spaces survives
// being read and written.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;
// Limits how many formula cells SheetContext will have open at once while it follows references.
constexpr int kMaxFormulaDepth = 200;

// Raw format adds no indentation, so the whitespace inside texts stays as it was read.
std::string Serialized(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

bool Is(pugi::xml_node n, const char* local) {
    return n.type() == pugi::node_element && std::strcmp(Local(n.name()), local) == 0;
}

// "xl/" + "worksheets/sheet1.xml", "/xl/x.xml" and "../x.xml" alike.
std::string Resolve(const std::string& base, const std::string& target) {
    // Absolute targets lose their leading slash; relative targets are joined to the base part's
    // folder, and any ".." left above the package root is dropped. For example, base
    // "xl/workbook.xml" with target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and
    // target "../x.xml" gives "x.xml".
    QString t = QString::fromStdString(target);
    if (t.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(t.mid(1)).toStdString();
    const QString dir = QString::fromStdString(base).section(QLatin1Char('/'), 0, -2);
    QString joined = QDir::cleanPath(dir.isEmpty() ? t : dir + QLatin1Char('/') + t);
    while (joined.startsWith(QLatin1String("../")))
        joined = joined.mid(3);
    return joined.toStdString();
}

// For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string RelsOf(const std::string& part) {
    const auto slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

bool EndsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Characters XML 1.0 cannot hold are left out of texts put into cells.
QString XmlSafe(const QString& s) {
    // Keeps tab, newline and carriage return among the control characters and drops U+FFFE and
    // U+FFFF; it works on UTF-16 units, so surrogate units pass through unchanged.
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            if (c.unicode() != 0xFFFE && c.unicode() != 0xFFFF)
                out += c;
    return out;
}

// Joins the pieces in document order with nothing between them.
QString TextOf(pugi::xml_node si) {
    // Plain <t>, or runs <r><t>; phonetic hints <rPh> are not part of the text.
    QString s;
    for (pugi::xml_node c : si.children()) {
        if (Is(c, "t"))
            s += QString::fromUtf8(c.text().get());
        else if (Is(c, "r"))
            if (pugi::xml_node t = Child(c, "t"))
                s += QString::fromUtf8(t.text().get());
    }
    return s;
}

// Evaluates formulas on one sheet for Formula::Evaluate. It caches results in m_done for its own
// lifetime, and those results would go stale after an edit, so Evaluated and Recalculate each
// build a new context.
class SheetContext final : public FormulaContext {
public:
    SheetContext(const Workbook::Impl& wb, const Workbook::Impl::Sheet& s) : m_wb(wb), m_s(s) {}

    // Returns the cached result if there is one. A cell with no parsed formula gives its stored
    // value, or an empty Value when there is no cell. Otherwise the formula is evaluated with its
    // shared-formula offset dr, dc, and the result is cached. nullopt means the cell is already
    // open higher up the chain (a cycle), or 200 formulas are open.
    std::optional<Value> CellValue(int row, int col) override {
        const auto key = std::make_pair(row, col);
        if (auto it = m_done.find(key); it != m_done.end())
            return it->second;
        const auto f = m_s.formulas.find(key);
        if (f == m_s.formulas.end() || !f->second.formula) {
            const pugi::xml_node c = m_wb.CellNode(m_s, row, col);
            return c ? m_wb.StoredValue(c) : Value{};
        }
        // For example, with A1 = B1+1 and B1 = A1: evaluating A1 marks it busy, B1 then asks for
        // A1, finds it busy and gets nullopt.
        if (m_busy.count(key) || m_busy.size() >= kMaxFormulaDepth)
            return std::nullopt; // a cycle, or a chain too long to follow
        m_busy.insert(key);
        auto v = f->second.formula->Evaluate(*this, f->second.dr, f->second.dc);
        m_busy.erase(key);
        m_done[key] = v;
        return v;
    }

    // Visits only cells present in the sheet's XML, row by row and left to right, so empty
    // positions are not passed to fn. All keys are gathered before any value is computed, and the
    // walk returns false at the first value that cannot be worked out.
    bool ForEachCell(const CellRange& r, const std::function<void(const Value&)>& fn) override {
        std::vector<std::pair<int, int>> keys;
        for (auto it = m_s.cells.lower_bound({r.first.row, 0}); it != m_s.cells.end() && it->first.first <= r.last.row;
             ++it)
            if (it->first.second >= r.first.col && it->first.second <= r.last.col)
                keys.push_back(it->first);
        for (const auto& [row, col] : keys) {
            auto v = CellValue(row, col);
            if (!v)
                return false;
            fn(*v);
        }
        return true;
    }

private:
    const Workbook::Impl& m_wb;
    const Workbook::Impl::Sheet& m_s;
    // Caches each finished result by (row, col).
    std::map<std::pair<int, int>, std::optional<Value>> m_done;
    // Holds the cells being evaluated on the current chain of references.
    std::set<std::pair<int, int>> m_busy;
};

} // namespace

// ---- parts

const std::string* Workbook::Impl::Part(const std::string& name) const {
    // Searches by exact name. The returned pointer points into parts, so a later SetPart that adds
    // a part or a RemovePart can invalidate it.
    for (const auto& [n, data] : parts)
        if (n == name)
            return &data;
    return nullptr;
}

// Replaces content in place, so the part keeps its position in the container; a new name goes at
// the end.
void Workbook::Impl::SetPart(const std::string& name, std::string data) {
    for (auto& [n, content] : parts)
        if (n == name) {
            content = std::move(data);
            return;
        }
    parts.emplace_back(name, std::move(data));
}

// Removes only the first part of that name, and ignores a name that is not there.
void Workbook::Impl::RemovePart(const std::string& name) {
    for (auto it = parts.begin(); it != parts.end(); ++it)
        if (it->first == name) {
            parts.erase(it);
            return;
        }
}

// Starts from a default workbook path for when the package relationships name none or do not
// parse; each officeDocument relationship overrides it, so the last one wins.
bool Workbook::Impl::Load(QString* error) {
    workbookPart = "xl/workbook.xml";
    if (const std::string* rels = Part("_rels/.rels")) {
        pugi::xml_document doc;
        if (doc.load_buffer(rels->data(), rels->size(), kParse))
            for (pugi::xml_node r : doc.document_element().children())
                if (Is(r, "Relationship") && EndsWith(r.attribute("Type").value(), "/officeDocument"))
                    workbookPart = Resolve("", r.attribute("Target").value());
    }
    const std::string* wb = Part(workbookPart);
    // Needs a non-null error, which FromParts always passes. A missing part, XML that does not
    // parse, or a different root element all give this one message.
    if (!wb || !workbookXml.load_buffer(wb->data(), wb->size(), kParse) || !Is(workbookXml.document_element(), "workbook")) {
        *error = QStringLiteral("not a workbook (no workbook part)");
        return false;
    }

    // Maps each relationship id to its type and resolved part path; a repeated id keeps the last
    // entry.
    std::map<std::string, std::pair<std::string, std::string>> rels; // id -> type, part
    if (const std::string* r = Part(RelsOf(workbookPart))) {
        pugi::xml_document doc;
        if (doc.load_buffer(r->data(), r->size(), kParse))
            for (pugi::xml_node n : doc.document_element().children())
                if (Is(n, "Relationship"))
                    rels[n.attribute("Id").value()] = {n.attribute("Type").value(),
                                                       Resolve(workbookPart, n.attribute("Target").value())};
    }
    // Recognises styles, shared strings and theme by the end of the relationship type, whatever
    // URI comes before it; the map is walked in id order.
    for (const auto& [id, rel] : rels) {
        if (EndsWith(rel.first, "/styles"))
            stylesPart = rel.second;
        else if (EndsWith(rel.first, "/sharedStrings")) {
            if (const std::string* sst = Part(rel.second)) {
                pugi::xml_document doc;
                if (doc.load_buffer(sst->data(), sst->size(), kParse))
                    for (pugi::xml_node si : doc.document_element().children())
                        if (Is(si, "si"))
                            shared.push_back(TextOf(si));
            }
        } else if (EndsWith(rel.first, "/theme")) {
            if (const std::string* th = Part(rel.second)) {
                pugi::xml_document doc;
                if (doc.load_buffer(th->data(), th->size(), kParse)) {
                    // Uses the first clrScheme anywhere in the theme, whatever its prefix. Each
                    // child element gives one colour, from srgbClr val or sysClr lastClr, or 0
                    // when it has neither.
                    const pugi::xml_node scheme = doc.select_node("//*[local-name()='clrScheme']").node();
                    std::vector<std::uint32_t> colors;
                    for (pugi::xml_node c : scheme.children()) {
                        if (c.type() != pugi::node_element)
                            continue;
                        std::uint32_t v = 0;
                        for (pugi::xml_node k : c.children()) {
                            const char* hex = Is(k, "srgbClr") ? k.attribute("val").value()
                                                               : (Is(k, "sysClr") ? k.attribute("lastClr").value() : "");
                            // Turns hex such as "336699" into 0x336699, keeping only the low 24
                            // bits.
                            if (*hex)
                                v = static_cast<std::uint32_t>(QByteArray(hex).toUInt(nullptr, 16) & 0xFFFFFF);
                        }
                        colors.push_back(v);
                    }
                    // Cells number the scheme light-dark where the scheme lists dark-light.
                    if (colors.size() >= 4) {
                        // For example, scheme order dk1, lt1, dk2, lt2 becomes lt1, dk1, lt2, dk2.
                        std::swap(colors[0], colors[1]);
                        std::swap(colors[2], colors[3]);
                    }
                    theme = colors;
                }
            }
        }
    }
    LoadStyles();

    // Takes sheets in the order the workbook lists them, so sheet number 1 is the first sheet
    // listed there.
    const pugi::xml_node sheetsNode = Child(workbookXml.document_element(), "sheets");
    for (pugi::xml_node sh : sheetsNode.children()) {
        if (!Is(sh, "sheet"))
            continue;
        std::string id;
        // Takes the relationship id from a prefixed attribute whose local name is "id"; the
        // unprefixed sheetId is not taken.
        for (pugi::xml_attribute a : sh.attributes())
            if (std::strcmp(Local(a.name()), "id") == 0 && std::strchr(a.name(), ':'))
                id = a.value();
        const auto rel = rels.find(id);
        if (rel == rels.end() || !EndsWith(rel->second.first, "/worksheet"))
            continue; // chart sheets and the like are no worksheets
        const std::string* data = Part(rel->second.second);
        // A sheet whose part is absent is skipped, while one whose XML is damaged fails the whole
        // load.
        if (!data)
            continue;
        auto s = std::make_unique<Sheet>();
        s->name = QString::fromUtf8(sh.attribute("name").value());
        s->part = rel->second.second;
        if (!s->doc.load_buffer(data->data(), data->size(), kParse) || !Is(s->doc.document_element(), "worksheet")) {
            *error = QStringLiteral("damaged sheet \"%1\"").arg(s->name);
            return false;
        }
        // Each Sheet is held on the heap, so references to it stay valid as the list grows.
        IndexSheet(*s);
        sheets.push_back(std::move(s));
    }
    if (sheets.empty()) {
        *error = QStringLiteral("the workbook has no sheet");
        return false;
    }
    return true;
}

// Builds the row, cell, column-style and formula maps for one sheet. It also writes in any missing
// "r" attributes, so later edits can place new rows and cells by number.
void Workbook::Impl::IndexSheet(Sheet& s) {
    pugi::xml_node ws = s.doc.document_element();
    s.sheetData = Child(ws, "sheetData");
    if (!s.sheetData) {
        // A sheet without cells still gets its place for new ones, ahead of what must follow it.
        pugi::xml_node after;
        for (const char* before : {"sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios", "autoFilter",
                                   "sortState", "dataConsolidate", "customSheetViews", "mergeCells", "phoneticPr",
                                   "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions",
                                   "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
                                   "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing",
                                   "legacyDrawing", "legacyDrawingHF", "picture", "oleObjects", "controls",
                                   "webPublishItems", "tableParts", "extLst"})
            if ((after = Child(ws, before)))
                break;
        // Uses the root's own prefix, so the new element sits in the same namespace as its
        // siblings.
        const std::string name = Prefixed(ws, "sheetData");
        s.sheetData = after ? ws.insert_child_before(name.c_str(), after) : ws.append_child(name.c_str());
    }
    if (pugi::xml_node cols = Child(ws, "cols"))
        for (pugi::xml_node col : cols.children())
            if (Is(col, "col") && col.attribute("style")) {
                // Expands each styled <col> span into single columns, clamped to 1..kMaxColumn and
                // at most 16384 columns; for example, min 2, max 4, style 7 gives colStyle[2..4] =
                // 7.
                const int lo = std::max(1, col.attribute("min").as_int());
                const int hi = std::min(kMaxColumn, col.attribute("max").as_int());
                for (int c = lo; c <= hi && c - lo < 16384; ++c)
                    s.colStyle[c] = col.attribute("style").as_int();
            }

    std::map<int, std::pair<CellRef, std::shared_ptr<const Formula>>> sharedMasters;
    std::vector<std::pair<std::pair<int, int>, int>> sharedUsers;
    int lastRow = 0;
    for (pugi::xml_node row : s.sheetData.children()) {
        if (!Is(row, "row"))
            continue;
        int r = row.attribute("r").as_int();
        // Rows must rise. A row whose "r" is not above the previous row, or is beyond kMaxRow,
        // stays in the XML but is left out of the maps. A row with no "r" gets the next number
        // written in. For example, rows r=3, (none), r=2 are indexed as 3 and 4, and the third is
        // skipped.
        if (r <= lastRow || r > kMaxRow) {
            if (row.attribute("r") || lastRow >= kMaxRow)
                continue; // out of order or beyond the sheet: not ours to index
            r = lastRow + 1;
            row.append_attribute("r") = r;
        }
        lastRow = r;
        s.rows[r] = row;
        int lastCol = 0;
        for (pugi::xml_node c : row.children()) {
            if (!Is(c, "c"))
                continue;
            int col = 0;
            if (pugi::xml_attribute ra = c.attribute("r")) {
                const auto ref = ParseCell(QString::fromUtf8(ra.value()));
                // Cells follow the same rule. A cell whose reference names another row or does not
                // move right is skipped, and a cell with no "r" is numbered after the last one and
                // given its name.
                if (!ref || ref->row != r || ref->col <= lastCol)
                    continue;
                col = ref->col;
            } else {
                col = lastCol + 1;
                if (col > kMaxColumn)
                    continue;
                c.append_attribute("r") = CellName(r, col).toUtf8().constData();
            }
            lastCol = col;
            s.cells[{r, col}] = c;
            const pugi::xml_node f = Child(c, "f");
            if (!f)
                continue;
            const std::string type = f.attribute("t").value();
            // The text of a shared formula sits only in its master cell, the one with non-empty
            // text; the other cells carry only the si number. Users are resolved after the whole
            // sheet is read, so their order in the file does not matter.
            if (type == "shared" && f.attribute("si")) {
                const int si = f.attribute("si").as_int();
                const QString text = QString::fromUtf8(f.text().get());
                if (!text.trimmed().isEmpty()) {
                    auto parsed = Formula::Parse(text);
                    // A master whose text does not parse stores a null formula, so its users get
                    // no formula either.
                    sharedMasters[si] = {CellRef{r, col}, parsed ? std::make_shared<const Formula>(std::move(*parsed))
                                                                 : nullptr};
                }
                sharedUsers.push_back({{r, col}, si});
                continue;
            }
            // Array and data-table formulas (other t values) and texts that do not parse still get
            // an entry with no formula. The cell then reads its stored value, and Recalculate
            // leaves it alone.
            FormulaCell fc;
            if (type.empty() || type == "normal")
                if (auto parsed = Formula::Parse(QString::fromUtf8(f.text().get())))
                    fc.formula = std::make_shared<const Formula>(std::move(*parsed));
            s.formulas[{r, col}] = fc;
        }
    }
    // Each user, the master included, gets the master's formula and its offset from the master;
    // for example, master C2 and user C5 give dr = 3, dc = 0. An si with no master leaves the cell
    // with no formula.
    for (const auto& [key, si] : sharedUsers) {
        FormulaCell fc;
        if (auto m = sharedMasters.find(si); m != sharedMasters.end()) {
            fc.formula = m->second.second;
            fc.dr = key.first - m->second.first.row;
            fc.dc = key.second - m->second.first.col;
        }
        s.formulas[key] = fc;
    }
}

// ---- cells

Workbook::Impl::Sheet* Workbook::Impl::SheetAt(int sheet) const {
    // Takes 1-based sheet numbers, and returns null outside 1..size.
    if (sheet < 1 || sheet > static_cast<int>(sheets.size()))
        return nullptr;
    return sheets[static_cast<std::size_t>(sheet - 1)].get();
}

pugi::xml_node Workbook::Impl::CellNode(const Sheet& s, int row, int col) const {
    const auto it = s.cells.find({row, col});
    return it == s.cells.end() ? pugi::xml_node() : it->second;
}

// Looks for the style in this order: the cell's own s attribute, then the row's s but only when
// customFormat is set, then the column style, then 0. An existing cell with no s gives 0 and does
// not fall back to its row or column.
int Workbook::Impl::StyleIndex(const Sheet& s, int row, int col) const {
    if (const pugi::xml_node c = CellNode(s, row, col))
        return c.attribute("s").as_int();
    if (const auto r = s.rows.find(row); r != s.rows.end() && r->second.attribute("customFormat").as_bool())
        return r->second.attribute("s").as_int();
    if (const auto c = s.colStyle.find(col); c != s.colStyle.end())
        return c->second;
    return 0;
}

// Returns the existing cell, or creates one in row and column order. A new cell copies the style
// its empty position had, so it looks the same as before.
pugi::xml_node Workbook::Impl::MakeCell(Sheet& s, int row, int col) {
    if (pugi::xml_node c = CellNode(s, row, col))
        return c;
    const int style = StyleIndex(s, row, col);
    pugi::xml_node rowNode;
    if (const auto it = s.rows.find(row); it != s.rows.end()) {
        rowNode = it->second;
    } else {
        // Inserts a new row before the next higher row, which keeps rows ascending as IndexSheet
        // expects.
        const auto next = s.rows.upper_bound(row);
        const std::string name = Prefixed(s.sheetData, "row");
        rowNode = next == s.rows.end() ? s.sheetData.append_child(name.c_str())
                                       : s.sheetData.insert_child_before(name.c_str(), next->second);
        rowNode.append_attribute("r") = row;
        s.rows[row] = rowNode;
    }
    rowNode.remove_attribute("spans"); // only a hint, and it would no longer hold
    pugi::xml_node before;
    // Uses the first indexed cell to the right in the same row as the insertion point; the loop
    // body runs at most once.
    for (auto it = s.cells.upper_bound({row, col}); it != s.cells.end() && it->first.first == row; ++it) {
        before = it->second;
        break;
    }
    const std::string name = Prefixed(s.sheetData, "c");
    pugi::xml_node c = before ? rowNode.insert_child_before(name.c_str(), before) : rowNode.append_child(name.c_str());
    c.append_attribute("r") = CellName(row, col).toUtf8().constData();
    if (style != 0)
        c.append_attribute("s") = style;
    s.cells[{row, col}] = c;

    // Keep the sheet's stated extent around its cells.
    if (pugi::xml_node dim = Child(s.doc.document_element(), "dimension")) {
        // Widens only a ref that parses; for example, A1:D10 and a new cell at F12 give A1:F12.
        if (auto r = ParseRange(QString::fromUtf8(dim.attribute("ref").value()))) {
            r->first.row = std::min(r->first.row, row);
            r->first.col = std::min(r->first.col, col);
            r->last.row = std::max(r->last.row, row);
            r->last.col = std::max(r->last.col, col);
            const QString ref = CellName(r->first.row, r->first.col) + QLatin1Char(':') + CellName(r->last.row, r->last.col);
            dim.attribute("ref").set_value(ref.toUtf8().constData());
        }
    }
    // Marks the sheet dirty, which makes ToBytes reserialize it.
    s.dirty = true;
    return c;
}

// Decodes a cell by its t attribute: an inline string from <is>, a shared-string index, a formula
// string, a boolean, an error, and otherwise a number if ParseC accepts the text, or else the text
// itself. inlineStr is checked first because it has no <v>.
Value Workbook::Impl::StoredValue(pugi::xml_node c) const {
    const std::string t = c.attribute("t").value();
    const pugi::xml_node v = Child(c, "v");
    const QString text = QString::fromUtf8(v.text().get());
    if (t == "inlineStr") {
        const pugi::xml_node is = Child(c, "is");
        return is ? Value::Str(TextOf(is)) : Value{};
    }
    if (!v)
        return {};
    if (t == "s") {
        bool ok = false;
        const qlonglong i = text.trimmed().toLongLong(&ok);
        // A shared index that does not parse or is out of range gives an empty string.
        return ok && i >= 0 && i < static_cast<qlonglong>(shared.size()) ? Value::Str(shared[static_cast<std::size_t>(i)])
                                                                          : Value::Str({});
    }
    if (t == "str")
        return Value::Str(text);
    if (t == "b")
        return Value::Boolean(text.trimmed() == QLatin1String("1") || text.trimmed() == QLatin1String("true"));
    if (t == "e")
        return Value{Value::Kind::Error, 0, text};
    if (const auto n = ParseC(text))
        return Value::Num(*n);
    return text.isEmpty() ? Value{} : Value::Str(text);
}

// Evaluates a parsed formula in a fresh context. When there is no parsed formula, or its value
// cannot be worked out, it falls back to the value stored in the file.
Value Workbook::Impl::Evaluated(const Sheet& s, int row, int col) const {
    const auto f = s.formulas.find({row, col});
    if (f != s.formulas.end() && f->second.formula) {
        SheetContext ctx(*this, s);
        if (auto v = ctx.CellValue(row, col))
            return *v;
    }
    const pugi::xml_node c = CellNode(s, row, col);
    return c ? StoredValue(c) : Value{};
}

void Workbook::Impl::ClearValue(Sheet& s, int row, int col, pugi::xml_node c) {
    // The first cell of a shared formula holds its text: the other cells get their own copy.
    const pugi::xml_node f = Child(c, "f");
    // Runs when this cell is a shared master. Every other cell with the same si gets MovedFormula
    // of the master text by its offset from here (for example, 3, 0 for C5 under C2) and becomes a
    // plain formula with its own parsed copy.
    if (std::string(f.attribute("t").value()) == "shared" && !QString::fromUtf8(f.text().get()).trimmed().isEmpty()) {
        const QString text = QString::fromUtf8(f.text().get());
        const std::string si = f.attribute("si").value();
        for (auto& [key, node] : s.cells) {
            pugi::xml_node g = Child(node, "f");
            if (key == std::make_pair(row, col) || std::string(g.attribute("t").value()) != "shared" ||
                si != g.attribute("si").value())
                continue;
            const QString moved = MovedFormula(text, key.first - row, key.second - col);
            g.remove_attribute("t");
            g.remove_attribute("si");
            g.remove_attribute("ref");
            g.text().set(moved.toUtf8().constData());
            FormulaCell fc;
            if (auto parsed = Formula::Parse(moved))
                fc.formula = std::make_shared<const Formula>(std::move(*parsed));
            s.formulas[key] = fc;
        }
    }
    // Removes every formula, value and inline-string child and the type; the cell and its style
    // stay, so the cell is now empty.
    for (const char* child : {"f", "v", "is"})
        while (pugi::xml_node n = Child(c, child))
            c.remove_child(n);
    c.remove_attribute("t");
    // formulasRemoved tells ToBytes to drop the calculation chain.
    if (s.formulas.erase({row, col}))
        formulasRemoved = true;
    s.dirty = true;
}

// Writes each evaluable formula's result into its <v>, creating <v> after <f> when it is missing.
// Cells whose result cannot be worked out keep their stored value. One context per sheet shares
// cached results across that sheet's formulas.
void Workbook::Impl::Recalculate() {
    for (auto& sp : sheets) {
        Sheet& s = *sp;
        if (s.formulas.empty())
            continue;
        SheetContext ctx(*this, s);
        for (const auto& [key, fc] : s.formulas) {
            if (!fc.formula)
                continue;
            const auto v = ctx.CellValue(key.first, key.second);
            if (!v)
                continue;
            pugi::xml_node c = CellNode(s, key.first, key.second);
            pugi::xml_node vn = Child(c, "v");
            if (!vn) {
                const std::string name = Prefixed(c, "v");
                const pugi::xml_node f = Child(c, "f");
                vn = f ? c.insert_child_after(name.c_str(), f) : c.prepend_child(name.c_str());
            }
            c.remove_attribute("t");
            QString text;
            switch (v->kind) {
            case Value::Kind::Number:
                text = ShortestC(v->number);
                break;
            case Value::Kind::Empty:
                // An empty result is stored as the number 0.
                text = QStringLiteral("0");
                break;
            case Value::Kind::Bool:
                c.append_attribute("t") = "b";
                text = v->number != 0 ? QStringLiteral("1") : QStringLiteral("0");
                break;
            case Value::Kind::Text:
                c.append_attribute("t") = "str";
                // Text results go through XmlSafe, just like text put into cells.
                text = XmlSafe(v->text);
                break;
            case Value::Kind::Error:
                c.append_attribute("t") = "e";
                text = v->text;
                break;
            }
            vn.text().set(text.toUtf8().constData());
            s.dirty = true;
        }
    }
}

// ---- the public face

Workbook::Workbook(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Workbook::~Workbook() = default;

// Load needs a non-null message target, so it gets a local one. On failure the Impl is destroyed
// and only the message reaches the caller.
std::unique_ptr<Workbook> Workbook::FromParts(Parts parts, QString* error) {
    auto impl = std::make_unique<Impl>();
    impl->parts = std::move(parts);
    QString why;
    if (!impl->Load(&why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return std::unique_ptr<Workbook>(new Workbook(std::move(impl)));
}

std::unique_ptr<Workbook> Workbook::FromBytes(const QByteArray& bytes, QString* error) {
    Parts parts;
    QString why;
    if (!ReadPackage(bytes, &parts, &why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return FromParts(std::move(parts), error);
}

// Refuses before reading when another program's lock file names an owner, or when the file is
// larger than kMaxPackageSize. Other failures are prefixed with the file name.
std::unique_ptr<Workbook> Workbook::Open(const QString& path, QString* error) {
    QString why;
    if (const auto owner = ForeignLockOwner(path)) {
        why = QStringLiteral("%1 is open in another program (%2)").arg(QFileInfo(path).fileName(), *owner);
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("%1: %2").arg(path, f.errorString());
        } else if (f.size() > static_cast<qint64>(kMaxPackageSize)) {
            why = QStringLiteral("%1 is too large for a workbook").arg(path);
        } else if (auto wb = FromBytes(f.readAll(), &why)) {
            return wb;
        } else {
            why = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why);
        }
    }
    if (error)
        *error = why;
    return nullptr;
}

int Workbook::SheetCount() const { return static_cast<int>(d->sheets.size()); }

QString Workbook::SheetName(int sheet) const {
    const Impl::Sheet* s = d->SheetAt(sheet);
    return s ? s->name : QString();
}

// Text that ParseC reads as a number is stored as a number. Otherwise the old content is cleared
// and an inline string is written. Text that is empty after XmlSafe leaves the cell created but
// empty, with its style. Leading or trailing whitespace adds xml:space="preserve".
bool Workbook::SetValue(int sheet, const QString& cell, const QString& text) {
    if (const auto n = ParseC(text))
        return SetNumber(sheet, cell, *n);
    Impl::Sheet* s = d->SheetAt(sheet);
    const auto ref = ParseCell(cell);
    if (!s || !ref)
        return false;
    pugi::xml_node c = d->MakeCell(*s, ref->row, ref->col);
    d->ClearValue(*s, ref->row, ref->col, c);
    const QString safe = XmlSafe(text);
    if (safe.isEmpty())
        return true;
    c.append_attribute("t") = "inlineStr";
    pugi::xml_node t = c.append_child(Prefixed(c, "is").c_str()).append_child(Prefixed(c, "t").c_str());
    if (safe.front().isSpace() || safe.back().isSpace())
        t.append_attribute("xml:space") = "preserve";
    t.text().set(safe.toUtf8().constData());
    return true;
}

// Refuses NaN and infinities before any cell is made.
bool Workbook::SetNumber(int sheet, const QString& cell, double value) {
    Impl::Sheet* s = d->SheetAt(sheet);
    const auto ref = ParseCell(cell);
    if (!s || !ref || !std::isfinite(value))
        return false;
    pugi::xml_node c = d->MakeCell(*s, ref->row, ref->col);
    d->ClearValue(*s, ref->row, ref->col, c);
    c.append_child(Prefixed(c, "v").c_str()).text().set(ShortestC(value).toUtf8().constData());
    return true;
}

Value Workbook::ValueAt(int sheet, int row, int col) const {
    const Impl::Sheet* s = d->SheetAt(sheet);
    return s ? d->Evaluated(*s, row, col) : Value{};
}

Value Workbook::GetValue(int sheet, const QString& cell) const {
    const auto ref = ParseCell(cell);
    return ref ? ValueAt(sheet, ref->row, ref->col) : Value{};
}

// Text that ParseC accepts counts as a number; other kinds give nullopt.
std::optional<double> Workbook::GetNumber(int sheet, const QString& cell) const {
    const Value v = GetValue(sheet, cell);
    if (v.kind == Value::Kind::Number)
        return v.number;
    if (v.kind == Value::Kind::Text)
        return ParseC(v.text);
    return std::nullopt;
}

// For a shared-formula cell other than its master this is empty, because only the master holds the
// text.
QString Workbook::GetFormula(int sheet, const QString& cell) const {
    const Impl::Sheet* s = d->SheetAt(sheet);
    const auto ref = ParseCell(cell);
    if (!s || !ref)
        return {};
    const pugi::xml_node c = d->CellNode(*s, ref->row, ref->col);
    return QString::fromUtf8(Child(c, "f").text().get());
}

// Formats numbers with the number format of the cell's style; errors and text come back as their
// text.
QString Workbook::DisplayText(int sheet, int row, int col) const {
    const Impl::Sheet* s = d->SheetAt(sheet);
    if (!s)
        return {};
    const Value v = d->Evaluated(*s, row, col);
    switch (v.kind) {
    case Value::Kind::Number:
        return FormatNumber(v.number, d->NumberFormat(d->StyleIndex(*s, row, col)));
    case Value::Kind::Bool:
        return v.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Value::Kind::Empty:
        return {};
    default:
        return v.text;
    }
}

// Stores fills as 0xRRGGBB and returns them with red and blue swapped; for example, 0x336699 gives
// 0x996633. Gives -1 for a bad sheet or cell, and kNoFill when the style has no fill.
int Workbook::GetFillColor(int sheet, const QString& cell) const {
    const Impl::Sheet* s = d->SheetAt(sheet);
    const auto ref = ParseCell(cell);
    if (!s || !ref)
        return -1;
    const auto rgb = d->FillOf(d->StyleIndex(*s, ref->row, ref->col));
    if (!rgb)
        return kNoFill;
    return static_cast<int>(((*rgb >> 16) & 0xFF) | (*rgb & 0xFF00) | ((*rgb & 0xFF) << 16));
}

bool Workbook::SetFillColor(int sheet, const QString& cell, int color) {
    Impl::Sheet* s = d->SheetAt(sheet);
    const auto ref = ParseCell(cell);
    if (!s || !ref || color < 0 || color > 0xFFFFFF || !d->styles.document_element())
        return false;
    // Takes 0xBBGGRR and swaps it back to 0xRRGGBB; it needs a styles part, and FillStyle gives
    // the style index to use.
    const auto rgb = static_cast<std::uint32_t>(((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF));
    pugi::xml_node c = d->MakeCell(*s, ref->row, ref->col);
    const int style = d->FillStyle(c.attribute("s").as_int(), rgb);
    if (style < 0)
        return false;
    if (!c.attribute("s"))
        c.append_attribute("s");
    c.attribute("s") = style;
    s->dirty = true;
    return true;
}

xlsx::CellFormat Workbook::FormatAt(int sheet, int row, int col) const {
    const Impl::Sheet* s = d->SheetAt(sheet);
    return s ? d->Format(d->StyleIndex(*s, row, col)) : CellFormat{};
}

// Starts from 8.43 characters, replaced by defaultColWidth or by baseColWidth + 0.71. The first
// <col> span covering the column then sets its width, or gives 0 when it is hidden. The result is
// clamped to 0..255.
double Workbook::ColumnWidth(int sheet, int col) const {
    const Impl::Sheet* s = d->SheetAt(sheet);
    if (!s)
        return 0;
    const pugi::xml_node ws = s->doc.document_element();
    double width = 8.43;
    if (pugi::xml_node fmt = Child(ws, "sheetFormatPr")) {
        if (fmt.attribute("defaultColWidth"))
            width = fmt.attribute("defaultColWidth").as_double();
        else if (fmt.attribute("baseColWidth"))
            width = fmt.attribute("baseColWidth").as_double() + 0.71;
    }
    if (pugi::xml_node cols = Child(ws, "cols"))
        for (pugi::xml_node c : cols.children())
            if (Is(c, "col") && col >= c.attribute("min").as_int() && col <= c.attribute("max").as_int()) {
                if (c.attribute("hidden").as_bool())
                    return 0;
                if (c.attribute("width"))
                    width = c.attribute("width").as_double();
                break;
            }
    return std::clamp(width, 0.0, 255.0);
}

// Starts from 15 points or defaultRowHeight. An indexed row's ht replaces it, and a hidden row
// gives 0. The result is clamped to 0..409.5.
double Workbook::RowHeight(int sheet, int row) const {
    const Impl::Sheet* s = d->SheetAt(sheet);
    if (!s)
        return 0;
    double height = 15;
    if (pugi::xml_node fmt = Child(s->doc.document_element(), "sheetFormatPr"))
        if (fmt.attribute("defaultRowHeight"))
            height = fmt.attribute("defaultRowHeight").as_double();
    if (const auto r = s->rows.find(row); r != s->rows.end()) {
        if (r->second.attribute("hidden").as_bool())
            return 0;
        if (r->second.attribute("ht"))
            height = r->second.attribute("ht").as_double();
    }
    return std::clamp(height, 0.0, 409.5);
}

std::vector<CellRange> Workbook::MergedCells(int sheet) const {
    std::vector<CellRange> out;
    const Impl::Sheet* s = d->SheetAt(sheet);
    if (!s)
        return out;
    // Skips merge refs that do not parse.
    for (pugi::xml_node m : Child(s->doc.document_element(), "mergeCells").children())
        if (Is(m, "mergeCell"))
            if (const auto r = ParseRange(QString::fromUtf8(m.attribute("ref").value())))
                out.push_back(*r);
    return out;
}

QByteArray Workbook::ToBytes(QString* error) {
    // Recalculates first, because it marks sheets dirty, so the new values are in the XML before
    // it is serialized.
    d->Recalculate();
    for (const auto& s : d->sheets)
        if (s->dirty)
            d->SetPart(s->part, Serialized(s->doc));
    if (d->stylesDirty && !d->stylesPart.empty())
        d->SetPart(d->stylesPart, Serialized(d->styles));

    // The values stored with formulas we could not work out may be stale: the spreadsheet
    // program recalculates everything on opening.
    pugi::xml_node root = d->workbookXml.document_element();
    pugi::xml_node calc = Child(root, "calcPr");
    if (!calc) {
        // Places calcPr ahead of the first of these elements that exists, to keep the workbook's
        // child order; otherwise it goes last.
        pugi::xml_node before;
        for (const char* next : {"oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
                                 "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"})
            if ((before = Child(root, next)))
                break;
        const std::string name = Prefixed(root.first_child() ? root.first_child() : root, "calcPr");
        calc = before ? root.insert_child_before(name.c_str(), before) : root.append_child(name.c_str());
    }
    // Sets fullCalcOnLoad to "1", overwriting any value already there.
    if (!calc.attribute("fullCalcOnLoad"))
        calc.append_attribute("fullCalcOnLoad");
    calc.attribute("fullCalcOnLoad") = "1";
    d->SetPart(d->workbookPart, Serialized(d->workbookXml));

    // The calculation chain lists the formula cells; one that lost its formula would make the
    // spreadsheet program repair the file, and it rebuilds the chain itself.
    if (d->formulasRemoved) {
        // Removes every calcChain relationship and the part it points to, and rewrites the rels
        // only when one was found.
        const std::string relsPart = RelsOf(d->workbookPart);
        if (const std::string* r = d->Part(relsPart)) {
            pugi::xml_document doc;
            if (doc.load_buffer(r->data(), r->size(), kParse)) {
                std::vector<pugi::xml_node> drop;
                for (pugi::xml_node n : doc.document_element().children())
                    if (Is(n, "Relationship") && EndsWith(n.attribute("Type").value(), "/calcChain")) {
                        d->RemovePart(Resolve(d->workbookPart, n.attribute("Target").value()));
                        drop.push_back(n);
                    }
                for (pugi::xml_node n : drop)
                    doc.document_element().remove_child(n);
                if (!drop.empty())
                    d->SetPart(relsPart, Serialized(doc));
            }
        }
        // Drops the content-type override for the chain part as well.
        if (const std::string* ct = d->Part("[Content_Types].xml")) {
            pugi::xml_document doc;
            if (doc.load_buffer(ct->data(), ct->size(), kParse)) {
                std::vector<pugi::xml_node> drop;
                for (pugi::xml_node n : doc.document_element().children())
                    if (Is(n, "Override") && EndsWith(n.attribute("PartName").value(), "/calcChain.xml"))
                        drop.push_back(n);
                for (pugi::xml_node n : drop)
                    doc.document_element().remove_child(n);
                if (!drop.empty())
                    d->SetPart("[Content_Types].xml", Serialized(doc));
            }
        }
    }
    QString why;
    // An empty result means failure, and the reason from WritePackage is passed on.
    QByteArray out = WritePackage(d->parts, &why);
    if (out.isEmpty() && error)
        *error = why;
    return out;
}

// Tries name.xlsx, then name-2.xlsx up to name-9999.xlsx, and returns the path it wrote. Names
// locked by another program, or already present in any letter case, are skipped. Only an "already
// exists" failure moves on to the next name; any other failure stops.
QString Workbook::SaveAsNew(const QString& path, QString* error) {
    QString why;
    const QByteArray bytes = ToBytes(&why);
    if (bytes.isEmpty()) {
        if (error)
            *error = why;
        return {};
    }
    QString stem = QFileInfo(path).absoluteFilePath();
    if (stem.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        stem.chop(5);
    const QDir dir = QFileInfo(stem).absoluteDir();
    for (int n = 1; n <= 9999; ++n) {
        // For example, a path ending in Report.XLSX tries Report.xlsx first, then Report-2.xlsx in
        // the same folder.
        const QString candidate = n == 1 ? stem + QStringLiteral(".xlsx") : QStringLiteral("%1-%2.xlsx").arg(stem).arg(n);
        const QString name = QFileInfo(candidate).fileName();
        // A name taken in another case would be the same file to a Windows share of the folder.
        bool taken = ForeignLockOwner(candidate).has_value();
        // Compares each listed match with the candidate name, ignoring case.
        for (const QString& f : dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System))
            taken = taken || f.compare(name, Qt::CaseInsensitive) == 0;
        if (taken)
            continue;
        bool exists = false;
        if (WriteNewFile(candidate, bytes, &exists, &why))
            return candidate;
        if (!exists) {
            if (error)
                *error = why;
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("no free name for %1").arg(QFileInfo(stem).fileName());
    return {};
}

} // namespace vmc
