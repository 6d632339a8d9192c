/*
 * Implements the automation object model over the engine. Application owns the open workbooks,
 * tracks the active one and its selection, and holds the shared routines the handles call.
 * SheetRef, RangeRef, FontRef, InteriorRef and BorderRef are thin values: each call records a
 * trace line, checks its target, then routes through Application. Formatting becomes a StyleChange
 * passed to applyStyle, typed values go through writeTyped, and row insertion and renames go to
 * the Workbook. Sheet operations, value writes and row insertion first resolve the sheet's index
 * in the active workbook, so a handle into another workbook is refused before anything is written.
 */
#include "excel/ObjectModel.h"

#include "excel/TypedInput.h"
#include "support/Error.h"
#include "support/NativePath.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace velt::excel {

namespace {

// Builds the trace prefix for range calls, e.g. Range(B2:J4); the sheet does not appear in it.
std::string Where(const Worksheet* ws, const Area& a)
{
    return "Range(" + AreaName(a) + ")";
}

std::string Num(double v)
{
    char buf[32];
    // %g keeps at most six significant digits and drops trailing zeros, so 10.5 prints as 10.5 and
    // 12.0 as 12.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

// Accepts both the small codes 1..8 and the negative constants for the same alignments: 3 and
// -4108 both give center. Codes 1, 5 and 7 have only their small form here.
std::string HorizontalAlignmentName(int code)
{
    switch (code) {
    case 1:
        return "general";
    case 2:
    case -4131:
        return "left";
    case 3:
    case -4108:
        return "center";
    case 4:
    case -4152:
        return "right";
    case 5:
        return "fill";
    case 6:
    case -4130:
        return "justify";
    case 7:
        return "centerContinuous";
    case 8:
    case -4117:
        return "distributed";
    }
    // Unknown codes throw before any style is interned or any cell touched.
    throw SpreadsheetError("unable to set the HorizontalAlignment property of the Range class: " +
                           std::to_string(code) + " is not an alignment");
}

// ---- Application -------------------------------------------------------

Application::Application() = default;
Application::~Application() = default;

Workbook& Application::WorkbooksAdd(const std::filesystem::path& templatePath, const PackageLimits& limits)
{
    record("Workbooks.Add(Template:=" + Utf8FromPath(templatePath) + ")");
    // The new workbook is appended and made active; the selection is reset to an empty Area
    // because no sheet of it has been selected yet.
    books_.push_back(Workbook::FromTemplate(templatePath, limits));
    active_ = books_.back().get();
    selection_ = {};
    return *active_;
}

Workbook& Application::WorkbooksAdd()
{
    record("Workbooks.Add");
    books_.push_back(Workbook::Blank());
    active_ = books_.back().get();
    selection_ = {};
    return *active_;
}

std::unique_ptr<Workbook> Application::TakeActiveWorkbook()
{
    for (auto it = books_.begin(); it != books_.end(); ++it)
        if (it->get() == active_) {
            auto wb = std::move(*it);
            books_.erase(it);
            // After removal, the most recently added remaining workbook becomes active, or none
            // when the list is empty; a null return means no workbook was active.
            active_ = books_.empty() ? nullptr : books_.back().get();
            return wb;
        }
    return nullptr;
}

Workbook& Application::book()
{
    if (!active_)
        throw SpreadsheetError("there is no open workbook");
    return *active_;
}

Worksheet& Application::activeSheet()
{
    return book().sheet(book().activeSheet());
}

int Application::sheetIndex(const Worksheet& ws)
{
    // indexOf is negative for a sheet outside the active workbook, so any handle that outlived a
    // workbook switch is refused here.
    const int i = book().indexOf(ws);
    if (i < 0)
        throw SpreadsheetError("the sheet \"" + ws.name + "\" does not belong to the active workbook");
    return i;
}

int Application::SheetsCount()
{
    record("Sheets.Count");
    return book().sheetCount();
}

SheetRef Application::Sheets(int index)
{
    Workbook& wb = book();
    // Sheets is 1-based: Sheets(1) is wb.sheet(0), and 0 or anything above sheetCount throws.
    if (index < 1 || index > wb.sheetCount())
        throw SpreadsheetError(ErrorKind::SheetsOutOfRange, {wb.displayName(), index, wb.sheetCount()});
    return {this, &wb.sheet(index - 1)};
}

SheetRef Application::SheetsAdd(const SheetRef& after)
{
    // The trace shows the 1-based position of the after sheet, taken before the new sheet shifts
    // the indexes.
    record("Sheets.Add(After:=Sheets(" + std::to_string(sheetIndex(*after.ws) + 1) + "))");
    Workbook& wb = book();
    // addSheetAfter returns the new sheet's 0-based index, which is used both to activate it and
    // to build the handle.
    const int at = wb.addSheetAfter(sheetIndex(*after.ws));
    wb.setActiveSheet(at); // a new sheet becomes the active one
    selection_ = {};
    return {this, &wb.sheet(at)};
}

RangeRef Application::Selection()
{
    return {this, &activeSheet(), selection_};
}

RangeRef Application::Range(const RangeRef& a, const RangeRef& b)
{
    Worksheet& ws = activeSheet();
    if (a.ws != &ws || b.ws != &ws)
        throw SpreadsheetError("Range: the cells do not belong to the active sheet");
    // The result is the bounding box of both ranges: Range(B5, D2) gives B2:D5, and two separate
    // areas give everything between them.
    Area r{std::min(a.area.r1, b.area.r1), std::min(a.area.c1, b.area.c1), std::max(a.area.r2, b.area.r2),
           std::max(a.area.c2, b.area.c2)};
    return {this, &ws, r};
}

RangeRef Application::CellsItem(std::int32_t row, std::int32_t col)
{
    // Both coordinates are 1-based and must lie within kMaxRows by kMaxCols.
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
        throw SpreadsheetError("Cells.Item(" + std::to_string(row) + ", " + std::to_string(col) +
                               "): outside the sheet");
    return {this, &activeSheet(), Area{row, col, row, col}};
}

void Application::setVisible(bool on)
{
    record(std::string("Visible=") + (on ? "true" : "false"));
    visible_ = on;
}

void Application::select(Worksheet& ws, const Area& area)
{
    // Only the active sheet can take a selection. The area is stored on the application and on the
    // sheet, so activate can restore it when the sheet is selected again.
    if (&ws != &activeSheet())
        throw SpreadsheetError("Select method of Range class failed: sheet \"" + ws.name +
                               "\" is not active");
    ++selects_;
    selection_ = area;
    ws.selection = area;
}

void Application::activate(Worksheet& ws)
{
    book().setActiveSheet(sheetIndex(ws));
    // The selection is the one the sheet was left with.
    selection_ = ws.selection ? *ws.selection : Area{};
}

void Application::applyStyle(Worksheet& ws, const Area& area, const StyleChange& change)
{
    // The cell count is computed in 64 bits so it cannot overflow; 5000 rows by 5000 columns is 25
    // million cells and is refused.
    if (static_cast<std::int64_t>(area.rows()) * area.cols() > 20'000'000)
        throw SpreadsheetError(Where(&ws, area) + ": the range is too large to format cell by cell");
    Styles& st = book().styles();
    // internChange gives the change an id; derive(base, id) then maps a base style to that style
    // with the change applied.
    const std::uint32_t id = st.internChange(change);
    // The first derivation validates the change before any cell is touched.
    const Row* firstRow = ws.findRow(area.r1);
    const Cell* firstCell = ws.findCell(area.r1, area.c1);
    // A first cell that does not exist yet has no style, so its base is the default the sheet
    // gives for that row and column.
    st.derive(firstCell ? firstCell->style : ws.defaultStyle(firstRow, area.c1), id);
    // Rows are walked in order and neighbouring cells mostly share formats:
    // a small direct-mapped memo saves most lookups of the styles' cache.
    std::array<std::pair<std::uint32_t, std::uint32_t>, 32> memo;
    // All-ones marks an empty slot. The slot is the style id's low five bits, so styles 3 and 35
    // share slot 3, and a collision simply overwrites the slot.
    memo.fill({0xFFFFFFFFu, 0});
    std::size_t idx = 0;
    bool haveIdx = false;
    for (std::int32_t r = area.r1; r <= area.r2; ++r) {
        // idx normally points at the previous row's position plus one. When the stored row there
        // is not r, ws.row(r) supplies the row and idx is recomputed from its address in ws.rows.
        if (!haveIdx || idx >= ws.rows.size() || ws.rows[idx].r != r) {
            Row& found = ws.row(r);
            idx = static_cast<std::size_t>(&found - ws.rows.data());
            haveIdx = true;
        }
        Row& row = ws.rows[idx++];
        // The row's cells are walked along with the columns: a cell that is
        // there is the next one, a missing one is made in its place.
        const std::vector<Cell>& cells = row.cells;
        // The number of columns in the range; C..F gives 4.
        const auto want = static_cast<std::size_t>(area.c2) - static_cast<std::size_t>(area.c1) + 1;
        // k is the index of column c1 in row.cells. In the fast path it is c1 minus the first
        // cell's column: cells from column 3 with c1 = 5 give k = 2. The checks that cells[k]
        // holds c1 and cells[k+want-1] holds c2 then show that, with sorted distinct columns,
        // every column between is present.
        std::size_t k = 0;
        // Rows mostly hold a run of neighbouring cells: where the run covers
        // the range, its place follows from the columns.
        if (!cells.empty() && area.c1 >= cells.front().col &&
            (k = static_cast<std::size_t>(area.c1 - cells.front().col)) + want <= cells.size() &&
            cells[k].col == area.c1 && cells[k + want - 1].col == area.c2) {
            // every cell of the range is there
        } else {
            const auto first = std::lower_bound(cells.begin(), cells.end(), area.c1,
                                                [](const Cell& a, std::int32_t v) { return a.col < v; });
            // Otherwise k starts at the first cell at or past c1, and have counts the cells
            // already inside c1..c2. For range B..E with cells at A, C and E, k is 1 and have is
            // 2, so room for two more is reserved.
            k = static_cast<std::size_t>(first - cells.begin());
            // The cells the range lacks in this row are made in one allocation.
            const auto have = static_cast<std::size_t>(
                std::upper_bound(first, cells.end(), area.c2,
                                 [](std::int32_t v, const Cell& a) { return v < a.col; }) -
                first);
            if (have < want)
                row.cells.reserve(row.cells.size() + want - have);
        }
        for (std::int32_t c = area.c1; c <= area.c2; ++c, ++k) {
            // A cell already at k with column c is used directly; otherwise cellInRow supplies it.
            // k is then recomputed from the cell's address because an insertion shifts the later
            // cells.
            Cell& cell = k < row.cells.size() && row.cells[k].col == c ? row.cells[k] : ws.cellInRow(row, c);
            k = static_cast<std::size_t>(&cell - row.cells.data());
            auto& m = memo[cell.style & 31u];
            if (m.first != cell.style)
                m = {cell.style, st.derive(cell.style, id)};
            cell.style = m.second;
        }
    }
}

std::uint32_t Application::typedChange(Typed what, int numFmtId, std::string_view numFmtCode)
{
    // Returns the cached id for the same kind, format id and code; otherwise it builds the
    // StyleChange, interns it in the active book's styles and remembers the id.
    for (const TypedChange& t : typedChanges_)
        if (t.what == what && t.numFmtId == numFmtId && t.numFmtCode == numFmtCode)
            return t.change;
    StyleChange change;
    if (what == Typed::NumberFormat) {
        change.numFmtId = numFmtId;
        change.numFmtCode = numFmtCode;
    } else {
        // QuotePrefixOff produces a change that clears the flag; QuotePrefixOn produces one that
        // sets it.
        change.quotePrefix = what == Typed::QuotePrefixOn;
    }
    const std::uint32_t id = book().styles().internChange(change);
    typedChanges_.push_back({what, numFmtId, std::string(numFmtCode), id});
    return id;
}

void Application::writeTyped(Worksheet& ws, Row& row, std::int32_t col, std::string_view text)
{
    Workbook& wb = book();
    Styles& st = wb.styles();
    Cell& cell = ws.cellInRow(row, col);
    TypedValue tv = ParseTypedInput(text);
    // Number format 49 is the text format "@", which setNumberFormat maps to 49.
    const std::uint32_t fmt = st.numFmtOf(cell.style);
    if (fmt == 49 && tv.kind == TypedValue::Number) { // a Text cell keeps what was typed
        tv.kind = TypedValue::Text;
        tv.text = text;
        tv.numFmtId = 0;
    }
    cell.extra = kNoExtra; // a typed value replaces any formula
    switch (tv.kind) {
    case TypedValue::Empty:
        cell.kind = CellKind::Blank;
        break;
    case TypedValue::Number:
        cell.kind = CellKind::Number;
        cell.value = tv.number;
        // A number gets the format its input implied only while the cell is still General (id 0);
        // a cell that has its own format keeps it.
        if (fmt == 0 && tv.numFmtId != 0)
            cell.style = st.derive(cell.style, typedChange(Typed::NumberFormat, tv.numFmtId, tv.numFmtCode));
        break;
    case TypedValue::Text:
        cell.kind = CellKind::Shared;
        // Text goes into the workbook's shared strings, and the cell stores the string's index as
        // its value.
        cell.value = wb.strings().intern(tv.text);
        break;
    }
    // The flag is set when the input asked for it and cleared when the cell had it but the new
    // input did not; a cell with neither keeps its style.
    if (tv.quotePrefix || st.quotePrefixOf(cell.style))
        cell.style =
            st.derive(cell.style, typedChange(tv.quotePrefix ? Typed::QuotePrefixOn : Typed::QuotePrefixOff));
}

// ---- Sheets ----------------------------------------------------------------

void SheetRef::Select()
{
    // The call is counted as a select, then the sheet becomes active and its remembered selection
    // comes back.
    const int i = app->sheetIndex(*ws);
    app->record("Sheets(" + std::to_string(i + 1) + ").Select");
    app->countSelect();
    app->activate(*ws);
}

void SheetRef::setName(const std::string& name)
{
    const int i = app->sheetIndex(*ws);
    app->record("Sheets(" + std::to_string(i + 1) + ").Name=" + name);
    app->book().renameSheet(i, name);
}

RangeRef SheetRef::Cells(std::int32_t row, std::int32_t col)
{
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
        throw SpreadsheetError("Cells(" + std::to_string(row) + ", " + std::to_string(col) +
                               "): outside the sheet");
    return {app, ws, Area{row, col, row, col}};
}

void SheetRef::setCell(std::int32_t row, std::int32_t col, const std::string& utf8)
{
    // Called only for its bounds check, which throws for an address outside the sheet; sheetIndex
    // likewise only checks that the sheet belongs to the active workbook.
    Cells(row, col);
    app->sheetIndex(*ws);
    app->record("Cells(" + std::to_string(row) + "," + std::to_string(col) + ")=" + utf8);
    // A sheet whose XML has no root element cannot take cells.
    if (!ws->doc.document_element())
        throw SpreadsheetError("sheet \"" + ws->name + "\" has no cells");
    app->writeTyped(*ws, ws->row(row), col, utf8);
}

RangeRef SheetRef::Range(const std::string& name)
{
    const int i = app->sheetIndex(*ws);
    app->record("Range(\"" + name + "\")");
    Area a;
    // An A1 address wins over a defined name with the same text. A name is looked up with this
    // sheet's index and must resolve to an area on this sheet; anything else raises NoNamedRange.
    if (ParseArea(name, a))
        return {app, ws, a};
    const DefinedName* dn = app->book().names().find(name, i);
    if (dn) {
        if (auto na = DefinedNames::Resolve(*dn); na && SameSheetName(na->sheet, ws->name))
            return {app, ws, na->area};
    }
    throw SpreadsheetError(ErrorKind::NoNamedRange, {ws->name, name});
}

RangeRef SheetRef::Range(const RangeRef& a, const RangeRef& b)
{
    if (a.ws != ws || b.ws != ws)
        throw SpreadsheetError("Range: the cells do not belong to sheet \"" + ws->name + "\"");
    return {app, ws,
            Area{std::min(a.area.r1, b.area.r1), std::min(a.area.c1, b.area.c1),
                 std::max(a.area.r2, b.area.r2), std::max(a.area.c2, b.area.c2)}};
}

// ---- Ranges ----------------------------------------------------------------

void RangeRef::Select()
{
    app->record(Where(ws, area) + ".Select");
    app->select(*ws, area);
}

void RangeRef::setHorizontalAlignment(int code)
{
    app->record(Where(ws, area) + ".HorizontalAlignment=" + std::to_string(code));
    StyleChange c;
    c.horizontal = HorizontalAlignmentName(code);
    app->applyStyle(*ws, area, c);
}

void RangeRef::setNumberFormat(const std::string& code)
{
    app->record(Where(ws, area) + ".NumberFormat=" + code);
    StyleChange c;
    // "General" maps to id 0 and "@" to 49; any other code gets -1, meaning no fixed id, and the
    // format travels in numFmtCode.
    if (code == "General")
        c.numFmtId = 0;
    else if (code == "@")
        c.numFmtId = 49;
    else
        c.numFmtId = -1;
    c.numFmtCode = code;
    app->applyStyle(*ws, area, c);
}

void RangeRef::EntireRowInsert()
{
    app->record(Where(ws, area) + ".EntireRow.Insert");
    // Inserts area.rows() rows before the range's first row, so Range(B3:D5) inserts three rows at
    // row 3.
    app->book().insertRows(app->sheetIndex(*ws), area.r1, area.rows());
}

namespace {

// Range.Value := an array: the checks both forms make before any cell is written.
void CheckArrayTarget(const RangeRef& range, std::int32_t rows, std::int32_t cols, std::size_t elements)
{
    range.app->record(Where(range.ws, range.area) + ".Value=<" + std::to_string(rows) + "x" +
                      std::to_string(cols) + ">");
    range.app->sheetIndex(*range.ws);
    if (!range.ws->doc.document_element())
        throw SpreadsheetError("sheet \"" + range.ws->name + "\" has no cells");
    // The element count is compared as size_t only after the sign checks, so negative bounds never
    // wrap; a 2x3 array needs at least 6 elements.
    if (rows < 0 || cols < 0 || elements < static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols))
        throw SpreadsheetError(Where(range.ws, range.area) + ".Value: the array is smaller than its bounds");
}

// Writes the array into the range, each element as if typed; cells of the
// range beyond the array receive #N/A, as the spreadsheet gives them.
void WriteArray(const RangeRef& range, std::int32_t rows, std::int32_t cols,
                const RangeRef::ElementText& text)
{
    Worksheet& ws = *range.ws;
    std::string element;
    // Rows are walked in order: the next one is mostly the next in the sheet.
    std::size_t idx = 0;
    bool haveIdx = false;
    // Rows are found the same way as in applyStyle: the next stored row is tried first and
    // ws.row(r) is used when it does not match.
    for (std::int32_t r = range.area.r1; r <= range.area.r2; ++r) {
        if (!haveIdx || idx >= ws.rows.size() || ws.rows[idx].r != r) {
            idx = static_cast<std::size_t>(&ws.row(r) - ws.rows.data());
            haveIdx = true;
        }
        excel::Row& row = ws.rows[idx++];
        for (std::int32_t c = range.area.c1; c <= range.area.c2; ++c) {
            const std::int32_t i = r - range.area.r1, j = c - range.area.c1;
            // Elements are addressed from the range's top-left. A 2x2 array written into B2:D4
            // fills B2:C3 and gives the other five cells #N/A.
            if (i < rows && j < cols) {
                element.clear();
                text(i, j, element);
                range.app->writeTyped(ws, row, c, element);
            } else {
                Cell& cell = ws.cellInRow(row, c);
                cell.kind = CellKind::Error;
                // The error text lives in the sheet's extras table, and extra indexes the entry
                // appended just below.
                cell.extra = static_cast<std::uint32_t>(ws.extras.size());
                CellExtra e;
                e.text = "#N/A";
                ws.extras.push_back(std::move(e));
            }
        }
    }
}

} // namespace

void RangeRef::setValue(const std::vector<std::string>& cells, std::int32_t rows, std::int32_t cols)
{
    CheckArrayTarget(*this, rows, cols, cells.size());
    WriteArray(*this, rows, cols, [&cells, cols](std::int32_t i, std::int32_t j, std::string& out) {
        // The array is row-major: element (i, j) is cells[i*cols + j], so with cols 3, element (1,
        // 2) is index 5.
        out =
            cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(j)];
    });
}

