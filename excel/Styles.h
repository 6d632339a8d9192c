#pragma once
// The styles part (xl/styles.xml): number formats, fonts, fills, borders and
// the cell formats (cellXfs) that combine them. A formatting operation on a
// range is described once as a StyleChange; every cell format it meets is
// turned into a derived format, and equal fonts, fills, borders and formats
// are reused instead of appended again (a cache keeps the work per distinct
// format, not per cell).
//
// Colours are palette indexes of the object model (1..56, the workbook's own
// indexedColors when the template has them); in the part they are written as
// <color indexed="n+7"/>, the first 8 entries being the fixed legacy colours.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

namespace velt::excel {

enum class BorderSide { Left, Right, Top, Bottom, Diagonal };

struct BorderEdit {
    BorderSide side = BorderSide::Left;
    std::optional<std::int32_t> lineStyle; // object model codes: 1 continuous, -4115 dash, ..., -4142 none
    std::optional<std::int32_t> weight;    // 1 hairline, 2 thin, -4138 medium, 4 thick
    std::optional<std::int32_t> colorIndex;
};

struct StyleChange {
    std::optional<double> fontSize;
    std::optional<std::int32_t> fontColorIndex;
    std::optional<std::string> fontName;
    std::optional<bool> bold, italic, underline;
    std::optional<std::string> horizontal;             // OOXML alignment value ("center", ...)
    std::optional<std::int32_t> fillColorIndex;        // -4142 none
    std::optional<std::int32_t> fillPattern;           // object model pattern code; 1 solid, -4142 none
    std::optional<std::int32_t> fillPatternColorIndex; // -4105 automatic
    std::vector<BorderEdit> borders;
    std::optional<bool> diagonalUp, diagonalDown;
    std::optional<std::int32_t> numFmtId; // built-in id, or -1 with numFmtCode
    std::string numFmtCode;
    std::optional<bool> quotePrefix;

    std::string key() const;
};

class Styles {
  public:
    // Parses the part, or builds the default styles when xml is empty.
    // Throws SpreadsheetError naming the file and part when it is malformed,
    // or when a cell format (or cell style format) refers to a font, fill,
    // border, cell style format or number format outside its table.
    void load(const std::string& xml, const std::string& file, const std::string& partName);
    std::string serialize() const;

    std::uint32_t xfCount() const { return static_cast<std::uint32_t>(xfs_.items.size()); }
    // Interns a change; the id is used with derive().
    std::uint32_t internChange(const StyleChange& change);
    // The format that results from applying change `changeId` to format xf.
    // Throws SpreadsheetError for a value the object model refuses (e.g. a
    // colour index outside the palette); nothing is changed then.
    std::uint32_t derive(std::uint32_t xf, std::uint32_t changeId);

    // Number format id of a cell format (0 General when unknown).
    std::uint32_t numFmtOf(std::uint32_t xf) const;
    bool quotePrefixOf(std::uint32_t xf) const;
    // Format code of a cell format: the custom code, or "General"/"@"/"#<id>" for built-in ids.
    std::string numFmtCodeOf(std::uint32_t xf) const;
    // Readers for tests and for the object model's property reads.
    std::string fontXml(std::uint32_t xf) const;
    std::string borderXml(std::uint32_t xf) const;
    std::string fillXml(std::uint32_t xf) const;
    std::size_t fontCount() const { return fonts_.items.size(); }
    std::size_t borderCount() const { return borders_.items.size(); }
    std::size_t fillCount() const { return fills_.items.size(); }

    // Checks a palette index (1..56) and gives its "indexed" value; throws otherwise.
    static std::int32_t IndexedFromColorIndex(std::int32_t colorIndex, const char* what);

  private:
    static void checkNumbers(pugi::xml_node root, const std::string& file, const std::string& partName);
    struct Pool {
        std::vector<std::string> items; // canonical XML of each entry
        std::unordered_map<std::string, std::uint32_t> index;
        std::uint32_t intern(std::string xml);
    };
    std::uint32_t customNumFmt(const std::string& code);
    // Brings xfFacts_ up to the cell formats interned so far.
    void noteXfs();
    std::string applyFont(const std::string& fontXml, const StyleChange& c) const;
    std::string applyFill(const std::string& fillXml, const StyleChange& c) const;
    std::string applyBorder(const std::string& borderXml, const StyleChange& c) const;

    pugi::xml_document doc_; // everything else of the part (dxfs, cellStyles, colors, ...)
    std::string file_;
    Pool fonts_, fills_, borders_, xfs_;
    std::vector<std::pair<std::uint32_t, std::string>> numFmts_;
    std::vector<StyleChange> changes_;
    std::unordered_map<std::string, std::uint32_t> changeIndex_;
    std::unordered_map<std::uint64_t, std::uint32_t> derived_;
    // The last answers of derive by a hash of their question, before derived_
    // is asked: a sheet's cells ask the same few questions many times over.
    struct RecentDerive {
        std::uint64_t key = ~std::uint64_t{0};
        std::uint32_t xf = 0;
    };
    std::array<RecentDerive, 256> recent_{};
    // What typed input asks of a cell format on every cell it writes, read
    // once per format: its number format id and whether it has quotePrefix.
    struct XfFacts {
        std::uint32_t numFmtId = 0;
        bool quotePrefix = false;
    };
    std::vector<XfFacts> xfFacts_;
};

} // namespace velt::excel
