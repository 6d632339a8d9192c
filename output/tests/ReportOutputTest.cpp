// The report output end to end: Create_Data, Out_ToExcel on the shipped
// template, and what two independent readers see in the saved workbook.
#include "output/ReportOutput.h"
#include "excel/FileSink.h"
#include "excel/UExcel.h"
#include "excel/Workbook.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace velt::output {
namespace {

using namespace velt::excel;
using namespace velt::testing;
namespace fs = std::filesystem;

// Like a catalog record but with PlayCount set directly, since Create_Data and Out_ToExcel work
// from the counts and not from a log of plays.
TSongRecord Song(const std::string& titleUtf8, const std::string& artistUtf8, const std::string& composerUtf8,
                 int plays, int group, double runTime)
{
    TSongRecord s;
    s.Title = Utf8ToCp1251(titleUtf8);
    s.Artist = Utf8ToCp1251(artistUtf8);
    s.Composer = Utf8ToCp1251(composerUtf8);
    s.PlayCount = plays;
    s.Group = static_cast<std::int16_t>(group);
    s.RunTime = runTime;
    return s;
}

// Three domestic songs played, one foreign, and songs that must not appear.
TSongArray SampleSongs()
{
    // Expected figures: domestic 4×205 + 1×180 + 2×60 = 1120 s over 7 plays (00:18:40); foreign
    // 2×125 = 250 s over 2 plays (04:10). The unplayed song and the group -1 song must appear
    // nowhere.
    return {
        Song("Звезда", "Кино", "Цой", 4, 0, 205),
        Song("Не играла", "Кино", "", 0, 0, 200),       // no plays
        Song("1/2", "Артист", "12.05", 1, 0, 180),      // names that look like a date and a number
        Song("Пропуск", "Неизвестный", "", 10, -1, 60), // left out of the report
        Song("'Round Midnight", "Квартет", "", 2, 0, 60),
        Song("Yesterday", "The Beatles", "McCartney", 2, 1, 125),
    };
}

// Holds the run's result and the fakes that record the messages, the progress calls and the
// object-model trace. settings wires them all into OutputSettings, with the month name Март.
struct Output {
    // March 2005 as a month period, which gives the caption за Март месяц (квартал) 2005 г. on
    // both sheets.
    ReportResult result{SampleSongs(), MonthPeriod(2005, 3), {}};
    velt::testing::FakeMessages messages;
    velt::testing::RecordingProgress progress;
    std::vector<std::string> trace;

