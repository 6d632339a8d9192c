/*
 * Scans formula text for cell, area, whole-row and whole-column references and hands each one to a
 * callback. Only the references the callback changed are re-rendered; everything else is copied
 * byte for byte. RewriteFormula walks the text skipping string literals and bracket groups, splits
 * off sheet prefixes, and uses ReadReference with the Split helpers to recognise the reference
 * body; Render and SheetPrefix write it back. ShiftRowsRewriter builds the callback for a row
 * insertion, and ShiftSqref applies the same shift to space-separated area lists.
 */
#include "excel/FormulaRefs.h"

#include "excel/CellRef.h"

#include <vector>

namespace velt::excel {

namespace {

bool IsWordByte(unsigned char ch)
{
    // These are the bytes that can belong to a name or reference word. Every byte from 0x80 up
    // counts, so UTF-8 sheet names and defined names stay one word.
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
           ch == '.' || ch == '$' || ch == '\\' || ch == '?' || ch >= 0x80;
}

struct Part {
    bool abs = false;
    std::int32_t value = 0;
};

// "$B$5" / "B5" -> column and row parts.
bool SplitCell(std::string_view t, Part& col, Part& row)
{
    std::size_t p = 0;
    col.abs = p < t.size() && t[p] == '$';
    if (col.abs)
        ++p;
    const std::size_t letters = p;
    while (p < t.size() && ((t[p] >= 'A' && t[p] <= 'Z') || (t[p] >= 'a' && t[p] <= 'z')))
        ++p;
    // Only one to three letters are allowed, so a word such as "Table1" is never taken for a cell.
    if (p == letters || p - letters > 3)
        return false;
    row.abs = p < t.size() && t[p] == '$';
    std::string_view rest = t.substr(row.abs ? p + 1 : p);
    std::string plain(t.substr(letters, p - letters));
    plain.append(rest);
    std::int32_t r = 0, c = 0;
    // The row must start with a digit. ParseCellName, run on the text with the '$' signs removed,
    // checks that the rest is all digits and that both parts fit the sheet; for example, "$B$5"
    // becomes "B5", column 2, row 5.
    if (rest.empty() || rest[0] < '0' || rest[0] > '9' || !ParseCellName(plain, r, c))
        return false;
    col.value = c, row.value = r;
    return true;
}

bool SplitRow(std::string_view t, Part& row)
{
    std::size_t p = 0;
    row.abs = !t.empty() && t[0] == '$';
    if (row.abs)
        ++p;
    // Seven digits cover kMaxRows (1048576), and longer text is refused before the value can grow.
    if (p >= t.size() || t.size() - p > 7)
        return false;
    std::int64_t v = 0;
    for (; p < t.size(); ++p) {
        if (t[p] < '0' || t[p] > '9')
            return false;
        v = v * 10 + (t[p] - '0');
    }
    if (v < 1 || v > kMaxRows)
        return false;
    row.value = static_cast<std::int32_t>(v);
    return true;
}

bool SplitCol(std::string_view t, Part& col)
{
    std::size_t p = 0;
    col.abs = !t.empty() && t[0] == '$';
    if (col.abs)
        ++p;
    std::string up;
    for (; p < t.size(); ++p) {
        char ch = t[p];
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z')
            return false;
        up += ch;
    }
    if (up.empty() || up.size() > 3)
        return false;
    std::int32_t r = 0, c = 0;
    // Appending row 1 lets ParseCellName check the column limit, so "XFE" is refused.
    if (!ParseCellName(up + "1", r, c))
        return false;
    col.value = c;
    return true;
}

std::size_t WordEnd(std::string_view f, std::size_t i)
{
    while (i < f.size() && IsWordByte(static_cast<unsigned char>(f[i])))
        ++i;
    return i;
}

std::string Abs(bool a)
{
    return a ? "$" : "";
}

std::string Render(const FormulaRef& r)
{
    std::string out;
    if (r.hasSheet)
        out = SheetPrefix(r.sheet);
    if (r.invalid)
        return out + "#REF!";
    switch (r.kind) {
    case FormulaRef::Cell:
        return out + Abs(r.absC1) + ColumnName(r.c1) + Abs(r.absR1) + std::to_string(r.r1);
    case FormulaRef::Area:
        return out + Abs(r.absC1) + ColumnName(r.c1) + Abs(r.absR1) + std::to_string(r.r1) + ":" +
               Abs(r.absC2) + ColumnName(r.c2) + Abs(r.absR2) + std::to_string(r.r2);
    case FormulaRef::Rows:
        return out + Abs(r.absR1) + std::to_string(r.r1) + ":" + Abs(r.absR2) + std::to_string(r.r2);
    case FormulaRef::Cols:
        return out + Abs(r.absC1) + ColumnName(r.c1) + ":" + Abs(r.absC2) + ColumnName(r.c2);
    }
    return out;
}

// Tries to read a reference at f[i..]; on success fills ref and returns the end.
std::size_t ReadReference(std::string_view f, std::size_t i, FormulaRef& ref)
{
    const std::size_t e1 = WordEnd(f, i);
    if (e1 == i)
        return std::string_view::npos;
    std::string_view w1 = f.substr(i, e1 - i);
    // A word followed by '(' is a function call, never a reference.
    if (e1 < f.size() && f[e1] == '(')
        return std::string_view::npos; // a function name
    Part a, b, c, d;
    const bool hasColon = e1 < f.size() && f[e1] == ':';
    std::size_t e2 = e1;
    std::string_view w2;
    if (hasColon) {
        e2 = WordEnd(f, e1 + 1);
        w2 = f.substr(e1 + 1, e2 - e1 - 1);
    }
    if (SplitCell(w1, a, b)) {
        ref.c1 = a.value, ref.absC1 = a.abs, ref.r1 = b.value, ref.absR1 = b.abs;
        // When the part after the colon is not a cell, only the first cell is taken, and the
        // returned end stops before the colon so the caller handles the rest.
        if (hasColon && SplitCell(w2, c, d)) {
            ref.kind = FormulaRef::Area;
            ref.c2 = c.value, ref.absC2 = c.abs, ref.r2 = d.value, ref.absR2 = d.abs;
            return e2;
        }
        ref.kind = FormulaRef::Cell;
        ref.r2 = ref.r1, ref.c2 = ref.c1, ref.absR2 = ref.absR1, ref.absC2 = ref.absC1;
        return e1;
    }
    if (!hasColon)
        return std::string_view::npos;
    // Rows are tried before columns. "3:5" spans rows 3..5 over every column, and "A:C" spans
    // columns 1..3 over every row.
    if (SplitRow(w1, a) && SplitRow(w2, b)) {
        ref.kind = FormulaRef::Rows;
        ref.r1 = a.value, ref.absR1 = a.abs, ref.r2 = b.value, ref.absR2 = b.abs;
        ref.c1 = 1, ref.c2 = kMaxCols;
        return e2;
    }
    if (SplitCol(w1, a) && SplitCol(w2, b)) {
        ref.kind = FormulaRef::Cols;
        ref.c1 = a.value, ref.absC1 = a.abs, ref.c2 = b.value, ref.absC2 = b.abs;
        ref.r1 = 1, ref.r2 = kMaxRows;
        return e2;
    }
    return std::string_view::npos;
}

} // namespace

bool SameSheetName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string SheetPrefix(std::string_view name)
{
    // A name may stay unquoted only if it is non-empty, does not start with a digit and uses only
    // ASCII letters, digits, '_' and '.'.
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (unsigned char ch : name)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
              ch == '.'))
            plain = false;
    // A name that reads like a cell ("AB12") must be quoted too.
    std::int32_t r = 0, c = 0;
    if (ParseCellName(name, r, c))
        plain = false;
    if (plain)
        return std::string(name) + "!";
    std::string out = "'";
    // Inside the quotes an apostrophe is doubled, so "It's" becomes 'It''s'!.
    for (char ch : name) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    return out + "'!";
}

