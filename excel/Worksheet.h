#pragma once
// One worksheet part (xl/worksheets/sheetN.xml). The cells of sheetData are
// held in compact rows and written back by the engine; everything else of
// the part (views, columns, merged cells, conditional formats, validations,
// hyperlinks, page setup, drawings, extensions, ...) stays in its XML tree,
// and the parts of it that carry row numbers are moved when rows are inserted.
#include "excel/CellRef.h"
#include "excel/FormulaRefs.h"
#include "excel/StreamedRows.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace velt::excel {

class PartCompressor;
class SharedStrings;

enum class CellKind : std::uint8_t { Blank, Number, Shared, Bool, Error, Str, Inline, Date };

constexpr std::uint32_t kNoExtra = 0xFFFFFFFFu;

struct Cell {
    std::int32_t col = 0;
    std::uint32_t style = 0;
    CellKind kind = CellKind::Blank;
    std::uint32_t extra = kNoExtra; // index into Worksheet::extras (formula, text values)
    double value = 0;               // number, shared string index, or boolean
};

// What a cell carries beyond a number: a formula and/or a text value.
struct CellExtra {
    bool hasFormula = false;
    std::string formula;
    std::vector<std::pair<std::string, std::string>> formulaAttrs;
    std::string text; // value text of Error/Str/Date cells, inner XML of an Inline cell
    std::vector<std::pair<std::string, std::string>> cellAttrs; // other <c> attributes (cm, vm, ph)

    bool operator==(const CellExtra&) const = default;
};

struct Row {
    std::int32_t r = 0;
    std::vector<std::pair<std::string, std::string>> attrs; // without r and spans
    std::vector<Cell> cells;                                // ascending col
    std::uint32_t style() const;                            // row format when customFormat is set, else 0
    std::optional<std::string> attr(const char* name) const;
};

class Worksheet {
  public:
    // Parses the part; SpreadsheetError naming the file and part when malformed.
    void load(const std::string& xml, const std::string& file, const std::string& partName);
    // Throws SpreadsheetError naming the file, part and place when a cell,
    // a row or a column uses a cell format number of `formats` or above.
    void checkFormats(std::uint32_t formats) const;
    // A new empty sheet.
    void makeEmpty();
    // The part. tabSelected marks the active sheet; selection, when given,
    // becomes the sheet's stored selection. sharedRefs counts cells using the string table.
    std::string serialize(bool tabSelected, const Area* selection, std::uint64_t& sharedRefs) const;
    // The same part written into a compressor as it is made.
    void write(PartCompressor& out, bool tabSelected, const Area* selection, std::uint64_t& sharedRefs) const;
    // The cells that use the string table, as serialize counts them.
    std::uint64_t sharedStringCells() const;

    Row* findRow(std::int32_t r);
    const Row* findRow(std::int32_t r) const;
    Row& row(std::int32_t r);
    Cell* findCell(std::int32_t r, std::int32_t c);
    const Cell* findCell(std::int32_t r, std::int32_t c) const;
    // The cell, created with the format a new cell takes there (row, else column format).
    Cell& cell(std::int32_t r, std::int32_t c);
    Cell& cellInRow(Row& row, std::int32_t c);
    std::uint32_t defaultStyle(const Row* row, std::int32_t c) const;

    // Inserts count empty rows before row at, formatted like the row above;
    // moves rows, merged cells, conditional formats, validations, hyperlinks,
    // auto filter, page breaks and the stored selection. Formula texts are
    // rewritten separately (rewriteFormulas), as every sheet must be visited.
    void insertRows(std::int32_t at, std::int32_t count);
    // Applies fn to every formula of the sheet (cells, conditional formats, validations).
    void rewriteFormulas(const std::function<bool(FormulaRef&)>& fn);

    std::string name;
    std::string partName;
    std::string relId;
    std::string sheetId;
    std::string state; // "hidden", "veryHidden" or empty
    pugi::xml_document doc;
    std::vector<Row> rows; // ascending r
    std::vector<CellExtra> extras;
    std::string file;              // for messages
    std::optional<Area> selection; // the selection stored with the sheet's view
    // Rows made as the part is written, after the held rows (see
    // StreamedRows); none when write is empty.
    StreamedRows streamed;

  private:
    template <class AfterRow>
    void writeText(std::string& o, bool tabSelected, const Area* selection, std::uint64_t& sharedRefs,
                   AfterRow afterRow) const;
    struct ColFormat {
        std::int32_t min, max;
        std::uint32_t style;
    };
    std::vector<ColFormat> cols_;
};

// Reads a cell's value as text (numbers in shortest form); for tests and reads.
std::string CellText(const Worksheet& ws, const SharedStrings& sst, std::int32_t r, std::int32_t c);

} // namespace velt::excel
