/*
 * Opens, edits and saves a spreadsheet package: a Package of zip parts together with the parsed
 * main workbook part, its sheets, styles, shared strings, defined names and workbook
 * relationships. FromTemplate and FromBytes check the bytes and call load, which finds the main
 * part, normalises its content type and loads every piece. Blank builds a minimal package and
 * sends it through FromBytes the same way. The edits (adding, renaming, inserting rows) keep
 * formulas, defined names and the parts that hang off a sheet in step. writeTo rebuilds the
 * workbook part, styles, shared strings and core properties, streams the sheets into the archive,
 * and save wraps this in SafeSave.
 */
#include "excel/Workbook.h"

#include "excel/CoreProperties.h"
#include "excel/LegacyTemplate.h"
#include "excel/XmlText.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/SafeSave.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace velt::excel {

namespace {

// Prefix of every relationship type used here. RelIs and EndsWith match only the tail of a type,
// so this prefix is needed only when new relationships are written.
const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kTypeSheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
// Template content types; load rewrites them to the matching workbook types so the saved file is a
// workbook.
const std::string kTypeTemplate =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
const std::string kTypeMacroSheet = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
const std::string kTypeMacroTemplate = "application/vnd.ms-excel.template.macroEnabled.main+xml";
const std::string kTypeWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const std::string kTypeStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
const std::string kTypeStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
const std::string kTypeChart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Matches "/kind" at the end of the type, so "styles" does not match a type ending in "Xstyles".
bool RelIs(const Relationship& r, const char* kind)
{
    return EndsWith(r.type, std::string("/") + kind);
}

// Has no sheets; Blank adds the first one itself.
const char* kBlankWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<bookViews><workbookView/></bookViews><sheets/></workbook>";

// Upper-cases ASCII and Cyrillic letters of a UTF-8 text, for name comparison.
std::string FoldCase(const std::string& s)
{
    std::string o;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            o += static_cast<char>(c - 32);
        } else if (c == 0xD0 && i + 1 < s.size()) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0xB0 && d <= 0xBF) { // а..п -> А..П
                o += static_cast<char>(0xD0);
                o += static_cast<char>(d - 0x20);
            } else {
                o += static_cast<char>(c);
                o += static_cast<char>(d);
            }
            ++i;
        } else if (c == 0xD1 && i + 1 < s.size()) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0x80 && d <= 0x8F) { // р..я -> Р..Я
                o += static_cast<char>(0xD0);
                o += static_cast<char>(d + 0x20);
            } else if (d == 0x91) { // ё -> Ё
                o += static_cast<char>(0xD0);
                o += static_cast<char>(0x81);
            } else {
                o += static_cast<char>(c);
                o += static_cast<char>(d);
            }
            ++i;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o;
}

