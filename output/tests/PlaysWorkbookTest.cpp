// The play list's workbook: what openpyxl and LibreOffice see in it, and
// its continuation sheets when the plays pass a sheet's rows.
#include "output/PlaysWorkbook.h"
#include "output/ReportOutput.h"
#include "support/DaySerial.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/Text.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>

#include <string>

namespace velt::output {
namespace {

using namespace velt::testing;

// Builds a catalog record with its texts in Windows-1251, as the records hold them. PlayCount is
// not set here: SampleList raises it once for each play of the song.
TSongRecord Song(std::int32_t id, const std::string& title, const std::string& artist,
                 const std::string& composer, int group, double runTime)
{
    TSongRecord s;
    s.SongID = id;
    s.Title = Utf8ToCp1251(title);
    s.Artist = Utf8ToCp1251(artist);
    s.Composer = Utf8ToCp1251(composer);
    s.Group = static_cast<std::int16_t>(group);
    s.RunTime = runTime;
    return s;
}

// Three songs of three groups, an unknown SongID and a play without one,
// in two categories; `plays` plays in time order, cycling over them.
PlayList SampleList(int plays)
{
    PlayList list;
    // March 2025, which the sheet's top line shows as the range 01.03.2025 to 31.03.2025.
    list.period = MonthPeriod(2025, 3);
    list.timeOfDay = true;
    list.songs = {Song(1, "Звезда", "Кино", "Цой", 0, 205),
                  Song(2, "Bad; \"live\"", "Michael Jackson", "", 1, 4000),
                  Song(3, "Jingle", "Station", "", -1, 9)};
    list.unknown = {{999, false}, {0, true}};
    TCategoryEntry pop, rock;
    pop.CategoryID = 10;
    pop.CatName = Utf8ToCp1251("Поп");
    rock.CategoryID = 20;
    rock.CatName = Utf8ToCp1251("Рок");
    list.categories = {pop, rock};
    // Indices 0..2 pick the three songs above. As rows 9 and 10 of the check show, the -1 and -2
    // plays come out as the unknown entries: SongID 999, then the one without an ID. Every five
    // plays thus pass through all five kinds.
    const std::int32_t cycle[] = {0, 1, 2, -1, -2};
    for (int k = 0; k < plays; ++k) {
        PlayEntry e;
        // Play k falls on day 1 + k % 31 at 10:15 plus k % 60 seconds. For up to 31 plays the time
        // order is the order of k; play 0, for instance, is 01.03.2025 10:15:00.
        e.played =
            static_cast<double>(DaySerial(2025, 3, 1 + k % 31)) + (10 * 3600 + 15 * 60 + k % 60) / 86400.0;
        e.song = cycle[k % 5];
        // Even plays go to the first category (Поп), odd ones to the second (Рок).
        e.category = static_cast<std::uint32_t>(k % 2);
        // Only plays of catalog songs count toward a song's PlayCount; the unknown ones have no
        // record to count in.
        if (e.song >= 0)
            ++list.songs[static_cast<std::size_t>(e.song)].PlayCount;
        list.plays.push_back(e);
    }
    // Puts the plays in time order; with the rising days above this keeps the order of k.
    OrderPlays(list.plays);
    return list;
}

TEST(PlaysWorkbook, SheetsShareThePlaysOutWithTheHeaderOnEach)
{
    // Each case gives the number of plays, the rows a sheet may use, and the plays each sheet is
    // expected to get.
    struct Case {
        std::int64_t plays;
        std::int32_t sheetRows;
        std::vector<std::int64_t> sheets;
    } cases[] = {
        {0, excel::kMaxRows, {0}},
        {1, excel::kMaxRows, {1}},
        {1'048'571, excel::kMaxRows, {1'048'571}},
        {1'048'572, excel::kMaxRows, {1'048'571, 1}},
        {1'600'000, excel::kMaxRows, {1'048'571, 551'429}},
        {10, 7, {2, 2, 2, 2, 2}},
    };
    // A sheet of kMaxRows rows holds 1,048,571 plays below its header, so one play more opens a
    // second sheet, and 1,600,000 splits as 1,048,571 + 551,429. With 7 rows a sheet only 2 plays
    // fit, so 10 plays fill 5 sheets. Zero plays still give one sheet.
    for (const Case& c : cases)
        EXPECT_EQ(PlaysPerSheet(c.plays, c.sheetRows), c.sheets) << c.plays << " in " << c.sheetRows;
    // A sheet that ends at the header row leaves no row for a play, and PlaysPerSheet refuses it
    // with RangeError.
    EXPECT_THROW(PlaysPerSheet(3, kPlaysHeaderRow), RangeError);
}

TEST(PlaysWorkbook, OpenpyxlSeesValuesFormatsFrozenHeaderAndFilterOnEverySheet)
{
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed";
    TempFolder dir;
    // Twelve plays at five a sheet make three sheets of 5, 5 and 2 plays.
    const PlayList list = SampleList(12);
    // Ten rows a sheet: five above the plays and header, five plays each.
    const auto wb = MakePlaysWorkbook(list, "/srv/станция", 10);
    wb->save(dir / "plays.xlsx");
    int status = 0;
    // The script prints each fact on a tagged line, so the checks below find them by substring and
    // show the whole output when one is missing.
    const std::string got = Openpyxl(dir.path(), R"(
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", wb.sheetnames)
for ws in wb.worksheets:
    print("sheet", ws.title, ws.freeze_panes, ws.auto_filter.ref, ws.max_row)
    print("top", ws["A1"].value, ws["A1"].font.b, "|", ws["A2"].value, "|", ws["A3"].value)
    print("header", [c.value for c in ws[5]], ws["C5"].font.b)
d = wb.worksheets[0]
print("row6", repr(d["A6"].value), repr(d["B6"].value), d["C6"].value, d["D6"].value, d["E6"].value,
      repr(d["F6"].value), d["G6"].value, d["H6"].value, d["I6"].value)
print("formats", d["A6"].number_format, d["B6"].number_format, d["F6"].number_format)
print("row7", d["C7"].value, repr(d["F7"].value), d["G7"].value)
print("row9", d["C9"].value, d["G9"].value, d["H9"].value, d["I9"].value)
print("row10", d["G10"].value, repr(d["H10"].value))
print("widths", d.column_dimensions["A"].width, d.column_dimensions["C"].width > len("Bad; \"live\""))
)",
                                     dir / "plays.xlsx", &status);
    // A nonzero status means the script itself failed, for example on an unreadable file.
    ASSERT_EQ(status, 0) << got;
    EXPECT_NE(got.find("sheets ['Эфирная справка', 'Эфирная справка (2)', 'Эфирная справка (3)']"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("sheet Эфирная справка A6 A5:I10 10"), std::string::npos) << got;
    // The third sheet holds two plays below the header at row 5, so its filter and last row stop
    // at 7.
    EXPECT_NE(got.find("sheet Эфирная справка (3) A6 A5:I7 7"), std::string::npos) << got;
    EXPECT_NE(
        got.find("top Эфирная справка за период с 01.03.2025 по 31.03.2025 True | Станция: /srv/станция | "
                 "Лист 1 из 3: исполнения с 1 по 5"),
        std::string::npos)
        << got;
    EXPECT_NE(got.find("Лист 3 из 3: исполнения с 11 по 12"), std::string::npos) << got;
    EXPECT_NE(got.find("header ['Дата', 'Время', 'Название', 'Исполнитель', 'Композитор', 'Длительность', "
                       "'Группа', 'SongID', 'Категория'] True"),
              std::string::npos)
        << got;
    // Play 0 has its date and its time of day in separate cells, the 205-second duration as a true
    // time value, the domestic group's text, SongID 1 and the first category.
    EXPECT_NE(got.find("row6 datetime.datetime(2025, 3, 1, 0, 0) datetime.time(10, 15) Звезда Кино Цой "
                       "datetime.timedelta(seconds=205) Отечественное 1 Поп"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("formats dd\\.mm\\.yyyy hh:mm:ss [mm]:ss"), std::string::npos) << got;
    EXPECT_NE(got.find("row7 Bad; \"live\" datetime.timedelta(seconds=4000) Зарубежное"), std::string::npos)
        << got;
    // Row 9 is the play with the unknown SongID 999: it has no title, the placeholder stands in
    // the group column, and the ID and the category (Рок) are kept. Row 10, the play without an
    // ID, leaves the SongID cell empty.
    EXPECT_NE(got.find("row9 None нет в каталоге 999 Рок"), std::string::npos) << got;
    EXPECT_NE(got.find("row10 нет в каталоге None"), std::string::npos) << got;
    // Column A has width 12, and column C is widened past the longest title.
    EXPECT_NE(got.find("widths 12.0 True"), std::string::npos) << got;
}

TEST(PlaysWorkbook, LibreOfficeShowsRussianDatesTimesAndDurations)
{
    if (!HaveSoffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    TempFolder dir;
    PlayList list = SampleList(3);
    // With timeOfDay off, the time column of the row stays empty.
    list.timeOfDay = false; // a log of bare dates: no time is shown
    MakePlaysWorkbook(list, "/srv/station")->save(dir / "plays.xlsx");
    std::string log;
    const auto sheets = LibreOfficeSheets(dir / "plays.xlsx", dir.path(), &log, true);
    ASSERT_EQ(sheets.size(), 1u) << log;
    const CsvTable& t = sheets.begin()->second;
    EXPECT_EQ(At(t, 6, 1), "01.03.2025");
    EXPECT_EQ(At(t, 6, 2), "");
    // 205 s reads 03:25 and 4000 s reads 66:40: the duration keeps counting minutes past the hour.
    EXPECT_EQ(At(t, 6, 6), "03:25");
    EXPECT_EQ(At(t, 7, 6), "66:40"); // an hour and more stays minutes
    EXPECT_EQ(At(t, 8, 3), "Jingle");
    // The song of group -1 is labelled as undetermined.
    EXPECT_EQ(At(t, 8, 7), "Неопределенное");
}

TEST(PlaysWorkbook, FileNameFollowsTheWindowsRuleAndNeverTakesANameInUse)
{
    TempFolder dir;
    const auto name = [](const std::filesystem::path& p) { return Utf8FromPath(p.filename()); };
    const std::string period = PeriodFileText(MonthPeriod(2025, 3));
    const auto first = UniqueReportPath(dir.path(), period, "Эфирная справка");
    EXPECT_EQ(name(first), "Эфирная справка за Март 2025.xlsx");
    // Occupying the first name with a file makes the next call move on.
    WriteBytes(first, "x");
    const auto second = dir.path() / PathFromUtf8("Эфирная справка за Март 2025 (2).xlsx");
#ifndef _WIN32
    // A dangling link still holds its name, so (2) is passed over as well and (3) is returned. On
    // Windows an empty file takes that place instead.
    std::filesystem::create_symlink(dir / "nowhere", second); // leads nowhere, yet taken
#else
    WriteBytes(second, "");
#endif
    EXPECT_EQ(name(UniqueReportPath(dir.path(), period, "Эфирная справка")),
              "Эфирная справка за Март 2025 (3).xlsx");
    // Without a title argument, kReportFileTitle names the file. No file of that name exists yet,
    // so it gets no number.
    EXPECT_EQ(name(UniqueReportPath(dir.path(), period)), "Отчет ВЕЛТ за Март 2025.xlsx");
}

} // namespace
} // namespace velt::output
