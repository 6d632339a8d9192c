/*
 * Drives one spreadsheet engine through module-wide state: the environment the front end
 * installed, the Application that owns the engine, the chosen sheet index and sheet, and a cache
 * of the last selected rectangle. Start_Excel resolves the template path and calls Connect_Excel,
 * which builds a fresh Application, adds a workbook and picks a sheet through ChooseSheet. The
 * value and formatting operations then reach the engine through App() and Sheet(), which throw
 * until a connection exists. Select_Range skips selecting a rectangle equal to the cached one, so
 * anything that moves the selection must update or reset that cache. Show_Excel hands the finished
 * workbook to the sink and always drops the connection afterwards.
 */
#include "excel/UExcel.h"

#include "excel/WorkbookSink.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

namespace velt::excel {

namespace {

// Everything the layer keeps between calls. The members are filled by Connect_Excel, ChooseSheet,
// Select_Range and Find_Name, and cleared again by Show_Excel.
struct State {
    ExcelEnvironment env;
    std::unique_ptr<Application> server;                 // ExcelServer: owns the engine for one output
    Application* app = nullptr;                          // ExcelApp
    // Always 0..255, because CheckSheetNo is run before every assignment.
    std::uint8_t sheetIndex = 0;                         // SheetIndex
    std::optional<SheetRef> sheet;                       // ExcelSheet
    std::array<std::int32_t, 4> last = {-1, -1, -1, -1}; // Row1, Row2, Col1, Col2
};

// A function-local static, built on first use, so every entry point in the process shares the one
// connection.
State& S()
{
    static State s;
    return s;
}

// Throws before Connect_Excel has run and again after Show_Excel has cleared the pointer. Callers
// can therefore rely on a live engine whenever this returns.
Application& App()
{
    if (!S().app)
        throw SpreadsheetError(
            "there is no connection to the spreadsheet engine (Start_Excel was not called)");
    return *S().app;
}

SheetRef& Sheet()
{
    if (!S().sheet)
        throw SpreadsheetError("there is no current sheet (Start_Excel was not called)");
    return *S().sheet;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one count per
// character. "Лист1" is 9 bytes and counts as 5.
std::size_t CodePoints(const std::string& s)
{
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Stops at the lead byte of the (n+1)-th character, so a multi-byte character is never split. n =
// 2 on "Лист" gives the first 4 bytes, "Ли". A text of n or fewer characters comes back whole.
std::string FirstCodePoints(const std::string& s, std::size_t n)
{
    std::size_t i = 0, seen = 0;
    for (; i < s.size(); ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            if (seen == n)
                break;
            ++seen;
        }
    }
    return s.substr(0, i);
}

std::uint8_t CheckSheetNo(int SheetNo)
{
    if (SheetNo < 0 || SheetNo > 255)
        throw RangeError("sheet number " + std::to_string(SheetNo) + " is outside 0..255");
    return static_cast<std::uint8_t>(SheetNo);
}

void Cursor(bool busy)
{
    if (S().env.cursor)
        S().env.cursor(busy);
}

// Steps 5 to 8 of Connect_Excel, shared with Select_Sheet.
void ChooseSheet(const std::string& SheetName)
{
    Application& app = App();
    app.Sheets(S().sheetIndex).Select();
    // -1 marks the cached selection as unknown, so the first Select_Range on the newly chosen
    // sheet always selects.
    S().last[0] = -1;
    if (!TrimBlanks(SheetName).empty()) {
        // A name over 31 characters is cut to its first 30, not 31: a 35-character name keeps 30.
        // A blank SheetName leaves the sheet's existing name alone.
        const std::string name = CodePoints(SheetName) > 31 ? FirstCodePoints(SheetName, 30) : SheetName;
        app.Sheets(S().sheetIndex).setName(name);
    }
    S().sheet = app.Sheets(S().sheetIndex);
}

// "05:59" (minutes:seconds, as Format_Duration mode 3 writes it) as the
// typed input that reads as that duration: "0:05:59". Written into out,
// which stays within the string's own small buffer. False, leaving out
// alone, for any other text and for more than 9999 hours, which typed input
// would not read as a time.
bool TypeMinutesSeconds(std::string_view text, std::string& out)
{
    std::size_t i = 0;
    std::int64_t minutes = 0, seconds = 0;
    // Reads up to 10 digits. Ten digits leave i at 10 and are rejected below, so at most 9 minute
    // digits get through and minutes * 60 cannot overflow.
    while (i < text.size() && i < 10 && text[i] >= '0' && text[i] <= '9')
        minutes = minutes * 10 + (text[i++] - '0');
    if (i == 0 || i == 10 || i >= text.size() || text[i] != ':')
        return false;
    const std::size_t s = ++i;
    // At most 3 second digits are read so that a third one can be rejected. One or two are
    // accepted, so "5:7" reads as 5 min 7 s.
    while (i < text.size() && i - s < 3 && text[i] >= '0' && text[i] <= '9')
        seconds = seconds * 10 + (text[i++] - '0');
    if (i != text.size() || i == s || i - s > 2 || seconds >= 60)
        return false;
    // "69:07" gives 69 * 60 + 7 = 4147 s, which is written as 1 hour, 4147 / 60 % 60 = 9 minutes
    // and 4147 % 60 = 7 seconds: "1:09:07".
    const std::int64_t total = minutes * 60 + seconds;
    if (total / 3600 > 9999)
        return false;
    // h:mm:ss, the hours without leading zeros (at most 4 digits).
    char buf[16];
    // The hour check above keeps the hours to 4 digits. With the two ":dd" groups that makes at
    // most 10 bytes, well inside buf.
    char* p = std::to_chars(buf, buf + 8, total / 3600).ptr;
    const auto two = [&p](std::int64_t v) {
        *p++ = ':';
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    two(total / 60 % 60);
    two(total % 60);
    // out is assigned only on success, which is how the caller can fall back to its ordinary
    // handling.
    out.assign(buf, static_cast<std::size_t>(p - buf));
    return true;
}

// Only ever sets attributes to true, never clears them. Codes 0 and 7..255 do nothing, so existing
// bold, italic or underline stays.
void ApplyStyle(RangeRef sel, std::uint8_t Style)
{
    switch (Style) {
    case 1:
        sel.Font().setBold(true);
        break;
    case 2:
        sel.Font().setItalic(true);
        break;
    case 3:
        sel.Font().setUnderline(true);
        break;
    case 4:
        sel.Font().setBold(true);
        sel.Font().setItalic(true);
        break;
    case 5:
        sel.Font().setBold(true);
        sel.Font().setUnderline(true);
        break;
    case 6:
        sel.Font().setItalic(true);
        sel.Font().setUnderline(true);
        break;
    default:
        break;
    }
}

} // namespace

void Set_ExcelEnvironment(ExcelEnvironment env)
{
    S().env = std::move(env);
}
Application* ExcelApp()
{
    return S().app;
}
int SheetIndex()
{
    return S().sheetIndex;
}
std::array<std::int32_t, 4> LastSelection()
{
    return S().last;
}

bool Start_Excel(const std::string& TemplateName)
{
    auto& env = S().env;
    const std::filesystem::path given = PathFromUtf8(TemplateName);
    // An absolute path is used as given. Anything else, including a relative path with folders, is
    // taken under programFolder.
    const std::string Path =
        given.is_absolute() ? TemplateName : Add_PathSlash(env.programFolder) + TemplateName;
    std::error_code ec;
    // The error_code overload keeps a filesystem failure from throwing, so an unreadable path is
    // reported like a missing file. Nothing is connected in either case.
    if (TrimBlanks(TemplateName).empty() || !std::filesystem::is_regular_file(PathFromUtf8(Path), ec)) {
        if (env.messages)
            env.messages->error("Выполнение невозможно: не найден шаблон " + TemplateName);
        return false;
    }
    if (env.progress)
        env.progress->Show_Progress("Запуск Excel-а", 0);
    // Sheet 1 with a blank name, so the first sheet keeps the name it has in the template.
    const bool result = Connect_Excel(1, std::string(), Path);
    if (env.progress)
        env.progress->Show_Progress(std::string(), -1);
    // What the engine repaired in the template is told once the progress window is gone.
    if (result && env.messages && S().app && S().app->ActiveWorkbook())
        for (const auto& w : S().app->ActiveWorkbook()->warnings())
            env.messages->warning(w);
    return result;
}

bool Connect_Excel(int SheetNo, const std::string& SheetName, const std::string& TemplatePath)
{
    // Checked first, so a bad number raises RangeError before the old connection is touched.
    S().sheetIndex = CheckSheetNo(SheetNo);
    // A new connection every time; one left from an output that ended
    // without Show_Excel is replaced.
    S().sheet.reset();
    S().server = std::make_unique<Application>();
    S().server->trace = S().env.trace;
    S().app = S().server.get();
    Application& app = *S().app;
    // A blank path gives an engine-made empty workbook. Otherwise the template is read under the
    // size limits from the environment.
    if (!TrimBlanks(TemplatePath).empty())
        app.WorkbooksAdd(PathFromUtf8(TemplatePath), S().env.limits);
    else
        app.WorkbooksAdd();
    ChooseSheet(SheetName);
    // Always true; failures arrive as exceptions.
    return true;
}

bool Select_Sheet(int SheetNo, const std::string& SheetName)
{
    S().sheetIndex = CheckSheetNo(SheetNo);
    Application& app = App();
    int n = app.SheetsCount();
    // Appends sheets after the last until there are SheetNo of them. With 2 sheets and SheetNo 4,
    // two are added. SheetNo 0 adds none, yet index 0 is still selected.
    while (SheetNo > n) {
        const int count = app.SheetsCount();
        app.SheetsAdd(app.Sheets(count));
        ++n;
    }
    ChooseSheet(SheetName);
    return true;
}

void Select_Range(std::int32_t Row1, std::int32_t Col1, std::int32_t Row2, std::int32_t Col2)
{
    auto& last = S().last;
    // last is stored as Row1, Row2, Col1, Col2, unlike the argument order, hence the crossed
    // comparison.
    if (last[0] == Row1 && last[1] == Row2 && last[2] == Col1 && last[3] == Col2)
        return;
    Application& app = App();
    SheetRef& sh = Sheet();
    app.Range(sh.Cells(Row1, Col1), sh.Cells(Row2, Col2)).Select();
    last = {Row1, Row2, Col1, Col2};
}

void Set_Interior(std::int32_t Row1, std::int32_t Col1, std::int32_t Row2, std::int32_t Col2,
                  std::uint8_t Color)
{
    // Goes through the selection cache, so repeated calls on one rectangle select only once.
    Select_Range(Row1, Col1, Row2, Col2);
    auto interior = App().Selection().Interior();
    interior.setColorIndex(Color);
    interior.setPattern(1);
    interior.setPatternColorIndex(static_cast<std::int16_t>(-4105));
}

// A zero Size, Color, Alignment or Interior and a blank FontName each leave that property alone.
// The style codes add emphasis but never remove it.
void Set_Font(std::int32_t Row1, std::int32_t Col1, std::int32_t Row2, std::int32_t Col2, std::uint8_t Size,
              std::uint8_t Style, std::uint8_t Alignment, std::uint8_t Color, const std::string& FontName,
              std::uint8_t Interior)
{
    try {
        Select_Range(Row1, Col1, Row2, Col2);
        Application& app = App();
        if (Size > 0)
            app.Selection().Font().setSize(Size);
        if (Color > 0)
            app.Selection().Font().setColorIndex(Color);
        if (Alignment > 0)
            app.Selection().setHorizontalAlignment(Alignment);
        if (!TrimBlanks(FontName).empty())
            app.Selection().Font().setName(FontName);
        // Set_Interior asks for the same rectangle, so the cache turns its Select_Range into a
        // no-op.
        if (Interior > 0)
            Set_Interior(Row1, Col1, Row2, Col2, Interior);
        ApplyStyle(app.Selection(), Style);
    } catch (const std::exception&) {
        // Formatting is a nicety: a refused value leaves the rest undone, silently.
    }
}

void Put_Cell(std::int32_t Row, std::int32_t Col, const std::string& Text, std::uint8_t Color,
              std::uint8_t Alignment, std::uint8_t Size, std::uint8_t Style)
{
    // The value is written before the cell is selected. Unlike Set_Font, any error here reaches
    // the caller.
    Sheet().setCell(Row, Col, Text);
    Select_Range(Row, Col, Row, Col);
    Application& app = App();
    if (Size > 0)
        app.Selection().Font().setSize(Size);
    if (Alignment > 0)
        app.Selection().setHorizontalAlignment(Alignment);
    if (Color > 0)
        app.Selection().Font().setColorIndex(Color);
    ApplyStyle(app.Selection(), Style);
}

void Set_Borders(std::int32_t Row1, std::int32_t Col1, std::int32_t Row2, std::int32_t Col2,
                 std::uint8_t LineStyle, std::uint8_t Weight, std::uint8_t Color)
{
    // Weights above 4 are clamped to 4. No lower clamp is applied.
    if (Weight > 4)
        Weight = 4;
    Application& app = App();
    SheetRef& sh = Sheet();
    // Builds the range directly rather than selecting it, so the selection cache is neither used
    // nor changed.
    RangeRef R = app.Range(sh.Cells(Row1, Col1), sh.Cells(Row2, Col2));
    R.Borders(xlDiagonalDown).setLineStyle(static_cast<std::int16_t>(xlLineStyleNone));
    R.Borders(xlDiagonalUp).setLineStyle(static_cast<std::int16_t>(xlLineStyleNone));
    // Every border index from xlEdgeLeft to xlInsideHorizontal gets the same style, weight and
    // colour. Only the diagonals are cleared instead.
    for (int i = xlEdgeLeft; i <= xlInsideHorizontal; ++i) {
        try {
            R.Borders(i).setLineStyle(LineStyle);
            R.Borders(i).setWeight(Weight);
            R.Borders(i).setColorIndex(Color);
        } catch (const std::exception&) {
            // One refused border does not stop the others.
        }
    }
}

void Put_Grid(const StringGrid& Grid, std::int32_t Row, std::int32_t Col, bool InsertRows, bool WithHeader,
              std::uint8_t HeaderColor, std::uint8_t FontSize, const std::vector<int>& literalColumns,
              const std::vector<int>& minutesSecondsColumns)
{
    try {
        Cursor(true);
        const int RC = Grid.RowCount(), CC = Grid.ColCount(), FR = Grid.FixedRows(), FC = Grid.FixedCols();
        // Inserts RC - 1 rows at Row, so a grid of 5 rows makes 4 new rows to hold everything
        // below its first row.
        if (InsertRows && RC > 0)
            for (int i = 0; i < RC - 1; ++i)
                Insert_Row(Row);
        // Fixed rows get the header colour and borders (style 1, weight 2, colour 0). Fixed
        // columns get only the colour, over the grid's full height.
        if (WithHeader) {
            if (FR > 0) {
                Set_Interior(Row, Col, Row + FR - 1, Col + CC - 1, HeaderColor);
                Set_Borders(Row, Col, Row + FR - 1, Col + CC - 1, 1, 2, 0);
            }
            if (FC > 0)
                Set_Interior(Row, Col, Row + RC - 1, Col + FC - 1, HeaderColor);
        }
        // The header formatting above is applied even when there are no cells to transfer.
        if (RC <= 0 || CC <= 0) {
            Cursor(false);
            return; // nothing to transfer
        }
        enum : char { Typed, Literal, MinutesSeconds };
        std::vector<char> how(static_cast<std::size_t>(CC), Typed);
        for (int c : minutesSecondsColumns)
            if (c >= 0 && c < CC)
                how[static_cast<std::size_t>(c)] = MinutesSeconds;
        // Applied after the minutes:seconds list, so a column named in both lists is treated as
        // literal. Indices outside 0..CC-1 are ignored.
        for (int c : literalColumns)
            if (c >= 0 && c < CC)
                how[static_cast<std::size_t>(c)] = Literal;
        // Each element goes as the user would type it: durations as
        // hours:minutes:seconds, names with an apostrophe.
        const auto element = [&Grid, &how](std::int32_t i, std::int32_t j, std::string& v) {
            // The grid is addressed column first, then row.
            const std::string_view text = Grid.cell(j, i);
            // An empty grid text leaves v empty, so the cell gets no value.
            if (text.empty())
                return;
            // A text that does not fit minutes:seconds falls through to the ordinary rules below.
            if (how[static_cast<std::size_t>(j)] == MinutesSeconds && TypeMinutesSeconds(text, v))
                return;
            const char first = text[0];
            // A name is a name, whatever it looks like; other texts go
            // as typed when they begin with a digit or an apostrophe.
            if (how[static_cast<std::size_t>(j)] == Literal ||
                !(first == '\'' || (first >= '0' && first <= '9')))
                v += '\'';
            AppendCp1251AsUtf8(v, text);
        };
        // The whole grid is selected so that one call sets its font size.
        Select_Range(Row, Col, Row + RC - 1, Col + CC - 1);
        Application& app = App();
        app.Selection().Font().setSize(FontSize);
        SheetRef& sh = Sheet();
        // Before the values, so that typed input finds the cells formatted already.
        for (int j = 0; j < CC; ++j)
            if (how[static_cast<std::size_t>(j)] == MinutesSeconds)
                sh.Range(sh.Cells(Row, Col + j), sh.Cells(Row + RC - 1, Col + j)).setNumberFormat("[mm]:ss");
        // Fills the block in one call; element is asked for each cell's typed text.
        sh.Range(sh.Cells(Row, Col), sh.Cells(Row + RC - 1, Col + CC - 1)).setValue(RC, CC, element);
        Cursor(false);
    } catch (const std::exception&) {
        // Any failure, including one in the header formatting, ends the transfer here with only
        // the error box.
        if (S().env.messages)
            S().env.messages->error("Не могу подключиться к Excel !");
    }
}

bool Find_Name(const std::string& Name, std::int32_t& Row, std::int32_t& Col)
{
    if (Name.empty())
        return false;
    try {
        // A name the sheet does not know makes the selection throw, and the catch below answers
        // false.
        Sheet().Range(Name).Select();
        Application& app = App();
        Row = app.Selection().Row();
        Col = app.Selection().Column();
        // The cache is set to one cell at the reported row and column.
        S().last = {Row, Row, Col, Col};
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Insert_Row(std::int32_t Row)
{
    Application& app = App();
    // Selects column 1 of the row below Row and inserts an entire row there. The selection cache
    // is not updated.
    app.CellsItem(Row + 1, 1).Select();
    app.Selection().EntireRowInsert();
}

void Show_Excel()
{
    Cursor(false);
    Application& app = App();
    // Whatever the sink does, the connection is released afterwards.
    struct Release {
        // Runs on every exit, including an exception from the sink, so the next output always
        // starts with Connect_Excel.
        ~Release()
        {
            S().sheet.reset();
            S().app = nullptr;
            S().server.reset();
        }
    } release;
    app.setVisible(true);
    // Ownership of the workbook leaves the engine. Without a sink it is simply destroyed at the
    // end of this function.
    std::unique_ptr<Workbook> wb = app.TakeActiveWorkbook();
    S().sheet.reset();
    if (wb && S().env.sink) {
        S().env.sink->show(*wb);
        // wb is declared after release, so even without this reset the workbook would be destroyed
        // before the engine.
        wb.reset(); // while the sink may still be writing
        S().env.sink->settle();
    }
}

} // namespace velt::excel