// Counts non-continuation bytes, one per UTF-8 character. Sheet name lengths are checked in these
// units.
std::size_t CodePoints(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Appends a field that holds a 0-based row index (blanks around it allowed),
// moved when it lies at or below the first moved row; any other text is kept.
void AppendShiftedRowIndex(std::string& out, std::string_view field, std::int32_t at, std::int32_t count)
{
    // The trimmed field must be a whole number in 0..kMaxRows-1, or the field is copied as it is.
    // The blanks around the number are kept.
    const auto b = field.find_first_not_of(" \t\r\n");
    if (b != std::string_view::npos) {
        const auto e = field.find_last_not_of(" \t\r\n") + 1;
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(field.data() + b, field.data() + e, n);
        if (ec == std::errc() && end == field.data() + e && n >= 0 && n < kMaxRows) {
            out.append(field.substr(0, b));
            // at is 1-based and the index 0-based, hence at - 1. With at = 5 and count = 2, index
            // 4 becomes 6, while 3 stays 3.
            out += std::to_string(n >= at - 1 ? n + count : n);
            out.append(field.substr(e));
            return;
        }
    }
    out.append(field);
}

// Comment boxes of a legacy drawing keep their rows in <x:Row> (0-based) and
// in fields 3 and 7 of <x:Anchor>, whatever prefix the excel namespace has.
// The part is scanned once from left to right, not parsed: VML written by
// older programs is often not well-formed XML, and a text of any length
// costs no more than its bytes.
std::string ShiftVmlRows(std::string_view v, std::int32_t at, std::int32_t count)
{
    auto isNameByte = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    };
    std::string out;
    out.reserve(v.size() + 64);
    std::size_t copied = 0, i = 0;
    while ((i = v.find('<', i)) != std::string_view::npos) {
        // A prefix of name bytes followed by ':' is skipped, so "<x:Row>" and "<Row>" both match.
        // A closing tag starts with '/', which is not a name byte, so it never matches.
        std::size_t local = ++i, q = i;
        while (q < v.size() && isNameByte(v[q]))
            ++q;
        if (q > i && q < v.size() && v[q] == ':')
            local = q + 1;
        const std::string_view tag = v.substr(local);
        // The '>' in the test keeps longer tag names that merely begin with Row or Anchor out.
        const bool row = tag.starts_with("Row>");
        if (!row && !tag.starts_with("Anchor>"))
            continue;
        const std::size_t bodyStart = local + (row ? 4 : 7);
        // Without a following '<' the scan stops, and everything from copied onward is appended
        // unchanged.
        const std::size_t bodyEnd = v.find('<', bodyStart);
        if (bodyEnd == std::string_view::npos)
            break;
        const std::string_view body = v.substr(bodyStart, bodyEnd - bodyStart);
        out.append(v.substr(copied, bodyStart - copied));
        if (row) {
            AppendShiftedRowIndex(out, body, at, count);
        } else if (std::count(body.begin(), body.end(), ',') != 7) {
            out.append(body);
        } else {
            // LeftColumn, LeftOffset, TopRow, TopOffset, RightColumn, RightOffset, BottomRow, BottomOffset.
            std::size_t p = 0;
            // With at = 4 and count = 1, "1, 15, 3, 2, 3, 31, 7, 1" becomes "1, 15, 4, 2, 3, 31,
            // 8, 1": fields 2 and 6, TopRow and BottomRow, are shifted.
            for (int k = 0; k < 8; ++k) {
                const std::size_t e = k < 7 ? body.find(',', p) : body.size();
                if (k == 2 || k == 6)
                    AppendShiftedRowIndex(out, body.substr(p, e - p), at, count);
                else
                    out.append(body.substr(p, e - p));
                if (k < 7)
                    out += ',';
                p = e + 1;
            }
        }
        // Scanning resumes at the '<' that ended the body, so the closing tag is copied with the
        // next stretch.
        copied = i = bodyEnd;
    }
    out.append(v.substr(copied));
    return out;
}

} // namespace

std::unique_ptr<Workbook> Workbook::FromTemplate(const std::filesystem::path& path,
                                                 const PackageLimits& limits)
{
    const std::string shown = Utf8FromPath(path);
    std::error_code ec;
    // The error_code overload makes an unreadable path count as a missing template instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        throw SpreadsheetError(ErrorKind::TemplateMissing, {shown});
    std::string bytes = ReadWholeFile(path, limits.maxTotalSize);
    if (IsLegacyWorkbook(bytes))
        bytes = ConvertLegacyWorkbook(path);
    return FromBytes(bytes, shown, limits);
}

std::unique_ptr<Workbook> Workbook::FromBytes(const std::string& bytes, const std::string& displayName,
                                              const PackageLimits& limits)
{
    if (IsLegacyWorkbook(bytes))
        throw SpreadsheetError(ErrorKind::LegacyExcelFile, {displayName});
    // Needs the "PK" signature and at least 4 bytes before the archive reader is tried.
    if (bytes.size() < 4 || bytes.compare(0, 2, "PK") != 0)
        throw SpreadsheetError(ErrorKind::NotASpreadsheet, {displayName});
    std::unique_ptr<Workbook> wb(new Workbook);
    wb->pkg_ = Package::Read(bytes, displayName, limits);
    wb->load();
    return wb;
}

std::unique_ptr<Workbook> Workbook::Blank()
{
    std::unique_ptr<Workbook> wb(new Workbook);
    // A minimal package is built and read back, so a blank workbook takes the same path as a template.
    Package& p = wb->pkg_;
    (void)p;
    std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" "
                        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
                        kTypeSheet + "\"/></Types>";
    std::map<std::string, std::string> parts = {
        {"[Content_Types].xml", types},
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             kRelBase + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", kBlankWorkbook},
    };
    Package empty;
    std::string zip = empty.writeZip(parts);
    // The workbook made at the start of Blank is discarded; the one read back from the built
    // archive replaces it.
    wb = FromBytes(zip, "Книга1");
    // An after of -1 inserts at position 0, giving the workbook its one sheet.
    wb->addSheetAfter(-1);
    wb->setActiveSheet(0);
    return wb;
}

