#pragma once
// Inside a workbook: the parsed parts and the indexes over them.
#include "platform/workbook/Workbook.h"

#include <map>
#include <pugixml.hpp>
#include <string>

namespace vmc {

struct Workbook::Impl {
    struct FormulaCell {
        std::shared_ptr<const xlsx::Formula> formula; // null: not understood, the stored value stands
        int dr = 0;                                   // offset from the cell that holds the text
        int dc = 0;
    };
    struct Sheet {
        QString name;
        std::string part;
        pugi::xml_document doc;
        pugi::xml_node sheetData;
        std::map<int, pugi::xml_node> rows;
        std::map<std::pair<int, int>, pugi::xml_node> cells;
        std::map<std::pair<int, int>, FormulaCell> formulas;
        std::map<int, int> colStyle; // column -> style of cells created there
        bool dirty = false;
    };

    xlsx::Parts parts;
    std::string workbookPart;
    std::string stylesPart;
    pugi::xml_document workbookXml;
    pugi::xml_document styles;
    bool stylesDirty = false;
    bool formulasRemoved = false;
    std::vector<std::unique_ptr<Sheet>> sheets;
    std::vector<QString> shared;
    std::vector<std::uint32_t> theme; // the theme's colour scheme, in the order cells name them

    // Styles.
    std::map<int, QString> numFmts;
    std::vector<pugi::xml_node> fonts, fills, borders, xfs;

    const std::string* Part(const std::string& name) const;
    void SetPart(const std::string& name, std::string data);
    void RemovePart(const std::string& name);

    bool Load(QString* error);
    void LoadStyles();
    void IndexSheet(Sheet& s);

    Sheet* SheetAt(int sheet) const;
    pugi::xml_node CellNode(const Sheet& s, int row, int col) const;
    pugi::xml_node MakeCell(Sheet& s, int row, int col);
    int StyleIndex(const Sheet& s, int row, int col) const;
    xlsx::Value StoredValue(pugi::xml_node c) const;
    xlsx::Value Evaluated(const Sheet& s, int row, int col) const;
    void ClearValue(Sheet& s, int row, int col, pugi::xml_node c);
    void Recalculate();

    // Styles (WorkbookStyles.cpp).
    std::uint32_t ColorOf(pugi::xml_node color, std::uint32_t fallback) const;
    std::optional<std::uint32_t> FillOf(int styleIndex) const;
    int FillStyle(int styleIndex, std::uint32_t rgb);
    xlsx::CellFormat Format(int styleIndex) const;
    QString NumberFormat(int styleIndex) const;
};

namespace xlsx {
// Element and attribute names without a namespace prefix.
const char* Local(const char* name);
pugi::xml_node Child(pugi::xml_node n, const char* local);
std::string Prefixed(pugi::xml_node sibling, const char* local);
// Shows a number the way the number format code says.
QString FormatNumber(double v, const QString& code);
} // namespace xlsx

} // namespace vmc
