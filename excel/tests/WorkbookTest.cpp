// The engine's workbook: row insertion moving everything, style reuse,
// borders, typed cells, sheets, damaged inputs and untouched parts.
#include "excel/Workbook.h"
#include "excel/ObjectModel.h"
#include "excel/PartCompressor.h"
#include "support/Error.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velt::excel {
namespace {

using namespace velt::testing;

std::string Formula(const Worksheet& ws, int r, int c)
{
    const Cell* cell = ws.findCell(r, c);
    return cell && cell->extra != kNoExtra ? ws.extras[cell->extra].formula : std::string("<none>");
}

// Looks up a defined name and returns its formula, or "<missing>" when the lookup finds nothing.
// Every call here keeps the default sheet of -1 except the print-area lookups, which pass sheet 0.
std::string Name(const Workbook& wb, const std::string& n, int sheet = -1)
{
    const DefinedName* dn = wb.names().find(n, sheet);
    return dn ? dn->formula : std::string("<missing>");
}

// Reads an attribute of the first node the XPath selects in the sheet's XML. If nothing matches,
// pugixml hands back an empty node whose attribute value is "", so such a check fails by
// comparison rather than by crashing.
std::string Attr(const Worksheet& ws, const char* xpath, const char* attr)
{
    return ws.doc.select_node(xpath).node().attribute(attr).value();
}

TEST(Workbook, InsertingRowsMovesEverythingBelow)
{
    auto wb = Workbook::FromTemplate(DataDir() / "features.xlsx");
    // Inserts two rows at row 4 of sheet 0, so row 4 and everything below move down by two. Old
    // row 4 becomes 6 and old row 6 becomes 8, while rows 1 to 3 stay where they are.
    wb->insertRows(0, 4, 2);
    const Worksheet& data = wb->sheet(0);
    const Worksheet& other = wb->sheet(1);
    EXPECT_EQ(CellText(data, wb->strings(), 3, 1), "row3");
    // Row 4 is now one of the freshly inserted rows and holds no text.
    EXPECT_EQ(CellText(data, wb->strings(), 4, 1), "");
    EXPECT_EQ(CellText(data, wb->strings(), 6, 1), "row4");
    EXPECT_EQ(CellText(data, wb->strings(), 12, 2), "100");
    // The height of 33 travelled from old row 6 to row 8. Row 6, which now holds old row 4, has no
    // height of its own.
    EXPECT_EQ(data.findRow(8)->attr("ht").value_or(""), "33");
    EXPECT_FALSE(data.findRow(6)->attr("ht"));
    // Merged cells: above stays, spanning grows, below moves.
    std::vector<std::string> merges;
    for (auto m : data.doc.document_element().child("mergeCells").children("mergeCell"))
        merges.push_back(m.attribute("ref").value());
    // C3:D3 lies above the insertion and stays. E3:E7 crossed row 4 and grew by two rows at its
    // bottom. C8:D9 was entirely below and moved down by two.
    EXPECT_EQ(merges, (std::vector<std::string>{"C3:D3", "E3:E7", "C8:D9"}));
    EXPECT_EQ(Name(*wb, "Above"), "Data!$B$2");
    EXPECT_EQ(Name(*wb, "Below"), "Data!$B$8");
    EXPECT_EQ(Name(*wb, "Spanning"), "Data!$B$2:$B$7");
    EXPECT_EQ(Name(*wb, "OnOther"), "Other!$A$6");
    // The sheet-scoped print area was $A$1:$J$20 before the insertion, as the sheet test below
    // shows. Because it spans row 4, it grows by two to $J$22.
    EXPECT_EQ(Name(*wb, "_xlnm.Print_Area", 0), "Data!$A$1:$J$22");
    EXPECT_EQ(Formula(data, 14, 2), "SUM(B2:B11)");
    // The relative B8 was at or below row 4 and moved. The absolute $B$2 lies above row 4 and did
    // not, so being absolute does not exempt a reference from moving.
    EXPECT_EQ(Formula(data, 15, 2), "B8+$B$2");
    // References to Data that sit in formulas on another sheet are adjusted too, including
    // whole-row ranges: 7:8 was 5:6.
    EXPECT_EQ(Formula(other, 1, 1), "Data!B8");
    EXPECT_EQ(Formula(other, 2, 1), "Data!$B$8*2");
    EXPECT_EQ(Formula(other, 3, 1), "SUM(Data!7:8)");
    // The same reference written inside a string literal is text, and the insertion leaves it
    // alone.
    EXPECT_EQ(Formula(other, 4, 1), "\"Data!B6\"");
    EXPECT_EQ(Formula(other, 5, 1), "Data!B3");
    // Conditional formatting, data validation and hyperlink ranges follow the same shifting rules
    // as cells.
    EXPECT_EQ(Attr(data, "//conditionalFormatting", "sqref"), "B7:B8");
    EXPECT_EQ(Attr(data, "//dataValidation", "sqref"), "C12");
    EXPECT_EQ(Attr(data, "//hyperlink", "ref"), "A10");
}

TEST(Workbook, InsertedRowsSurviveASaveAndReadBack)
{
    TempFolder dir;
    auto wb = Workbook::FromTemplate(DataDir() / "features.xlsx");
    wb->insertRows(0, 4, 2);
    wb->save(dir / "moved.xlsx");
    // Every part of the template is still there; the theme is byte-identical.
    auto back = Workbook::FromTemplate(dir / "moved.xlsx");
    // The template is loaded a second time only to list its part names, so that any part dropped
    // by the save is reported by name.
    const auto original = Workbook::FromTemplate(DataDir() / "features.xlsx");
    for (const auto& n : original->package().names())
        EXPECT_TRUE(back->package().has(n)) << n;
    // The reread theme must equal the in-memory one byte for byte.
    EXPECT_EQ(back->package().part("xl/theme/theme1.xml"), wb->package().part("xl/theme/theme1.xml"));
    // The comment's cell reference moved with its row, and so did its anchor in the VML drawing,
    // which counts rows from zero: row 9 is written as 8.
    EXPECT_NE(back->package().part("xl/comments/comment1.xml").find("ref=\"B9\""), std::string::npos);
    EXPECT_NE(back->package().part("xl/drawings/commentsDrawing1.vml").find("Row>8</"), std::string::npos);

    // The openpyxl cross-check runs only where it is installed. The script prints labelled lines,
    // and each check looks for one of them as a substring of the whole output.
    if (HaveOpenpyxl()) {
        int status = 0;
        const std::string got = Openpyxl(dir.path(), R"(
wb = openpyxl.load_workbook(sys.argv[1])
d = wb["Data"]
print("merged", sorted(str(m) for m in d.merged_cells.ranges))
print("names", sorted((n.name, n.attr_text) for n in wb.defined_names.definedName))
print("cf", [str(r.sqref) for r in d.conditional_formatting])
print("dv", [str(v.sqref) for v in d.data_validations.dataValidation])
print("link", d["A10"].hyperlink.target, "comment", d["B9"].comment.text)
print("height", d.row_dimensions[8].height, "bold", d["A8"].font.b, "fill", d["B8"].fill.fgColor.rgb)
print("other", wb["Other"]["A1"].value, wb["Other"]["A3"].value)
)",
                                         dir / "moved.xlsx", &status);
        // A non-zero status means the script itself failed, and the output is attached to the
        // failure message.
        ASSERT_EQ(status, 0) << got;
        // openpyxl's ranges are sorted as strings here, so the order differs from the XML order
        // checked in the previous test.
        EXPECT_NE(got.find("merged ['C3:D3', 'C8:D9', 'E3:E7']"), std::string::npos) << got;
        EXPECT_NE(got.find("('Below', 'Data!$B$8')"), std::string::npos) << got;
        EXPECT_NE(got.find("('Spanning', 'Data!$B$2:$B$7')"), std::string::npos) << got;
        EXPECT_NE(got.find("cf ['B7:B8']"), std::string::npos) << got;
        EXPECT_NE(got.find("dv ['C12']"), std::string::npos) << got;
        EXPECT_NE(got.find("link https://example.org/ comment note"), std::string::npos) << got;
        // The height and the formats of row 8, which was row 6 before, came along with its cells.
        EXPECT_NE(got.find("height 33.0 bold True fill 00FFFF00"), std::string::npos) << got;
        // openpyxl reports formulas with a leading "=".
        EXPECT_NE(got.find("other =Data!B8 =SUM(Data!7:8)"), std::string::npos) << got;
    }
    if (HaveSoffice()) {
        std::string log;
        // LibreOffice opens the saved file and recalculates it. The result is a map from sheet
        // name to cells, read with At(sheet, row, column).
        auto sheets = LibreOfficeSheets(dir / "moved.xlsx", dir.path(), &log);
        ASSERT_EQ(sheets.size(), 2u) << log;
        EXPECT_EQ(At(sheets["Data"], 14, 2), "440"); // SUM(B2:B11), computed on opening
        EXPECT_EQ(At(sheets["Other"], 1, 1), "60");  // =Data!B8 still reads the old B6
        EXPECT_EQ(At(sheets["Other"], 3, 1), "110"); // rows 7:8 are the old 5:6
    }
}

