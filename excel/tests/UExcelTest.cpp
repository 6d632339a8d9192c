// The automation layer's operations over the engine: module state, skipped
// selects, style codes, guarded calls, error boxes and range errors.
#include "excel/UExcel.h"
#include "excel/WorkbookSink.h"
#include "support/Error.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velt::excel {
namespace {

using namespace velt::testing;

// Every test first installs an environment that sends error boxes, progress and the text of each
// engine call to these recorders, so tests assert on them.
class UExcelTest : public ::testing::Test {
  protected:
    velt::testing::FakeMessages messages;
    velt::testing::RecordingProgress progress;
    std::vector<std::string> trace;

    void SetUp() override
    {
        // No sink is set here, so closing a connection in TearDown hands the workbook to nothing.
        ExcelEnvironment env;
        env.programFolder = DataDir().string();
        env.messages = &messages;
        env.progress = &progress;
        env.trace = &trace;
        Set_ExcelEnvironment(env);
    }
    void TearDown() override
    {
        // ExcelApp is null when a test never connected, failed to start or already called
        // Show_Excel.
        if (ExcelApp())
            Show_Excel(); // releases the connection; no sink: nothing is saved
    }
    Workbook& Book() { return *ExcelApp()->ActiveWorkbook(); }
    Worksheet& Current() { return Book().sheet(Book().activeSheet()); }
    std::string Text(int r, int c) { return CellText(Current(), Book().strings(), r, c); }
    // Counts trace lines that contain the needle anywhere, not lines equal to it.
    std::size_t Count(const std::string& needle)
    {
        return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [&](const std::string& s) {
            return s.find(needle) != std::string::npos;
        }));
    }
};

TEST_F(UExcelTest, StartExcelMakesAWorkbookFromTheTemplate)
{
    ASSERT_TRUE(Start_Excel("features.xlsx"));
    // Progress gets the titled call at 0 when starting, then an empty title with −1 when done.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<std::string, double>>{{"Запуск Excel-а", 0}, {"", -1}}));
    EXPECT_EQ(SheetIndex(), 1);
    // −1 in the first slot means no selection is remembered yet.
    EXPECT_EQ(LastSelection()[0], -1);
    EXPECT_EQ(trace.front(), "Workbooks.Add(Template:=" + (DataDir() / "features.xlsx").string() + ")");
    EXPECT_EQ(trace[1], "Sheets(1).Select");
}

TEST_F(UExcelTest, MissingTemplateShowsTheErrorBoxAndTouchesNothing)
{
    // A missing template gives one error box and returns false. No progress, connection or engine
    // call follows.
    EXPECT_FALSE(Start_Excel("absent.xltx"));
    EXPECT_EQ(messages.errors,
              std::vector<std::string>{"Выполнение невозможно: не найден шаблон absent.xltx"});
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_EQ(ExcelApp(), nullptr);
    EXPECT_TRUE(trace.empty());
}

TEST_F(UExcelTest, RepeatedSelectionOfTheSameRectangleSelectsOnce)
{
    ASSERT_TRUE(Connect_Excel(1, "", ""));
    // The baseline is taken after connecting, so only the selects made below are counted.
    const auto start = ExcelApp()->selectCount();
    Select_Range(2, 3, 4, 5);
    Select_Range(2, 3, 4, 5);
    EXPECT_EQ(ExcelApp()->selectCount(), start + 1);
    // Select_Range(2,3,4,5) is remembered as {2,4,3,5}: both rows, then both columns.
    EXPECT_EQ(LastSelection(), (std::array<std::int32_t, 4>{2, 4, 3, 5}));
    // Set_Interior on the remembered rectangle reuses the selection instead of selecting again.
    Set_Interior(2, 3, 4, 5, 6); // same rectangle: no select
    EXPECT_EQ(ExcelApp()->selectCount(), start + 1);
    Select_Sheet(1, ""); // choosing a sheet forgets the selection
    const auto afterSheet = ExcelApp()->selectCount();
    Select_Range(2, 3, 4, 5);
    EXPECT_EQ(ExcelApp()->selectCount(), afterSheet + 1);
    // A selection made by other means (Insert_Row) is not noticed.
    Insert_Row(10);
    Select_Range(2, 3, 4, 5);
    EXPECT_EQ(ExcelApp()->selectCount(), afterSheet + 2);
}

