#pragma once
// The object model the automation layer (UExcel) drives: an application with
// its workbooks, sheets, ranges, the selection, fonts, interiors and borders,
// with the spreadsheet's semantics, over the in-process engine (Workbook).
//
// Handles (SheetRef, RangeRef, ...) are small values that point into the
// application; they stay valid while the workbook they belong to is open.
// Refused operations throw velt::SpreadsheetError, as the spreadsheet raises
// its errors. Every Select call is counted (selectCount) and, when a trace
// is attached, every member call is recorded as one line of text.
#include "excel/CellRef.h"
#include "excel/Workbook.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velt::excel {

class Application;

// Border indexes of Range.Borders().
enum : int {
    xlDiagonalDown = 5,
    xlDiagonalUp = 6,
    xlEdgeLeft = 7,
    xlEdgeTop = 8,
    xlEdgeBottom = 9,
    xlEdgeRight = 10,
    xlInsideVertical = 11,
    xlInsideHorizontal = 12,
};
constexpr int xlLineStyleNone = -4142;
constexpr int xlContinuous = 1;
constexpr int xlThin = 2;
constexpr int xlColorIndexAutomatic = -4105;

struct RangeRef;

struct FontRef {
    Application* app;
    Worksheet* ws;
    Area area;
    void setSize(double points);
    void setColorIndex(int index);
    void setName(const std::string& name);
    void setBold(bool on);
    void setItalic(bool on);
    void setUnderline(bool on);
};

struct InteriorRef {
    Application* app;
    Worksheet* ws;
    Area area;
    void setColorIndex(int index);
    void setPattern(std::int32_t pattern);
    void setPatternColorIndex(std::int16_t index);
};

struct BorderRef {
    Application* app;
    Worksheet* ws;
    Area area;
    int index;
    void setLineStyle(int style);
    void setWeight(int weight);
    void setColorIndex(int index);
};

struct RangeRef {
    Application* app;
    Worksheet* ws;
    Area area;

    void Select();
    FontRef Font() { return {app, ws, area}; }
    InteriorRef Interior() { return {app, ws, area}; }
    BorderRef Borders(int index) { return {app, ws, area, index}; }
    void setHorizontalAlignment(int code);
    // NumberFormat := a format code ("[mm]:ss", "0.00", "@", ...).
    void setNumberFormat(const std::string& code);
    std::int32_t Row() const { return area.r1; }
    std::int32_t Column() const { return area.c1; }
    // EntireRow.Insert: as many rows as the range spans, at its first row.
    void EntireRowInsert();
    // Value := a rows x cols array (row-major, UTF-8), each element as if typed.
    void setValue(const std::vector<std::string>& cells, std::int32_t rows, std::int32_t cols);
    // The same with the array's elements made one at a time: text(i, j, out)
    // puts element (i, j) in out, which it is given empty, so that a large
    // array never has to be held whole.
    using ElementText = std::function<void(std::int32_t i, std::int32_t j, std::string& out)>;
    void setValue(std::int32_t rows, std::int32_t cols, const ElementText& text);
    // The first cell's value as text (for reads in tests and checks).
    std::string text() const;
};

struct SheetRef {
    Application* app;
    Worksheet* ws;

    void Select();
    std::string Name() const { return ws->name; }
    void setName(const std::string& name);
    RangeRef Cells(std::int32_t row, std::int32_t col);
    // Cells(row, col) := text, as if typed.
    void setCell(std::int32_t row, std::int32_t col, const std::string& utf8);
    // Range(name): a defined name (this sheet's own first, then the
    // workbook's) or an A1 address; the name must point at this sheet.
    RangeRef Range(const std::string& name);
    RangeRef Range(const RangeRef& a, const RangeRef& b);
};

class Application {
  public:
    Application();
    ~Application();

    // Workbooks.Add(Template := path): a new workbook made from the
    // template, which becomes the active workbook.
    Workbook& WorkbooksAdd(const std::filesystem::path& templatePath, const PackageLimits& limits = {});
    Workbook& WorkbooksAdd();
    Workbook* ActiveWorkbook() { return active_; }
    // Hands the active workbook over (Show_Excel gives it to the user).
    std::unique_ptr<Workbook> TakeActiveWorkbook();

    int SheetsCount();
    SheetRef Sheets(int index); // 1-based
    SheetRef SheetsAdd(const SheetRef& after);
    RangeRef Selection();
    RangeRef Range(const RangeRef& a, const RangeRef& b); // on the active sheet
    RangeRef CellsItem(std::int32_t row, std::int32_t col);
    void setVisible(bool on);
    bool Visible() const { return visible_; }

    // Range and sheet Select calls received.
    std::int64_t selectCount() const { return selects_; }
    // When set, each member call is appended as a line ("Range(B2:J4).Select").
    std::vector<std::string>* trace = nullptr;

    // Internals shared by the handles.
    void record(const std::string& line)
    {
        if (trace)
            trace->push_back(line);
    }
    Workbook& book();
    Worksheet& activeSheet();
    int sheetIndex(const Worksheet& ws);
    void applyStyle(Worksheet& ws, const Area& area, const StyleChange& change);
    void writeTyped(Worksheet& ws, Row& row, std::int32_t col, std::string_view text);
    void select(Worksheet& ws, const Area& area);
    void countSelect() { ++selects_; }
    void activate(Worksheet& ws);

  private:
    std::vector<std::unique_ptr<Workbook>> books_;
    Workbook* active_ = nullptr;
    Area selection_;
    bool visible_ = false;
    std::int64_t selects_ = 0;
    // Change ids of the formats typed input gives a cell: a number format
    // (its id and code), or quotePrefix set or cleared.
    enum class Typed : std::uint8_t { NumberFormat, QuotePrefixOn, QuotePrefixOff };
    struct TypedChange {
        Typed what;
        int numFmtId;
        std::string numFmtCode;
        std::uint32_t change;
    };
    std::vector<TypedChange> typedChanges_;
    std::uint32_t typedChange(Typed what, int numFmtId = 0, std::string_view numFmtCode = {});
};

// Horizontal alignment code of the object model -> OOXML value; throws when unknown.
std::string HorizontalAlignmentName(int code);

} // namespace velt::excel
