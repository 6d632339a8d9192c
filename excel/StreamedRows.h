#pragma once
// Rows of a sheet made while its part is written, after the rows the sheet
// holds: a table too large to hold (a year of plays, a million rows) goes
// from its source into the part's compressor a row at a time, and the
// compressor takes each finished row (PartCompressor::pass), so the engine
// holds no cell of it.
#include "excel/CellRef.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velt::excel {

// Writes the rows of <sheetData> as they come. Rows ascend, each above the
// rows written before it (the sheet's held rows included); within a row
// the columns ascend. A row or column out of order or outside the sheet is
// refused with SpreadsheetError naming the sheet: the part would be damaged.
class RowWriter {
  public:
    // out: the part's text; afterRow is called after each finished row;
    // firstRow is the lowest row that may be written.
    RowWriter(std::string& out, std::function<void()> afterRow, std::int32_t firstRow, std::string sheetName);

    void beginRow(std::int32_t r);
    // A number cell with cell format xf (a date, a time or a duration is a
    // number whose format shows it so).
    void number(std::int32_t col, double value, std::uint32_t xf);
    // A text cell (UTF-8), written inline in the cell; an empty text writes
    // no cell.
    void text(std::int32_t col, std::string_view utf8, std::uint32_t xf);
    void endRow();

    std::int64_t rowsWritten() const { return rows_; }

  private:
    void cellStart(std::int32_t col, std::uint32_t xf);

    std::string& out_;
    std::function<void()> afterRow_;
    std::string sheet_;
    std::int32_t next_;     // the lowest row the next beginRow may take
    std::int32_t row_ = 0;  // the row being written, 0 between rows
    std::int32_t col_ = 0;  // the last column written in it
    std::int64_t rows_ = 0; // rows finished
    char rowText_[12] = {};
    std::size_t rowDigits_ = 0;
};

// A sheet's streamed rows: write() is called each time the sheet is written
// (once per save), on the core that writes the sheet, after the held rows.
// extent is the area they cover, for the sheet's dimension.
struct StreamedRows {
    std::function<void(RowWriter&)> write;
    Area extent;
};

} // namespace velt::excel
