#pragma once
// The defined names of a workbook (<definedNames> of xl/workbook.xml):
// named cells and areas, print areas and print titles. Each keeps its scope
// (a sheet index, or the whole workbook) and its formula text.
#include "excel/CellRef.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace velt::excel {

struct FormulaRef;

struct DefinedName {
    std::string name;
    std::optional<int> localSheet;                          // 0-based sheet index; none for workbook scope
    std::string formula;                                    // e.g. 'Отечественный'!$B$9
    std::vector<std::pair<std::string, std::string>> attrs; // hidden, comment, ...
};

// Where a name points: the sheet name and area of its first (or only) reference.
struct NamedArea {
    std::string sheet;
    Area area;
};

class DefinedNames {
  public:
    void load(pugi::xml_node definedNames);
    void save(pugi::xml_node workbookRoot) const; // replaces <definedNames>

    // Looks a name up as a sheet's Range(name) does: a name scoped to that
    // sheet first, then a workbook name. Names compare without ASCII case.
    const DefinedName* find(const std::string& name, int sheetIndex) const;
    // The area the name refers to; none for constants, formulas and other workbooks.
    static std::optional<NamedArea> Resolve(const DefinedName& dn);

    void rewrite(const std::function<bool(FormulaRef&)>& fn);
    // A sheet was inserted at index `at` (0-based): scopes at or after it move.
    void sheetInserted(int at);

    std::vector<DefinedName> names;
};

} // namespace velt::excel