    OutputSettings settings(IWorkbookSink* sink, const std::string& templateName, const std::string& folder)
    {
        OutputSettings out;
        out.templateName = templateName;
        out.monthName = "Март";
        out.excel.programFolder = folder;
        out.excel.messages = &messages;
        out.excel.progress = &progress;
        out.excel.sink = sink;
        out.excel.trace = &trace;
        return out;
    }
    OutputResult run(IWorkbookSink* sink, const std::string& templateName, const std::string& folder)
    {
        return Out_ToExcel(settings(sink, templateName, folder), result);
    }
};

// A cell's text on a sheet, resolving shared strings, with rows and columns numbered as the checks
// number them.
std::string Text(const Workbook& wb, int sheet, int row, int col)
{
    return CellText(wb.sheet(sheet), wb.strings(), row, col);
}

// Returns "<missing>" rather than failing, so an absent name shows up as the differing value in
// the expectation.
std::string NameFormula(const Workbook& wb, const std::string& name)
{
    const DefinedName* dn = wb.names().find(name, -1);
    return dn ? dn->formula : std::string("<missing>");
}

TEST(CreateData, BuildsTheRowsOfOneGroupAndItsTotals)
{
    TSongArray songs = SampleSongs();
    // Nine columns and one row to start; Create_Data resizes the grid to the group's rows.
    StringGrid grid(9, 1);
    // Starting both totals at -1 shows that Create_Data sets them rather than adding to them.
    std::int32_t count = -1;
    double time = -1;
    ASSERT_TRUE(Create_Data(songs, 0, grid, count, time));
    ASSERT_EQ(grid.RowCount(), 3);
    // A row's columns are: blank, title, composer, run time, count, play time, blank, performer,
    // blank. The play time 4 × 205 = 820 s shows as 13:40.
    const std::vector<std::string> first = {
        "", Utf8ToCp1251("Звезда"), Utf8ToCp1251("Цой"), "03:25", "4", "13:40", "", Utf8ToCp1251("Кино"), ""};
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(grid.cell(c, 0), first[static_cast<std::size_t>(c)]) << "column " << c;
    // A title that looks like a date stays exactly as written in the grid.
    EXPECT_EQ(grid.cell(1, 1), "1/2");
    EXPECT_EQ(count, 7);
    EXPECT_DOUBLE_EQ(time, 4 * 205 + 180 + 2 * 60);

    // The other group starts from zero and shrinks the grid to its rows.
    ASSERT_TRUE(Create_Data(songs, 1, grid, count, time));
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(time, 250);

    // The totals alone, of both groups in one pass, are the same figures.
    const std::array<GroupTotals, 2> totals = Total_Data(songs);
    EXPECT_EQ(totals[0].count, 7);
    EXPECT_EQ(totals[0].time, 4 * 205 + 180 + 2 * 60);
    EXPECT_EQ(totals[1].count, 2);
    EXPECT_EQ(totals[1].time, 250);

    // No qualifying song: false, zero totals, grid left as it was.
    TSongArray none = {Song("x", "y", "", 0, 0, 10), Song("z", "w", "", 5, -1, 10)};
    EXPECT_FALSE(Create_Data(none, 0, grid, count, time));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(time, 0);
    // The grid keeps the single row of the foreign group's call above.
    EXPECT_EQ(grid.RowCount(), 1);
}

TEST(CreateData, PlayCountOverflowIsAnError)
{
    // The two counts add up to 2,200,000,000, past 2,147,483,647, so the grid builder and the
    // one-pass totals both throw.
    TSongArray songs = {Song("a", "b", "", 2'000'000'000, 0, 1), Song("c", "d", "", 200'000'000, 0, 1)};
    StringGrid grid;
    std::int32_t count = 0;
    double time = 0;
    EXPECT_THROW(Create_Data(songs, 0, grid, count, time), OverflowError);
    EXPECT_THROW(Total_Data(songs), OverflowError);
    songs[1].Group = 1; // the same plays over the two groups fit
    EXPECT_EQ(Total_Data(songs)[1].count, 200'000'000);
}

// Each test gets a fresh folder that serves as both the program folder and the output folder.
class ReportOutput : public ::testing::Test {
  protected:
    TempFolder dir;
    Output out;
    OutputResult last; // of the last Run

    // Runs the output with the shipped template copied into a program folder.
    std::unique_ptr<Workbook> Run(const std::string& templateName = "VELT_Report.xltx")
    {
        // Copied with overwrite, so that one test may call Run several times in the same folder.
        std::filesystem::copy_file(ReportTemplate(), dir / "VELT_Report.xltx",
                                   std::filesystem::copy_options::overwrite_existing);
        // The sink saves the finished workbook to report.xlsx, and written() tells whether it
        // received one.
        FileSink sink(dir / "report.xlsx");
        last = out.run(&sink, templateName, dir.path().string());
        EXPECT_TRUE(sink.written());
        if (!sink.written())
            return nullptr;
        // For looking at the result by hand: VELT_KEEP_REPORT=/some/file.xlsx
        if (const char* keep = std::getenv("VELT_KEEP_REPORT"))
            std::filesystem::copy_file(sink.path(), keep, std::filesystem::copy_options::overwrite_existing);
        // Reads the saved file back, so the checks see what a reader of the file would see.
        return Workbook::FromTemplate(sink.path());
    }
};

TEST_F(ReportOutput, FillsBothSheetsOfTheTemplate)
{
    auto wb = Run();
    ASSERT_TRUE(wb);
    EXPECT_TRUE(out.messages.errors.empty());
    EXPECT_TRUE(out.messages.warnings.empty());
    // The saved file is an ordinary workbook, not a template.
    EXPECT_EQ(wb->package().contentType("xl/workbook.xml"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");

    // Sheet 1: caption, three rows from B8, totals pushed from row 9 to row 11.
    EXPECT_EQ(Text(*wb, 0, 4, 2), "за Март месяц (квартал) 2005 г.");
    EXPECT_EQ(Text(*wb, 0, 8, 3), "Звезда");
    EXPECT_EQ(Text(*wb, 0, 8, 4), "Цой");
    EXPECT_EQ(Text(*wb, 0, 8, 6), "4");
    EXPECT_EQ(Text(*wb, 0, 8, 9), "Кино");
    // Row 9 holds the song 1/2 with its composer 12.05, both kept as text and not turned into a
    // date or a number.
    EXPECT_EQ(Text(*wb, 0, 9, 3), "1/2");
    EXPECT_EQ(Text(*wb, 0, 9, 4), "12.05");
    EXPECT_EQ(Text(*wb, 0, 10, 3), "'Round Midnight");
    EXPECT_EQ(Text(*wb, 0, 11, 6), "7");
    // The total names moved down with the two inserted rows to row 11, while N_Table still points
    // at the table's first cell, B8.
    EXPECT_EQ(NameFormula(*wb, "N_TotalCount"), "'Отечественный репертуар'!$F$11");
    EXPECT_EQ(NameFormula(*wb, "N_TotalTime"), "'Отечественный репертуар'!$G$11");
    EXPECT_EQ(NameFormula(*wb, "N_Table"), "'Отечественный репертуар'!$B$8");
    // The footer lines moved with the rows.
    EXPECT_EQ(Text(*wb, 0, 13, 2).rfind("Руководитель", 0), 0u);

    // Sheet 2: one row, nothing inserted, totals where the template has them.
    EXPECT_EQ(Text(*wb, 1, 4, 2), "за Март месяц (квартал) 2005 г.");
    EXPECT_EQ(Text(*wb, 1, 8, 3), "Yesterday");
    EXPECT_EQ(Text(*wb, 1, 9, 6), "2");
    EXPECT_EQ(NameFormula(*wb, "I_TotalCount"), "'Зарубежный репертуар'!$F$9");

    // Object-model calls: 2 rows inserted once on sheet 1, borders over 3 x 9;
    // no insertion and no borders on sheet 2.
    const auto& t = out.trace;
    // The template's table has one row, so the two further rows go in as one block, B9:J10, below
    // it. That block pushes the totals from row 9 to row 11.
    const auto insert = std::find(t.begin(), t.end(), "Range(B9:J10).EntireRow.Insert");
    ASSERT_NE(insert, t.end());
    EXPECT_EQ(
        std::count_if(t.begin(), t.end(), [](const std::string& s) { return s.find("EntireRow") != s.npos; }),
        1);
    // Borders are drawn once over the whole filled table, B8:J10.
    EXPECT_NE(std::find(t.begin(), t.end(), "Range(B8:J10).Borders(12).Weight=2"), t.end());
    // Everything traced after sheet 2 is selected belongs to the foreign table.
    const auto sheet2 = std::find(t.begin(), t.end(), "Sheets(2).Select");
    ASSERT_NE(sheet2, t.end());
    EXPECT_TRUE(
        std::none_of(sheet2, t.end(), [](const std::string& s) { return s.find("Borders") != s.npos; }));
    // The single foreign row still gets its font size, though no borders are drawn on that sheet.
    EXPECT_NE(std::find(sheet2, t.end(), "Range(B8:J8).Font.Size=11"), t.end());
    // The output ends on sheet 1 with the count cell selected.
    EXPECT_EQ(wb->activeSheet(), 0);
    ASSERT_TRUE(wb->sheet(0).selection);
    // F11 is the domestic count after the insertion.
    EXPECT_EQ(AreaName(*wb->sheet(0).selection), "F11");
    // The totals of the group built last are handed back for the window's members.
    EXPECT_EQ(last.TotalCount, 2);
    EXPECT_DOUBLE_EQ(last.TotalTime, 250);
}

TEST_F(ReportOutput, LibreOfficeReadsTheValues)
{
    if (!HaveSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    auto wb = Run();
    ASSERT_TRUE(wb);
    std::string log;
    // LibreOffice converts each sheet to a table keyed by the sheet's name.
    auto sheets = LibreOfficeSheets(dir / "report.xlsx", dir.path(), &log, true);
    ASSERT_EQ(sheets.size(), 2u) << log;
    const auto& d = sheets["Отечественный репертуар"];
    const auto& f = sheets["Зарубежный репертуар"];
    EXPECT_EQ(At(d, 4, 2), "за Март месяц (квартал) 2005 г.");
    // Run time and play time show as the report lists them, minutes and seconds.
    const std::vector<std::string> row8 = {"", "Звезда", "Цой", "03:25", "4", "13:40", "", "Кино", ""};
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(At(d, 8, 2 + c), row8[static_cast<std::size_t>(c)]) << "column " << 2 + c;
    // Names that look like dates or numbers stay as they were written.
    EXPECT_EQ(At(d, 9, 3), "1/2");
    EXPECT_EQ(At(d, 9, 4), "12.05");
    EXPECT_EQ(At(d, 10, 3), "'Round Midnight");
    EXPECT_EQ(At(d, 11, 6), "7");
    // The total of 1120 s shows with hours, as 00:18:40, unlike the minutes:seconds of the rows.
    EXPECT_EQ(At(d, 11, 7), "00:18:40");
    EXPECT_EQ(At(f, 8, 3), "Yesterday");
    // The foreign row has a run time of 125 s (02:05) and a play time of 250 s (04:10), and the
    // total repeats 250 s with hours.
    EXPECT_EQ(At(f, 8, 5), "02:05");
    EXPECT_EQ(At(f, 8, 7), "04:10");
    EXPECT_EQ(At(f, 9, 6), "2");
    EXPECT_EQ(At(f, 9, 7), "00:04:10");
}

TEST_F(ReportOutput, OpenpyxlSeesNamesBordersFontsAndFormats)
{
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed";
    auto wb = Run();
    ASSERT_TRUE(wb);
    int status = 0;
    const std::string got = Openpyxl(dir.path(), R"(
wb = openpyxl.load_workbook(sys.argv[1])
d = wb.worksheets[0]
print("names", sorted((n.name, n.attr_text) for n in wb.defined_names.definedName if n.name.startswith(("N_", "I_"))))
print("area", d.print_area, d.print_title_rows)
ok = all(getattr(d.cell(r, c).border, s).style == "thin" for r in range(8, 11) for c in range(2, 11)
         for s in ("left", "right", "top", "bottom"))
print("borders", ok)
print("sizes", sorted({d.cell(r, c).font.sz for r in range(8, 11) for c in range(2, 11)}))
print("formats", d["E8"].number_format, d["G8"].number_format, d["F8"].number_format, d["G11"].number_format)
print("values", repr(d["E8"].value), d["F8"].value, d["C9"].value, d["C9"].data_type, d["C9"].quotePrefix)
print("heights", d.row_dimensions[8].height, d.row_dimensions[11].height)
)",
                                     dir / "report.xlsx", &status);
    ASSERT_EQ(status, 0) << got;
    EXPECT_NE(got.find("('N_Table', \"'Отечественный репертуар'!$B$8\")"), std::string::npos) << got;
    EXPECT_NE(got.find("('N_TotalCount', \"'Отечественный репертуар'!$F$11\")"), std::string::npos) << got;
    EXPECT_NE(got.find("('I_TotalTime', \"'Зарубежный репертуар'!$G$9\")"), std::string::npos) << got;
    // The print area covers A1:J18 after the insertion, and row 7 repeats on each printed page.
    EXPECT_NE(got.find("area ['$A$1:$J$18'] $7:$7"), std::string::npos) << got;
    EXPECT_NE(got.find("borders True"), std::string::npos) << got;
    EXPECT_NE(got.find("sizes [11.0]"), std::string::npos) << got;
    // Durations are minutes and seconds: 03:25 is 205 seconds.
    EXPECT_NE(got.find("formats [mm]:ss [mm]:ss General [hh]:mm:ss"), std::string::npos) << got;
    // The title 1/2 in C9 is stored as a string with the quote prefix, so a spreadsheet does not
    // read it as a fraction or a date.
    EXPECT_NE(got.find("values datetime.timedelta(seconds=205) 4 1/2 s True"), std::string::npos) << got;
    // The table row keeps the default height, and the totals row keeps its 20 points after moving.
    EXPECT_NE(got.find("heights None 20.0"), std::string::npos) << got;
}

TEST_F(ReportOutput, MissingTemplateIsReportedByTheNameGiven)
{
    FileSink sink(dir / "never.xlsx");
    out.run(&sink, "Нет такого.xltx", dir.path().string());
    ASSERT_EQ(out.messages.errors.size(), 1u);
    // The message names the template as it was given, not the path it was looked up under.
    EXPECT_EQ(out.messages.errors[0], "Выполнение невозможно: не найден шаблон Нет такого.xltx");
    EXPECT_FALSE(sink.written());
    // A failed run creates no file at all.
    EXPECT_FALSE(std::filesystem::exists(dir / "never.xlsx"));
    EXPECT_TRUE(out.trace.empty()); // the engine was not reached
}

TEST_F(ReportOutput, FullPathFromTheFilePickerIsUsedDirectly)
{
    FileSink sink(dir / "report.xlsx");
    // The program folder does not hold the template; the full path does.
    out.run(&sink, ReportTemplate().string(), (dir / "elsewhere").string());
    EXPECT_TRUE(out.messages.errors.empty());
    EXPECT_TRUE(sink.written());
}

TEST_F(ReportOutput, OneSheetTemplateWritesNothingElsewhereAndWarnsOnce)
{
    FileSink sink(dir / "report.xlsx");
    // This template has only the first sheet's names, so every I_ name is missing.
    out.run(&sink, (DataDir() / "one_sheet.xltx").string(), dir.path().string());
    ASSERT_TRUE(sink.written());
    ASSERT_EQ(out.messages.warnings.size(), 1u);
    const std::string& w = out.messages.warnings[0];
    EXPECT_NE(w.find("one_sheet.xltx"), std::string::npos) << w;
    EXPECT_NE(w.find("только один лист"), std::string::npos) << w;
    // All missing names appear in one warning, in this order. No N_ name appears, since all of
    // them were found.
    EXPECT_NE(w.find("I_OutDate, I_Table, I_TotalTime, I_TotalCount"), std::string::npos) << w;
    EXPECT_EQ(w.find("N_"), std::string::npos) << w;
    auto wb = Workbook::FromTemplate(dir / "report.xlsx");
    // The output adds a second sheet for a one-sheet template.
    ASSERT_EQ(wb->sheetCount(), 2);
    // The added sheet is empty: the foreign values went nowhere.
    for (const auto& row : wb->sheet(1).rows)
        EXPECT_TRUE(row.cells.empty());
    // In this template the caption sits at C2 and the table starts at C4.
    EXPECT_EQ(Text(*wb, 0, 2, 3), "за Март месяц (квартал) 2005 г.");
    EXPECT_EQ(Text(*wb, 0, 4, 3), "Звезда");
    EXPECT_EQ(Text(*wb, 0, 7, 4), "7"); // N_TotalCount D5 moved down by two rows
}

TEST_F(ReportOutput, EmptyGroupLeavesTheTableAndWritesZeroTotals)
{
    // One domestic song of one play fills the template's single row, so neither sheet needs
    // inserted rows.
    out.result.songs = {Song("Only domestic", "A", "", 1, 0, 60)};
    auto wb = Run();
    ASSERT_TRUE(wb);
    EXPECT_EQ(Text(*wb, 1, 8, 3), ""); // table row untouched
    EXPECT_EQ(Text(*wb, 1, 9, 6), "0");
    EXPECT_EQ(Text(*wb, 1, 9, 7), "0"); // 00:00:00 is the time value 0
    // The zero total time keeps its duration format, and the count stays General.
    EXPECT_EQ(wb->styles().numFmtCodeOf(wb->sheet(1).findCell(9, 7)->style), "[hh]:mm:ss");
    EXPECT_EQ(wb->styles().numFmtCodeOf(wb->sheet(1).findCell(9, 6)->style), "General");
    EXPECT_EQ(std::count_if(out.trace.begin(), out.trace.end(),
                            [](const std::string& s) { return s.find("EntireRow") != s.npos; }),
              0);
}

TEST_F(ReportOutput, DamagedTemplateRaisesANamedError)
{
    // The file begins with the zip signature but is not an archive, so reading fails inside the
    // package reader.
    std::ofstream(dir / "bad.xltx") << "PK\x03\x04 this is not really a zip archive";
    FileSink sink(dir / "report.xlsx");
    try {
        out.run(&sink, "bad.xltx", dir.path().string());
        FAIL() << "no error";
    } catch (const SpreadsheetError& e) {
        // The error names the template, so the user learns which file is damaged.
        EXPECT_NE(std::string(e.what()).find("bad.xltx"), std::string::npos) << e.what();
    }
    // Nothing is saved when the template cannot be read.
    EXPECT_FALSE(std::filesystem::exists(dir / "report.xlsx"));
}

TEST_F(ReportOutput, DurationsAreTrueTimesThatAddUpToTheTotal)
{
    // 5 x 05:59 = 29:55, 13 x 05:19 = 69:07, 4 x 390:46 = 1563:04; 27:42:06 in all.
    out.result.songs = {Song("Берег", "А", "", 5, 0, 359), Song("Долгая", "Б", "", 13, 0, 319),
                        Song("Очень долгая", "В", "", 4, 0, 23446),
                        Song("Yesterday", "The Beatles", "", 2, 1, 125)};
    // An older copy of the template formats the durations as hours and
    // minutes; the output shows them as minutes and seconds all the same.
    auto entries = TemplateEntries();
    std::string& styles = EntryBytes(entries, "xl/styles.xml");
    // The attribute formatCode="[mm]:ss" is 20 characters long, and the [hh]:mm one that replaces
    // it has the same length, so the rest of styles.xml is left as it was.
    ASSERT_NE(styles.find("formatCode=\"[mm]:ss\""), std::string::npos);
    styles.replace(styles.find("formatCode=\"[mm]:ss\""), 20, "formatCode=\"[hh]:mm\"");
    WriteBytes(dir / "older.xltx", MakeZip(entries));

    // Both templates must give the same cell values and formats.
    for (const std::string templ : {"VELT_Report.xltx", "older.xltx"}) {
        SCOPED_TRACE(templ);
        // Removes the previous pass's report, so each pass reads its own output.
        std::filesystem::remove(dir / "report.xlsx");
        auto wb = Run(templ);
        ASSERT_TRUE(wb);
        const Worksheet& ws = wb->sheet(0);
        // Columns 5 (run time) and 7 (play time) of rows 8 to 10: 359 and 5×359 = 1795, 319 and
        // 13×319 = 4147, 23446 and 4×23446 = 93784.
        const std::vector<std::pair<int, double>> seconds = {{5, 359},  {7, 1795},  {5, 319},
                                                             {7, 4147}, {5, 23446}, {7, 93784}};
        for (std::size_t k = 0; k < seconds.size(); ++k) {
            const auto [col, s] = seconds[k];
            const Cell* c = ws.findCell(8 + static_cast<int>(k / 2), col);
            ASSERT_TRUE(c && c->kind == CellKind::Number) << k;
            // Durations are stored as fractions of a day, the seconds divided by 86400, so that
            // spreadsheet arithmetic on them gives times.
            EXPECT_EQ(c->value, s / 86400) << k;
            // Every duration ends up as [mm]:ss, even where the template's style said [hh]:mm.
            EXPECT_EQ(wb->styles().numFmtCodeOf(c->style), "[mm]:ss") << k;
        }
        // 1795 + 4147 + 93784 = 99726 s, which shows as 27:42:06.
        EXPECT_EQ(ws.findCell(11, 7)->value, 99726.0 / 86400); // the total keeps its value

        // LibreOffice shows the report's texts and computes a sum of the
        // play-time column that equals the total.
        if (!HaveSoffice())
            continue;
        Worksheet& sheet = wb->sheet(0);
        // Makes a cell a formula cell: a blank cell whose extra index points at a new CellExtra
        // holding the formula text.
        auto formula = [&](int row, int col, const std::string& f, std::uint32_t style) {
            Cell& cell = sheet.cell(row, col);
            cell.style = style;
            cell.kind = CellKind::Blank;
            cell.extra = static_cast<std::uint32_t>(sheet.extras.size());
            CellExtra e;
            e.hasFormula = true;
            e.formula = f;
            sheet.extras.push_back(std::move(e));
        };
        // L11 sums the play times in the total's own format. M11 gives the difference from the
        // total in seconds, rounded to 6 places, and it must read 0.
        formula(11, 12, "SUM(G8:G10)", sheet.findCell(11, 7)->style);
        formula(11, 13, "ROUND((SUM(G8:G10)-G11)*86400,6)", 0);
        std::filesystem::remove(dir / "summed.xlsx");
        // Saved under another name, so report.xlsx stays as the output left it.
        wb->save(dir / "summed.xlsx");
        std::string log;
        auto sheets = LibreOfficeSheets(dir / "summed.xlsx", dir.path(), &log, true);
        ASSERT_EQ(sheets.size(), 2u) << log;
        const auto& d = sheets["Отечественный репертуар"];
        const std::vector<std::vector<std::string>> shown = {
            {"05:59", "5", "29:55"}, {"05:19", "13", "69:07"}, {"390:46", "4", "1563:04"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(At(d, 8 + r, 5 + c),
                          shown[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                    << "row " << 8 + r << " column " << 5 + c;
        EXPECT_EQ(At(d, 11, 7), "27:42:06");
        EXPECT_EQ(At(d, 11, 12), "27:42:06");
        EXPECT_EQ(At(d, 11, 13), "0");
        EXPECT_EQ(At(sheets["Зарубежный репертуар"], 8, 5), "02:05");
        EXPECT_EQ(At(sheets["Зарубежный репертуар"], 8, 7), "04:10");
    }
}

TEST_F(ReportOutput, CommentBoxesMoveWithTheRowsWhateverTheirDrawingHolds)
{
    // A comment below the table, drawn by a legacy drawing whose texts run
    // to tens of thousands of characters.
    const std::string run(40000, 'x');
    // An Anchor whose text is not a list of numbers, and which must pass through as it is.
    const std::string longAnchor = "<x:Anchor>" + run + "</x:Anchor>";
    // The first shape is the note on C10 (x:Row 9 and x:Column 2 count from zero), and its anchor
    // holds the rows 9 and 13. The second shape carries the long anchor, an x:Row padded with
    // 40000 spaces, and an unprefixed Row element.
    const std::string vml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
        "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" style=\"position:absolute;visibility:hidden\">"
        "<v:textbox><div style=\"text-align:left\">" +
        run +
        "</div></v:textbox><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/>"
        "<x:Anchor>2, 15, 9, 10, 4, 15, 13, 4</x:Anchor><x:Row>9</x:Row><x:Column>2</x:Column>"
        "</x:ClientData></v:shape><v:shape id=\"_x0000_s1026\"><x:ClientData ObjectType=\"Note\">" +
        longAnchor + "<x:Row>" + std::string(40000, ' ') +
        "12</x:Row><Row>0</Row></x:ClientData></v:shape></xml>";
    auto entries = TemplateEntries();
    std::string& types = EntryBytes(entries, "[Content_Types].xml");
    // Declares the drawing's and the comments' content types, so the package stays well formed.
    types.insert(types.rfind("</Types>"),
                 "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                 "vmlDrawing\"/><Override PartName=\"/xl/comments1.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>");
    std::string& sheet = EntryBytes(entries, "xl/worksheets/sheet1.xml");
    sheet.insert(sheet.rfind("</worksheet>"), "<legacyDrawing r:id=\"rIdV\"/>");
    // 11 is the length of "<worksheet ", so the r namespace goes in as the element's first
    // attribute; the legacyDrawing's r:id needs it.
    sheet.insert(sheet.find("<worksheet ") + 11,
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ");
    // Links the sheet to its drawing and to its comments part.
    AddRelationships(entries, "xl/worksheets/_rels/sheet1.xml.rels",
                     "<Relationship Id=\"rIdV\" Type=\"" + kRelBase +
                         "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/><Relationship Id=\"rIdC\" "
                         "Type=\"" +
                         kRelBase + "comments\" Target=\"../comments1.xml\"/>");
    EntryBytes(entries, "xl/drawings/vmlDrawing1.vml") = vml;
    EntryBytes(entries, "xl/comments1.xml") =
        "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors><author>a"
        "</author></authors><commentList><comment ref=\"C10\" authorId=\"0\"><text><t>note</t></text>"
        "</comment></commentList></comments>";
    WriteBytes(dir / "comments.xltx", MakeZip(entries));

    auto wb = Run("comments.xltx");
    ASSERT_TRUE(wb);
    EXPECT_TRUE(out.messages.errors.empty());
    // The report itself: three rows from row 8, totals moved to row 11.
    EXPECT_EQ(Text(*wb, 0, 10, 3), "'Round Midnight");
    EXPECT_EQ(Text(*wb, 0, 11, 6), "7");
    EXPECT_EQ(NameFormula(*wb, "N_TotalCount"), "'Отечественный репертуар'!$F$11");
    // Two rows went in before row 9: the box of C10 now belongs to C12.
    const std::string& moved = wb->package().part("xl/drawings/vmlDrawing1.vml");
    // The two rows inserted before row 9 move the anchor's row fields from 9 and 13 to 11 and 15,
    // and x:Row from 9 to 11; columns and offsets stay as they were.
    EXPECT_NE(moved.find("<x:Anchor>2, 15, 11, 10, 4, 15, 15, 4</x:Anchor><x:Row>11</x:Row>"),
              std::string::npos);
    EXPECT_NE(moved.find("<div style=\"text-align:left\">" + run + "</div>"), std::string::npos);
    EXPECT_NE(moved.find(longAnchor), std::string::npos); // not an anchor: kept as it was
    // The padded x:Row still moves from 12 to 14, while the unprefixed Row, not the note's, keeps
    // its 0.
    EXPECT_NE(moved.find("<x:Row>" + std::string(40000, ' ') + "14</x:Row><Row>0</Row>"), std::string::npos);
    // The comment's cell reference follows the rows, from C10 to C12.
    EXPECT_NE(wb->package().part("xl/comments1.xml").find("ref=\"C12\""), std::string::npos);

    if (HaveOpenpyxl()) {
        int status = 0;
        const std::string got = Openpyxl(dir.path(), R"(
d = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print("comment", d["C12"].comment.text if d["C12"].comment else None, d["F11"].value)
)",
                                         dir / "report.xlsx", &status);
        EXPECT_EQ(status, 0) << got;
        // openpyxl finds the note on C12 and the count 7 on F11 of the same sheet.
        EXPECT_NE(got.find("comment note 7"), std::string::npos) << got;
    }
}

TEST_F(ReportOutput, TellsWhetherAnyReportDataWasPlaced)
{
    // Copied without overwrite, since the fixture's folder is fresh.
    std::filesystem::copy_file(ReportTemplate(), dir / "VELT_Report.xltx");
    struct Case {
        std::filesystem::path templ;
        bool placed;
        std::size_t warnings;
    };
    const std::vector<Case> cases = {
        {dir / "VELT_Report.xltx", true, 0},
        {DataDir() / "one_sheet.xltx", true, 1}, // the domestic names only
        {DataDir() / "features.xlsx", false, 1}, // none of the report's names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ.string());
        out.messages.warnings.clear();
        std::filesystem::remove(dir / "report.xlsx");
        FileSink sink(dir / "report.xlsx");
        const OutputResult r = out.run(&sink, c.templ.string(), dir.path().string());
        EXPECT_TRUE(r.shown);
        EXPECT_TRUE(sink.written()); // the window still gets its workbook, with the warning
        EXPECT_EQ(r.dataPlaced, c.placed);
        // templateFile is the path as opened; each case passes a full path, so the two match.
        EXPECT_EQ(r.templateFile, c.templ.string());
        EXPECT_EQ(out.messages.warnings.size(), c.warnings);
    }
    FileSink sink(dir / "never.xlsx");
    // With no template found, nothing is shown, nothing is placed, and there is no file name to
    // report.
    const OutputResult none = out.run(&sink, "missing.xltx", dir.path().string());
    EXPECT_FALSE(none.shown);
    EXPECT_FALSE(none.dataPlaced);
    EXPECT_EQ(none.templateFile, "");
}

TEST_F(ReportOutput, WhatWasLeftOutOfTheTemplateIsToldOnce)
{
    auto entries = TemplateEntries();
    // Two entry names that lead outside the package; they are dropped and counted in the single
    // warning.
    entries.emplace_back("../../x", "<evil/>");
    entries.emplace_back("/abs/path", "<evil/>");
    WriteBytes(dir / "odd.xltx", MakeZip(entries));
    auto wb = Run("odd.xltx");
    ASSERT_TRUE(wb);
    ASSERT_EQ(out.messages.warnings.size(), 1u);
    EXPECT_NE(out.messages.warnings[0].find("odd.xltx: 2 entries were left out"), std::string::npos)
        << out.messages.warnings[0];
    // Told after the progress window closed, and the report is whole.
    EXPECT_EQ(out.progress.calls.back(), (std::pair<std::string, double>{"", -1}));
    EXPECT_EQ(Text(*wb, 0, 11, 6), "7");
}

// Both sheets carry the caption of the run's period, whatever its kind.
TEST_F(ReportOutput, BothSheetsCarryTheCaptionOfThePeriod)
{
    struct Case {
        Period period;
        const char* caption;
    };
    const Case cases[] = {
        {QuarterPeriod(2026, 1), "за I квартал 2026 г."},
        {YearPeriod(2026), "за 2026 год"},
        {RangePeriod({2026, 1, 1}, {2026, 2, 15}), "за период с 01.01.2026 по 15.02.2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Only the period changes between cases; the songs stay the sample ones.
        out.result.period = c.period;
        std::filesystem::remove(dir / "report.xlsx");
        auto wb = Run();
        ASSERT_TRUE(wb);
        EXPECT_EQ(Text(*wb, 0, 4, 2), c.caption);
        EXPECT_EQ(Text(*wb, 1, 4, 2), c.caption);
        EXPECT_EQ(Text(*wb, 0, 11, 6), "7"); // the tables are those of any period
    }
}

TEST(PeriodCaption, EachKindOfPeriod)
{
    struct Case {
        Period period;
        const char* monthName;
        const char *caption, *fileText;
    };
    // A month takes the given name, or the Russian one when the name is empty. A quarter uses
    // Roman numerals and ignores the month name (Март with quarter II). The year 1 is printed
    // without padding. A one-day range repeats its date.
    const Case cases[] = {
        {MonthPeriod(2005, 3), "Март", "за Март месяц (квартал) 2005 г.", "Март 2005"},
        {MonthPeriod(2026, 11), "", "за Ноябрь месяц (квартал) 2026 г.", "Ноябрь 2026"},
        {MonthPeriod(2026, 11), "November", "за November месяц (квартал) 2026 г.", "November 2026"},
        {QuarterPeriod(2026, 1), "", "за I квартал 2026 г.", "I квартал 2026"},
        {QuarterPeriod(2026, 2), "Март", "за II квартал 2026 г.", "II квартал 2026"},
        {QuarterPeriod(2026, 3), "", "за III квартал 2026 г.", "III квартал 2026"},
        {QuarterPeriod(2024, 4), "", "за IV квартал 2024 г.", "IV квартал 2024"},
        {YearPeriod(2026), "", "за 2026 год", "2026 год"},
        {YearPeriod(1), "", "за 1 год", "1 год"},
        {RangePeriod({2026, 1, 1}, {2026, 2, 15}), "", "за период с 01.01.2026 по 15.02.2026",
         "01.01.2026-15.02.2026"},
        {RangePeriod({2024, 2, 29}, {2024, 2, 29}), "", "за период с 29.02.2024 по 29.02.2024",
         "29.02.2024-29.02.2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(PeriodCaption(c.period, c.monthName), c.caption);
        EXPECT_EQ(PeriodFileText(c.period, c.monthName), c.fileText);
    }
    // A default Period has no kind to caption or to name a file after, so both calls throw
    // DateError.
    EXPECT_THROW(PeriodCaption(Period{}), DateError);
    EXPECT_THROW(PeriodFileText(Period{}), DateError);
    EXPECT_EQ(RussianMonthName(1), "Январь");
    EXPECT_EQ(RussianMonthName(12), "Декабрь");
    // Month numbers outside 1..12 throw RangeError.
    EXPECT_THROW(RussianMonthName(13), RangeError);
}

// A name is taken by making the file, empty and the user's alone whatever
// the umask; whatever holds a name already (a file, a folder, a link,
// leading anywhere or nowhere) moves on to the next number and is left as
// it is.
// A file's name as UTF-8 text.
std::string FileName(const fs::path& p)
{
    return Utf8FromPath(p.filename());
}

TEST(UniqueReportPath, NamesAFreeFileAfterThePeriod)
{
    TempFolder dir;
#ifndef _WIN32
    // Clears the umask, so a resulting mode of 0600 shows that UniqueReportPath sets the mode
    // itself and does not rely on the mask. The mask is restored right after the call.
    const mode_t umask = ::umask(0);
#endif
    const auto p1 = UniqueReportPath(dir.path(), "Март 2005");
#ifndef _WIN32
    ::umask(umask);
#endif
    EXPECT_EQ(FileName(p1), "Отчет ВЕЛТ за Март 2005.xlsx");
    // symlink_status checks the name itself, so this shows a regular file was made and not a link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p1)));
    EXPECT_EQ(fs::file_size(p1), 0u);
#ifndef _WIN32
    EXPECT_EQ(fs::status(p1).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
    // The first name is now held by that empty file, so the next call returns (2).
    EXPECT_EQ(FileName(UniqueReportPath(dir.path(), "Март 2005")), "Отчет ВЕЛТ за Март 2005 (2).xlsx");
    const std::string stem = "Отчет ВЕЛТ за Апрель 2005";
#ifndef _WIN32
    // The base name is held by a dangling link, (2) by a link to p1, and (3) by a folder, so the
    // first free name is (4).
    fs::create_symlink(dir.path() / "nowhere.xlsx", dir.path() / PathFromUtf8(stem + ".xlsx"));
    fs::create_symlink(p1, dir.path() / PathFromUtf8(stem + " (2).xlsx"));
#else
    // No symbolic links here: files take their names.
    testing::WriteBytes(dir.path() / PathFromUtf8(stem + ".xlsx"), "");
    testing::WriteBytes(dir.path() / PathFromUtf8(stem + " (2).xlsx"), "");
#endif
    fs::create_directory(dir.path() / PathFromUtf8(stem + " (3).xlsx"));
    EXPECT_EQ(FileName(UniqueReportPath(dir.path(), "Апрель 2005")), stem + " (4).xlsx");
    // The dangling link was not followed: its target still does not exist.
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere.xlsx"));
    // The link to p1 was not followed either, so p1 is still empty.
    EXPECT_EQ(fs::file_size(p1), 0u);
    try {
        // Creating a file in a folder that does not exist fails, and the error names the file.
        UniqueReportPath(dir.path() / "missing", "Март 2005");
        ADD_FAILURE() << "no error";
    } catch (const SpreadsheetError& e) {
        const std::string file =
            Utf8FromPath(dir.path() / "missing" / PathFromUtf8("Отчет ВЕЛТ за Март 2005.xlsx"));
        EXPECT_EQ(e.path(), file);
        // The message is the file's UTF-8 path followed by the system's reason.
        EXPECT_EQ(std::string(e.what()), file + ": cannot create the file (No such file or directory)");
    }
    // The slash, which a file name cannot hold, becomes '_'.
    EXPECT_EQ(FileName(UniqueReportPath(dir.path(), "a/b 2005")), "Отчет ВЕЛТ за a_b 2005.xlsx");
    // The period texts of a quarter, a year and a range go into the name unchanged, since they
    // hold no forbidden character.
    EXPECT_EQ(FileName(UniqueReportPath(dir.path(), PeriodFileText(QuarterPeriod(2026, 1)))),
              "Отчет ВЕЛТ за I квартал 2026.xlsx");
    EXPECT_EQ(FileName(UniqueReportPath(dir.path(), PeriodFileText(YearPeriod(2026)))),
              "Отчет ВЕЛТ за 2026 год.xlsx");
    EXPECT_EQ(
        FileName(UniqueReportPath(dir.path(), PeriodFileText(RangePeriod({2026, 1, 1}, {2026, 2, 15})))),
        "Отчет ВЕЛТ за 01.01.2026-15.02.2026.xlsx");
}

} // namespace
} // namespace velt::output
