/*
 * Holds one worksheet part in memory and writes it back out. load() parses the part with pugixml,
 * moves every <row> and <c> into the compact Row, Cell and CellExtra vectors, and empties
 * <sheetData>; everything else stays in the tree. Lookups and edits (findRow, row, cell,
 * insertRows, rewriteFormulas) work on the sorted vectors and the tree. When saving, PartFrame
 * serializes the tree around a marker and SheetDataWriter fills the gap from the vectors. Rows
 * must stay sorted by number and cells by column, because every lookup is a binary search.
 */
#include "excel/Worksheet.h"

#include "excel/PartCompressor.h"
#include "excel/SharedStrings.h"
#include "excel/XmlText.h"
#include "support/Error.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace velt::excel {

namespace {

// Put as text into the empty <sheetData> of a copied tree, so the serialized tree can be split at
// it into the text before the rows and the text after them.
const char* kMarker = "VELT-SHEETDATA-PLACEHOLDER";

// The tree makeEmpty() loads: a minimal worksheet whose <sheetData> is present, so writing can
// always place its marker.
const char* kEmptySheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";

// Writes the shortest round-trip form of v; if to_chars fails, nothing is appended.
void AppendNumber(std::string& out, double v)
{
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? static_cast<std::size_t>(p - buf) : 0);
}

void AppendInt(std::string& out, std::int64_t v)
{
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<std::size_t>(p - buf));
}

// from_chars accepts neither leading blanks nor a '+' sign, so both are stripped first. The whole
// rest must be consumed: " +1.5" gives 1.5, but "1.5 " is refused.
bool ParseDouble(std::string_view s, double& v)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '+'))
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// Overwrites the attribute if the node has one, otherwise adds it.
void SetAttr(pugi::xml_node n, const char* name, const std::string& v)
{
    if (auto a = n.attribute(name))
        a.set_value(v.c_str());
    else
        n.append_attribute(name) = v.c_str();
}

// Shifts an attribute that holds an area list.
void ShiftAttr(pugi::xml_node n, const char* name, std::int32_t at, std::int32_t count)
{
    auto a = n.attribute(name);
    if (!a)
        return;
    a.set_value(ShiftSqref(a.value(), at, count).c_str());
}

} // namespace

// Linear search over the attributes kept from the template; the first match wins.
std::optional<std::string> Row::attr(const char* name) const
{
    for (const auto& [k, v] : attrs)
        if (k == name)
            return v;
    return std::nullopt;
}

// A row's s counts only when customFormat is "1" or "true"; otherwise the row has no format of its
// own and 0 is returned. A non-numeric s also gives 0 through strtoul.
std::uint32_t Row::style() const
{
    auto cf = attr("customFormat");
    if (!cf || (*cf != "1" && *cf != "true"))
        return 0;
    auto s = attr("s");
    return s ? static_cast<std::uint32_t>(std::strtoul(s->c_str(), nullptr, 10)) : 0;
}

// Throws on the first format index that is not below formats, the number of cell formats. Columns
// are checked first, then each row's own format, then its cells. The message gives the valid range
// as 0 to formats - 1.
void Worksheet::checkFormats(std::uint32_t formats) const
{
    const auto fail = [&](const ErrorMessage& where, std::uint32_t xf) {
        throw SpreadsheetError(ErrorKind::SheetFormatPast, {file, partName, where, xf, formats, formats - 1});
    };
    // Falls back to the column's number when ColumnName gives no name.
    const auto column = [](std::int32_t c) {
        const std::string name = ColumnName(c);
        return name.empty() ? std::to_string(c) : name;
    };
    for (const ColFormat& c : cols_)
        if (c.style >= formats)
            fail(c.max != c.min ? ErrorMessage(ErrorKind::SheetColumns, {column(c.min), column(c.max)})
                                : ErrorMessage(ErrorKind::SheetColumn, {column(c.min)}),
                 c.style);
    for (const Row& row : rows) {
        if (const std::uint32_t xf = row.style(); xf >= formats)
            fail(ErrorMessage(ErrorKind::SheetRow, {row.r}), xf);
        for (const Cell& c : row.cells)
            if (c.style >= formats)
                fail(ErrorMessage(ErrorKind::SheetCell, {CellName(row.r, c.col)}), c.style);
    }
}

// Clears the compact rows and extras along with the tree, so that no cell or column format from
// before survives.
void Worksheet::makeEmpty()
{
    doc.load_string(kEmptySheet);
    rows.clear();
    extras.clear();
    cols_.clear();
    streamed = StreamedRows();
}

