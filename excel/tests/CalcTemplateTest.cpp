// The report template as LibreOffice Calc saves it (data/calc_report.xltx,
// made by make_fixtures.py): Calc writes its own forms (booleans as
// "true"/"false", every row with its attributes, its own defined-name
// attributes). The engine fills it as the report does, and what it saves
// is read back by openpyxl and LibreOffice.
#include "excel/ObjectModel.h"
#include "excel/Workbook.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>

namespace velt::excel {
namespace {

using namespace velt::testing;

std::string NameFormula(const Workbook& wb, const std::string& name, int sheet = -1)
{
    const DefinedName* dn = wb.names().find(name, sheet);
    return dn ? dn->formula : std::string("<missing>");
}

class CalcTemplate : public ::testing::Test {
  protected:
    TempFolder dir;

    // Three songs at N_Table of the first sheet (two rows inserted below the
    // table's one row, as the report does), the period above the table, the
    // totals beside the caption; the workbook saved as filled.xlsx.
    std::filesystem::path Fill()
    {
        Application app;
        Workbook& wb = app.WorkbooksAdd(DataDir() / "calc_report.xltx");
        EXPECT_TRUE(wb.warnings().empty());
        SheetRef s = app.Sheets(1);
        const RangeRef table = s.Range("N_Table");
        const std::int32_t r = table.Row(), c = table.Column();
        s.Range(s.Cells(r + 1, c), s.Cells(r + 2, c + 8)).EntireRowInsert();
        RangeRef rows = s.Range(s.Cells(r, c), s.Cells(r + 2, c + 8));
        rows.setValue({"1", "Звезда",    "Цой",       "0:03:25", "4", "0:13:40", "", "Кино",        "",
                       "2", "'1/2",      "",          "0:02:00", "1", "0:02:00", "", "Кино",        "",
                       "3", "Yesterday", "McCartney", "0:01:30", "2", "0:03:00", "", "The Beatles", ""},
                      3, 9);
        for (int edge = xlEdgeLeft; edge <= xlInsideHorizontal; ++edge) {
            rows.Borders(edge).setLineStyle(xlContinuous);
            rows.Borders(edge).setWeight(xlThin);
        }
        s.Range("N_OutDate").setValue({"за Март месяц (квартал) 2005 г."}, 1, 1);
        s.Range("N_TotalCount").setValue({"7"}, 1, 1);
        s.Range("N_TotalTime").setValue({"0:18:40"}, 1, 1);
        const auto file = dir / "filled.xlsx";
        wb.save(file);
        return file;
    }
};

TEST_F(CalcTemplate, TheEngineFillsItAndMovesWhatLiesBelow)
{
    const auto back = Workbook::FromTemplate(Fill());
    ASSERT_EQ(back->sheetCount(), 2);
    EXPECT_EQ(back->package().contentType("xl/workbook.xml"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    const Worksheet& d = back->sheet(0);
    EXPECT_EQ(d.name, "Отечественный репертуар");
    EXPECT_EQ(CellText(d, back->strings(), 4, 2), "за Март месяц (квартал) 2005 г.");
    EXPECT_EQ(CellText(d, back->strings(), 8, 3), "Звезда");
    EXPECT_EQ(CellText(d, back->strings(), 9, 3), "1/2");
    EXPECT_EQ(CellText(d, back->strings(), 10, 9), "The Beatles");
    EXPECT_EQ(CellText(d, back->strings(), 11, 6), "7");
    // The totals caption and the signature lines moved down by two rows.
    EXPECT_EQ(CellText(d, back->strings(), 11, 2).rfind("Итого", 0), 0u);
    EXPECT_EQ(CellText(d, back->strings(), 13, 2).rfind("Руководитель", 0), 0u);
    EXPECT_EQ(NameFormula(*back, "N_Table"), "'Отечественный репертуар'!$B$8");
    EXPECT_EQ(NameFormula(*back, "N_TotalCount"), "'Отечественный репертуар'!$F$11");
    EXPECT_EQ(NameFormula(*back, "N_TotalTime"), "'Отечественный репертуар'!$G$11");
    EXPECT_EQ(NameFormula(*back, "_xlnm.Print_Area", 0), "'Отечественный репертуар'!$A$1:$J$18");
    // The second sheet is untouched.
    EXPECT_EQ(NameFormula(*back, "I_TotalCount"), "'Зарубежный репертуар'!$F$9");
    EXPECT_EQ(NameFormula(*back, "_xlnm.Print_Area", 1), "'Зарубежный репертуар'!$A$1:$J$16");
}

TEST_F(CalcTemplate, OpenpyxlSeesTheFilledTable)
{
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed";
    const auto file = Fill();
    int status = 0;
    const std::string got = Openpyxl(dir.path(), R"(
wb = openpyxl.load_workbook(sys.argv[1])
d = wb.worksheets[0]
print("names", sorted((n.name, n.attr_text) for n in wb.defined_names.definedName if n.name.startswith("N_")))
print("area", d.print_area, d.print_title_rows)
print("merged", sorted(str(m) for m in d.merged_cells.ranges))
ok = all(getattr(d.cell(r, c).border, s).style == "thin" for r in range(8, 11) for c in range(2, 11)
         for s in ("left", "right", "top", "bottom"))
print("borders", ok)
print("values", repr(d["E8"].value), d["F8"].value, repr(d["C9"].value), d["C9"].quotePrefix, d["F11"].value)
print("formats", d["E8"].number_format, d["G10"].number_format, d["G11"].number_format)
print("heights", d.row_dimensions[9].height, d.row_dimensions[11].height)
)",
                                     file, &status);
    ASSERT_EQ(status, 0) << got;
    EXPECT_NE(got.find("('N_Table', \"'Отечественный репертуар'!$B$8\")"), std::string::npos) << got;
    EXPECT_NE(got.find("('N_TotalCount', \"'Отечественный репертуар'!$F$11\")"), std::string::npos) << got;
    EXPECT_NE(got.find("('N_TotalTime', \"'Отечественный репертуар'!$G$11\")"), std::string::npos) << got;
    EXPECT_NE(got.find("area ['$A$1:$J$18'] $7:$7"), std::string::npos) << got;
    EXPECT_NE(got.find("merged ['B11:E11', 'B2:J2', 'B3:J3', 'B4:J4', 'B5:J5']"), std::string::npos) << got;
    EXPECT_NE(got.find("borders True"), std::string::npos) << got;
    // 03:25 is 205 seconds; the apostrophe made "1/2" text, not a date.
    EXPECT_NE(got.find("values datetime.timedelta(seconds=205) 4 '1/2' True 7"), std::string::npos) << got;
    EXPECT_NE(got.find("formats [mm]:ss [mm]:ss [hh]:mm:ss"), std::string::npos) << got;
    // Inserted rows take the table row's height; the totals row keeps its own.
    EXPECT_NE(got.find("heights 15.0 19.5"), std::string::npos) << got;
}

TEST_F(CalcTemplate, LibreOfficeShowsTheFilledTable)
{
    if (!HaveSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto file = Fill();
    std::string log;
    auto sheets = LibreOfficeSheets(file, dir.path(), &log, true);
    ASSERT_EQ(sheets.size(), 2u) << log;
    const auto& d = sheets["Отечественный репертуар"];
    EXPECT_EQ(At(d, 4, 2), "за Март месяц (квартал) 2005 г.");
    const std::vector<std::string> row8 = {"1", "Звезда", "Цой", "03:25", "4", "13:40", "", "Кино", ""};
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(At(d, 8, 2 + c), row8[static_cast<std::size_t>(c)]) << "column " << 2 + c;
    EXPECT_EQ(At(d, 9, 3), "1/2");
    EXPECT_EQ(At(d, 10, 3), "Yesterday");
    EXPECT_EQ(At(d, 10, 7), "03:00");
    EXPECT_EQ(At(d, 11, 6), "7");
    EXPECT_EQ(At(d, 11, 7), "00:18:40");
    EXPECT_EQ(At(d, 13, 2).rfind("Руководитель", 0), 0u);
    EXPECT_EQ(At(sheets["Зарубежный репертуар"], 9, 2).rfind("Итого", 0), 0u);
}

} // namespace
} // namespace velt::excel
