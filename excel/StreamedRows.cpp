/*
 * Writes the rows of a sheet straight into a part's text while checking their order. beginRow
 * closes any open row and opens the next, number and text add cells to it, and endRow closes it
 * and calls afterRow, where the caller may hand the text on. next_, row_ and col_ carry the order
 * from call to call, and the row's digits are kept once so each cell reference reuses them.
 */
#include "excel/StreamedRows.h"

#include "excel/XmlText.h"
#include "support/Error.h"

#include <charconv>
#include <utility>

namespace velt::excel {

RowWriter::RowWriter(std::string& out, std::function<void()> afterRow, std::int32_t firstRow,
                     std::string sheetName)
    : out_(out), afterRow_(std::move(afterRow)), sheet_(std::move(sheetName)), next_(firstRow)
{
}

void RowWriter::beginRow(std::int32_t r)
{
    if (row_ != 0)
        endRow();
    // After row 5 has ended, next_ is 6, so beginRow(5) is refused as coming after row 5; rows
    // past kMaxRows are refused too.
    if (r < next_ || r > kMaxRows)
        throw SpreadsheetError("sheet " + sheet_ + ": row " + std::to_string(r) +
                               (r > kMaxRows ? " lies past the sheet's last row"
                                             : " comes after row " + std::to_string(next_ - 1)));
    row_ = r;
    col_ = 0;
    rowDigits_ =
        static_cast<std::size_t>(std::to_chars(rowText_, rowText_ + sizeof rowText_, r).ptr - rowText_);
    out_ += "<row r=\"";
    out_.append(rowText_, rowDigits_);
    out_ += "\">";
}

void RowWriter::cellStart(std::int32_t col, std::uint32_t xf)
{
    // col_ is 0 at the start of a row, so column 1 is the lowest a cell may take, and each later
    // cell must lie to the right of the last.
    if (row_ == 0 || col <= col_ || col > kMaxCols)
        throw SpreadsheetError(
            "sheet " + sheet_ + ": column " + std::to_string(col) +
            (row_ == 0 ? " written outside a row" : " out of order in row " + std::to_string(row_)));
    col_ = col;
    out_ += "<c r=\"";
    out_ += ColumnName(col);
    out_.append(rowText_, rowDigits_);
    out_ += '"';
    // Format 0 writes no s attribute.
    if (xf != 0) {
        char buf[12];
        out_ += " s=\"";
        out_.append(buf, std::to_chars(buf, buf + sizeof buf, xf).ptr);
        out_ += '"';
    }
}

void RowWriter::number(std::int32_t col, double value, std::uint32_t xf)
{
    cellStart(col, xf);
    char buf[32];
    // to_chars with no precision writes the shortest text that reads back as the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out_ += "><v>";
    out_.append(buf, r.ptr);
    out_ += "</v></c>";
}

void RowWriter::text(std::int32_t col, std::string_view utf8, std::uint32_t xf)
{
    // An empty text writes no cell but is checked as one: cellStart is called only to throw the
    // same error, and col_ still advances, so a later cell in that column is refused.
    if (utf8.empty()) {
        if (row_ == 0 || col <= col_ || col > kMaxCols)
            cellStart(col, xf); // the same refusal
        col_ = col;
        return;
    }
    cellStart(col, xf);
    out_ +=
        NeedsPreserve(utf8) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    AppendXmlText(out_, utf8);
    out_ += "</t></is></c>";
}

void RowWriter::endRow()
{
    if (row_ == 0)
        return;
    out_ += "</row>";
    // The next row must lie below this one.
    next_ = row_ + 1;
    row_ = 0;
    ++rows_;
    if (afterRow_)
        afterRow_();
}

} // namespace velt::excel