// The parse keeps single whitespace-only text nodes (parse_ws_pcdata_single), so a cell value of
// one blank is not lost.
void Worksheet::load(const std::string& xml, const std::string& fileName, const std::string& part)
{
    file = fileName;
    auto fail = [&](const std::string& what) { throw SpreadsheetError(file + ": " + part + ": " + what); };
    if (const std::string err = LoadXml(doc, xml, pugi::parse_default | pugi::parse_ws_pcdata_single);
        !err.empty())
        fail(err);
    auto root = doc.document_element();
    // Runs before the root's name is checked, so a part whose main namespace carries a prefix
    // still counts as a worksheet.
    UnprefixMainNamespace(root);
    if (std::string_view(root.name()) != "worksheet")
        fail("not a worksheet");
    // Only <col> ranges that carry a style are recorded; they supply defaultStyle() for new cells.
    for (auto c : root.child("cols").children("col")) {
        const auto mn = c.attribute("min").as_int(), mx = c.attribute("max").as_int();
        if (c.attribute("style"))
            cols_.push_back({mn, mx, c.attribute("style").as_uint()});
    }
    // The selection is read only from a view without panes, matching UpdateSelection, which leaves
    // split views alone.
    if (auto sv = root.child("sheetViews").child("sheetView"); sv && !sv.child("pane")) {
        Area a;
        if (ParseArea(sv.child("selection").attribute("sqref").value(), a))
            selection = a;
    }
    auto sd = root.child("sheetData");
    // A part without <sheetData> gets one after <sheetFormatPr> or <cols>. If neither exists,
    // insert_child_after has no sibling and gives a null node, so the element is appended at the
    // end instead.
    if (!sd)
        sd = root.insert_child_after("sheetData", root.child("sheetFormatPr") ? root.child("sheetFormatPr")
                                                                              : root.child("cols"));
    if (!sd)
        sd = root.append_child("sheetData");
    // A <row> without r takes the previous number plus one; after row 4, an unnumbered row becomes
    // 5. Numbers must rise strictly within 1..kMaxRows.
    std::int32_t lastRow = 0;
    for (auto rn : sd.children("row")) {
        Row row;
        if (auto ra = rn.attribute("r")) {
            row.r = ra.as_int();
        } else {
            row.r = lastRow + 1;
        }
        if (row.r < 1 || row.r > kMaxRows || row.r <= lastRow)
            fail("row number " + std::to_string(row.r) + " is out of order or outside the sheet");
        lastRow = row.r;
        // r is rebuilt when writing and spans is dropped; every other row attribute is kept in
        // order.
        for (auto a : rn.attributes()) {
            const std::string_view n = a.name();
            if (n != "r" && n != "spans")
                row.attrs.emplace_back(a.name(), a.value());
        }
        // Columns follow the same rule as rows: a missing r means the previous column plus one,
        // and columns must rise strictly. A given r must name a cell of this very row.
        std::int32_t lastCol = 0;
        for (auto cn : rn.children("c")) {
            Cell cell;
            if (auto ca = cn.attribute("r")) {
                std::int32_t rr = 0, cc = 0;
                if (!ParseCellName(ca.value(), rr, cc) || rr != row.r)
                    fail(std::string("cell reference \"") + ca.value() + "\" does not belong to row " +
                         std::to_string(row.r));
                cell.col = cc;
            } else {
                cell.col = lastCol + 1;
            }
            if (cell.col <= lastCol || cell.col > kMaxCols)
                fail("cells of row " + std::to_string(row.r) + " are out of order");
            lastCol = cell.col;
            cell.style = cn.attribute("s").as_uint();
            const std::string_view t = cn.attribute("t").value();
            // A CellExtra is stored only when the cell has extra attributes, a formula, or text.
            // Most cells then stay small, and cell.extra keeps the default that marks "none".
            CellExtra extra;
            bool needExtra = false;
            for (auto a : cn.attributes()) {
                const std::string_view n = a.name();
                if (n != "r" && n != "s" && n != "t") {
                    extra.cellAttrs.emplace_back(a.name(), a.value());
                    needExtra = true;
                }
            }
            if (auto f = cn.child("f")) {
                extra.hasFormula = true;
                extra.formula = f.text().get();
                for (auto a : f.attributes())
                    extra.formulaAttrs.emplace_back(a.name(), a.value());
                needExtra = true;
            }
            auto v = cn.child("v");
            const std::string_view vt = v.text().get();
            // The shared string index is parsed as a double and must be non-negative; a missing
            // <v> is an error.
            if (t == "s") {
                cell.kind = CellKind::Shared;
                if (!v || !ParseDouble(vt, cell.value) || cell.value < 0)
                    fail("cell " + CellName(row.r, cell.col) + " has no valid string index");
            } else if (t == "b") {
                cell.kind = CellKind::Bool;
                cell.value = vt == "1" || vt == "true" ? 1 : 0;
            } else if (t == "e" || t == "str" || t == "d") {
                cell.kind = t == "e" ? CellKind::Error : t == "str" ? CellKind::Str : CellKind::Date;
                extra.text = std::string(vt);
                needExtra = true;
            } else if (t == "inlineStr") {
                cell.kind = CellKind::Inline;
                // Inline rich text is kept as the serialized XML of <is>'s children and written
                // back raw by writeInlineString.
                for (auto c : cn.child("is").children())
                    extra.text += NodeXml(c);
                needExtra = true;
            } else if (v && !vt.empty()) { // an empty <v/> holds no value
                if (!ParseDouble(vt, cell.value))
                    fail("cell " + CellName(row.r, cell.col) + " holds \"" + std::string(vt) +
                         "\", which is not a number");
                cell.kind = CellKind::Number;
            }
            if (needExtra) {
                cell.extra = static_cast<std::uint32_t>(extras.size());
                extras.push_back(std::move(extra));
            }
            row.cells.push_back(cell);
        }
        rows.push_back(std::move(row));
    }
    // After this, the tree's <sheetData> is empty and the cells live only in rows and extras;
    // PartFrame relies on that to put its marker there.
    while (sd.first_child())
        sd.remove_child(sd.first_child());
}