void Workbook::load()
{
    const std::string& file = pkg_.displayName();
    // No break, so when several officeDocument relationships exist the last internal one wins.
    for (const auto& r : pkg_.relationships(""))
        if (RelIs(r, "officeDocument") && !r.external)
            workbookPart_ = Package::ResolveTarget("", r.target);
    if (workbookPart_.empty() || !pkg_.has(workbookPart_))
        throw SpreadsheetError(ErrorKind::NoMainDocument, {file});
    const std::string type = pkg_.contentType(workbookPart_);
    // A template type is swapped for the plain workbook type, and a macro template's for the macro
    // workbook type. Any other type is refused.
    if (type == kTypeTemplate)
        pkg_.setOverride(workbookPart_, kTypeSheet);
    else if (type == kTypeMacroTemplate)
        pkg_.setOverride(workbookPart_, kTypeMacroSheet);
    else if (type != kTypeSheet && type != kTypeMacroSheet)
        throw SpreadsheetError(ErrorKind::NotWorkbookType, {file, type});

    const std::string& wbXml = pkg_.part(workbookPart_);
    if (const std::string err = LoadXml(wbDoc_, wbXml); !err.empty())
        throw SpreadsheetError(ErrorKind::InFile,
                               {file, ErrorMessage(ErrorKind::InFile, {workbookPart_, err})});
    auto root = wbDoc_.document_element();
    UnprefixMainNamespace(root);
    if (std::string_view(root.name()) != "workbook")
        throw SpreadsheetError(ErrorKind::NotAWorkbook, {file, workbookPart_});

    wbRels_ = pkg_.relationships(workbookPart_);
    // The engine writes the styles and shared strings itself, always as parts
    // of this package; one that is External or names no part is dropped, so
    // that it can neither lend its target a part name nor stand beside ours.
    std::erase_if(wbRels_, [&](const Relationship& r) {
        return (RelIs(r, "styles") || RelIs(r, "sharedStrings")) &&
               (r.external || Package::ResolveTarget(workbookPart_, r.target).empty());
    });
    // Maps a relationship id to the part it names inside the package. An unknown or External id
    // gives an empty name.
    auto target = [&](const std::string& id) -> std::string {
        for (const auto& r : wbRels_)
            if (r.id == id && !r.external)
                return Package::ResolveTarget(workbookPart_, r.target);
        return {};
    };
    // As with the main part, the last matching styles and sharedStrings relationships win.
    for (const auto& r : wbRels_) {
        if (RelIs(r, "styles"))
            stylesPart_ = Package::ResolveTarget(workbookPart_, r.target);
        else if (RelIs(r, "sharedStrings"))
            stringsPart_ = Package::ResolveTarget(workbookPart_, r.target);
    }
    // Styles are loaded even when the part is missing, from an empty text, so styles_ is always
    // usable.
    styles_.load(!stylesPart_.empty() && pkg_.has(stylesPart_) ? pkg_.part(stylesPart_) : std::string(), file,
                 stylesPart_);
    if (!stringsPart_.empty() && pkg_.has(stringsPart_))
        sst_.load(pkg_.part(stringsPart_), file, stringsPart_);

    std::set<std::string> seen;
    std::map<std::string, std::string> sheetOfPart; // worksheet part -> the sheet naming it
    for (auto s : root.child("sheets").children("sheet")) {
        auto ws = std::make_unique<Worksheet>();
        ws->name = s.attribute("name").value();
        ws->sheetId = s.attribute("sheetId").value();
        ws->state = s.attribute("state").value();
        for (auto a : s.attributes()) {
            const std::string_view n = a.name();
            // The relationship id is taken from any attribute ending in ":id", whatever prefix the
            // namespace has.
            if (n.size() > 3 && n.substr(n.size() - 3) == ":id")
                ws->relId = a.value();
        }
        ws->partName = target(ws->relId);
        ws->file = file;
        // Names are compared case-folded, so "Лист1" and "лист1" count as duplicates. An empty or
        // duplicate name throws.
        if (ws->name.empty() || !seen.insert(FoldCase(ws->name)).second)
            throw SpreadsheetError(ErrorKind::SheetNameBad, {file, ws->name});
        if (ws->partName.empty() || !pkg_.has(ws->partName))
            throw SpreadsheetError(ErrorKind::SheetPartMissing, {file, ws->name});
        // Two sheets on one part would be filled one over the other, and
        // saved as two copies of whichever was filled last.
        if (const auto [at, added] = sheetOfPart.emplace(ws->partName, ws->name); !added)
            throw SpreadsheetError(ErrorKind::SheetsShareAPart, {file, at->second, ws->name, ws->partName});
        // Only parts of worksheet type are parsed. Other sheets stay in sheets_ with an empty doc,
        // which insertRows, renameSheet and writeTo test for.
        if (pkg_.contentType(ws->partName) == kTypeWorksheet) {
            ws->load(pkg_.part(ws->partName), file, ws->partName);
            ws->checkFormats(styles_.xfCount());
            internInlineStrings(*ws);
        }
        sheets_.push_back(std::move(ws));
    }
    // Sheets that existed yet none could be read is an error. A workbook with an empty sheets list
    // loads, and Blank relies on that.
    if (sheets_.empty() && root.child("sheets").first_child())
        throw SpreadsheetError(ErrorKind::NoReadableSheet, {file});
    names_.load(root.child("definedNames"));
    // A name scoped to a sheet index the workbook lacks is refused now, rather than being written
    // back broken.
    for (auto& dn : names_.names)
        if (dn.localSheet && (*dn.localSheet < 0 || *dn.localSheet >= static_cast<int>(sheets_.size())))
            throw SpreadsheetError(ErrorKind::NameOfMissingSheet, {file, dn.name});
    // A missing activeTab reads as 0. A value out of range is also taken as 0.
    active_ = root.child("bookViews").child("workbookView").attribute("activeTab").as_int();
    if (active_ < 0 || active_ >= static_cast<int>(sheets_.size()))
        active_ = 0;
}

