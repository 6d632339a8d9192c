/*
 * Builds the play-list workbook from a blank one. It makes the cell formats, fits the column
 * widths to the longest texts, and then gives each sheet its title rows, bold header, frozen view,
 * print setup, auto-filter and two sheet-local defined names. The plays are not stored as cells:
 * each sheet gets a streamed writer that runs WritePlays over its slice of the list when the
 * workbook is saved, with the slices sized by PlaysPerSheet. Those writers hold the list by
 * reference and share one PlayTexts.
 */
#include "output/PlaysWorkbook.h"

#include "excel/StreamedRows.h"
#include "output/PlayTexts.h"
#include "support/Error.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velt::output {

namespace {

// Columns of the sheet (1-based), as PlayTexts::kHeader lists them.
enum Column : std::int32_t {
    // The values are 1-based like sheet columns; fit and the width loop subtract one to index the
    // order of kHeader.
    kDate = 1,
    kTime,
    kTitle,
    kPerformer,
    kComposer,
    kRunTime,
    kGroup,
    kSongId,
    kCategory,
};

// The cell formats of the sheet.
struct Formats {
    std::uint32_t bold = 0, date = 0, time = 0, duration = 0;
};

Formats MakeFormats(excel::Styles& styles)
{
    const auto made = [&styles](const excel::StyleChange& change) {
        // Each format is derived from style 0, so it differs from the default only by its interned
        // change.
        return styles.derive(0, styles.internChange(change));
    };
    excel::StyleChange bold;
    bold.bold = true;
    excel::StyleChange date;
    date.numFmtId = -1;
    // The backslashes make the dots literal characters of the day format.
    date.numFmtCode = "dd\\.mm\\.yyyy";
    excel::StyleChange time;
    time.numFmtId = -1;
    time.numFmtCode = "hh:mm:ss";
    excel::StyleChange duration;
    duration.numFmtId = -1;
    // The brackets let minutes pass 59, so a run time of 75 minutes shows as 75:00 and not as
    // 15:00.
    duration.numFmtCode = "[mm]:ss";
    return {made(bold), made(date), made(time), made(duration)};
}

// Characters of a UTF-8 text (what a column's width counts).
std::size_t Characters(std::string_view utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Each column as wide as its longest text (the header's included), in
// characters, within bounds that keep a sheet readable. Counted over the
// songs and categories, not over the plays.
std::array<double, PlayTexts::kColumns> ColumnWidths(const PlayList& list, const PlayTexts& texts)
{
    // Every column starts at its header's character count, so a column with no data still fits its
    // header.
    std::array<std::size_t, PlayTexts::kColumns> chars{};
    for (std::size_t c = 0; c < PlayTexts::kColumns; ++c)
        chars[c] = Characters(PlayTexts::kHeader[c]);
    const auto fit = [&chars](Column c, std::size_t n) {
        chars[static_cast<std::size_t>(c - 1)] = std::max(chars[static_cast<std::size_t>(c - 1)], n);
    };
    // These are the fixed lengths of the shown numbers: "dd.mm.yyyy" is 10 characters, "hh:mm:ss"
    // 8 and "mm:ss" 5.
    fit(kDate, 10);
    fit(kTime, 8);
    fit(kRunTime, 5);
    for (const PlayGroup g :
         {PlayGroup::Domestic, PlayGroup::Foreign, PlayGroup::Undefined, PlayGroup::Unknown})
        fit(kGroup, Characters(PlayTexts::GroupText(g)));
    for (std::size_t i = 0; i < list.songs.size(); ++i) {
        const TSongRecord& s = list.songs[i];
        // Only played songs are measured; PlayTexts gives each of them a slot, so t is never null
        // here.
        if (s.PlayCount <= 0)
            continue;
        PlayEntry probe;
        probe.song = static_cast<std::int32_t>(i);
        const PlayTexts::Song* t = texts.song(probe);
        fit(kTitle, Characters(t->title));
        fit(kPerformer, Characters(t->performer));
        fit(kComposer, Characters(t->composer));
        fit(kRunTime, t->runTime.size());
        fit(kSongId, std::to_string(s.SongID).size());
    }
    for (const UnknownSongID& u : list.unknown)
        fit(kSongId, std::to_string(u.id).size());
    for (std::size_t c = 0; c < list.categories.size(); ++c) {
        PlayEntry probe;
        probe.category = static_cast<std::uint32_t>(c);
        fit(kCategory, Characters(texts.category(probe)));
    }
    std::array<double, PlayTexts::kColumns> widths{};
    for (std::size_t c = 0; c < PlayTexts::kColumns; ++c)
        widths[c] = static_cast<double>(std::clamp<std::size_t>(chars[c], 6, 50)) + 2;
    return widths;
}

// The sheet's view frozen below the header, its column widths and its
// auto-filter over the header and `rows` rows of plays.
void ShapeSheet(excel::Worksheet& ws, const std::array<double, PlayTexts::kColumns>& widths,
                std::int64_t rows)
{
    // The sheet view's existing children are removed so that a pane or selection already there
    // cannot clash with the frozen pane.
    pugi::xml_node root = ws.doc.document_element();
    auto view = root.child("sheetViews").child("sheetView");
    while (view.first_child())
        view.remove_child(view.first_child());
    const std::string top = excel::CellName(kPlaysHeaderRow + 1, 1);
    auto pane = view.append_child("pane");
    // A ySplit equal to the header row freezes rows 1 through kPlaysHeaderRow; the top-left and
    // active cell are in the first column of the row below.
    pane.append_attribute("ySplit") = kPlaysHeaderRow;
    pane.append_attribute("topLeftCell") = top.c_str();
    pane.append_attribute("activePane") = "bottomLeft";
    pane.append_attribute("state") = "frozen";
    auto sel = view.append_child("selection");
    sel.append_attribute("pane") = "bottomLeft";
    sel.append_attribute("activeCell") = top.c_str();
    sel.append_attribute("sqref") = top.c_str();

    // Each element is removed and remade at its place among the sheet's children, because
    // SpreadsheetML fixes their order: sheetPr first, cols before sheetData, autoFilter after it,
    // pageSetup after pageMargins.
    root.remove_child("cols");
    auto cols = root.insert_child_before("cols", root.child("sheetData"));
    for (std::size_t c = 0; c < widths.size(); ++c) {
        auto col = cols.append_child("col");
        col.append_attribute("min") = static_cast<int>(c + 1);
        col.append_attribute("max") = static_cast<int>(c + 1);
        col.append_attribute("width") = widths[c];
        col.append_attribute("customWidth") = 1;
    }

    // Printed across the page's width, as many pages down as it takes, in
    // landscape (the header row repeats on each page: Print_Titles).
    root.remove_child("sheetPr");
    // fitToPage turns on fit-to-page scaling, which fitToWidth and fitToHeight then steer: one
    // page wide, and 0 for no limit on pages down.
    root.prepend_child("sheetPr").append_child("pageSetUpPr").append_attribute("fitToPage") = 1;
    root.remove_child("pageSetup");
    auto setup = root.insert_child_after("pageSetup", root.child("pageMargins"));
    setup.append_attribute("orientation") = "landscape";
    setup.append_attribute("fitToWidth") = 1;
    setup.append_attribute("fitToHeight") = 0;

    root.remove_child("autoFilter");
    auto filter = root.insert_child_after("autoFilter", root.child("sheetData"));
    // The filter runs from the header row down through the last play: with 3 plays and header row
    // 5 it covers rows 5 to 8 in columns 1 to 9.
    const excel::Area area{kPlaysHeaderRow, 1, kPlaysHeaderRow + static_cast<std::int32_t>(rows),
                           static_cast<std::int32_t>(PlayTexts::kColumns)};
    filter.append_attribute("ref") = excel::AreaName(area).c_str();
}

// A text cell of the rows the sheet holds.
void PutText(excel::Workbook& wb, excel::Worksheet& ws, std::int32_t r, std::int32_t c, std::string_view utf8,
             std::uint32_t xf)
{
    excel::Cell& cell = ws.cell(r, c);
    // The cell holds an index into the shared strings table, interned so that each distinct text
    // is stored once.
    cell.kind = excel::CellKind::Shared;
    cell.value = wb.strings().intern(utf8);
    cell.style = xf;
}

// The rows of plays [first, first + count) from row kPlaysHeaderRow + 1 on.
void WritePlays(excel::RowWriter& out, const PlayList& list, const PlayTexts& texts, const Formats& f,
                std::int64_t first, std::int64_t count)
{
    // r starts at the header row and is advanced before each row, so the first play of any slice
    // lands on the row under the header, whatever first is.
    std::int32_t r = kPlaysHeaderRow;
    for (std::int64_t k = first; k < first + count; ++k) {
        const PlayEntry& play = list.plays[static_cast<std::size_t>(k)];
        out.beginRow(++r);
        // The date cell keeps only the whole day; the time of day goes in its own column as a
        // fraction of a day, and only when the list has times.
        const double day = std::floor(play.played);
        out.number(kDate, day, f.date);
        if (list.timeOfDay)
            out.number(kTime, SecondOfDay(play.played) / 86400.0, f.time);
        const PlayGroup group = list.groupOf(play);
        if (const PlayTexts::Song* song = texts.song(play)) {
            const TSongRecord& record = list.songs[static_cast<std::size_t>(play.song)];
            out.text(kTitle, song->title, 0);
            out.text(kPerformer, song->performer, 0);
            out.text(kComposer, song->composer, 0);
            // RunTime divided by 86400 gives the fraction of a day that the duration format reads.
            out.number(kRunTime, record.RunTime / 86400.0, f.duration);
            out.text(kGroup, PlayTexts::GroupText(group), 0);
            out.number(kSongId, record.SongID, 0);
        } else {
            out.text(kGroup, PlayTexts::GroupText(group), 0);
            const UnknownSongID* id = list.unknownOf(play);
            if (!id->empty)
                out.number(kSongId, static_cast<double>(id->id), 0);
        }
        out.text(kCategory, texts.category(play), 0);
        out.endRow();
    }
}

} // namespace

std::string PlaysPeriodText(const Period& period)
{
    return "за период с " + DottedDayText(period.first) + " по " + DottedDayText(period.last);
}

std::vector<std::int64_t> PlaysPerSheet(std::int64_t plays, std::int32_t sheetRows)
{
    // For 10 plays and sheetRows 9, perSheet is 4, so the sheets hold 4, 4 and 2 plays.
    const std::int64_t perSheet = sheetRows - kPlaysHeaderRow;
    if (perSheet < 1)
        throw RangeError("a sheet of " + std::to_string(sheetRows) + " rows has no room below its header");
    std::vector<std::int64_t> sheets;
    // Because the loop is a do-while, even 0 plays yields one sheet, holding 0.
    do {
        sheets.push_back(std::min(plays, perSheet));
        plays -= sheets.back();
    } while (plays > 0);
    return sheets;
}

std::unique_ptr<excel::Workbook> MakePlaysWorkbook(const PlayList& list, const std::string& folderUtf8,
                                                   std::int32_t sheetRows)
{
    const std::vector<std::int64_t> sheets =
        PlaysPerSheet(static_cast<std::int64_t>(list.plays.size()), std::min(sheetRows, excel::kMaxRows));
    std::unique_ptr<excel::Workbook> wb = excel::Workbook::Blank();
    const Formats f = MakeFormats(wb->styles());
    // Made once for all sheets; the sheets' writers share it (read only).
    auto texts = std::make_shared<const PlayTexts>(list);
    const auto widths = ColumnWidths(list, *texts);
    const std::string title = std::string(kPlaysSheetName) + " " + PlaysPeriodText(list.period);
    const std::string station = "Станция: " + folderUtf8;

    std::int64_t first = 0;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        // The first sheet is the blank workbook's own; each later sheet is added after the one
        // before it, and the index it returns is used.
        const int index = s == 0 ? 0 : wb->addSheetAfter(static_cast<int>(s) - 1);
        wb->renameSheet(index, s == 0 ? std::string(kPlaysSheetName)
                                      : std::string(kPlaysSheetName) + " (" + std::to_string(s + 1) + ")");
        excel::Worksheet& ws = wb->sheet(index);
        PutText(*wb, ws, 1, 1, title, f.bold);
        PutText(*wb, ws, 2, 1, station, 0);
        // The "Лист s из n" row, which gives the 1-based range of the sheet's plays, appears only
        // when the list spans several sheets: in the 10-play example, sheet 2 names plays 5 to 8.
        if (sheets.size() > 1)
            PutText(*wb, ws, 3, 1,
                    "Лист " + std::to_string(s + 1) + " из " + std::to_string(sheets.size()) +
                        ": исполнения с " + std::to_string(first + 1) + " по " +
                        std::to_string(first + sheets[s]),
                    0);
        for (std::size_t c = 0; c < PlayTexts::kColumns; ++c)
            PutText(*wb, ws, kPlaysHeaderRow, static_cast<std::int32_t>(c + 1), PlayTexts::kHeader[c],
                    f.bold);
        ShapeSheet(ws, widths, sheets[s]);
        const std::int64_t count = sheets[s];
        // An empty sheet gets no streamed extent or writer, so it keeps only its first rows and
        // header.
        if (count > 0) {
            ws.streamed.extent = {kPlaysHeaderRow + 1, 1, kPlaysHeaderRow + static_cast<std::int32_t>(count),
                                  static_cast<std::int32_t>(PlayTexts::kColumns)};
            // The writer captures list by reference, which is why the list must outlive each save.
            // It holds texts by shared pointer, so they live past this function, and it copies the
            // slice bounds, so each sheet keeps its own.
            ws.streamed.write = [&list, texts, f, first, count](excel::RowWriter& out) {
                WritePlays(out, list, *texts, f, first, count);
            };
        }
        // The filter's hidden name, as a spreadsheet application keeps it.
        const std::string lastRow = std::to_string(kPlaysHeaderRow + count);
        // Both names are local to the sheet by its index, and Print_Titles repeats the header row
        // on each printed page; with no plays, the filter's last row is the header row itself.
        wb->names().names.push_back({"_xlnm._FilterDatabase",
                                     index,
                                     "'" + ws.name + "'!$A$" + std::to_string(kPlaysHeaderRow) + ":$" +
                                         excel::ColumnName(static_cast<std::int32_t>(PlayTexts::kColumns)) +
                                         "$" + lastRow,
                                     {{"hidden", "1"}}});
        wb->names().names.push_back(
            {"_xlnm.Print_Titles",
             index,
             "'" + ws.name + "'!$" + std::to_string(kPlaysHeaderRow) + ":$" + std::to_string(kPlaysHeaderRow),
             {}});
        first += count;
    }
    wb->setActiveSheet(0);
    return wb;
}

} // namespace velt::output