// Binary search by row number; it relies on rows being sorted, which load() and row() maintain.
Row* Worksheet::findRow(std::int32_t r)
{
    auto it =
        std::lower_bound(rows.begin(), rows.end(), r, [](const Row& a, std::int32_t v) { return a.r < v; });
    return it != rows.end() && it->r == r ? &*it : nullptr;
}

const Row* Worksheet::findRow(std::int32_t r) const
{
    return const_cast<Worksheet*>(this)->findRow(r);
}

// Returns the existing row r or inserts an empty one at its sorted place, so references into rows
// may be invalidated.
Row& Worksheet::row(std::int32_t r)
{
    if (!rows.empty() && rows.back().r < r) { // the common case while filling downwards
        rows.push_back(Row{r, {}, {}});
        return rows.back();
    }
    auto it =
        std::lower_bound(rows.begin(), rows.end(), r, [](const Row& a, std::int32_t v) { return a.r < v; });
    if (it != rows.end() && it->r == r)
        return *it;
    return *rows.insert(it, Row{r, {}, {}});
}

Cell* Worksheet::findCell(std::int32_t r, std::int32_t c)
{
    Row* row = findRow(r);
    if (!row)
        return nullptr;
    auto it = std::lower_bound(row->cells.begin(), row->cells.end(), c,
                               [](const Cell& a, std::int32_t v) { return a.col < v; });
    return it != row->cells.end() && it->col == c ? &*it : nullptr;
}

const Cell* Worksheet::findCell(std::int32_t r, std::int32_t c) const
{
    return const_cast<Worksheet*>(this)->findCell(r, c);
}

// Format for a new cell: the row's own format if it has one (a row format of 0 counts as none),
// else the first recorded column range holding c, else 0.
std::uint32_t Worksheet::defaultStyle(const Row* row, std::int32_t c) const
{
    if (row) {
        if (const auto s = row->style())
            return s;
    }
    for (const auto& cf : cols_)
        if (c >= cf.min && c <= cf.max)
            return cf.style;
    return 0;
}

// Finds or makes cell c in row, keeping the cells sorted by column. A new cell takes
// defaultStyle().
Cell& Worksheet::cellInRow(Row& row, std::int32_t c)
{
    auto& cells = row.cells;
    if (cells.empty() || cells.back().col < c) {
        Cell cell;
        cell.col = c;
        cell.style = defaultStyle(&row, c);
        cells.push_back(cell);
        return cells.back();
    }
    // Rows mostly hold a run of neighbouring cells: where the run has no
    // gap, the cell's place follows from its column.
    if (const auto guess = static_cast<std::size_t>(c) - static_cast<std::size_t>(cells.front().col);
        c >= cells.front().col && guess < cells.size() && cells[guess].col == c)
        return cells[guess];
    auto it = std::lower_bound(cells.begin(), cells.end(), c,
                               [](const Cell& a, std::int32_t v) { return a.col < v; });
    if (it != cells.end() && it->col == c)
        return *it;
    Cell cell;
    cell.col = c;
    cell.style = defaultStyle(&row, c);
    return *cells.insert(it, cell);
}

// May insert both the row and the cell.
Cell& Worksheet::cell(std::int32_t r, std::int32_t c)
{
    return cellInRow(row(r), c);
}