void RangeRef::setValue(std::int32_t rows, std::int32_t cols, const ElementText& text)
{
    // max(..., 0) keeps negative bounds from wrapping in the conversion; CheckArrayTarget still
    // refuses them through its own sign check.
    CheckArrayTarget(*this, rows, cols,
                     static_cast<std::size_t>(std::max(rows, 0)) *
                         static_cast<std::size_t>(std::max(cols, 0)));
    WriteArray(*this, rows, cols, text);
}

std::string RangeRef::text() const
{
    // Only the range's top-left cell is read.
    return CellText(*ws, app->book().strings(), area.r1, area.c1);
}

// ---- Fonts, interiors, borders ----------------------------------------------

void FontRef::setSize(double v)
{
    app->record(Where(ws, area) + ".Font.Size=" + Num(v));
    StyleChange c;
    c.fontSize = v;
    app->applyStyle(*ws, area, c);
}

void FontRef::setColorIndex(int v)
{
    app->record(Where(ws, area) + ".Font.ColorIndex=" + std::to_string(v));
    StyleChange c;
    c.fontColorIndex = v;
    app->applyStyle(*ws, area, c);
}

void FontRef::setName(const std::string& v)
{
    app->record(Where(ws, area) + ".Font.Name=" + v);
    if (v.empty())
        throw SpreadsheetError("unable to set the Name property of the Font class: the name is empty");
    StyleChange c;
    c.fontName = v;
    app->applyStyle(*ws, area, c);
}