TEST_F(UExcelTest, PutCellOnAFoundNameFormatsTheWholeNamedRange)
{
    ASSERT_TRUE(Start_Excel("features.xlsx"));
    std::int32_t r = 0, c = 0;
    // The name spans B2:B5, and Find_Name answers with its top-left cell, row 2, column 2.
    ASSERT_TRUE(Find_Name("Spanning", r, c)); // B2:B5
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 2);
    const auto selects = ExcelApp()->selectCount();
    // On a cell that starts a found name, the font size 14 and bold go to the whole named range
    // without a select. B5, three rows down, carries the size too.
    Put_Cell(r, c, "x", 0, 0, 14, 1);
    EXPECT_EQ(ExcelApp()->selectCount(), selects);
    EXPECT_EQ(Count("Range(B2:B5).Font.Size=14"), 1u);
    EXPECT_EQ(Count("Range(B2:B5).Font.Bold=true"), 1u);
    EXPECT_NE(Book().styles().fontXml(Current().findCell(5, 2)->style).find("<sz val=\"14\"/>"),
              std::string::npos);
    EXPECT_EQ(Text(2, 2), "x");
    // Only the first cell's value is replaced; row 3 keeps the template's 30.
    EXPECT_EQ(Text(3, 2), "30");
}

TEST_F(UExcelTest, FindNameAnswersFalseWithoutTouchingRowAndCol)
{
    ASSERT_TRUE(Start_Excel("features.xlsx"));
    const auto before = trace.size();
    std::int32_t r = 77, c = 88;
    // An empty name is refused before any engine call.
    EXPECT_FALSE(Find_Name("", r, c));
    EXPECT_EQ(trace.size(), before); // nothing was asked of the engine
    EXPECT_FALSE(Find_Name("NoSuchName", r, c));
    // Names scoped to another sheet do not match, and failures leave r and c as they were.
    EXPECT_FALSE(Find_Name("OnOther", r, c)); // a name of another sheet
    EXPECT_EQ(r, 77);
    EXPECT_EQ(c, 88);
    // "below" matches a name with other case. It moves r to 6 and remembers the selection as rows
    // 6..6, columns 2..2.
    EXPECT_TRUE(Find_Name("below", r, c)); // names compare without case
    EXPECT_EQ(r, 6);
    EXPECT_EQ(LastSelection(), (std::array<std::int32_t, 4>{6, 6, 2, 2}));
}

TEST_F(UExcelTest, SheetNumberOutsideAByteIsARangeErrorBeforeAnythingIsSent)
{
    // 256 does not fit in a byte, so it throws before any connection is made.
    EXPECT_THROW(Connect_Excel(256, "", ""), RangeError);
    EXPECT_EQ(ExcelApp(), nullptr);
    ASSERT_TRUE(Connect_Excel(1, "", ""));
    const auto before = trace.size();
    EXPECT_THROW(Select_Sheet(256, ""), RangeError);
    EXPECT_THROW(Select_Sheet(-1, ""), RangeError);
    // The range checks run before anything reaches the engine.
    EXPECT_EQ(trace.size(), before);
}

TEST_F(UExcelTest, SelectSheetAddsMissingSheetsAfterTheLast)
{
    ASSERT_TRUE(Connect_Excel(1, "", ""));
    ASSERT_EQ(ExcelApp()->SheetsCount(), 1);
    // Selecting sheet 3 of a one-sheet book adds sheets 2 and 3, each after the current last. The
    // new sheet is active at index 2, counted from 0.
    ASSERT_TRUE(Select_Sheet(3, ""));
    EXPECT_EQ(ExcelApp()->SheetsCount(), 3);
    EXPECT_EQ(Count("Sheets.Add(After:=Sheets(1))"), 1u);
    EXPECT_EQ(Count("Sheets.Add(After:=Sheets(2))"), 1u);
    EXPECT_EQ(Book().activeSheet(), 2);
    EXPECT_EQ(Book().sheet(2).name, "Лист3");
}