// Works on this sheet alone: row numbers, formula ref areas, and the tree's area lists. The
// formula texts of cells are not rewritten here.
void Worksheet::insertRows(std::int32_t at, std::int32_t count)
{
    if (count <= 0)
        return;
    if (at < 1 || at > kMaxRows)
        throw SpreadsheetError(file + ": " + name + ": cannot insert rows at row " + std::to_string(at));
    // Rows pushed off the sheet would be lost: the spreadsheet refuses that.
    for (auto it = rows.rbegin(); it != rows.rend() && it->r >= at; ++it)
        if (it->r + static_cast<std::int64_t>(count) > kMaxRows && !it->cells.empty())
            throw SpreadsheetError(file + ": " + name + ": inserting " + std::to_string(count) +
                                   " rows would push non-empty cells off the sheet");
    auto first =
        std::lower_bound(rows.begin(), rows.end(), at, [](const Row& a, std::int32_t v) { return a.r < v; });
    const std::size_t firstIndex = static_cast<std::size_t>(first - rows.begin());
    for (auto it = first; it != rows.end(); ++it)
        it->r += count;
    rows.erase(std::remove_if(rows.begin() + static_cast<std::ptrdiff_t>(firstIndex), rows.end(),
                              [](const Row& r) { return r.r > kMaxRows; }),
               rows.end());
    // Shared and array formula areas.
    for (auto& e : extras)
        for (auto& [k, v] : e.formulaAttrs)
            if (k == "ref")
                v = ShiftSqref(v, at, count);
    // New rows take the format of the row above.
    if (at > 1) {
        if (const Row* above = findRow(at - 1)) {
            Row proto;
            for (const auto& [k, v] : above->attrs)
                if (k == "s" || k == "customFormat" || k == "ht" || k == "customHeight")
                    proto.attrs.emplace_back(k, v);
            for (const auto& c : above->cells)
                if (c.style != 0) {
                    Cell blank;
                    blank.col = c.col;
                    blank.style = c.style;
                    proto.cells.push_back(blank);
                }
            if (!proto.attrs.empty() || !proto.cells.empty()) {
                const auto first = rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(firstIndex),
                                               static_cast<std::size_t>(count), proto);
                for (std::int32_t i = 0; i < count; ++i)
                    first[i].r = at + i;
            }
        }
    }
    auto root = doc.document_element();
    for (auto mc : root.child("mergeCells").children("mergeCell"))
        ShiftAttr(mc, "ref", at, count);
    for (auto cf : root.children("conditionalFormatting"))
        ShiftAttr(cf, "sqref", at, count);
    for (auto dv : root.child("dataValidations").children("dataValidation"))
        ShiftAttr(dv, "sqref", at, count);
    for (auto h : root.child("hyperlinks").children("hyperlink"))
        ShiftAttr(h, "ref", at, count);
    for (auto p : root.child("protectedRanges").children("protectedRange"))
        ShiftAttr(p, "sqref", at, count);
    for (auto ie : root.child("ignoredErrors").children("ignoredError"))
        ShiftAttr(ie, "sqref", at, count);
    ShiftAttr(root.child("autoFilter"), "ref", at, count);
    for (auto sv : root.child("sheetViews").children("sheetView"))
        for (auto sel : sv.children("selection")) {
            ShiftAttr(sel, "sqref", at, count);
            ShiftAttr(sel, "activeCell", at, count);
        }
    // Kept in step with the tree so the selection written by UpdateSelection is moved too. A
    // selection wholly at or below at moves down; one spanning at grows; both ends are clamped to
    // kMaxRows.
    if (selection) {
        Area& a = *selection;
        if (a.r1 >= at)
            a.r1 += count, a.r2 += count;
        else if (a.r2 >= at)
            a.r2 += count;
        a.r1 = std::min(a.r1, kMaxRows), a.r2 = std::min(a.r2, kMaxRows);
    }
    // Break ids at or above at - 1 grow by count.
    for (auto brk : root.child("rowBreaks").children("brk"))
        if (brk.attribute("id").as_int() >= at - 1)
            brk.attribute("id").set_value(brk.attribute("id").as_int() + count);
    // Extension lists (x14 conditional formats and validations) keep their areas in xm:sqref.
    for (auto x : root.select_nodes(".//*[local-name()='sqref']")) {
        auto n = x.node();
        n.text().set(ShiftSqref(n.text().get(), at, count).c_str());
    }
}

// Passes each formula through RewriteFormula with fn. That covers the cells' own formulas,
// conditional format and validation formulas in the tree, and prefixed <...:f> elements such as
// those of extension lists. Unprefixed f elements are skipped by the colon test.
void Worksheet::rewriteFormulas(const std::function<bool(FormulaRef&)>& fn)
{
    for (auto& e : extras)
        if (e.hasFormula && !e.formula.empty())
            e.formula = RewriteFormula(e.formula, fn);
    auto root = doc.document_element();
    for (auto cf : root.children("conditionalFormatting"))
        for (auto rule : cf.children("cfRule"))
            for (auto f : rule.children("formula"))
                f.text().set(RewriteFormula(f.text().get(), fn).c_str());
    for (auto dv : root.child("dataValidations").children("dataValidation"))
        for (const char* nm : {"formula1", "formula2"})
            if (auto f = dv.child(nm))
                f.text().set(RewriteFormula(f.text().get(), fn).c_str());
    for (auto x : root.select_nodes(".//*[local-name()='f']")) {
        auto n = x.node();
        if (std::string_view(n.name()).find(':') != std::string_view::npos)
            n.text().set(RewriteFormula(n.text().get(), fn).c_str());
    }
}

