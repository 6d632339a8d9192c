#pragma once
// References inside formula texts (cell formulas, defined names, conditional
// formats, data validations, chart series), found and rewritten without
// evaluating the formula. Used when rows are inserted (every reference that
// points at moved cells moves with them) and when a sheet is renamed.
//
// Recognised: A1 cells and areas with or without '$', whole-row areas "3:5",
// whole-column areas "A:C", each optionally after a sheet prefix (Name! or
// 'Quoted name'!). Texts in double quotes, structured references in brackets
// and references into other workbooks ([1]Sheet!A1) are left as they are.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velt::excel {

struct FormulaRef {
    enum Kind { Cell, Area, Rows, Cols } kind = Cell;
    bool hasSheet = false;
    std::string sheet; // unquoted sheet name (may be "A:B" for a 3-D reference)
    std::int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool absR1 = false, absC1 = false, absR2 = false, absC2 = false;
    bool invalid = false; // set by a rewriter: the reference becomes #REF!
};

// Calls fn for each reference; when fn returns true the reference is written
// back from its (changed) fields, otherwise its original text is kept.
std::string RewriteFormula(std::string_view formula, const std::function<bool(FormulaRef&)>& fn);

// Sheet names compare without regard to ASCII case, as the spreadsheet does.
bool SameSheetName(std::string_view a, std::string_view b);

// The sheet prefix as written in a formula: quoted when needed.
std::string SheetPrefix(std::string_view sheetName);

// Rewriter for "insert count rows before row at on sheet": references to that
// sheet (explicit, or implicit when the formula lives on it) at or below the
// row move down, each end of an area by its own row (whichever is written
// first); areas that span the row grow. A reference whose upper end is
// pushed past the last row becomes #REF!; an area whose lower end alone is
// pushed past it ends at the last row.
std::function<bool(FormulaRef&)> ShiftRowsRewriter(std::string sheet, bool formulaOnSheet, std::int32_t at,
                                                   std::int32_t count);

// Shifts the rows of an A1 area text ("B5:C9", "$A$1") in place; false when
// the text is not an area. Space-separated lists (sqref) are handled too.
std::string ShiftSqref(std::string_view sqref, std::int32_t at, std::int32_t count);

} // namespace velt::excel
