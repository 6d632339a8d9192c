#pragma once
// The spreadsheet automation layer: a dozen plain operations that address
// cells by row and column number, over one connection held in module state.
// The "connection" is an in-process Application of the spreadsheet engine
// (ObjectModel.h); Show_Excel hands the finished workbook to the sink the
// front end installed (a file for the command line, a file opened in the
// desktop's spreadsheet program for the window).
//
// Coordinates are 1-based rows and columns. Formatting arguments are the
// object model's own codes (font size in points, palette colour index 1..56,
// alignment code, line style, line weight); 0 means "leave alone" in
// Set_Font and Put_Cell. Style codes: 1 bold, 2 italic, 3 underline,
// 4 bold+italic, 5 bold+underline, 6 italic+underline, others none.
//
// Errors: Set_Font swallows every error; Set_Borders swallows an error on one
// of its six borders; Put_Grid reports any error in the error box
// "Не могу подключиться к Excel !"; Find_Name answers false. Every other
// error (velt::SpreadsheetError) reaches the caller. A sheet number outside
// 0..255 raises velt::RangeError before anything is sent.
#include "excel/ObjectModel.h"
#include "excel/Package.h"
#include "excel/StringGrid.h"
#include "support/Feedback.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velt::excel {

class IWorkbookSink;

// What the layer needs of its surroundings; set before Start_Excel.
struct ExcelEnvironment {
    std::string programFolder;             // where a bare template name is looked up (UTF-8)
    IMessages* messages = nullptr;         // error boxes
    IProgress* progress = nullptr;         // "Запуск Excel-а"
    IWorkbookSink* sink = nullptr;         // receives the workbook in Show_Excel
    std::function<void(bool busy)> cursor; // hourglass on/off; may be empty
    PackageLimits limits;
    std::vector<std::string>* trace = nullptr; // object-model calls, for tests
};
void Set_ExcelEnvironment(ExcelEnvironment env);

// Module state, readable by other modules.
Application* ExcelApp();
int SheetIndex();
// Row1, Row2, Col1, Col2 of the last selection; Row1 = -1 when unknown.
std::array<std::int32_t, 4> LastSelection();

// A bare TemplateName is looked up as Add_PathSlash(programFolder) + name; a
// full path (as the file box's picker gives) is used as it stands. The error
// box names the template by the name handed in. What the engine repaired
// while reading the template (Workbook::warnings) is shown as warnings after
// the progress window has closed.
bool Start_Excel(const std::string& TemplateName);
bool Connect_Excel(int SheetNo, const std::string& SheetName, const std::string& TemplatePath);
bool Select_Sheet(int SheetNo, const std::string& SheetName);
void Select_Range(std::int32_t Row1, std::int32_t Col1, std::int32_t Row2, std::int32_t Col2);
void Set_Interior(std::int32_t Row1, std::int32_t Col1, std::int32_t Row2, std::int32_t Col2,
                  std::uint8_t Color);
void Set_Font(std::int32_t Row1, std::int32_t Col1, std::int32_t Row2, std::int32_t Col2, std::uint8_t Size,
              std::uint8_t Style, std::uint8_t Alignment, std::uint8_t Color, const std::string& FontName,
              std::uint8_t Interior);
void Put_Cell(std::int32_t Row, std::int32_t Col, const std::string& Text, std::uint8_t Color,
              std::uint8_t Alignment, std::uint8_t Size, std::uint8_t Style);
void Set_Borders(std::int32_t Row1, std::int32_t Col1, std::int32_t Row2, std::int32_t Col2,
                 std::uint8_t LineStyle, std::uint8_t Weight, std::uint8_t Color);
// Grid texts are Windows-1251 and reach the sheet as UTF-8. A text that
// begins with a digit or an apostrophe goes as typed, any other non-empty
// text as literal text. Columns listed in literalColumns (grid columns,
// 0-based) always reach the sheet as literal text, whatever they begin with.
// Columns listed in minutesSecondsColumns hold durations written as
// minutes:seconds ("05:59", "69:07"), which typed input would read as hours
// and minutes: they are typed as hours:minutes:seconds ("0:05:59") instead,
// so each cell holds its true duration (359 s is 359/86400 day), and their
// cells get the format [mm]:ss, which shows the grid's text again.
void Put_Grid(const StringGrid& Grid, std::int32_t Row, std::int32_t Col, bool InsertRows, bool WithHeader,
              std::uint8_t HeaderColor, std::uint8_t FontSize, const std::vector<int>& literalColumns = {},
              const std::vector<int>& minutesSecondsColumns = {});
bool Find_Name(const std::string& Name, std::int32_t& Row, std::int32_t& Col);
void Insert_Row(std::int32_t Row);
void Show_Excel();

} // namespace velt::excel