TEST(Workbook, DrawingAnchorsTablesAndChartsFollowInsertedRows)
{
    // The fixture with a picture anchor, a table and a chart series added to sheet 1.
    auto pkg = Package::Read(ReadWholeFile(DataDir() / "features.xlsx", 1 << 20), "features.xlsx", {});
    auto rels = pkg.relationships("xl/worksheets/sheet1.xml");
    const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    rels.push_back({"rIdD", base + "drawing", "../drawings/drawing1.xml", false});
    rels.push_back({"rIdT", base + "table", "../tables/table1.xml", false});
    // The sheet's relationship list is replaced wholesale by the extended copy.
    pkg.setRelationships("xl/worksheets/sheet1.xml", rels);
    // Of the two anchors, the two-cell anchor covers zero-based rows 1 to 6 and crosses the
    // insertion point. The one-cell anchor sits wholly below it, at row 12.
    pkg.set("xl/drawings/drawing1.xml",
            "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
            "<xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:row>1</xdr:row></xdr:from>"
            "<xdr:to><xdr:col>5</xdr:col><xdr:row>6</xdr:row></xdr:to></xdr:twoCellAnchor>"
            "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>12</xdr:row></xdr:from></"
            "xdr:oneCellAnchor>"
            "</xdr:wsDr>");
    // The table's range A2:B9 and its auto filter both cross row 4, so both should grow to A2:B11.
    pkg.set("xl/tables/table1.xml",
            "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "id=\"1\" name=\"T\" ref=\"A2:B9\"><autoFilter ref=\"A2:B9\"/></table>");
    // The chart series range on Data crosses the insertion and grows. The reference to Other must
    // stay as it is.
    pkg.set("xl/charts/chart1.xml",
            "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
            "<c:f>Data!$B$2:$B$9</c:f><c:f>Other!$A$1</c:f></c:chartSpace>");
    // Registering the chart part's content type with an override makes it a part of the package.
    pkg.setOverride("xl/charts/chart1.xml",
                    "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
    // With an empty map, writeZip replaces no parts and writes the package as it was edited.
    auto wb = Workbook::FromBytes(pkg.writeZip({}), "features+drawing.xlsx");
    wb->insertRows(0, 4, 2);
    const auto& p = wb->package();
    // Anchors count rows from 0: row index 1 (row 2) stays, 6 and 12 move.
    EXPECT_NE(p.part("xl/drawings/drawing1.xml").find("<xdr:row>1</xdr:row>"), std::string::npos);
    // The anchor rows are traced as 6 + 2 = 8 and 12 + 2 = 14.
    EXPECT_NE(p.part("xl/drawings/drawing1.xml").find("<xdr:row>8</xdr:row>"), std::string::npos);
    EXPECT_NE(p.part("xl/drawings/drawing1.xml").find("<xdr:row>14</xdr:row>"), std::string::npos);
    // The table's own ref and its autoFilter ref are both rewritten.
    EXPECT_NE(p.part("xl/tables/table1.xml").find("ref=\"A2:B11\"><autoFilter ref=\"A2:B11\""),
              std::string::npos);
    EXPECT_NE(p.part("xl/charts/chart1.xml").find("<c:f>Data!$B$2:$B$11</c:f><c:f>Other!$A$1</c:f>"),
              std::string::npos);
}

TEST(Workbook, EqualStylesAreReused)
{
    Application app;
    Workbook& wb = app.WorkbooksAdd(DataDir() / "features.xlsx");
    SheetRef s = app.Sheets(1);
    // The font and cell-format counts are taken before any change, so the test measures only what
    // its calls add.
    const std::size_t fonts = wb.styles().fontCount(), xfs = wb.styles().xfCount();
    // Setting the font size on A20:C21 needs exactly one new font and at least one new cell
    // format.
    s.Range(s.Cells(20, 1), s.Cells(21, 3)).Font().setSize(13);
    EXPECT_EQ(wb.styles().fontCount(), fonts + 1);
    const auto xfsAfterOne = wb.styles().xfCount();
    EXPECT_GT(xfsAfterOne, xfs);
    s.Range(s.Cells(30, 1), s.Cells(35, 3)).Font().setSize(13); // same font, same formats
    // Setting the same size again, on new cells or on cells that already have it, must reuse the
    // existing font and formats instead of appending duplicates.
    s.Range(s.Cells(20, 1), s.Cells(21, 3)).Font().setSize(13); // already that size
    EXPECT_EQ(wb.styles().fontCount(), fonts + 1);
    EXPECT_EQ(wb.styles().xfCount(), xfsAfterOne);
    // Cells from both ranges end up with the same style index.
    EXPECT_EQ(s.ws->findCell(20, 1)->style, s.ws->findCell(35, 3)->style);
    // A refused value changes nothing.
    const auto before = s.ws->findCell(20, 1)->style;
    // Colour index 57 is refused, and the whole call throws before any cell's style is touched.
    // Even the first cell of the range keeps its style.
    EXPECT_THROW(s.Range(s.Cells(20, 1), s.Cells(21, 3)).Font().setColorIndex(57), SpreadsheetError);
    EXPECT_EQ(s.ws->findCell(20, 1)->style, before);
}

TEST(Workbook, BordersGoToTheEdgesAndInsideLines)
{
    Application app;
    Workbook& wb = app.WorkbooksAdd();
    SheetRef s = app.Sheets(1);
    RangeRef r = s.Range(s.Cells(2, 2), s.Cells(4, 4));
    // Every border index from xlEdgeLeft through xlInsideHorizontal gets a continuous thin line.
    // The inside lines reach the middle cell of the 3x3 range.
    for (int i = xlEdgeLeft; i <= xlInsideHorizontal; ++i) {
        r.Borders(i).setLineStyle(xlContinuous);
        r.Borders(i).setWeight(xlThin);
    }
    // Weight 4 on the bottom edge is written as a thick line, which the check on cell 4,4
    // confirms.
    r.Borders(xlEdgeBottom).setWeight(4);
    // Colour index 3 on the left edge comes out as indexed="10" in the border XML of cell 2,2.
    r.Borders(xlEdgeLeft).setColorIndex(3);
    auto border = [&](int row, int col) { return wb.styles().borderXml(s.ws->findCell(row, col)->style); };
    // The middle cell gets thin lines on every side from the inside lines, and no colour, since
    // only the left edge was coloured.
    EXPECT_EQ(border(3, 3), "<border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/>"
                            "<bottom style=\"thin\"/><diagonal/></border>");
    EXPECT_EQ(border(2, 2),
              "<border><left style=\"thin\"><color indexed=\"10\"/></left><right style=\"thin\"/>"
              "<top style=\"thin\"/><bottom style=\"thin\"/><diagonal/></border>");
    EXPECT_NE(border(4, 4).find("<bottom style=\"thick\"/>"), std::string::npos);
    // Borders create no cells outside the range; cell 5,3 still does not exist.
    EXPECT_FALSE(s.ws->findCell(5, 3)); // nothing outside the range
    // These index and weight values are refused with SpreadsheetError.
    EXPECT_THROW(r.Borders(4).setLineStyle(1), SpreadsheetError);
    EXPECT_THROW(r.Borders(xlEdgeTop).setWeight(3), SpreadsheetError);
    RangeRef one = s.Range(s.Cells(7, 2), s.Cells(7, 2));
    // On a one-cell range there is no inside horizontal line, so asking for one throws.
    EXPECT_THROW(one.Borders(xlInsideHorizontal).setLineStyle(1), SpreadsheetError);
}

TEST(Workbook, TypedCellsKeepTheApostropheAsQuotePrefix)
{
    Application app;
    Workbook& wb = app.WorkbooksAdd();
    SheetRef s = app.Sheets(1);
    // A leading apostrophe stores the rest as a shared string, "123", and marks the style with a
    // quote prefix. Without the prefix, "123" would have become a number.
    s.setCell(1, 1, "'123");
    const Cell* c = s.ws->findCell(1, 1);
    EXPECT_EQ(c->kind, CellKind::Shared);
    EXPECT_EQ(CellText(*s.ws, wb.strings(), 1, 1), "123");
    EXPECT_TRUE(wb.styles().quotePrefixOf(c->style));
    // The test keeps using the pointer c, which relies on setCell rewriting the same Cell in
    // place.
    s.setCell(1, 1, "5"); // a number typed over it clears the prefix
    EXPECT_EQ(c->kind, CellKind::Number);
    EXPECT_FALSE(wb.styles().quotePrefixOf(c->style));
    // An empty string turns the cell into a blank.
    s.setCell(1, 1, "");
    EXPECT_EQ(c->kind, CellKind::Blank);
    // In a cell formatted as Text, typed numbers stay text.
    StyleChange text;
    // Number format 49 is the built-in Text format "@".
    text.numFmtId = 49;
    // The Text style is derived from style 0 plus the interned change and assigned directly. Here
    // ws.cell creates cell 2,1 if it does not exist.
    s.ws->cell(2, 1).style = wb.styles().derive(0, wb.styles().internChange(text));
    // Under the Text format, "03:25" is kept as a shared string instead of being read as a time.
    s.setCell(2, 1, "03:25");
    EXPECT_EQ(CellText(*s.ws, wb.strings(), 2, 1), "03:25");
    EXPECT_EQ(s.ws->findCell(2, 1)->kind, CellKind::Shared);
}

TEST(Workbook, SheetsAreAddedAndNamedUnderTheRules)
{
    Application app;
    Workbook& wb = app.WorkbooksAdd(DataDir() / "features.xlsx");
    // The new sheet is inserted after the first one, so in one-based Sheets() it becomes number 2
    // and Other becomes number 3.
    SheetRef added = app.SheetsAdd(app.Sheets(1)); // between Data and Other
    EXPECT_EQ(app.SheetsCount(), 3);
    EXPECT_EQ(added.Name(), "Лист3");
    EXPECT_EQ(app.Sheets(2).ws, added.ws);
    // activeSheet is zero-based, so 1 is the added sheet's place.
    EXPECT_EQ(wb.activeSheet(), 1);
    // The print area scoped to sheet 0 still belongs to Data after the insertion, which shifted
    // the sheet positions.
    EXPECT_EQ(Name(wb, "_xlnm.Print_Area", 0), "'Data'!$A$1:$J$20"); // scope follows its sheet
    // A 31-character name is accepted and a 32-character one is refused. A "/" is refused, as is
    // an empty name, and so is a name equal to an existing one apart from case.
    added.setName(std::string(31, 'x'));
    EXPECT_THROW(added.setName(std::string(32, 'x')), SpreadsheetError);
    EXPECT_THROW(added.setName("a/b"), SpreadsheetError);
    EXPECT_THROW(added.setName("OTHER"), SpreadsheetError); // names compare without case
    EXPECT_THROW(added.setName(""), SpreadsheetError);
    // Renaming a sheet carries the formulas and names that point at it.
    app.Sheets(1).setName("Данные 2005");
    EXPECT_EQ(Name(wb, "Below"), "'Данные 2005'!$B$6");
    EXPECT_EQ(Formula(*app.Sheets(3).ws, 1, 1), "'Данные 2005'!B6");
    TempFolder dir;
    wb.save(dir / "sheets.xlsx");
    auto back = Workbook::FromTemplate(dir / "sheets.xlsx");
    ASSERT_EQ(back->sheetCount(), 3);
    // After the round trip, sheet 1 is the added sheet with its 31-character name, and sheet 0 is
    // the renamed Data.
    EXPECT_EQ(back->sheet(1).name, std::string(31, 'x'));
    EXPECT_EQ(back->sheet(0).name, "Данные 2005");
}

TEST(Workbook, DamagedOrForeignFilesGiveNamedErrors)
{
    TempFolder dir;
    const std::string good = ReadWholeFile(DataDir() / "features.xlsx", 1 << 20);
    // These content types declare a word-processing main document and no workbook. Together with
    // these relationships, they describe a valid package that is not a spreadsheet.
    const std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
        "relationships+xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"r\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    // A well-formed spreadsheet package with one part replaced.
    auto withPart = [&](const std::string& name, const std::string& bytes) {
        auto pkg = Package::Read(good, "x", {});
        std::map<std::string, std::string> parts{{name, bytes}};
        return pkg.writeZip(parts);
    };
    struct Case {
        const char* file;
        std::string bytes;
        const char* expected;
    };
    // Each case names its file and a fragment the error must contain. Every message must also name
    // the file it came from.
    const std::vector<Case> cases = {
        {"text.xltx", "just some text", "not a spreadsheet"},
        {"empty.xltx", "", "not a spreadsheet"},
        {"cut.xltx", good.substr(0, good.size() / 2), "damaged zip archive"},
        {"nosheet.xltx", MakeZip({{"hello.txt", "hi"}}), "no [Content_Types].xml"},
        {"word.xltx",
         MakeZip({{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", "<w/>"}}),
         "not a spreadsheet workbook"},
        {"badxml.xltx", withPart("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\">"),
         "xl/worksheets/sheet1.xml: malformed XML"},
        {"badcell.xltx",
         withPart(
             "xl/worksheets/sheet1.xml",
             "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>abc</v></c></row></sheetData></worksheet>"),
         "not a number"},
        {"badrow.xltx",
         withPart("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"0\"/></sheetData></worksheet>"),
         "outside the sheet"},
        {"nostyles.xltx", withPart("xl/styles.xml", "<styleSheet"), "xl/styles.xml"},
        {"bomb.xltx", MakeZip({{"[Content_Types].xml", std::string(3 << 20, ' ')}}), "expands beyond"},
    };
    PackageLimits limits;
    // A 1 MiB entry cap makes the bomb case's 3 MiB content-types entry exceed it, which yields
    // "expands beyond".
    limits.maxEntrySize = 1 << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before it is loaded.
        std::ofstream(dir / c.file, std::ios::binary) << c.bytes;
        try {
            Workbook::FromTemplate(dir / c.file, limits);
            // Reaching this line means the load did not throw, which is a failure.
            ADD_FAILURE() << "no error";
        } catch (const SpreadsheetError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.file), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
        }
    }
    // A path that does not exist also throws, here with the default limits.
    EXPECT_THROW(Workbook::FromTemplate(dir / "missing.xltx"), SpreadsheetError);
}

TEST(Workbook, LegacyTemplateIsConvertedWithLibreOffice)
{
    if (!HaveSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    TempFolder dir;
    std::filesystem::copy_file(DataDir() / "features.xlsx", dir / "features.xlsx");
    // Giving soffice its own profile directory under the temp folder keeps the conversion away
    // from the default user profile.
    Capture("cd '" + dir.path().string() + "' && /usr/bin/soffice -env:UserInstallation=file://" +
            (dir / "p").string() + " --headless --convert-to xls features.xlsx >/dev/null 2>&1");
    ASSERT_TRUE(std::filesystem::exists(dir / "features.xls"));
    // Renaming the converted file to a legacy template extension makes FromTemplate take its
    // conversion path.
    std::filesystem::rename(dir / "features.xls", dir / "legacy.xlt");
    auto wb = Workbook::FromTemplate(dir / "legacy.xlt");
    EXPECT_EQ(wb->sheetCount(), 2);
    EXPECT_EQ(CellText(wb->sheet(0), wb->strings(), 4, 1), "row4");
    // No rows were inserted, so Below still points at $B$6.
    EXPECT_EQ(Name(*wb, "Below"), "Data!$B$6");
}

TEST(Workbook, MacroTemplateKeepsItsMacrosOnlyInAnXlsm)
{
    auto pkg = Package::Read(ReadWholeFile(DataDir() / "features.xlsx", 1 << 20), "features.xlsx", {});
    // The workbook part is typed as a macro-enabled template, and a VBA project part and its
    // relationship are added.
    pkg.setOverride("xl/workbook.xml", "application/vnd.ms-excel.template.macroEnabled.main+xml");
    auto rels = pkg.relationships("xl/workbook.xml");
    rels.push_back({"rIdVba", "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
                    "vbaProject.bin", false});
    pkg.setRelationships("xl/workbook.xml", rels);
    pkg.set("xl/vbaProject.bin", "not really a VBA project");
    auto wb = Workbook::FromBytes(pkg.writeZip({}), "macros.xltm");
    EXPECT_TRUE(wb->hasMacros());
    TempFolder dir;
    // The same workbook is saved twice. The .xlsm keeps the macros under the macro-enabled sheet
    // type. The .xlsx gets the ordinary type and loses both the VBA part and every relationship to
    // it.
    wb->save(dir / "with.xlsm");
    wb->save(dir / "without.xlsx");
    // The saved files are read back with a 16 MiB cap.
    auto with = Package::Read(ReadWholeFile(dir / "with.xlsm", 1 << 24), "with.xlsm", {});
    auto without = Package::Read(ReadWholeFile(dir / "without.xlsx", 1 << 24), "without.xlsx", {});
    EXPECT_EQ(with.contentType("xl/workbook.xml"), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    EXPECT_TRUE(with.has("xl/vbaProject.bin"));
    EXPECT_EQ(without.contentType("xl/workbook.xml"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    EXPECT_FALSE(without.has("xl/vbaProject.bin"));
    for (const auto& r : without.relationships("xl/workbook.xml"))
        EXPECT_EQ(r.type.find("vbaProject"), std::string::npos);
}

TEST(Workbook, TemplateBecomesAnOrdinaryWorkbook)
{
    TempFolder dir;
    auto wb = Workbook::FromTemplate(ReportTemplate());
    // Loading a template already retypes its workbook part as an ordinary workbook.
    EXPECT_EQ(wb->package().contentType("xl/workbook.xml"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    wb->save(dir / "plain.xlsx");
    const std::string saved = ReadWholeFile(dir / "plain.xlsx", 1 << 24);
    auto back = Package::Read(saved, "plain.xlsx", {});
    // No content type in the saved file still mentions a template.
    EXPECT_EQ(back.part("[Content_Types].xml").find("template"), std::string::npos);
    // The second save to an existing path is refused instead of overwriting the file.
    EXPECT_THROW(wb->save(dir / "plain.xlsx"), SpreadsheetError); // no overwrite without asking
}

} // namespace
} // namespace velt::excel

namespace velt::excel {
namespace {

// A sheet's part as the save writes it: into a compressor, a row at a time,
// and inflated again here.
std::string Inflated(const CompressedPart& part);

// Writes the sheet through a PartCompressor the way the save does, then inflates the result so it
// can be compared with serialize(). The reference count the write produces is discarded.
std::string WrittenText(const Worksheet& ws, bool selected, const Area* selection)
{
    PartCompressor out("t.xlsx", ws.partName);
    std::uint64_t refs = 0;
    ws.write(out, selected, selection, refs);
    return Inflated(out.finish());
}

// A compressed part's bytes, checked against its checksum and size.
std::string Inflated(const CompressedPart& part)
{
    return Inflate(part.deflated, part.size, part.crc);
}

// The string table: a text is found again under the number it was given,
// however large the table has grown; of equal texts in a template the first
// is the one found; a rich entry is never taken for a plain text.
// The cells come out as they are held, whichever way the writer takes:
// many numbers, equal ones far apart and ones that meet in its memory of
// recent numbers, between cells with formulas and texts in the same rows,
// styles and very long rows.
TEST(Worksheet, CellsAreWrittenAsTheyAreHeld)
{
    Worksheet ws;
    ws.makeEmpty();
    std::vector<double> numbers;
    // Every seventh value is the same fraction of a day, repeated far apart. Every fifth otherwise
    // is negative zero, and the rest climb by 0.1 with a small perturbation. Both extremes, 1e300
    // and the smallest subnormal 5e-324, are appended at the end.
    for (int i = 0; i < 6000; ++i)
        numbers.push_back(i % 7 == 0 ? 359.0 / 86400 : (i % 5 == 0 ? -0.0 : i * 0.1 + 1e-7 * (i % 13)));
    numbers.push_back(1e300);
    numbers.push_back(5e-324);
    std::size_t next = 0;
    for (std::int32_t r = 1; r <= 300; ++r) {
        Row& row = ws.row(r);
        // The column loop stops once the numbers run out, so later rows may be shorter. There are
        // still enough Number cells to use up all 6002 values, which the last check confirms.
        const std::int32_t width = r == 150 ? 2000 : 20; // one row far wider than the writer's buffer
        for (std::int32_t c = 1; c <= width && next < numbers.size(); ++c) {
            Cell& cell = ws.cellInRow(row, c);
            // Every fourth column gets the largest 32-bit style index, to check that the style
            // attribute is written at full width.
            cell.style = static_cast<std::uint32_t>(c % 4 == 0 ? 4294967295u : c % 4);
            // The branches are tested in order, so column 99 becomes a formula cell, not a shared
            // one. The formula and its cached text contain <, & and >, which the writer must
            // escape.
            if (c % 9 == 0) {
                cell.kind = CellKind::Str;
                cell.extra = static_cast<std::uint32_t>(ws.extras.size());
                CellExtra e;
                e.hasFormula = true;
                e.formula = "A" + std::to_string(r) + "&\"<&>\"";
                e.text = "x<" + std::to_string(r);
                ws.extras.push_back(e);
            } else if (c % 11 == 0) {
                cell.kind = CellKind::Shared;
                // The shared kind here is only an index into the string table, r * 100 + c. No
                // text is interned for it.
                cell.value = r * 100 + c;
            } else if (c % 17 == 0) {
                cell.kind = CellKind::Blank;
            } else {
                cell.kind = CellKind::Number;
                cell.value = numbers[next++];
            }
        }
    }
    std::uint64_t shared = 0;
    // serialize adds the number of shared-string cells it wrote to shared.
    const std::string xml = ws.serialize(false, nullptr, shared);
    EXPECT_EQ(WrittenText(ws, false, nullptr), xml); // as the save writes it
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml.substr(0, 300);
    std::uint64_t cells = 0, sharedSeen = 0;
    for (auto rowNode : doc.document_element().child("sheetData").children("row")) {
        const std::int32_t r = rowNode.attribute("r").as_int();
        for (auto c : rowNode.children("c")) {
            ++cells;
            Area a;
            ASSERT_TRUE(ParseArea(c.attribute("r").value(), a)) << c.attribute("r").value();
            ASSERT_EQ(a.r1, r);
            const Cell* held = ws.findCell(r, a.c1);
            ASSERT_NE(held, nullptr) << c.attribute("r").value();
            // pugixml's as_ullong returns 0 for a missing attribute, so a cell with style 0 passes
            // whether or not its s attribute is written.
            EXPECT_EQ(c.attribute("s").as_ullong(), held->style);
            const std::string v = c.child("v").text().get();
            switch (held->kind) {
            case CellKind::Number: {
                char expect[32];
                // to_chars gives the shortest text that reads back to the same double. So -0.0
                // must appear as "-0" and 5e-324 as written.
                const auto end = std::to_chars(expect, expect + sizeof expect, held->value).ptr;
                EXPECT_EQ(v, std::string(expect, end)) << c.attribute("r").value();
                EXPECT_FALSE(c.attribute("t"));
                break;
            }
            case CellKind::Shared:
                ++sharedSeen;
                EXPECT_EQ(v, std::to_string(static_cast<long>(held->value)));
                EXPECT_STREQ(c.attribute("t").value(), "s");
                break;
            case CellKind::Str:
                EXPECT_EQ(std::string(c.child("f").text().get()), ws.extras[held->extra].formula);
                EXPECT_EQ(v, ws.extras[held->extra].text);
                break;
            // Blank cells carry no value element.
            default:
                EXPECT_FALSE(c.child("v"));
                break;
            }
        }
    }
    std::uint64_t expectedCells = 0;
    for (const Row& row : ws.rows)
        expectedCells += row.cells.size();
    // Every held cell is written exactly once, with no cell lost or duplicated across the wide row
    // and the chunked writing.
    EXPECT_EQ(cells, expectedCells);
    EXPECT_EQ(shared, sharedSeen);
    EXPECT_EQ(next, numbers.size());
}

// A sheet compressed ahead of the save: the file is the same as without,
// whether the sheet stayed as it was, changed afterwards, or others did.
// The save writes each sheet into a compressor as it goes: the part is the
// sheet's text, rows with attributes, formulas and texts of the template
// included, active or not, with a selection stored or not, large enough
// for its text to be compressed in chunks.
TEST(Workbook, TheSaveWritesEachSheetAsItsTextStands)
{
    auto wb = Workbook::FromTemplate(DataDir() / "features.xlsx");
    Worksheet& first = wb->sheet(0);
    // 20000 rows of six number cells push the first sheet's text past twice kLargePart, which the
    // final check confirms. This forces the compressor to work in chunks.
    for (std::int32_t r = 20; r < 20020; ++r) {
        Row& row = first.row(r);
        for (std::int32_t c = 1; c <= 6; ++c) {
            Cell& cell = first.cellInRow(row, c);
            cell.kind = CellKind::Number;
            cell.value = r * 0.25 + c;
            cell.style = 1;
        }
    }
    for (int i = 0; i < wb->sheetCount(); ++i) {
        const Worksheet& ws = wb->sheet(i);
        // A sheet without a loaded XML document is skipped, since there is no text to compare.
        if (!ws.doc.document_element())
            continue;
        const Area corner{2, 2, 3, 4};
        for (const bool selected : {false, true}) {
            // The same refs counter is reused across the calls; its value is not checked here.
            std::uint64_t refs = 0;
            EXPECT_EQ(WrittenText(ws, selected, &corner), ws.serialize(selected, &corner, refs)) << i;
            EXPECT_EQ(WrittenText(ws, selected, nullptr), ws.serialize(selected, nullptr, refs)) << i;
        }
    }
    std::uint64_t refs = 0;
    EXPECT_GT(first.serialize(false, nullptr, refs).size(), 2 * PartCompressor::kLargePart);
}

TEST(SharedStringsTable, TextsKeepTheirNumbers)
{
    SharedStrings sst;
    // The table holds a, a rich entry, b and a duplicate a, four entries in all.
    sst.load("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<si><t>a</t></si><si><r><t>rich</t></r></si><si><t>b</t></si><si><t>a</t></si></sst>",
             "t.xlsx", "xl/sharedStrings.xml");
    ASSERT_EQ(sst.size(), 4u);
    // Of the two equal texts, the first one, at index 0, is found; the duplicate at 3 never is.
    EXPECT_EQ(sst.intern("a"), 0u);
    EXPECT_EQ(sst.intern("b"), 2u);
    // The rich entry is never matched by plain text, so "rich" is appended as entry 4.
    EXPECT_EQ(sst.intern("rich"), 4u); // a plain entry of its own
    std::vector<std::string> texts;
    for (int i = 0; i < 50000; ++i)
        texts.push_back(i % 3 ? "Песня " + std::to_string(i) : std::to_string(i));
    texts.emplace_back();                       // the empty text
    // The length-3 string keeps its zero byte, so it must not match "x", which is appended as a
    // new entry below.
    texts.emplace_back(std::string("x\0y", 3)); // a zero byte inside
    // The 50000 texts are appended at 5 + i. The second pass must find each one under the same
    // number without appending anything.
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(sst.intern(texts[i]), 5 + i) << texts[i];
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(sst.intern(texts[i]), 5 + i) << texts[i];
    EXPECT_EQ(sst.size(), 5 + texts.size());
    // Index 7 is 5 + 2, the third text appended.
    EXPECT_EQ(sst.text(7), texts[2]);
    EXPECT_EQ(sst.intern("a"), 0u);
    const std::uint32_t x = sst.intern("x"); // new, at the end
    EXPECT_EQ(x, sst.size() - 1);

    // The part as the save writes it, into a compressor an entry at a time,
    // is the part's text, escapes and kept blanks included, small or large.
    for (const std::string& odd : {std::string("a<b&c>d"), std::string(" lead"), std::string("_x0041_"),
                                   std::string("bell\x07"), std::string("two\nlines")})
        sst.intern(odd);
    SharedStrings small;
    small.intern("one");
    small.intern("two & three");
    for (const SharedStrings* table : {&small, &sst}) {
        PartCompressor out("t.xlsx", "xl/sharedStrings.xml");
        table->write(out, 7);
        EXPECT_EQ(Inflated(out.finish()), table->serialize(7));
    }
    // The large table exceeds kLargePart, so the chunked write path is the one being compared
    // above.
    EXPECT_GT(sst.serialize(7).size(), PartCompressor::kLargePart);
    const std::string text = sst.serialize(7);
    // Markup characters are escaped as entities, and a leading blank is kept with xml:space. Text
    // that already looks like an _xHHHH_ escape has its underscore escaped, so a reader will not
    // decode it. A control character is written as an _x0007_ escape.
    EXPECT_NE(text.find("<t>a&lt;b&amp;c&gt;d</t>"), std::string::npos);
    EXPECT_NE(text.find("<t xml:space=\"preserve\"> lead</t>"), std::string::npos);
    EXPECT_NE(text.find("<t>_x005F_x0041_</t>"), std::string::npos);
    EXPECT_NE(text.find("<t>bell_x0007_</t>"), std::string::npos);
}

} // namespace
} // namespace velt::excel