TEST_F(UExcelTest, SheetNamesAreCutAt31Characters)
{
    // A name of 31 characters is kept whole.
    const std::string n31 = "Отечественный репертуар за март"; // 31 characters
    const std::string n32 = n31 + "!";
    ASSERT_TRUE(Connect_Excel(1, n31, ""));
    EXPECT_EQ(Book().sheet(0).name, n31);
    Select_Sheet(2, n32);
    // A 32-character name is cut to its first 30, not 31.
    EXPECT_EQ(Book().sheet(1).name, "Отечественный репертуар за мар"); // first 30
    // A name of only spaces leaves the sheet's name as it was.
    Select_Sheet(2, "   ");
    EXPECT_EQ(Book().sheet(1).name, "Отечественный репертуар за мар");
}

TEST_F(UExcelTest, SetBordersCapsTheWeightAndGoesOnAfterARefusedBorder)
{
    ASSERT_TRUE(Connect_Excel(1, "", ""));
    // A weight of 9 is capped at 4 for each of the six borders. Borders 5 and 6 also get line
    // style −4142. ColorIndex=0 is sent for each, refused and swallowed, so the work goes on and
    // B2's left edge ends thick.
    Set_Borders(2, 2, 3, 4, 1, 9, 0);
    EXPECT_EQ(Count(".Weight=4"), 6u);
    EXPECT_EQ(Count(".Borders(5).LineStyle=-4142"), 1u);
    EXPECT_EQ(Count(".Borders(6).LineStyle=-4142"), 1u);
    EXPECT_EQ(Count(".ColorIndex=0"), 6u); // sent, refused, swallowed
    EXPECT_NE(Book().styles().borderXml(Current().findCell(2, 2)->style).find("<left style=\"thick\"/>"),
              std::string::npos);
    trace.clear();
    // Weight 3 passes uncapped and is refused, which skips that border's colour. No range is
    // selected.
    Set_Borders(2, 2, 3, 4, 1, 3, 5);
    EXPECT_EQ(Count(".Weight=3"), 6u);     // 3 is sent as it is (and refused)
    EXPECT_EQ(Count(".ColorIndex=5"), 0u); // the rest of each refused border is skipped
    EXPECT_TRUE(LastSelection()[0] == -1); // nothing was selected
}

TEST_F(UExcelTest, SetFontWithStyleSevenOnlySelects)
{
    ASSERT_TRUE(Connect_Excel(1, "", ""));
    trace.clear();
    // Style 7 makes the call only select the range.
    Set_Font(1, 1, 2, 2, 0, 7, 0, 0, "", 0);
    EXPECT_EQ(trace, std::vector<std::string>{"Range(A1:B2).Select"});
    trace.clear();
    // Calls are sent in a fixed order: size, colour, alignment, name, the three interior settings,
    // then bold and italic, both from style 4.
    Set_Font(1, 1, 2, 2, 12, 4, 3, 5, "Arial", 6);
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "Range(A1:B2).Font.Size=12", "Range(A1:B2).Font.ColorIndex=5",
                         "Range(A1:B2).HorizontalAlignment=3", "Range(A1:B2).Font.Name=Arial",
                         "Range(A1:B2).Interior.ColorIndex=6", "Range(A1:B2).Interior.Pattern=1",
                         "Range(A1:B2).Interior.PatternColorIndex=-4105", "Range(A1:B2).Font.Bold=true",
                         "Range(A1:B2).Font.Italic=true"}));
    trace.clear();
    // When a call is refused, the calls after it in that order are not sent.
    Set_Font(1, 1, 2, 2, 12, 1, 0, 99, "", 0); // colour 99 is refused: the rest is not done
    EXPECT_EQ(trace,
              (std::vector<std::string>{"Range(A1:B2).Font.Size=12", "Range(A1:B2).Font.ColorIndex=99"}));
}