// Converts only inline cells with no formula and no extra cell attributes whose content is exactly
// one <t> element. Rich text with several runs stays inline.
void Workbook::internInlineStrings(Worksheet& ws)
{
    // Plain inline texts join the shared strings, as the spreadsheet keeps them.
    for (auto& row : ws.rows)
        for (auto& c : row.cells) {
            if (c.kind != CellKind::Inline || c.extra == kNoExtra)
                continue;
            CellExtra& e = ws.extras[c.extra];
            if (e.hasFormula || !e.cellAttrs.empty())
                continue;
            pugi::xml_document frag;
            const std::string wrapped = "<is>" + e.text + "</is>";
            // parse_ws_pcdata_single keeps a text made only of blanks, so such a cell still
            // converts. A fragment that fails to parse is left inline.
            if (!frag.load_buffer(wrapped.data(), wrapped.size(),
                                  pugi::parse_default | pugi::parse_ws_pcdata_single))
                continue;
            auto t = frag.first_child().first_child();
            if (!t || std::string_view(t.name()) != "t" || t.next_sibling())
                continue;
            c.kind = CellKind::Shared;
            c.value = sst_.intern(DecodeEscapedControls(t.text().get()));
            c.extra = kNoExtra;
        }
}

Worksheet& Workbook::sheet(int index)
{
    if (index < 0 || index >= static_cast<int>(sheets_.size()))
        throw SpreadsheetError(ErrorKind::NoSheet, {pkg_.displayName(), index + 1, sheets_.size()});
    return *sheets_[static_cast<std::size_t>(index)];
}

const Worksheet& Workbook::sheet(int index) const
{
    return const_cast<Workbook*>(this)->sheet(index);
}

int Workbook::indexOf(const Worksheet& ws) const
{
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == &ws)
            return static_cast<int>(i);
    return -1;
}

void Workbook::setActiveSheet(int index)
{
    // Validates the index, throwing before active_ changes.
    sheet(index);
    active_ = index;
}

