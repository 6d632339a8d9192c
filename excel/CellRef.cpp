/*
 * Converts between 1-based row and column numbers and A1-style text for cells and areas. The
 * readers take an optional '$', one to three column letters and a row of digits, and check both
 * against the sheet limits; ParseArea builds on them for cells, areas, whole rows and whole
 * columns, while the naming functions write numbers back as text with no '$'.
 */
#include "excel/CellRef.h"

#include <algorithm>

namespace velt::excel {

std::string ColumnName(std::int32_t col)
{
    if (col < 1 || col > kMaxCols)
        return {};
    std::string s;
    while (col > 0) {
        // Bijective base 26: subtracting 1 first makes 26 give 'Z' instead of a carry. For
        // example, 28 gives rem 1 ('B'), then col 1 gives 'A', so the result is "AB".
        const int rem = (col - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + rem));
        col = (col - 1) / 26;
    }
    return s;
}

std::string CellName(std::int32_t row, std::int32_t col)
{
    return ColumnName(col) + std::to_string(row);
}

namespace {

// Letters of a column name, optionally after '$'; advances pos.
bool ReadColumn(std::string_view t, std::size_t& pos, std::int32_t& col)
{
    if (pos < t.size() && t[pos] == '$')
        ++pos;
    std::int64_t c = 0;
    std::size_t n = 0;
    while (pos < t.size() && n < 4) {
        char ch = t[pos];
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z')
            break;
        c = c * 26 + (ch - 'A' + 1);
        ++pos, ++n;
    }
    if (n == 0 || n > 3 || c > kMaxCols)
        return false;
    col = static_cast<std::int32_t>(c);
    return true;
}

bool ReadRow(std::string_view t, std::size_t& pos, std::int32_t& row)
{
    if (pos < t.size() && t[pos] == '$')
        ++pos;
    std::int64_t r = 0;
    std::size_t n = 0;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && n < 8) {
        r = r * 10 + (t[pos] - '0');
        ++pos, ++n;
    }
    if (n == 0 || r < 1 || r > kMaxRows)
        return false;
    row = static_cast<std::int32_t>(r);
    return true;
}

} // namespace

bool ParseCellName(std::string_view t, std::int32_t& row, std::int32_t& col)
{
    std::size_t pos = 0;
    std::int32_t r = 0, c = 0;
    // The readers leave pos at the first byte they did not use, so pos must reach the end for the
    // whole text to be one cell.
    if (!ReadColumn(t, pos, c) || !ReadRow(t, pos, r) || pos != t.size())
        return false;
    row = r, col = c;
    return true;
}

bool ParseArea(std::string_view t, Area& area)
{
    const auto colon = t.find(':');
    std::string_view a = t.substr(0, colon);
    std::string_view b = colon == std::string_view::npos ? a : t.substr(colon + 1);
    Area out;
    if (ParseCellName(a, out.r1, out.c1) && ParseCellName(b, out.r2, out.c2)) {
    } else if (colon != std::string_view::npos) {
        std::size_t p = 0, q = 0;
        std::int32_t x = 0, y = 0;
        // Text with no colon was already refused, so here both sides are tried as whole rows,
        // where "3:5" gives rows 3..5 over every column. p and q are reset before the column
        // attempt because a failed ReadRow may have moved them.
        if (ReadRow(a, p, x) && p == a.size() && ReadRow(b, q, y) && q == b.size()) {
            out = {x, 1, y, kMaxCols};
        } else if ((p = 0, q = 0, ReadColumn(a, p, x)) && p == a.size() && ReadColumn(b, q, y) &&
                   q == b.size()) {
            out = {1, x, kMaxRows, y};
        } else {
            return false;
        }
    } else {
        return false;
    }
    // Ends written in reverse are swapped, so "C9:B5" gives rows 5..9 and columns 2..3.
    if (out.r1 > out.r2)
        std::swap(out.r1, out.r2);
    if (out.c1 > out.c2)
        std::swap(out.c1, out.c2);
    area = out;
    return true;
}

std::string AreaName(const Area& a)
{
    if (a.r1 == a.r2 && a.c1 == a.c2)
        return CellName(a.r1, a.c1);
    return CellName(a.r1, a.c1) + ":" + CellName(a.r2, a.c2);
}

} // namespace velt::excel