TEST_F(UExcelTest, PutGridSendsTextsByTheApostropheRule)
{
    ASSERT_TRUE(Connect_Excel(1, "", ""));
    StringGrid g(8, 1);
    const std::vector<std::string> texts = {"abc",   "-5",   " x", "'q",
                                            "03:25", "1999", "",   Utf8ToCp1251("Кино")};
    for (int c = 0; c < 8; ++c)
        g.setCell(c, 0, texts[static_cast<std::size_t>(c)]);
    // The grid goes to row 3 from column 2 as one 1×8 value block, B3:I3.
    Put_Grid(g, 3, 2, false, false, 15, 11);
    EXPECT_TRUE(messages.errors.empty());
    EXPECT_EQ(Count("Range(B3:I3).Value=<1x8>"), 1u);
    // "-5" and " x" stay text, although typed input would read "-3" as a number. "'q" loses its
    // apostrophe. "03:25" becomes 12300/86400 ≈ 0.14236, "1999" becomes a number, and the empty
    // text becomes a blank cell.
    const std::vector<std::string> shown = {"abc", "-5", " x", "q", "0.1423611111111111", "1999", "", "Кино"};
    const std::vector<CellKind> kinds = {CellKind::Shared, CellKind::Shared, CellKind::Shared,
                                         CellKind::Shared, CellKind::Number, CellKind::Number,
                                         CellKind::Blank,  CellKind::Shared};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Text(3, 2 + c), shown[static_cast<std::size_t>(c)]);
        EXPECT_EQ(Current().findCell(3, 2 + c)->kind, kinds[static_cast<std::size_t>(c)]);
    }
    // Literal columns: a name is kept whatever it begins with.
    StringGrid names(3, 1);
    names.setCell(0, 0, "1/2");
    names.setCell(1, 0, "'Round Midnight");
    names.setCell(2, 0, "3.14");
    // Columns 0 and 1 are literal, so "1/2" and the apostrophe stay verbatim, while column 2 is
    // typed.
    Put_Grid(names, 5, 1, false, false, 15, 11, {0, 1});
    EXPECT_EQ(Text(5, 1), "1/2");
    EXPECT_EQ(Text(5, 2), "'Round Midnight");
    EXPECT_EQ(Current().findCell(5, 3)->kind, CellKind::Number); // not listed: typed
    // Byte 0x98, undefined in Windows-1251, reaches the sheet as U+0098.
    StringGrid odd(1, 1);
    odd.setCell(0, 0,
                "Jack La\x98"
                "e");
    // Byte 0x98 maps to U+0098, whose UTF-8 bytes are C2 98.
    Put_Grid(odd, 6, 1, false, false, 15, 11, {0});
    EXPECT_EQ(Text(6, 1), "Jack La\xC2\x98"
                          "e");
}