int Workbook::addSheetAfter(int after)
{
    // after ranges from -1 (insert first) to the index of the last sheet.
    if (after < -1 || after >= static_cast<int>(sheets_.size()))
        throw SpreadsheetError(pkg_.displayName() + ": cannot add a sheet after sheet " +
                               std::to_string(after + 1));
    auto ws = std::make_unique<Worksheet>();
    ws->makeEmpty();
    ws->file = pkg_.displayName();
    std::set<std::string> names, ids, rels;
    unsigned maxId = 0;
    for (const auto& s : sheets_) {
        names.insert(FoldCase(s->name));
        // A sheetId that is not a number counts as 0 here. The new id is one above the largest
        // number found.
        maxId = std::max(maxId, static_cast<unsigned>(std::strtoul(s->sheetId.c_str(), nullptr, 10)));
    }
    for (const auto& r : wbRels_)
        rels.insert(r.id);
    // Starts at one above the sheet count and takes the first name not in use, case-folded. With
    // sheets Лист1..Лист3 the new one is Лист4.
    for (int k = static_cast<int>(sheets_.size()) + 1;; ++k) {
        std::string n = "Лист" + std::to_string(k);
        if (!names.count(FoldCase(n))) {
            ws->name = n;
            break;
        }
    }
    ws->sheetId = std::to_string(maxId + 1);
    for (int k = 1;; ++k) {
        std::string id = "rId" + std::to_string(k);
        if (!rels.count(id)) {
            ws->relId = id;
            break;
        }
    }
    // A part name must be free both in the package and among the sheets' part names.
    for (int k = 1;; ++k) {
        std::string part = "xl/worksheets/sheet" + std::to_string(k) + ".xml";
        bool used = pkg_.has(part);
        for (const auto& s : sheets_)
            used = used || s->partName == part;
        if (!used) {
            ws->partName = part;
            break;
        }
    }
    // Relationship targets are relative to the workbook part's folder.
    std::string wbDir = workbookPart_.substr(0, workbookPart_.rfind('/') + 1);
    // With the workbook at "xl/workbook.xml", wbDir is "xl/" and the target is
    // "worksheets/sheet4.xml". A part outside that folder gets an absolute "/..." target.
    std::string target =
        ws->partName.rfind(wbDir, 0) == 0 ? ws->partName.substr(wbDir.size()) : "/" + ws->partName;
    wbRels_.push_back({ws->relId, kRelBase + "worksheet", target, false});
    pkg_.setOverride(ws->partName, kTypeWorksheet);
    const int at = after + 1;
    sheets_.insert(sheets_.begin() + at, std::move(ws));
    // Sheet-scoped defined names follow the sheets that moved one place along.
    names_.sheetInserted(at);
    // The active sheet index moves with its sheet. When the new sheet is the only one, as in
    // Blank, it stays 0.
    if (active_ >= at && sheets_.size() > 1)
        ++active_;
    return at;
}

void Workbook::renameSheet(int index, const std::string& name)
{
    Worksheet& ws = sheet(index);
    const std::string shown = pkg_.displayName() + ": cannot name the sheet \"" + name + "\": ";
    const std::size_t len = CodePoints(name);
    if (len == 0 || len > 31)
        throw SpreadsheetError(shown + "a sheet name has 1 to 31 characters");
    if (name.find_first_of("[]:*?/\\") != std::string::npos)
        throw SpreadsheetError(shown + "a sheet name cannot contain any of [ ] : * ? / \\");
    if (name.front() == '\'' || name.back() == '\'')
        throw SpreadsheetError(shown + "a sheet name cannot begin or end with an apostrophe");
    // The reserved name is refused in any letter case.
    if (FoldCase(name) == "HISTORY")
        throw SpreadsheetError(shown + "the name is reserved");
    // Only other sheets count, so a sheet may change the case of its own name.
    for (int i = 0; i < sheetCount(); ++i)
        if (i != index && FoldCase(sheets_[static_cast<std::size_t>(i)]->name) == FoldCase(name))
            throw SpreadsheetError(shown + "another sheet already has this name");
    const std::string old = ws.name;
    if (old == name)
        return;
    // Qualified references to the old name take the new one. The lambda returns true when it
    // changed a reference.
    auto fn = [&](FormulaRef& r) {
        if (!r.hasSheet || !SameSheetName(r.sheet, old))
            return false;
        r.sheet = name;
        return true;
    };
    for (auto& s : sheets_)
        if (s->doc.document_element())
            s->rewriteFormulas(fn);
    names_.rewrite(fn);
    ws.name = name;
}

void Workbook::insertRows(int index, std::int32_t at, std::int32_t count)
{
    Worksheet& ws = sheet(index);
    if (!ws.doc.document_element())
        throw SpreadsheetError(pkg_.displayName() + ": sheet \"" + ws.name +
                               "\" has no cells to insert rows into");
    // The check above comes first, so an unparsed sheet raises even when count is 0.
    if (count <= 0)
        return;
    ws.insertRows(at, count);
    for (auto& s : sheets_)
        if (s->doc.document_element())
            s->rewriteFormulas(ShiftRowsRewriter(ws.name, s.get() == &ws, at, count));
    names_.rewrite(ShiftRowsRewriter(ws.name, false, at, count));
    moveDependentParts(ws, at, count);
}