void FontRef::setBold(bool v)
{
    app->record(Where(ws, area) + ".Font.Bold=" + (v ? "true" : "false"));
    StyleChange c;
    c.bold = v;
    app->applyStyle(*ws, area, c);
}

void FontRef::setItalic(bool v)
{
    app->record(Where(ws, area) + ".Font.Italic=" + (v ? "true" : "false"));
    StyleChange c;
    c.italic = v;
    app->applyStyle(*ws, area, c);
}

void FontRef::setUnderline(bool v)
{
    app->record(Where(ws, area) + ".Font.Underline=" + (v ? "true" : "false"));
    StyleChange c;
    c.underline = v;
    app->applyStyle(*ws, area, c);
}

void InteriorRef::setColorIndex(int v)
{
    app->record(Where(ws, area) + ".Interior.ColorIndex=" + std::to_string(v));
    StyleChange c;
    c.fillColorIndex = v;
    app->applyStyle(*ws, area, c);
}

void InteriorRef::setPattern(std::int32_t v)
{
    app->record(Where(ws, area) + ".Interior.Pattern=" + std::to_string(v));
    StyleChange c;
    c.fillPattern = v;
    app->applyStyle(*ws, area, c);
}

void InteriorRef::setPatternColorIndex(std::int16_t v)
{
    app->record(Where(ws, area) + ".Interior.PatternColorIndex=" + std::to_string(v));
    StyleChange c;
    c.fillPatternColorIndex = v;
    app->applyStyle(*ws, area, c);
}