std::string RewriteFormula(std::string_view f, const std::function<bool(FormulaRef&)>& fn)
{
    std::string out;
    out.reserve(f.size() + 8);
    std::size_t i = 0;
    bool external = false; // the next reference belongs to another workbook
    while (i < f.size()) {
        const char ch = f[i];
        if (ch == '"') { // text literal, "" inside
            // An unterminated literal runs to the end of the text and is copied whole.
            std::size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == '"') {
                    if (j + 1 < f.size() && f[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = j < f.size() ? j + 1 : j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (ch == '[') { // external book index or structured reference
            std::size_t j = i, depth = 0;
            bool digitsOnly = true;
            do {
                if (f[j] == '[')
                    ++depth;
                else if (f[j] == ']')
                    --depth;
                else if (f[j] < '0' || f[j] > '9')
                    digitsOnly = false;
                ++j;
            } while (j < f.size() && depth > 0);
            out.append(f.substr(i, j - i));
            // A group of digits only, such as "[1]", marks the next reference as belonging to
            // another workbook; a structured reference such as "[Col]" does not.
            external = digitsOnly;
            i = j;
            continue;
        }
        FormulaRef ref;
        std::size_t refStart = i;
        std::size_t bodyStart = std::string_view::npos;
        if (ch == '\'') { // quoted sheet name
            std::size_t j = i + 1;
            std::string name;
            while (j < f.size()) {
                if (f[j] == '\'') {
                    if (j + 1 < f.size() && f[j + 1] == '\'') {
                        name += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += f[j++];
            }
            // A quoted text not followed by '! is copied through its closing quote and skipped.
            if (j + 1 < f.size() && f[j] == '\'' && f[j + 1] == '!') {
                ref.hasSheet = true;
                ref.sheet = name;
                bodyStart = j + 2;
            } else {
                const std::size_t e = j < f.size() ? j + 1 : j;
                out.append(f.substr(i, e - i));
                i = e;
                continue;
            }
        } else if (IsWordByte(static_cast<unsigned char>(ch))) {
            const std::size_t e = WordEnd(f, i);
            if (e < f.size() && f[e] == '!') {
                ref.hasSheet = true;
                ref.sheet = std::string(f.substr(i, e - i));
                bodyStart = e + 1;
            } else if (e < f.size() && f[e] == ':') {
                // "Sheet1:Sheet3!A1" (3-D) or an area; try the area first.
                const std::size_t e2 = WordEnd(f, e + 1);
                // In "Sheet1:Sheet3!A1" the whole span becomes the sheet name. Otherwise the word
                // is read from its start as a possible area.
                if (e2 < f.size() && f[e2] == '!') {
                    ref.hasSheet = true;
                    ref.sheet = std::string(f.substr(i, e2 - i));
                    bodyStart = e2 + 1;
                } else {
                    bodyStart = i;
                }
            } else {
                bodyStart = i;
            }
            // A word directly after a letter/digit belongs to a longer token.
            if (i > 0 && IsWordByte(static_cast<unsigned char>(f[i - 1]))) {
                // Copied unread, up to the end of the word.
                out.append(f.substr(i, e - i));
                i = e;
                continue;
            }
        } else {
            out += ch;
            // Any separator other than ']' clears the external mark, so it covers only the
            // reference right after the bracket group.
            if (ch != ']')
                external = false;
            ++i;
            continue;
        }
        const std::size_t end = ReadReference(f, bodyStart, ref);
        if (end == std::string_view::npos) {
            // Not a reference: a name, number or function; copy the word.
            const std::size_t e = std::max(WordEnd(f, bodyStart), bodyStart);
            out.append(f.substr(refStart, e - refStart));
            // If no byte was used, one byte is copied and skipped, so the loop always moves
            // forward.
            i = e == refStart ? refStart + 1 : e;
            if (e == refStart)
                out += f[refStart];
            external = false;
            continue;
        }
        // References into other workbooks never reach fn. A reference that fn reports as unchanged
        // keeps its exact original spelling, so only changed ones are re-rendered.
        if (!external && fn(ref))
            out += Render(ref);
        else
            out.append(f.substr(refStart, end - refStart));
        external = false;
        i = end;
    }
    return out;
}

std::function<bool(FormulaRef&)> ShiftRowsRewriter(std::string sheet, bool formulaOnSheet, std::int32_t at,
                                                   std::int32_t count)
{
    return [sheet = std::move(sheet), formulaOnSheet, at, count](FormulaRef& r) {
        // A qualified reference must name the sheet, compared without ASCII case. An unqualified
        // one counts only when the formula itself sits on that sheet.
        if (r.hasSheet ? !SameSheetName(r.sheet, sheet) : !formulaOnSheet)
            return false;
        if (r.kind == FormulaRef::Cols || r.invalid)
            return false;
        // Whole columns and the row span 1:1048576 over the whole sheet never move.
        if (r.kind == FormulaRef::Rows && r.r1 == 1 && r.r2 == kMaxRows)
            return false;
        // Each end moves by its own row, whichever is written first
        // ("C10:A1" as much as "A1:C10").
        bool changed = false;
        // For example, inserting 2 rows at row 5 into A3:C10 leaves r1 at 3 and moves r2 from 10
        // to 12, giving A3:C12. A reference wholly above row 5 is unchanged and reported that way.
        if (r.r1 >= at)
            r.r1 += count, changed = true;
        if (r.r2 >= at)
            r.r2 += count, changed = true;
        // Pushed off the sheet, the upper end takes the reference with it;
        // the lower one of an area stops at the last row.
        std::int32_t& upper = r.r1 <= r.r2 ? r.r1 : r.r2;
        std::int32_t& lower = r.r1 <= r.r2 ? r.r2 : r.r1;
        // An upper end beyond the sheet makes Render write #REF!, still after any sheet prefix.
        if (upper > kMaxRows)
            r.invalid = true;
        else if (lower > kMaxRows)
            lower = kMaxRows;
        return changed;
    };
}

std::string ShiftSqref(std::string_view sqref, std::int32_t at, std::int32_t count)
{
    std::string out;
    std::size_t i = 0;
    // The bound is <= so that the last piece is handled before the break; that piece follows the
    // final space, or is the whole text when there is no space.
    while (i <= sqref.size()) {
        std::size_t sp = sqref.find(' ', i);
        if (sp == std::string_view::npos)
            sp = sqref.size();
        std::string_view piece = sqref.substr(i, sp - i);
        Area a;
        std::string res(piece);
        // Pieces that do not parse are kept as written, and empty pieces from doubled spaces are
        // dropped.
        if (!piece.empty() && ParseArea(piece, a)) {
            // Whole-column areas stay as written. Every other parsed area is rewritten by AreaName
            // without '$', so "3:5" comes out as "A3:XFD5".
            const bool wholeCols = a.r1 == 1 && a.r2 == kMaxRows;
            if (!wholeCols) {
                // An area starting at or after the insertion point moves whole, and one that spans
                // it grows at the bottom. For example, at 5 with count 3, "B6" becomes "B9" and
                // "A1:A5" becomes "A1:A8".
                if (a.r1 >= at)
                    a.r1 += count, a.r2 += count;
                else if (a.r2 >= at)
                    a.r2 += count;
                // An area pushed wholly off the sheet is dropped from the list; one only partly
                // off is cut at the last row.
                if (a.r1 > kMaxRows)
                    res.clear(); // pushed off the sheet
                else {
                    a.r2 = std::min(a.r2, kMaxRows);
                    res = AreaName(a);
                }
            }
        }
        if (!res.empty()) {
            if (!out.empty())
                out += ' ';
            out += res;
        }
        if (sp == sqref.size())
            break;
        i = sp + 1;
    }
    return out;
}

} // namespace velt::excel