void Workbook::moveDependentParts(const Worksheet& ws, std::int32_t at, std::int32_t count)
{
    // True when the part parsed. A part that does not parse is left untouched by the branches
    // below.
    auto load = [&](const std::string& part, pugi::xml_document& doc) {
        return LoadXml(doc, pkg_.part(part)).empty();
    };
    auto store = [&](const std::string& part, const pugi::xml_document& doc) {
        pkg_.set(part, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" +
                           NodeXml(doc.document_element()));
    };
    // Only parts related to this sheet are visited. External targets and targets missing from the
    // package are skipped.
    for (const auto& r : pkg_.relationships(ws.partName)) {
        if (r.external)
            continue;
        const std::string part = Package::ResolveTarget(ws.partName, r.target);
        if (!pkg_.has(part))
            continue;
        pugi::xml_document doc;
        if (RelIs(r, "drawing")) {
            if (!load(part, doc))
                continue;
            // Anchors count rows from 0; an anchor at or below the first moved row moves.
            for (auto x :
                 doc.select_nodes(".//*[local-name()='from' or local-name()='to']/*[local-name()='row']")) {
                auto n = x.node();
                const int v = n.text().as_int();
                // Drawing anchors count rows from 0. With at = 10 and count = 3, an anchor on row
                // index 9 moves to 12.
                if (v >= at - 1)
                    n.text().set(v + count);
            }
            store(part, doc);
        } else if (RelIs(r, "table")) {
            if (!load(part, doc))
                continue;
            // Every ref attribute in the table part is shifted.
            for (auto x : doc.select_nodes("//@ref"))
                x.attribute().set_value(ShiftSqref(x.attribute().value(), at, count).c_str());
            store(part, doc);
        } else if (RelIs(r, "comments")) {
            if (!load(part, doc))
                continue;
            for (auto x : doc.select_nodes("//*[local-name()='comment']/@ref"))
                x.attribute().set_value(ShiftSqref(x.attribute().value(), at, count).c_str());
            store(part, doc);
        } else if (RelIs(r, "vmlDrawing")) {
            pkg_.set(part, ShiftVmlRows(pkg_.part(part), at, count));
        }
    }
    // Chart series refer to cells by formulas.
    for (const auto& name : pkg_.names()) {
        if (pkg_.contentType(name) != kTypeChart)
            continue;
        pugi::xml_document doc;
        if (!load(name, doc))
            continue;
        bool changed = false;
        for (auto x : doc.select_nodes("//*[local-name()='f']")) {
            auto n = x.node();
            const std::string before = n.text().get();
            const std::string after = RewriteFormula(before, ShiftRowsRewriter(ws.name, false, at, count));
            if (after != before) {
                n.text().set(after.c_str());
                changed = true;
            }
        }
        if (changed)
            store(name, doc);
    }
}

std::vector<std::string> Workbook::warnings() const
{
    std::vector<std::string> out;
    const auto& dropped = pkg_.droppedNames();
    if (!dropped.empty()) {
        // Names come from the file: control characters are not shown, and a long list is cut.
        std::string list;
        // 13 dropped names list the first 10, followed by " and 3 more".
        const std::size_t shown = std::min<std::size_t>(dropped.size(), 10);
        for (std::size_t i = 0; i < shown; ++i) {
            list += i ? ", \"" : "\"";
            for (const char c : dropped[i])
                list += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
            list += '"';
        }
        if (dropped.size() > shown)
            list += " and " + std::to_string(dropped.size() - shown) + " more";
        out.push_back(pkg_.displayName() + ": " + std::to_string(dropped.size()) +
                      (dropped.size() == 1 ? " entry was" : " entries were") +
                      " left out because the name is not a valid part name: " + list);
    }
    return out;
}

