#pragma once
// A1-style cell and area addresses of the spreadsheet engine. Rows and
// columns are 1-based as in the object model (row 1, column 1 is A1).
#include <cstdint>
#include <string>
#include <string_view>

namespace velt::excel {

constexpr std::int32_t kMaxRows = 1048576;
constexpr std::int32_t kMaxCols = 16384;

// A rectangle, inclusive on both ends; r1 <= r2 and c1 <= c2 once normalised.
struct Area {
    std::int32_t r1 = 1, c1 = 1, r2 = 1, c2 = 1;
    bool contains(std::int32_t r, std::int32_t c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    std::int32_t rows() const { return r2 - r1 + 1; }
    std::int32_t cols() const { return c2 - c1 + 1; }
    friend bool operator==(const Area&, const Area&) = default;
};

// 1 -> "A", 27 -> "AA". Columns outside 1..kMaxCols give an empty text.
std::string ColumnName(std::int32_t col);
// (5, 2) -> "B5".
std::string CellName(std::int32_t row, std::int32_t col);
// "B5", "$B$5" -> row 5, col 2. False for anything else or out of the sheet.
bool ParseCellName(std::string_view text, std::int32_t& row, std::int32_t& col);
// "B5", "B5:C9", "$B$5:$C$9", whole rows "3:5" and whole columns "A:C".
// The result is normalised (r1 <= r2, c1 <= c2).
bool ParseArea(std::string_view text, Area& area);
// "B5" for one cell, "B5:C9" otherwise.
std::string AreaName(const Area& area);

} // namespace velt::excel