namespace {

// Applies one border property to the cells that carry that border.
void ApplyBorder(BorderRef& b, const BorderEdit& proto, bool noneForDiagonal)
{
    Application* app = b.app;
    const Area& a = b.area;
    auto edit = [&](BorderSide side, const Area& cells) {
        StyleChange c;
        BorderEdit e = proto;
        e.side = side;
        c.borders.push_back(e);
        app->applyStyle(*b.ws, cells, c);
    };
    // Edge borders touch only the outer line of cells; xlEdgeLeft on B2:D4 sets the Left side of
    // B2:B4.
    switch (b.index) {
    case xlDiagonalDown:
    case xlDiagonalUp: {
        StyleChange c;
        // LineStyle none on a diagonal only clears its flag. Any other property turns the flag on
        // and adds the diagonal border edit.
        const bool on = !noneForDiagonal;
        (b.index == xlDiagonalDown ? c.diagonalDown : c.diagonalUp) = on;
        if (on) {
            BorderEdit e = proto;
            e.side = BorderSide::Diagonal;
            c.borders.push_back(e);
        }
        app->applyStyle(*b.ws, a, c);
        return;
    }
    case xlEdgeLeft:
        edit(BorderSide::Left, {a.r1, a.c1, a.r2, a.c1});
        return;
    case xlEdgeTop:
        edit(BorderSide::Top, {a.r1, a.c1, a.r1, a.c2});
        return;
    case xlEdgeBottom:
        edit(BorderSide::Bottom, {a.r2, a.c1, a.r2, a.c2});
        return;
    case xlEdgeRight:
        edit(BorderSide::Right, {a.r1, a.c2, a.r2, a.c2});
        return;
    case xlInsideVertical:
        if (a.c1 == a.c2)
            throw SpreadsheetError("unable to set the inside vertical border of a one-column range");
        // An inside line is written on both neighbours. On B2:D4 this sets Right on columns B:C
        // and Left on C:D, so adjacent cells agree.
        edit(BorderSide::Right, {a.r1, a.c1, a.r2, a.c2 - 1});
        edit(BorderSide::Left, {a.r1, a.c1 + 1, a.r2, a.c2});
        return;
    case xlInsideHorizontal:
        if (a.r1 == a.r2)
            throw SpreadsheetError("unable to set the inside horizontal border of a one-row range");
        // As for vertical lines: Bottom on every row but the last and Top on every row but the
        // first.
        edit(BorderSide::Bottom, {a.r1, a.c1, a.r2 - 1, a.c2});
        edit(BorderSide::Top, {a.r1 + 1, a.c1, a.r2, a.c2});
        return;
    }
    // Any index outside the eight border constants throws.
    throw SpreadsheetError("Borders(" + std::to_string(b.index) + "): no such border");
}

} // namespace

void BorderRef::setLineStyle(int v)
{
    app->record(Where(ws, area) + ".Borders(" + std::to_string(index) + ").LineStyle=" + std::to_string(v));
    BorderEdit e;
    e.lineStyle = v;
    // Only LineStyle none removes a diagonal; weight and color changes keep or turn it on.
    ApplyBorder(*this, e, v == xlLineStyleNone);
}

void BorderRef::setWeight(int v)
{
    app->record(Where(ws, area) + ".Borders(" + std::to_string(index) + ").Weight=" + std::to_string(v));
    BorderEdit e;
    e.weight = v;
    ApplyBorder(*this, e, false);
}

void BorderRef::setColorIndex(int v)
{
    app->record(Where(ws, area) + ".Borders(" + std::to_string(index) + ").ColorIndex=" + std::to_string(v));
    BorderEdit e;
    e.colorIndex = v;
    ApplyBorder(*this, e, false);
}

} // namespace velt::excel