void Workbook::stampCoreProperties(std::map<std::string, std::string>& parts)
{
    std::vector<Relationship> rels = pkg_.relationships("");
    std::string part;
    // Takes the first internal core-properties relationship whose target resolves to a part name.
    for (const auto& r : rels)
        if (EndsWith(r.type, "/metadata/core-properties") && !r.external)
            if (part = Package::ResolveTarget("", r.target); !part.empty())
                break;
    if (part.empty()) {
        part = "docProps/core.xml";
        // The first free name among docProps/core.xml, docProps/core1.xml, docProps/core2.xml and
        // so on.
        for (int k = 1; pkg_.has(part); ++k)
            part = "docProps/core" + std::to_string(k) + ".xml";
        std::set<std::string> ids;
        for (const auto& r : rels)
            ids.insert(r.id);
        std::string id;
        for (int k = 1; ids.count(id = "rId" + std::to_string(k)); ++k) {
        }
        rels.push_back({id, kCorePropertiesRel, part, false});
        pkg_.setRelationships("", rels);
    }
    pkg_.setOverride(part, kCorePropertiesType);
    // The stamp starts from the existing part's text when there is one. The result goes into
    // parts; the package's stored copy is not changed.
    parts[part] = StampCoreProperties(pkg_.has(part) ? pkg_.part(part) : std::string(), madeAt_);
}

bool Workbook::hasMacros() const
{
    // External vbaProject relationships count as well.
    for (const auto& r : wbRels_)
        if (EndsWith(r.type, "/vbaProject"))
            return true;
    return false;
}

std::string Workbook::workbookXml() const
{
    pugi::xml_document out;
    // Works on a copy, so wbDoc_ still holds the part as it was read.
    out.append_copy(wbDoc_.document_element());
    auto root = out.document_element();
    if (!root.attribute("xmlns:r"))
        root.append_attribute("xmlns:r") = kRelNs;
    auto sheets = root.child("sheets");
    if (!sheets)
        sheets = root.append_child("sheets");
    // The sheet list is rebuilt from sheets_, giving the current order, names and relationship
    // ids.
    while (sheets.first_child())
        sheets.remove_child(sheets.first_child());
    for (const auto& s : sheets_) {
        auto n = sheets.append_child("sheet");
        n.append_attribute("name") = s->name.c_str();
        n.append_attribute("sheetId") = s->sheetId.c_str();
        if (!s->state.empty())
            n.append_attribute("state") = s->state.c_str();
        n.append_attribute("r:id") = s->relId.c_str();
    }
    names_.save(root);
    auto views = root.child("bookViews");
    if (!views)
        views = root.insert_child_before("bookViews", sheets);
    auto view = views.child("workbookView");
    if (!view)
        view = views.append_child("workbookView");
    view.remove_attribute("activeTab");
    view.remove_attribute("firstSheet");
    // 0 is the default, so activeTab is written only for a later sheet.
    if (active_ > 0)
        view.append_attribute("activeTab") = active_;
    // Values changed behind the formulas' backs: have them computed on opening.
    auto calc = root.child("calcPr");
    if (!calc) {
        // A new calcPr goes after the first of definedNames, externalReferences, functionGroups or
        // sheets that exists.
        pugi::xml_node after = root.child("definedNames");
        if (!after)
            after = root.child("externalReferences");
        if (!after)
            after = root.child("functionGroups");
        if (!after)
            after = sheets;
        calc = root.insert_child_after("calcPr", after);
    }
    // Removed first so the element carries exactly one fullCalcOnLoad.
    calc.remove_attribute("fullCalcOnLoad");
    calc.append_attribute("fullCalcOnLoad") = 1;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + NodeXml(root);
}

Workbook::~Workbook() = default;

std::string Workbook::saveToBuffer(bool keepMacros) const
{
    ZipBuffer out;
    writeTo(out, keepMacros);
    return out.take();
}