TEST_F(UExcelTest, PutGridTypesMinutesSecondsColumnsAsDurations)
{
    ASSERT_TRUE(Connect_Excel(1, "", ""));
    struct Case {
        std::string text;
        CellKind kind;
        double seconds; // the value in seconds for a number, else unused
        std::string shown;
    };
    // Minutes and seconds are stored as seconds / 86400: "69:07" is 69·60 + 7 = 4147 s, and "5:7"
    // is 307 s. 35999999 s is the largest value accepted, so "600000:00" stays text.
    const std::vector<Case> cases = {
        {"05:59", CellKind::Number, 359, ""},
        {"69:07", CellKind::Number, 4147, ""},
        {"1563:04", CellKind::Number, 93784, ""},
        {"00:00", CellKind::Number, 0, ""},
        {"599999:59", CellKind::Number, 35999999, ""},   // 9999:59:59, the most typed input reads
        {"600000:00", CellKind::Shared, 0, "600000:00"}, // beyond it: the text as it stands
        {"5:7", CellKind::Number, 307, ""},
        {"05:60", CellKind::Shared, 0, "05:60"},   // not minutes and seconds: typed as it is
        {"-03:35", CellKind::Shared, 0, "-03:35"}, // literal by the apostrophe rule
        {"", CellKind::Blank, 0, ""},
    };
    StringGrid g(3, static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        g.setCell(0, static_cast<int>(i), cases[i].text);
        g.setCell(1, static_cast<int>(i), cases[i].text);
    }
    // Grid column 1, on sheet column C, is typed as durations. Column 0, on sheet column B, is
    // typed normally.
    Put_Grid(g, 2, 2, false, false, 15, 11, {}, {1});
    EXPECT_TRUE(messages.errors.empty());
    // The [mm]:ss format is set once for all ten rows, C2:C11.
    EXPECT_EQ(Count("Range(C2:C11).NumberFormat=[mm]:ss"), 1u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        const int row = 2 + static_cast<int>(i);
        const Cell* c = Current().findCell(row, 3);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind, cases[i].kind);
        if (c->kind == CellKind::Number) {
            EXPECT_EQ(c->value, cases[i].seconds / 86400);
        } else {
            EXPECT_EQ(Text(row, 3), cases[i].shown);
        }
        // Text and blank cells in the duration column carry the format as well.
        EXPECT_EQ(Book().styles().numFmtCodeOf(c->style), "[mm]:ss");
        // The column not listed keeps the plain typed reading: hours and minutes.
        if (cases[i].text == "05:59") {
            EXPECT_EQ(Current().findCell(row, 2)->value, (5 * 3600 + 59 * 60) / 86400.0);
        }
    }
    // In column B, "05:59" is hours and minutes, with format h:mm.
    EXPECT_EQ(Book().styles().numFmtCodeOf(Current().findCell(2, 2)->style), "h:mm");
}

TEST_F(UExcelTest, PutGridInsertsRowsAndReportsItsErrorsInABox)
{
    ASSERT_TRUE(Start_Excel("features.xlsx"));
    StringGrid g(2, 3);
    for (int r = 0; r < 3; ++r)
        g.setCell(0, r, "r" + std::to_string(r));
    // Three grid rows at row 4 need two whole-row inserts, which move the template's row 5 down to
    // row 7.
    Put_Grid(g, 4, 1, true, false, 15, 11);
    EXPECT_EQ(Count("EntireRow.Insert"), 2u);
    EXPECT_EQ(Text(4, 1), "r0");
    EXPECT_EQ(Text(6, 1), "r2");
    EXPECT_EQ(Text(7, 1), "row5"); // old row 5 moved below the two inserted rows
    EXPECT_TRUE(messages.errors.empty());
    // A refused font size 0 is not thrown; it ends as the single error box checked next.
    Put_Grid(g, 4, 1, false, false, 15, 0); // font size 0 is refused
    EXPECT_EQ(messages.errors, std::vector<std::string>{"Не могу подключиться к Excel !"});
}

TEST_F(UExcelTest, ShowExcelHandsTheWorkbookToTheSinkAndDisconnects)
{
    // The sink records how often it is shown and the name of the first sheet.
    struct Sink : IWorkbookSink {
        int shown = 0;
        std::string sheet;
        void show(Workbook& wb) override
        {
            ++shown;
            sheet = wb.sheet(0).name;
        }
    } sink;
    // This environment replaces the fixture's one with one that has a sink and a trace only.
    ExcelEnvironment env;
    env.programFolder = DataDir().string();
    env.sink = &sink;
    env.trace = &trace;
    Set_ExcelEnvironment(env);
    ASSERT_TRUE(Start_Excel("features.xlsx"));
    // The workbook is handed to the sink, Visible=true is the last call, and the connection is
    // dropped, so any later operation throws.
    Show_Excel();
    EXPECT_EQ(sink.shown, 1);
    EXPECT_EQ(sink.sheet, "Data");
    EXPECT_EQ(trace.back(), "Visible=true");
    EXPECT_EQ(ExcelApp(), nullptr);
    EXPECT_THROW(Select_Range(1, 1, 1, 1), SpreadsheetError); // no connection any more
}

} // namespace
} // namespace velt::excel