namespace {

// The writers of the worksheet part, one per element. The elements the
// engine does not hold itself stay in the part's tree and are written back
// as they were read.

using Attributes = std::vector<std::pair<std::string, std::string>>;

// <?xml ...?>
void WriteXmlDeclaration(std::string& o)
{
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

// Attributes kept as they were read (of <row>, <c> and <f>).
void WriteAttributes(std::string& o, const Attributes& attrs)
{
    // Attribute names are written as read; values are escaped with AppendXmlAttr.
    for (const auto& [k, v] : attrs) {
        o += ' ';
        o += k;
        o += "=\"";
        AppendXmlAttr(o, v);
        o += '"';
    }
}

// <dimension>: the area of the cells actually held.
void UpdateDimension(pugi::xml_node root, const std::vector<Row>& rows, const StreamedRows& streamed)
{
    auto dim = root.child("dimension");
    if (!dim)
        return;
    std::int32_t minR = 0, maxR = 0, minC = kMaxCols + 1, maxC = 0;
    for (const auto& r : rows) {
        if (r.cells.empty())
            continue;
        if (!minR)
            minR = r.r;
        maxR = r.r;
        minC = std::min(minC, r.cells.front().col);
        maxC = std::max(maxC, r.cells.back().col);
    }
    if (streamed.write) {
        const Area& e = streamed.extent;
        if (!minR)
            minR = e.r1;
        maxR = std::max(maxR, e.r2);
        minC = std::min(minC, e.c1);
        maxC = std::max(maxC, e.c2);
    }
    SetAttr(dim, "ref", minR ? AreaName({minR, minC, maxR, maxC}) : std::string("A1"));
}

// <selection>: replaces the view's own; a view split into panes keeps its selections.
void UpdateSelection(pugi::xml_node sheetView, const Area& area)
{
    if (sheetView.child("pane"))
        return;
    // Every selection is removed and one is written, its active cell at the area's top-left.
    while (sheetView.child("selection"))
        sheetView.remove_child("selection");
    auto sel = sheetView.prepend_child("selection");
    sel.append_attribute("activeCell") = CellName(area.r1, area.c1).c_str();
    sel.append_attribute("sqref") = AreaName(area).c_str();
}

// <sheetView>: whether its sheet is the active one, and the selection.
void UpdateSheetView(pugi::xml_node sheetView, bool tabSelected, const Area* selection)
{
    // Removed from every view written, and added back only for the active sheet.
    sheetView.remove_attribute("tabSelected");
    if (tabSelected)
        sheetView.append_attribute("tabSelected") = 1;
    if (selection)
        UpdateSelection(sheetView, *selection);
}

// The t attribute of a cell of this kind; none for a number or a blank cell.
std::string_view CellTypeAttribute(CellKind kind)
{
    switch (kind) {
    case CellKind::Shared:
        return " t=\"s\"";
    case CellKind::Bool:
        return " t=\"b\"";
    case CellKind::Error:
        return " t=\"e\"";
    case CellKind::Str:
        return " t=\"str\"";
    case CellKind::Inline:
        return " t=\"inlineStr\"";
    case CellKind::Date:
        return " t=\"d\"";
    case CellKind::Number:
    case CellKind::Blank:
        break;
    }
    return {};
}

// A piece of a cell's text of at most 16 bytes, for copying whole.
struct ShortText {
    char text[16] = {};
    std::uint8_t size = 0;

    ShortText() = default;
    explicit ShortText(std::string_view a, std::string_view b = {})
    {
        a.copy(text, a.size());
        b.copy(text + a.size(), b.size());
        size = static_cast<std::uint8_t>(a.size() + b.size());
    }
};

// The fixed pieces of plain cells, made once.
const ShortText kBlankEnd("/>"), kNumberStart("><v>"), kSharedStart(" t=\"s\"><v>"),
    kBoolStart(" t=\"b\"><v>"), kValueEnd("</v></c>");

// The content of <sheetData>, written from the compact rows. A hot path:
// nothing is allocated per cell (column names are made once per column).
// The cells that carry nothing beyond a number (blanks, numbers, shared
// strings, booleans) are written byte by byte into a buffer of the row's
// and appended a row at a time; the others (formulas, texts, attributes
// kept from the template) through the general writer.
class SheetDataWriter {
  public:
    SheetDataWriter(std::string& out, const std::vector<CellExtra>& extras) : o_(out), extras_(extras) {}

    // <row>; a row without cells and attributes is left out.
    void writeRow(const Row& r) { writeRow(r.r, r.attrs, r.cells.data(), r.cells.size()); }
    // A row with attributes but no cells is written as <row .../>. The row's number and the
    // closing quote of r are made once per row and shared by all its cells.
    void writeRow(std::int32_t r, const Attributes& attrs, const Cell* cells, std::size_t count)
    {
        if (count == 0 && attrs.empty())
            return;
        o_ += "<row r=\"";
        AppendInt(o_, r);
        o_ += '"';
        WriteAttributes(o_, attrs);
        if (count == 0) {
            o_ += "/>";
            return;
        }
        o_ += '>';
        rowDigits_ =
            static_cast<std::size_t>(std::to_chars(rowText_, rowText_ + sizeof rowText_, r).ptr - rowText_);
        rowSuffix_ = ShortText(std::string_view(rowText_, rowDigits_), "\"");
        for (const Cell* c = cells; c != cells + count; ++c) {
            // Plain cells are collected in buf_. A cell of any other kind first flushes buf_, so
            // the cells stay in column order in the output, and is then written straight to o_.
            if (c->extra == kNoExtra && IsPlain(c->kind)) {
                // Flushes when fewer than kPlainCellBound bytes remain, so a whole plain cell,
                // including the full 16- or 32-byte copies of its last piece, always fits.
                if (used_ > sizeof buf_ - kPlainCellBound)
                    flush();
                writePlainCell(*c);
            } else {
                flush();
                writeCell(r, *c);
            }
        }
        flush();
        o_ += "</row>";
    }

    // Cells that use the shared string table.
    std::uint64_t sharedRefs() const { return sharedRefs_; }

  private:
    static bool IsPlain(CellKind kind)
    {
        return kind == CellKind::Blank || kind == CellKind::Number || kind == CellKind::Shared ||
               kind == CellKind::Bool;
    }

    // The most a plain cell takes: <c r="XFD1048576" s="4294967295" t="s"><v>
    // and the longest shortest form of a double, </v></c>.
    static constexpr std::size_t kPlainCellBound = 128;

    void flush()
    {
        o_.append(buf_, used_);
        used_ = 0;
    }

    template <class Number> void putNumber(Number v)
    {
        // to_chars writes at the end of the buffer; used_ becomes the end it reports.
        used_ = static_cast<std::size_t>(std::to_chars(buf_ + used_, buf_ + sizeof buf_, v).ptr - buf_);
    }

    // A blank, number, shared string or boolean cell without anything else.
    // Its pieces are made once (per column, row, format and kind) and copied
    // sixteen bytes at a time: the buffer has room past each piece, and the
    // next piece writes over what a copy put beyond its end.
    void writePlainCell(const Cell& c)
    {
        putShort(columnPrefix(c.col));
        putShort(rowSuffix_);
        if (c.style)
            putShort(styleAttribute(c.style));
        switch (c.kind) {
        case CellKind::Blank:
            putShort(kBlankEnd);
            return;
        case CellKind::Number:
            putShort(kNumberStart);
            putDouble(c.value);
            break;
        case CellKind::Shared:
            ++sharedRefs_;
            putShort(kSharedStart);
            // The shared string index is stored as a double in Cell::value and written as an
            // integer.
            putNumber(static_cast<std::int64_t>(c.value));
            break;
        default: // Bool
            putShort(kBoolStart);
            buf_[used_++] = c.value != 0 ? '1' : '0';
            break;
        }
        putShort(kValueEnd);
    }

    void putShort(const ShortText& t)
    {
        // All 16 bytes are copied, but used_ moves only by the piece's size; the next piece
        // overwrites the rest.
        std::memcpy(buf_ + used_, t.text, sizeof t.text);
        used_ += t.size;
    }

    // <c r="B of the column.
    const ShortText& columnPrefix(std::int32_t col)
    {
        // Cached by column index; a size of 0 marks an entry not made yet.
        const auto i = static_cast<std::size_t>(col);
        if (i >= columnPrefixes_.size())
            columnPrefixes_.resize(i + 1);
        if (columnPrefixes_[i].size == 0)
            columnPrefixes_[i] = ShortText("<c r=\"", ColumnName(col));
        return columnPrefixes_[i];
    }

    //  s="N" of a cell format; those of the first few thousand are kept.
    const ShortText& styleAttribute(std::uint32_t style)
    {
        // to_chars is limited to one byte short of the buffer, leaving room for the closing quote.
        const auto made = [style] {
            char text[16] = " s=\"";
            char* end = std::to_chars(text + 4, text + sizeof text - 1, style).ptr;
            *end++ = '"';
            return ShortText(std::string_view(text, static_cast<std::size_t>(end - text)));
        };
        // Formats from kKeptStyles on are made anew each time into oddStyle_, which the next such
        // format overwrites. The reference is used at once by putShort.
        if (style >= kKeptStyles) {
            oddStyle_ = made();
            return oddStyle_;
        }
        if (style >= styleAttributes_.size())
            styleAttributes_.resize(std::size_t{style} + 1);
        ShortText& t = styleAttributes_[style];
        if (t.size == 0)
            t = made();
        return t;
    }

    // A number in its shortest form. A sheet holds few distinct numbers
    // (running times, counts) many times over: the last text made for each
    // of a few hundred values is kept.
    void putDouble(double v)
    {
        // The slot is picked from the number's bit pattern: multiplying by the 64-bit constant and
        // keeping the top kNumberSlotsLog2 bits picks one of 512 slots. A slot holds only the last
        // value put in it. Comparing bits keeps 0.0 and -0.0 apart.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        NumberText& slot = numbers_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kNumberSlotsLog2)];
        if (slot.length == 0 || slot.bits != bits) {
            const auto [end, ec] = std::to_chars(slot.text, slot.text + sizeof slot.text, v);
            // A failed conversion leaves length 0, so the slot counts as empty and nothing is
            // written.
            slot.length = ec == std::errc() ? static_cast<std::uint8_t>(end - slot.text) : 0;
            slot.bits = bits;
        }
        // The full 32-byte text is copied, but only length bytes count, as in putShort.
        std::memcpy(buf_ + used_, slot.text, sizeof slot.text);
        used_ += slot.length;
    }

    // <c>, whatever it holds.
    void writeCell(std::int32_t row, const Cell& c)
    {
        o_ += "<c r=\"";
        o_ += columnName(c.col);
        AppendInt(o_, row);
        o_ += '"';
        if (c.style) {
            o_ += " s=\"";
            AppendInt(o_, c.style);
            o_ += '"';
        }
        o_ += CellTypeAttribute(c.kind);
        const CellExtra* e = c.extra != kNoExtra ? &extras_[c.extra] : nullptr;
        if (e)
            WriteAttributes(o_, e->cellAttrs);
        const bool hasFormula = e && e->hasFormula;
        if (c.kind == CellKind::Blank && !hasFormula) {
            o_ += "/>";
            return;
        }
        o_ += '>';
        if (hasFormula)
            writeFormula(*e);
        if (c.kind == CellKind::Inline)
            writeInlineString(e);
        else if (c.kind != CellKind::Blank)
            writeValue(c, e);
        o_ += "</c>";
    }

    // <f>
    void writeFormula(const CellExtra& e)
    {
        o_ += "<f";
        WriteAttributes(o_, e.formulaAttrs);
        // A formula with attributes but no text is written as <f .../>.
        if (e.formula.empty()) {
            o_ += "/>";
            return;
        }
        o_ += '>';
        AppendXmlText(o_, e.formula);
        o_ += "</f>";
    }

    // <v>
    void writeValue(const Cell& c, const CellExtra* e)
    {
        o_ += "<v>";
        switch (c.kind) {
        case CellKind::Number:
            AppendNumber(o_, c.value);
            break;
        case CellKind::Shared:
            ++sharedRefs_;
            AppendInt(o_, static_cast<std::int64_t>(c.value));
            break;
        case CellKind::Bool:
            o_ += c.value != 0 ? '1' : '0';
            break;
        case CellKind::Error:
        case CellKind::Str:
        case CellKind::Date:
            // Error, string and date cells keep their value as text in the extra; it is escaped on
            // output.
            if (e)
                AppendXmlText(o_, e->text);
            break;
        case CellKind::Inline:
        case CellKind::Blank:
            break;
        }
        o_ += "</v>";
    }

    // <is>: the rich text as it was read.
    void writeInlineString(const CellExtra* e)
    {
        o_ += "<is>";
        if (e)
            o_ += e->text;
        o_ += "</is>";
    }

    // The general writer's column names, cached per column like columnPrefix().
    const std::string& columnName(std::int32_t col)
    {
        const auto i = static_cast<std::size_t>(col);
        if (i >= colNames_.size())
            colNames_.resize(i + 1);
        if (colNames_[i].empty())
            colNames_[i] = ColumnName(col);
        return colNames_[i];
    }

    static constexpr int kNumberSlotsLog2 = 9;
    struct NumberText {
        std::uint64_t bits = 0;
        std::uint8_t length = 0; // 0: empty slot
        char text[32];
    };

    std::string& o_;
    const std::vector<CellExtra>& extras_;
    std::vector<std::string> colNames_;
    // 2^kNumberSlotsLog2 = 512 slots, all empty at first.
    std::vector<NumberText> numbers_ = std::vector<NumberText>(std::size_t{1} << kNumberSlotsLog2);
    std::uint64_t sharedRefs_ = 0;
    char rowText_[16] = {};
    std::size_t rowDigits_ = 0;
    ShortText rowSuffix_;                   // the row's number and the closing quote of r
    std::vector<ShortText> columnPrefixes_; // by column
    static constexpr std::uint32_t kKeptStyles = 4096;
    std::vector<ShortText> styleAttributes_; // by cell format
    ShortText oddStyle_;
    char buf_[4096];
    std::size_t used_ = 0;
};

// The part's text around its rows: from the declaration to the start of
// <sheetData>'s content, and from its end on. Everything but the cells
// comes from the part's tree.
std::pair<std::string, std::string> PartFrame(const pugi::xml_document& doc, const std::vector<Row>& rows,
                                              const StreamedRows& streamed, bool tabSelected,
                                              const Area* selection)
{
    // The stored tree is copied, so the dimension and view updates never change the sheet's own
    // tree and the method can stay const.
    pugi::xml_document out;
    out.append_copy(doc.document_element());
    const auto root = out.document_element();
    UpdateDimension(root, rows, streamed);
    if (auto sv = root.child("sheetViews").child("sheetView"))
        UpdateSheetView(sv, tabSelected, selection);
    root.child("sheetData").append_child(pugi::node_pcdata).set_value(kMarker);
    const std::string tree = NodeXml(root);
    const auto at = tree.find(kMarker);
    std::string head;
    WriteXmlDeclaration(head);
    head.append(tree, 0, at);
    // The tail starts right after the marker, so it begins with </sheetData>.
    return {std::move(head), tree.substr(at + std::strlen(kMarker))};
}

// Room for the part's text, at most one allocation: cellCount cells in rowCount rows.
std::string PartText(std::size_t frame, std::size_t rowCount, std::size_t cellCount)
{
    std::string o;
    o.reserve(frame + 32 * rowCount + 48 * cellCount + 64);
    return o;
}

} // namespace

// The cells, by far the most of the part, are written straight into the
// text; afterRow() is called after each row.
template <class AfterRow>
void Worksheet::writeText(std::string& o, bool tabSelected, const Area* selection, std::uint64_t& sharedRefs,
                          AfterRow afterRow) const
{
    const auto [head, tail] = PartFrame(doc, rows, streamed, tabSelected, selection);
    o += head;
    SheetDataWriter cells(o, extras);
    for (const auto& r : rows) {
        cells.writeRow(r);
        afterRow();
    }
    // Adds to the caller's count: sheets written one after another sum their shared string uses
    // into one total.
    sharedRefs += cells.sharedRefs();
    if (streamed.write) {
        RowWriter more(o, afterRow, rows.empty() ? 1 : rows.back().r + 1, name);
        streamed.write(more);
        more.endRow();
    }
    o += tail;
}

// The whole part as one string. The afterRow callback does nothing, and the frame is guessed at 4
// KiB for the reserve.
std::string Worksheet::serialize(bool tabSelected, const Area* selection, std::uint64_t& sharedRefs) const
{
    std::size_t cellCount = 0;
    for (const auto& r : rows)
        cellCount += r.cells.size();
    std::string o = PartText(std::size_t{4} << 10, rows.size(), cellCount);
    writeText(o, tabSelected, selection, sharedRefs, [] {});
    return o;
}

// Writes into the compressor's text and calls out.pass() after each row, so the text is handed on
// row by row instead of after the whole part.
void Worksheet::write(PartCompressor& out, bool tabSelected, const Area* selection,
                      std::uint64_t& sharedRefs) const
{
    writeText(out.text(), tabSelected, selection, sharedRefs, [&out] { out.pass(); });
}

// Counts only the held rows' shared string cells; rows from streamed.write are not included.
std::uint64_t Worksheet::sharedStringCells() const
{
    std::uint64_t n = 0;
    for (const auto& r : rows)
        for (const auto& c : r.cells)
            n += c.kind == CellKind::Shared;
    return n;
}

// The text of cell (r, c): empty when the cell is absent, blank or inline. Numbers come in
// shortest form, shared strings from the table, booleans as TRUE or FALSE, and error, string and
// date cells as their stored text.
std::string CellText(const Worksheet& ws, const SharedStrings& sst, std::int32_t r, std::int32_t c)
{
    const Cell* cell = ws.findCell(r, c);
    if (!cell)
        return {};
    switch (cell->kind) {
    case CellKind::Number: {
        std::string s;
        AppendNumber(s, cell->value);
        return s;
    }
    case CellKind::Shared:
        return sst.text(static_cast<std::uint32_t>(cell->value));
    case CellKind::Bool:
        return cell->value != 0 ? "TRUE" : "FALSE";
    case CellKind::Error:
    case CellKind::Str:
    case CellKind::Date:
        return cell->extra != kNoExtra ? ws.extras[cell->extra].text : std::string();
    default:
        return {};
    }
}

} // namespace velt::excel
