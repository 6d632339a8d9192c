/*
 * Holds the workbook's styles part as numbered pools of distinct font, fill, border and
 * cell-format XML texts, with the rest of the stylesheet kept in doc_ and those lists emptied.
 * load checks the part's cross references, moves the lists into the pools and adds defaults where
 * a list is empty. derive applies a change registered by internChange to a cell format by editing
 * copies of its font, fill and border XML and interning the results as new pool items. serialize
 * puts the pools and custom number formats back into a copy of the tree at their schema places.
 * derive caches its results by format and change number, and noteXfs keeps per-format facts in
 * step with the format pool.
 */
#include "excel/Styles.h"

#include "excel/XmlText.h"
#include "support/Error.h"

#include <array>
#include <cstring>
#include <set>

namespace velt::excel {

namespace {

// Used when the part is empty: one font, two fills, one border, one style format and one cell
// format.
const char* kDefaultStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// Child order of the styleSheet element.
const std::array<const char*, 12> kSheetOrder = {"numFmts",      "fonts",   "fills",      "borders",
                                                 "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                                 "tableStyles",  "colors",  "extLst",     ""};
// The order Excel writes the children of a font in.
const std::array<const char*, 15> kFontOrder = {"b",       "i",      "strike", "condense",  "extend",
                                                "outline", "shadow", "u",      "vertAlign", "sz",
                                                "color",   "name",   "family", "charset",   "scheme"};
// Child order of a border element, by which Child places a missing side.
const std::array<const char*, 7> kBorderOrder = {"left",     "right",    "top",       "bottom",
                                                 "diagonal", "vertical", "horizontal"};

// An unlisted name ranks N, after every listed one.
template <std::size_t N> int Rank(const std::array<const char*, N>& order, std::string_view name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == order[i])
            return static_cast<int>(i);
    return static_cast<int>(N);
}

// The child `name`, created at its place in `order` when missing.
template <std::size_t N>
pugi::xml_node Child(pugi::xml_node parent, const char* name, const std::array<const char*, N>& order)
{
    if (auto c = parent.child(name))
        return c;
    // A missing child goes before the first element ranked after it, else at the end: adding sz to
    // a font holding b and name puts it between them, as b ranks 0, sz 9 and name 11.
    const int r = Rank(order, name);
    for (auto c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Rank(order, c.name()) > r)
            return parent.insert_child_before(name, c);
    return parent.append_child(name);
}

// A parse of one pool item; root is its first node.
struct Parsed {
    pugi::xml_document doc;
    pugi::xml_node root;
    explicit Parsed(const std::string& xml)
    {
        doc.load_buffer(xml.data(), xml.size());
        root = doc.first_child();
    }
};

// Line style and weight to the style name, null for a line style not handled. For line style 1,
// weight 1 gives hair, 2 thin, -4138 medium and any other thick; for the dashed kinds, weights
// -4138 and 4 pick the medium name.
const char* BorderStyleName(std::int32_t ls, std::int32_t w)
{
    const bool heavy = w == -4138 || w == 4;
    switch (ls) {
    case 1:
        return w == 1 ? "hair" : w == 2 ? "thin" : w == -4138 ? "medium" : "thick";
    case -4115:
        return heavy ? "mediumDashed" : "dashed";
    case -4118:
        return w == 1 ? "hair" : "dotted";
    case -4119:
        return "double";
    case 4:
        return heavy ? "mediumDashDot" : "dashDot";
    case 5:
        return heavy ? "mediumDashDotDot" : "dashDotDot";
    case 13:
        return "slantDashDot";
    }
    return nullptr;
}

// Each name maps back to a line style and weight that BorderStyleName turns into the same name; an
// absent or unknown style gives -4142 with weight 2, which applyBorder treats as no line.
void DecodeBorderStyle(std::string_view s, std::int32_t& ls, std::int32_t& w)
{
    struct M {
        const char* n;
        std::int32_t ls, w;
    };
    static const M map[] = {{"hair", 1, 1},
                            {"thin", 1, 2},
                            {"medium", 1, -4138},
                            {"thick", 1, 4},
                            {"dashed", -4115, 2},
                            {"mediumDashed", -4115, -4138},
                            {"dotted", -4118, 2},
                            {"double", -4119, 4},
                            {"dashDot", 4, 2},
                            {"mediumDashDot", 4, -4138},
                            {"dashDotDot", 5, 2},
                            {"mediumDashDotDot", 5, -4138},
                            {"slantDashDot", 13, -4138}};
    for (const auto& m : map)
        if (s == m.n) {
            ls = m.ls, w = m.w;
            return;
        }
    ls = -4142, w = 2;
}

// A value outside the enumeration falls back to left.
const char* SideName(BorderSide s)
{
    switch (s) {
    case BorderSide::Left:
        return "left";
    case BorderSide::Right:
        return "right";
    case BorderSide::Top:
        return "top";
    case BorderSide::Bottom:
        return "bottom";
    case BorderSide::Diagonal:
        return "diagonal";
    }
    return "left";
}

// Up to 15 significant digits, so 11.0 prints as 11 and 10.5 as 10.5.
std::string Num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

} // namespace

// The key holds only the fields that are set, each as its tag, value and a 0x1f separator, so
// changes with equal values give equal keys and internChange keeps one of them. The format code
// counts only with numFmtId, and each border side adds a group in the order the sides were given.
std::string StyleChange::key() const
{
    std::string k;
    auto opt = [&k](const char* tag, const auto& o) {
        if (o) {
            k += tag;
            // Strings go in as they are; numbers and flags go through Num, so true becomes 1.
            if constexpr (std::is_same_v<std::decay_t<decltype(*o)>, std::string>)
                k += *o;
            else
                k += Num(static_cast<double>(*o));
            k += '\x1f';
        }
    };
    opt("sz", fontSize), opt("fc", fontColorIndex), opt("fn", fontName), opt("b", bold), opt("i", italic);
    opt("u", underline), opt("h", horizontal), opt("ic", fillColorIndex), opt("ip", fillPattern);
    opt("ipc", fillPatternColorIndex), opt("du", diagonalUp), opt("dd", diagonalDown), opt("nf", numFmtId);
    opt("qp", quotePrefix);
    if (numFmtId)
        k += "code" + numFmtCode + '\x1f';
    for (const auto& b : borders) {
        k += "bd" + std::to_string(static_cast<int>(b.side));
        opt("ls", b.lineStyle), opt("w", b.weight), opt("c", b.colorIndex);
    }
    return k;
}

// Items are compared as text, so the same element with its attributes in another order gets a new
// number; numbers once given never change.
std::uint32_t Styles::Pool::intern(std::string xml)
{
    auto it = index.find(xml);
    if (it != index.end())
        return it->second;
    const auto id = static_cast<std::uint32_t>(items.size());
    index.emplace(xml, id);
    items.push_back(std::move(xml));
    return id;
}

std::int32_t Styles::IndexedFromColorIndex(std::int32_t ci, const char* what)
{
    // Palette positions 1 to 56 become indexed colours 8 to 63: ColorIndex 3 gives indexed 10.
    // Anything else throws, naming what in the message.
    if (ci >= 1 && ci <= 56)
        return ci + 7;
    throw SpreadsheetError(std::string("unable to set the ColorIndex property of ") + what + ": " +
                           std::to_string(ci) + " is not a colour of the palette (1 to 56)");
}

// Refuses a part whose style or cell formats refer past the font, fill, border or style-format
// lists, or name a custom number format it does not declare, before load takes the lists apart.
void Styles::checkNumbers(pugi::xml_node root, const std::string& file, const std::string& partName)
{
    // The size of each table as the engine has it: an empty one is given
    // the spreadsheet's defaults (load).
    const auto entries = [&](const char* list, const char* item, std::size_t whenEmpty) {
        std::size_t n = 0;
        for (auto x : root.child(list).children(item))
            (void)x, ++n;
        return n == 0 ? whenEmpty : n;
    };
    const std::size_t fonts = entries("fonts", "font", 1), fills = entries("fills", "fill", 2),
                      borders = entries("borders", "border", 1);
    // xfId is checked only when cellStyleXfs exists at all; when it exists but is empty, its size
    // is 0 and every xfId is refused.
    const bool hasStyleXfs = static_cast<bool>(root.child("cellStyleXfs"));
    const std::size_t styleXfs = entries("cellStyleXfs", "xf", 0);
    std::set<unsigned long> custom;
    for (auto n : root.child("numFmts").children("numFmt"))
        custom.insert(n.attribute("numFmtId").as_uint());
    // Ids below this one are the spreadsheet's own number formats.
    constexpr unsigned long kFirstCustomNumFmt = 164;

    // Accepts 1 to 10 decimal digits only, so a sign, a space or an empty value is refused.
    const auto number = [](std::string_view text, unsigned long& v) {
        if (text.empty() || text.size() > 10)
            return false;
        v = 0;
        for (const char ch : text) {
            if (ch < '0' || ch > '9')
                return false;
            v = v * 10 + static_cast<unsigned long>(ch - '0');
        }
        return true;
    };
    // A table's name in a message: in English, and in Russian as the object
    // of "номер ..." (genitive) and of "ссылается на ..." (accusative, which
    // for these names is also the subject's form).
    struct Table {
        const char* english;
        const char* genitive;
        const char* accusative;
    };
    static constexpr Table kFont{"font", "шрифта", "шрифт"}, kFill{"fill", "заливки", "заливку"},
        kBorder{"border", "границы", "границу"},
        kStyleFormat{"cell style format", "формата стиля ячеек", "формат стиля ячеек"},
        kNumberFormat{"number format", "числового формата", "числовой формат"};
    // Walks the xf elements of one list, making the message context (table, index, list name) once
    // per xf and throwing at the first bad reference.
    const auto check = [&](const char* list, const Table& what) {
        std::size_t index = 0;
        for (auto xf : root.child(list).children("xf")) {
            const ErrorMessage shown(
                ErrorKind::StyleFormatAt,
                {file, partName, ErrorArg::Both(what.english, what.accusative), index, list});
            const auto notNumber = [&](const pugi::xml_attribute& a, const Table& table) {
                throw SpreadsheetError(ErrorKind::StyleRefNotNumber,
                                       {shown, a.value(), ErrorArg::Both(table.english, table.genitive)});
            };
            const auto ref = [&](const char* attribute, std::size_t size, const Table& table) {
                const auto a = xf.attribute(attribute);
                if (!a)
                    return;
                unsigned long v = 0;
                if (!number(a.value(), v))
                    notNumber(a, table);
                // An id equal to or past the size is refused; with 3 fonts, fontId 3 is refused
                // and the message gives the count 3 and the highest id 2.
                if (v >= size)
                    throw SpreadsheetError(ErrorKind::StyleRefPast,
                                           {shown, ErrorArg::Both(table.english, table.accusative), a.value(),
                                            size == 0 ? ErrorMessage(ErrorKind::StyleCountNone, {})
                                            : size == 1
                                                ? ErrorMessage(ErrorKind::StyleCountOne, {})
                                                : ErrorMessage(ErrorKind::StyleCountMany, {size, size - 1})});
            };
            ref("fontId", fonts, kFont);
            ref("fillId", fills, kFill);
            ref("borderId", borders, kBorder);
            // Only entries of cellXfs refer to style formats through xfId.
            if (hasStyleXfs && std::string_view(list) == "cellXfs")
                ref("xfId", styleXfs, kStyleFormat);
            if (const auto a = xf.attribute("numFmtId")) {
                unsigned long v = 0;
                if (!number(a.value(), v))
                    notNumber(a, kNumberFormat);
                // An id from 164 on must be one that numFmts declares: 170 is refused when only
                // 164 and 165 are declared.
                if (v >= kFirstCustomNumFmt && !custom.count(v))
                    throw SpreadsheetError(ErrorKind::StyleNumFmtUnknown, {shown, a.value()});
            }
            ++index;
        }
    };
    static constexpr Table kCellFormat{"cell format", "формата ячеек", "формат ячеек"};
    check("cellStyleXfs", kStyleFormat);
    check("cellXfs", kCellFormat);
}

void Styles::load(const std::string& xml, const std::string& file, const std::string& partName)
{
    file_ = file;
    // The reference binds to a temporary when the part is empty, and the temporary lives as long
    // as the reference.
    const std::string& src = xml.empty() ? std::string(kDefaultStyles) : xml;
    if (const std::string err = LoadXml(doc_, src); !err.empty())
        throw SpreadsheetError(file + ": " + partName + ": " + err);
    auto root = doc_.document_element();
    UnprefixMainNamespace(root);
    if (std::string_view(root.name()) != "styleSheet")
        throw SpreadsheetError(file + ": " + partName + " is not a styles part");
    // The references are checked on the part as given, before take empties its lists and defaults
    // are added.
    checkNumbers(root, file, partName);
    // Each item's XML goes into the pool in document order, so pool numbers match the part's ids;
    // a repeated item still takes its own number while the index keeps the first. The list element
    // stays, emptied, for serialize to fill.
    auto take = [&](const char* listName, const char* itemName, Pool& pool) {
        auto list = Child(root, listName, kSheetOrder);
        for (auto n : list.children(itemName)) {
            std::string x = NodeXml(n);
            pool.index.emplace(x, static_cast<std::uint32_t>(pool.items.size()));
            pool.items.push_back(std::move(x));
        }
        while (list.first_child())
            list.remove_child(list.first_child());
    };
    take("fonts", "font", fonts_);
    take("fills", "fill", fills_);
    take("borders", "border", borders_);
    take("cellXfs", "xf", xfs_);
    // Each pool gets at least its defaults, so item 0 always exists; derive and the XML readers
    // fall back to it.
    if (fonts_.items.empty())
        fonts_.intern("<font><sz val=\"11\"/><name val=\"Calibri\"/></font>");
    if (fills_.items.empty()) {
        fills_.intern("<fill><patternFill patternType=\"none\"/></fill>");
        fills_.intern("<fill><patternFill patternType=\"gray125\"/></fill>");
    }
    if (borders_.items.empty())
        borders_.intern("<border><left/><right/><top/><bottom/><diagonal/></border>");
    if (xfs_.items.empty())
        xfs_.intern("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
    // Facts for every loaded cell format are noted before any derive adds one.
    noteXfs();
    // Custom number formats move into numFmts_ and their element leaves the tree; serialize makes
    // it again from numFmts_.
    if (auto nf = root.child("numFmts")) {
        for (auto n : nf.children("numFmt"))
            numFmts_.emplace_back(n.attribute("numFmtId").as_uint(), n.attribute("formatCode").value());
        root.remove_child(nf);
    }
}

// Works on a copy of the tree, so doc_ is not changed and the part can be made more than once.
// Each pool item is parsed again and appended in pool order, with count put first among the list's
// attributes.
std::string Styles::serialize() const
{
    pugi::xml_document out;
    out.append_copy(doc_.document_element());
    auto root = out.document_element();
    auto fill = [&](const char* listName, const Pool& pool) {
        auto list = Child(root, listName, kSheetOrder);
        list.remove_attribute("count");
        list.prepend_attribute("count") = static_cast<unsigned>(pool.items.size());
        for (const auto& x : pool.items) {
            pugi::xml_document tmp;
            tmp.load_buffer(x.data(), x.size());
            list.append_copy(tmp.first_child());
        }
    };
    if (!numFmts_.empty()) {
        // Child puts numFmts before fonts by kSheetOrder.
        auto nf = Child(root, "numFmts", kSheetOrder);
        nf.append_attribute("count") = static_cast<unsigned>(numFmts_.size());
        for (const auto& [id, code] : numFmts_) {
            auto n = nf.append_child("numFmt");
            n.append_attribute("numFmtId") = id;
            n.append_attribute("formatCode") = code.c_str();
        }
    }
    fill("fonts", fonts_);
    fill("fills", fills_);
    fill("borders", borders_);
    fill("cellXfs", xfs_);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + NodeXml(root);
}

std::uint32_t Styles::internChange(const StyleChange& change)
{
    // An equal change returns its earlier number, so derive's cache sees one number per distinct
    // change.
    std::string k = change.key();
    auto it = changeIndex_.find(k);
    if (it != changeIndex_.end())
        return it->second;
    const auto id = static_cast<std::uint32_t>(changes_.size());
    changes_.push_back(change);
    changeIndex_.emplace(std::move(k), id);
    return id;
}

std::uint32_t Styles::customNumFmt(const std::string& code)
{
    // A code already present returns its id; a new one gets 164 when none exist, else one past the
    // highest, so with 164 and 170 present it gets 171.
    std::uint32_t next = 164;
    for (const auto& [id, c] : numFmts_) {
        if (c == code)
            return id;
        next = std::max(next, id + 1);
    }
    numFmts_.emplace_back(next, code);
    return next;
}

std::string Styles::applyFont(const std::string& fontXml, const StyleChange& c) const
{
    // Colour and size are checked before anything is built, so a refused value throws with the
    // font untouched; the size must lie in 1 to 409.
    if (c.fontColorIndex)
        IndexedFromColorIndex(*c.fontColorIndex, "the Font class");
    if (c.fontSize && (*c.fontSize < 1 || *c.fontSize > 409))
        throw SpreadsheetError("unable to set the Size property of the Font class: " + Num(*c.fontSize));
    Parsed p(fontXml);
    auto f = p.root;
    if (c.fontSize) {
        auto sz = Child(f, "sz", kFontOrder);
        sz.remove_attribute("val");
        sz.append_attribute("val") = Num(*c.fontSize).c_str();
    }
    if (c.fontColorIndex) {
        // The old color element goes first, so none of its attributes is left beside the new
        // indexed one.
        f.remove_child("color");
        auto col = Child(f, "color", kFontOrder);
        col.append_attribute("indexed") = IndexedFromColorIndex(*c.fontColorIndex, "the Font class");
    }
    if (c.fontName) {
        auto n = Child(f, "name", kFontOrder);
        n.remove_attribute("val");
        n.append_attribute("val") = c.fontName->c_str();
        f.remove_child("scheme"); // a theme font would override the chosen name
    }
    // A true flag adds the empty element at its place and a false one removes it; an unset flag
    // leaves the font as it is.
    auto flag = [&](const char* tag, const std::optional<bool>& v) {
        if (!v)
            return;
        f.remove_child(tag);
        if (*v)
            Child(f, tag, kFontOrder);
    };
    flag("b", c.bold);
    flag("i", c.italic);
    flag("u", c.underline);
    return NodeXml(f);
}

std::string Styles::applyFill(const std::string& fillXml, const StyleChange& c) const
{
    // The values -4142 for the colour and -4105 or -4142 for the pattern colour pass unchecked, as
    // they are handled below.
    if (c.fillColorIndex && *c.fillColorIndex != -4142)
        IndexedFromColorIndex(*c.fillColorIndex, "the Interior class");
    if (c.fillPatternColorIndex && *c.fillPatternColorIndex != -4105 && *c.fillPatternColorIndex != -4142)
        IndexedFromColorIndex(*c.fillPatternColorIndex, "the Interior class");
    const char* pattern = nullptr;
    if (c.fillPattern) {
        // Only these pattern values are accepted; any other throws before the fill is parsed.
        switch (*c.fillPattern) {
        case 1:
            pattern = "solid";
            break;
        case -4142:
            pattern = "none";
            break;
        case -4125:
            pattern = "mediumGray";
            break;
        case -4126:
            pattern = "darkGray";
            break;
        case -4124:
            pattern = "lightGray";
            break;
        case 17:
            pattern = "gray125";
            break;
        case 18:
            pattern = "gray0625";
            break;
        default:
            throw SpreadsheetError("unable to set the Pattern property of the Interior class: " +
                                   std::to_string(*c.fillPattern));
        }
    }
    Parsed p(fillXml);
    auto fill = p.root;
    auto pf = fill.child("patternFill");
    if (!pf) { // a gradient gives way to a plain pattern
        while (fill.first_child())
            fill.remove_child(fill.first_child());
        pf = fill.append_child("patternFill");
    }
    auto setType = [&](const char* t) {
        pf.remove_attribute("patternType");
        pf.append_attribute("patternType") = t;
    };
    // fgColor is put first and bgColor last in patternFill, so fgColor precedes bgColor.
    auto setColor = [&](const char* which, std::int32_t indexed) {
        pf.remove_child(which);
        pugi::xml_node n =
            std::strcmp(which, "fgColor") == 0 ? pf.prepend_child(which) : pf.append_child(which);
        n.append_attribute("indexed") = indexed;
    };
    // Colour -4142 sets the pattern to none and drops both colours. Any other colour makes an
    // absent or none pattern solid and sets fgColor: ColorIndex 6 gives indexed 13.
    if (c.fillColorIndex) {
        if (*c.fillColorIndex == -4142) {
            setType("none");
            pf.remove_child("fgColor");
            pf.remove_child("bgColor");
        } else {
            const std::string_view cur = pf.attribute("patternType").value();
            if (cur.empty() || cur == "none")
                setType("solid");
            setColor("fgColor", IndexedFromColorIndex(*c.fillColorIndex, "the Interior class"));
        }
    }
    // A pattern given in the change is set after the colour, so it takes the place of the solid
    // set there.
    if (pattern)
        setType(pattern);
    if (c.fillPatternColorIndex) {
        const std::int32_t v = *c.fillPatternColorIndex;
        // -4105 and -4142 both write indexed 64.
        setColor("bgColor", v == -4105 || v == -4142 ? 64 : IndexedFromColorIndex(v, "the Interior class"));
    }
    return NodeXml(fill);
}

std::string Styles::applyBorder(const std::string& borderXml, const StyleChange& c) const
{
    // Validate everything first: a refused value changes nothing.
    for (const auto& e : c.borders) {
        if (e.lineStyle && *e.lineStyle != -4142 && !BorderStyleName(*e.lineStyle, 2))
            throw SpreadsheetError("unable to set the LineStyle property of the Border class: " +
                                   std::to_string(*e.lineStyle));
        if (e.weight && *e.weight != 1 && *e.weight != 2 && *e.weight != -4138 && *e.weight != 4)
            throw SpreadsheetError("unable to set the Weight property of the Border class: " +
                                   std::to_string(*e.weight));
        if (e.colorIndex && *e.colorIndex != -4105)
            IndexedFromColorIndex(*e.colorIndex, "the Border class");
    }
    Parsed p(borderXml);
    auto b = p.root;
    // For each side the stored style is decoded, overridden by the change and written back. A
    // weight or colour on a side with no line gives it line style 1, so weight 4 alone gives
    // thick; line style -4142 leaves the side as an empty element.
    for (const auto& e : c.borders) {
        auto side = Child(b, SideName(e.side), kBorderOrder);
        std::int32_t ls = -4142, w = 2;
        DecodeBorderStyle(side.attribute("style").value(), ls, w);
        if (e.lineStyle)
            ls = *e.lineStyle;
        if (e.weight) {
            w = *e.weight;
            if (ls == -4142)
                ls = 1;
        }
        if (e.colorIndex && ls == -4142)
            ls = 1;
        side.remove_attribute("style");
        if (ls == -4142) {
            while (side.first_child())
                side.remove_child(side.first_child());
            continue;
        }
        side.append_attribute("style") = BorderStyleName(ls, w);
        if (e.colorIndex) {
            side.remove_child("color");
            auto col = side.append_child("color");
            if (*e.colorIndex == -4105)
                col.append_attribute("auto") = 1;
            else
                col.append_attribute("indexed") = IndexedFromColorIndex(*e.colorIndex, "the Border class");
        }
    }
    auto diag = [&](const char* attr, const std::optional<bool>& v) {
        if (!v)
            return;
        b.remove_attribute(attr);
        if (*v)
            b.append_attribute(attr) = 1;
    };
    diag("diagonalUp", c.diagonalUp);
    diag("diagonalDown", c.diagonalDown);
    // With neither diagonal flag left, the diagonal element is kept but loses its style and
    // colour.
    if (!b.attribute("diagonalUp") && !b.attribute("diagonalDown")) {
        auto d = Child(b, "diagonal", kBorderOrder);
        d.remove_attribute("style");
        while (d.first_child())
            d.remove_child(d.first_child());
    }
    return NodeXml(b);
}

// Builds on first use the cell format that is xf with change changeId applied, taking an
// out-of-range xf as 0. The result goes through xfs_.intern, so an equal format keeps one number.
std::uint32_t Styles::derive(std::uint32_t xf, std::uint32_t changeId)
{
    if (xf >= xfs_.items.size())
        xf = 0;
    // xf and changeId make one 64-bit key; multiplying by a large odd constant and keeping the top
    // 8 bits gives an index 0 to 255 into recent_, a small cache checked before derived_.
    const std::uint64_t key = (static_cast<std::uint64_t>(xf) << 32) | changeId;
    RecentDerive& recent = recent_[(key * 0x9E3779B97F4A7C15ull) >> 56];
    if (recent.key == key)
        return recent.xf;
    if (auto it = derived_.find(key); it != derived_.end()) {
        recent = {key, it->second};
        return it->second;
    }
    const StyleChange& c = changes_.at(changeId);
    Parsed p(xfs_.items[xf]);
    auto x = p.root;
    auto setAttr = [&](const char* name, unsigned v) {
        if (auto a = x.attribute(name))
            a.set_value(v);
        else
            x.append_attribute(name) = v;
    };
    // An id past the pool falls back to its item 0.
    auto ref = [&](const char* name, const Pool& pool) {
        const unsigned id = x.attribute(name).as_uint();
        return id < pool.items.size() ? pool.items[id] : pool.items[0];
    };
    std::string newFont, newFill, newBorder;
    // Only the parts the change touches are rebuilt; each goes through its pool's intern, so a
    // result equal to an existing item reuses its id.
    if (c.fontSize || c.fontColorIndex || c.fontName || c.bold || c.italic || c.underline)
        newFont = applyFont(ref("fontId", fonts_), c);
    if (c.fillColorIndex || c.fillPattern || c.fillPatternColorIndex)
        newFill = applyFill(ref("fillId", fills_), c);
    if (!c.borders.empty() || c.diagonalUp || c.diagonalDown)
        newBorder = applyBorder(ref("borderId", borders_), c);
    if (!newFont.empty()) {
        setAttr("fontId", fonts_.intern(std::move(newFont)));
        setAttr("applyFont", 1);
    }
    if (!newFill.empty()) {
        setAttr("fillId", fills_.intern(std::move(newFill)));
        setAttr("applyFill", 1);
    }
    if (!newBorder.empty()) {
        setAttr("borderId", borders_.intern(std::move(newBorder)));
        setAttr("applyBorder", 1);
    }
    // The value general removes the horizontal attribute, and an alignment left with no attribute
    // is removed; applyAlignment is set either way.
    if (c.horizontal) {
        auto al = x.child("alignment");
        if (!al)
            al = x.prepend_child("alignment");
        al.remove_attribute("horizontal");
        if (*c.horizontal != "general")
            al.append_attribute("horizontal") = c.horizontal->c_str();
        if (!al.first_attribute())
            x.remove_child(al);
        setAttr("applyAlignment", 1);
    }
    // A negative numFmtId means the change carries a code, whose id customNumFmt finds or adds.
    if (c.numFmtId) {
        setAttr("numFmtId",
                *c.numFmtId >= 0 ? static_cast<unsigned>(*c.numFmtId) : customNumFmt(c.numFmtCode));
        setAttr("applyNumberFormat", 1);
    }
    if (c.quotePrefix) {
        x.remove_attribute("quotePrefix");
        if (*c.quotePrefix)
            x.append_attribute("quotePrefix") = 1;
    }
    const std::uint32_t result = xfs_.intern(NodeXml(x));
    // Run at once so that numFmtOf and quotePrefixOf cover the new format.
    noteXfs();
    derived_.emplace(key, result);
    recent = {key, result};
    return result;
}

// For each format added since the last call, the number format id and quote prefix are read by
// searching its XML text, so later lookups parse nothing; a format with no numFmtId counts as 0.
void Styles::noteXfs()
{
    for (std::size_t xf = xfFacts_.size(); xf < xfs_.items.size(); ++xf) {
        const std::string& s = xfs_.items[xf];
        XfFacts f;
        const auto p = s.find("numFmtId=\"");
        f.numFmtId = p == std::string::npos
                         ? 0
                         : static_cast<std::uint32_t>(std::strtoul(s.c_str() + p + 10, nullptr, 10));
        f.quotePrefix = s.find("quotePrefix=\"1\"") != std::string::npos ||
                        s.find("quotePrefix=\"true\"") != std::string::npos;
        xfFacts_.push_back(f);
    }
}

std::uint32_t Styles::numFmtOf(std::uint32_t xf) const
{
    return xf < xfFacts_.size() ? xfFacts_[xf].numFmtId : 0;
}

std::string Styles::numFmtCodeOf(std::uint32_t xf) const
{
    const std::uint32_t id = numFmtOf(xf);
    for (const auto& [i, code] : numFmts_)
        if (i == id)
            return code;
    // With no custom code for the id, 0 gives General, 49 gives @, and any other id # followed by
    // the number.
    return id == 0 ? "General" : id == 49 ? "@" : "#" + std::to_string(id);
}

bool Styles::quotePrefixOf(std::uint32_t xf) const
{
    return xf < xfFacts_.size() && xfFacts_[xf].quotePrefix;
}

std::string Styles::fontXml(std::uint32_t xf) const
{
    // A format out of range is read as format 0, and a font id past the pool gives an empty text;
    // borderXml and fillXml below work the same way.
    Parsed p(xf < xfs_.items.size() ? xfs_.items[xf] : xfs_.items[0]);
    const unsigned id = p.root.attribute("fontId").as_uint();
    return id < fonts_.items.size() ? fonts_.items[id] : std::string();
}

std::string Styles::borderXml(std::uint32_t xf) const
{
    Parsed p(xf < xfs_.items.size() ? xfs_.items[xf] : xfs_.items[0]);
    const unsigned id = p.root.attribute("borderId").as_uint();
    return id < borders_.items.size() ? borders_.items[id] : std::string();
}

std::string Styles::fillXml(std::uint32_t xf) const
{
    Parsed p(xf < xfs_.items.size() ? xfs_.items[xf] : xfs_.items[0]);
    const unsigned id = p.root.attribute("fillId").as_uint();
    return id < fills_.items.size() ? fills_.items[id] : std::string();
}

} // namespace velt::excel
