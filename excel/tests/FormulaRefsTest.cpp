// Formula references when rows are inserted, and sheet prefixes: one line
// per case.
#include "excel/FormulaRefs.h"

#include <gtest/gtest.h>

namespace velt::excel {
namespace {

TEST(FormulaRefs, InsertingRowsMovesReferencesToTheSheet)
{
    struct Case {
        const char* formula;
        bool onSheet;
        const char* expected;
    };
    // Two rows inserted before row 4 of sheet "Data".
    const Case cases[] = {
        {"SUM(B2:B9)", true, "SUM(B2:B11)"},
        {"B3+B4", true, "B3+B6"},
        {"$B$6*2", true, "$B$8*2"},
        {"B6", false, "B6"}, // a formula on another sheet without a prefix means its own sheet
        {"Data!B6", false, "Data!B8"},
        {"data!B6", false, "data!B8"},
        {"'Data'!$B$6", false, "Data!$B$8"},
        {"Other!B6", false, "Other!B6"},
        {"SUM(Data!5:6)", false, "SUM(Data!7:8)"},
        {"SUM(Data!A:C)", false, "SUM(Data!A:C)"},
        {"\"Data!B6\"&Data!B6", false, "\"Data!B6\"&Data!B8"},
        {"LOG10(B5)", true, "LOG10(B7)"},
        {"N_Table+1.5E+3", true, "N_Table+1.5E+3"},
        {"[1]Data!B6", false, "[1]Data!B6"},
        {"Data!B1048575", false, "Data!#REF!"},
        // Each end of an area by its own row, whichever is written first.
        {"SUM(C10:A1)", true, "SUM(C12:A1)"},
        {"SUM(A1:C10)", true, "SUM(A1:C12)"},
        {"SUM(C10:A5)", true, "SUM(C12:A7)"},
        {"SUM(B3:B2)", true, "SUM(B3:B2)"},
        {"SUM(7:2)", true, "SUM(9:2)"},
        {"'Data'!C1048570:$I$1", false, "Data!C1048572:$I$1"},
        // Off the sheet: the upper end takes the reference, the lower one stops at the last row.
        {"Data!C1048575:$I$1", false, "Data!C1048576:$I$1"},
        {"Data!$I$1:C1048575", false, "Data!$I$1:C1048576"},
        {"Data!C1048575:A1048576", false, "Data!#REF!"},
        {"Data!A1048576:C1048575", false, "Data!#REF!"},
        {"SUM(Data!1048575:1048576)", false, "SUM(Data!#REF!)"},
        {"Table1[Column1]", true, "Table1[Column1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(RewriteFormula(c.formula, ShiftRowsRewriter("Data", c.onSheet, 4, 2)), c.expected);
    }
    EXPECT_EQ(ShiftSqref("B5:B6 A1 C3:C9", 4, 2), "B7:B8 A1 C3:C11");
}

TEST(FormulaRefs, SheetPrefixesAreQuotedWhenNeeded)
{
    EXPECT_EQ(SheetPrefix("Data"), "Data!");
    EXPECT_EQ(SheetPrefix("Отечественный репертуар"), "'Отечественный репертуар'!");
    EXPECT_EQ(SheetPrefix("It's"), "'It''s'!");
    EXPECT_EQ(SheetPrefix("AB12"), "'AB12'!");
    EXPECT_EQ(RewriteFormula("'It''s'!A5", ShiftRowsRewriter("It's", false, 1, 1)), "'It''s'!A6");
}

} // namespace
} // namespace velt::excel