void Workbook::writeTo(ZipOutput& out, bool keepMacros) const
{
    // Needed because new styles and string parts, their relationships and content-type overrides
    // are recorded in the workbook itself, so a later save finds them.
    Workbook& self = const_cast<Workbook&>(*this); // the package's bookkeeping parts are brought up to date
    std::map<std::string, std::string> parts;
    // The sheets are written while the archive is: each sheet on a core of
    // its own, its text compressed as it is written.
    std::map<std::string, Package::MadePart> made;
    std::uint64_t sharedRefs = 0;
    for (int i = 0; i < sheetCount(); ++i) {
        const Worksheet& ws = *sheets_[static_cast<std::size_t>(i)];
        // Sheets with no parsed document get no writer here.
        if (!ws.doc.document_element())
            continue;
        // The string table is made beside the sheets: its count of cells
        // that use it is taken from the cells first.
        sharedRefs += ws.sharedStringCells();
        Package::MadePart& part = made[ws.partName];
        const bool selected = i == active_;
        const Area* sel = ws.selection ? &*ws.selection : nullptr;
        // Captures ws by reference; the callbacks run inside writeZip, while this workbook is
        // still alive. The sheet's own count in refs is not used.
        part.write = [&ws, selected, sel](PartCompressor& out) {
            std::uint64_t refs = 0;
            ws.write(out, selected, sel, refs);
        };
    }
    std::vector<Relationship> rels = wbRels_;
    const std::string wbDir = workbookPart_.substr(0, workbookPart_.rfind('/') + 1);
    auto ensurePart = [&](std::string& part, const char* file, const char* relType, const std::string& type) {
        // When the part is missing it is created in the workbook's folder with the first free rId.
        // The target is relative to that folder, and the new list is kept in wbRels_.
        if (part.empty()) {
            part = wbDir + file;
            std::set<std::string> ids;
            for (const auto& r : rels)
                ids.insert(r.id);
            std::string id;
            for (int k = 1; ids.count(id = "rId" + std::to_string(k)); ++k) {
            }
            rels.push_back({id, kRelBase + relType, file, false});
            self.wbRels_ = rels;
        }
        self.pkg_.setOverride(part, type);
    };
    ensurePart(self.stylesPart_, "styles.xml", "styles", kTypeStyles);
    parts[stylesPart_] = styles_.serialize();
    // A shared-strings part is written when there are strings, or when the template already had
    // one.
    if (sst_.size() > 0 || !stringsPart_.empty()) {
        ensurePart(self.stringsPart_, "sharedStrings.xml", "sharedStrings", kTypeStrings);
        made[stringsPart_].write = [this, sharedRefs](PartCompressor& out) { sst_.write(out, sharedRefs); };
    }
    parts[workbookPart_] = workbookXml();
    self.stampCoreProperties(parts);
    // Macros are dropped only if the workbook has them and the caller did not ask to keep them.
    const bool dropMacros = hasMacros() && !keepMacros;
    std::vector<Relationship> finalRels;
    for (const auto& r : rels)
        if (!(dropMacros && EndsWith(r.type, "/vbaProject")))
            finalRels.push_back(r);
    self.pkg_.setRelationships(workbookPart_, finalRels);
    const bool macro = hasMacros() && keepMacros;
    self.pkg_.setOverride(workbookPart_, macro ? kTypeMacroSheet : kTypeSheet);
    if (!dropMacros) {
        pkg_.writeZip(out, parts, made);
        return;
    }
    // The vbaProject parts are removed from a copy, so this workbook still has them for a later
    // save that keeps macros.
    Package copy = pkg_;
    for (const auto& r : wbRels_)
        if (EndsWith(r.type, "/vbaProject") && !r.external)
            copy.remove(Package::ResolveTarget(workbookPart_, r.target));
    copy.writeZip(out, parts, made);
}

namespace {

// The archive written into the file being saved.
class SavedFile final : public ZipOutput {
  public:
    // Adapts SafeSave to the archive writer. writeAt lets the writer go back to an offset it has
    // already passed.
    explicit SavedFile(SafeSave& file) : file_(file) {}
    void write(std::string_view bytes) override { file_.write(bytes); }
    void writeAt(std::uint64_t offset, std::string_view bytes) override { file_.writeAt(offset, bytes); }

  private:
    SafeSave& file_;
};

} // namespace

void Workbook::save(const std::filesystem::path& path, bool overwrite) const
{
    std::string ext = Utf8FromPath(path.extension());
    // Case-folded, so ".XLSM" also keeps macros.
    for (auto& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    try {
        // With overwrite false an existing file is refused rather than replaced.
        SafeSave file(path, overwrite ? Existing::Replace : Existing::Refuse);
        SavedFile out(file);
        try {
            writeTo(out, ext == ".xlsm");
        } catch (const SpreadsheetError& e) {
            // An error raised while writing is reported as the workbook not being saved, naming
            // the path.
            throw SpreadsheetError(ErrorKind::WorkbookNotSaved, {Utf8FromPath(path), e.message()},
                                   Utf8FromPath(path));
        }
        // Reached only when writeTo returned normally.
        file.commit();
    } catch (const SaveError& e) {
        throw SpreadsheetError(e.message(), e.path());
    }
}

} // namespace velt::excel
