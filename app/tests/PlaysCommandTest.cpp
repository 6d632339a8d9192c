// The "plays" command: the play list of the hand-worked station as a table,
// CSV and JSON, its groups and their filter, the periods relative to a day
// the test sets (for every command that takes a period), --output as a file
// or a folder, and a list longer than a sheet split over two sheets.
#include "app/tests/CliTestTools.h"
#include "classify/AssociationStore.h"
#include "db/writer/ParadoxWriter.h"
#include "report/RelativePeriod.h"
#include "support/NativePath.h"
#include "support/Text.h"
#include "tests/support/LeftOutStation.h"
#include "tests/support/SchedulerFolder.h"
#include "tests/support/SpreadsheetTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::RunCli;
using testing::TempFolder;

// Every test gets a fresh temporary folder with the hand-worked station. Its association table
// marks one performer domestic (0) and one foreign (1); every other performer stays undefined.
// Plays builds the command line that every test shares, limited to categories 10 and 20.
class PlaysCommand : public ::testing::Test {
  protected:
    void SetUp() override
    {
        testing::WriteSchedulerFolder(dir.path(), testing::LeftOutStation());
        acc = (dir.path() / "assoc.db").string();
        CreateAccTable(acc);
        // The Cyrillic performer name goes through Utf8ToCp1251 before it is stored. The Latin
        // name needs no conversion.
        ApplyAccChanges(acc, {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}});
    }
    // Clears the day a test fixed with SetToday. Without this, a later test's relative periods
    // would resolve against that day instead of the real one.
    void TearDown() override { velt::testing::SetToday(std::nullopt); }
    // The folder, association table and two categories come first. The caller's options are
    // appended after them, so a test only adds the period and the form.
    cli::Args Plays(std::vector<std::string> more) const
    {
        cli::Args a = {"plays", "--folder",   dir.str(), "--associations", acc, "--category",
                       "10",    "--category", "20"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    TempFolder dir;
    std::string acc;
};

// The explicit period that the relative forms below are compared against, when today is 1 April
// 2025.
const std::vector<std::string> kMarch = {"--month", "3", "--year", "2025"};

// Takes the first list by value, so appending never changes a shared constant such as kMarch.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(PlaysCommand, JsonListsEveryPlayByTimeWithTheReportsGroups)
{
    const CliResult r = RunCli(Plays(With(kMarch, {"--json"})));
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::ordered_json plays = nlohmann::ordered_json::parse(r.out); // keys in their order
    // 22 plays in all, matching the group tally below: 3 + 2 + 11 + 6.
    ASSERT_EQ(plays.size(), 22u);
    EXPECT_EQ(plays[0].dump(), R"({"date":"2025-03-01","time":"00:00:00","song_id":1,"title":"Звезда",)"
                               R"("performer":"Кино","composer":"Цой","run_time":"03:25","group":"domestic",)"
                               R"("category_id":10,"category":"Поп"})");
    EXPECT_EQ(plays[21]["date"], "2025-03-31");
    EXPECT_EQ(plays[21]["time"], "23:59:59");
    // 16 March on: 999, 999, 998, 0, -5 and one without a SongID.
    EXPECT_EQ(plays[15]["song_id"], 999);
    EXPECT_EQ(plays[19]["song_id"], -5);
    // A play without a SongID has no catalogue song. Its song fields are null, yet it keeps its
    // category and falls in the "unknown" group.
    EXPECT_TRUE(plays[20]["song_id"].is_null());
    EXPECT_TRUE(plays[20]["title"].is_null());
    EXPECT_TRUE(plays[20]["run_time"].is_null());
    EXPECT_EQ(plays[20]["group"], "unknown");
    EXPECT_EQ(plays[20]["category"], "Поп");
    std::map<std::string, int> groups;
    for (const auto& p : plays)
        ++groups[p["group"].get<std::string>()];
    // The report's tally of March: 3 domestic, 2 foreign, 11 left out
    // unclassified and 6 of songs not in the catalogue.
    EXPECT_EQ(groups, (std::map<std::string, int>{
                          {"domestic", 3}, {"foreign", 2}, {"undefined", 11}, {"unknown", 6}}));
    // Date and time are fixed-width and zero-padded, so their joined strings compare in time
    // order. Each row must not sort before the one above it.
    for (std::size_t i = 1; i < plays.size(); ++i)
        EXPECT_LE(plays[i - 1]["date"].get<std::string>() + plays[i - 1]["time"].get<std::string>(),
                  plays[i]["date"].get<std::string>() + plays[i]["time"].get<std::string>());

    // Repeated --group options combine. Unknown (6) plus foreign (2) gives the 8 plays expected.
    const CliResult some =
        RunCli(Plays(With(kMarch, {"--json", "--group", "unknown", "--group", "foreign"})));
    ASSERT_EQ(some.code, 0) << some.err;
    EXPECT_EQ(nlohmann::json::parse(some.out).size(), 8u);
}

TEST_F(PlaysCommand, CsvAndTableCarryTheSameRows)
{
    // CSV rows are separated by semicolons and end in CRLF, with Russian column titles and group
    // names. A play without a catalogue song leaves its title, performer, composer, run time and
    // SongID empty. One header plus 22 plays gives 23 newlines.
    const CliResult csv = RunCli(Plays(With(kMarch, {"--csv"})));
    ASSERT_EQ(csv.code, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_EQ(header, "Дата;Время;Название;Исполнитель;Композитор;Длительность;Группа;SongID;Категория\r");
    EXPECT_EQ(first, "2025-03-01;00:00:00;Звезда;Кино;Цой;03:25;Отечественное;1;Поп\r");
    EXPECT_NE(csv.out.find("2025-03-21;12:00:00;;;;;нет в каталоге;;Поп\r\n"), std::string::npos) << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 23);

    // With no form option, the command prints a space-aligned table with the same header and the
    // same 22 rows, so it also has 23 newlines.
    const CliResult text = RunCli(Plays(kMarch));
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(
        text.out.substr(0, text.out.find('\n')),
        "Дата        Время     Название  Исполнитель      Композитор  Длительность  Группа          SongID  "
        "Категория");
    EXPECT_NE(text.out.find("\n2025-03-01  00:00:00  Звезда    Кино             Цой         03:25         "
                            "Отечественное   1       Поп\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 23);
}

TEST_F(PlaysCommand, RefusedCommandLines)
{
    // Mistakes in the command line itself exit with 2. Problems found once the run starts, such as
    // a category the folder lacks or a missing output folder, exit with 1. Each case names a part
    // of the message the run must print.
    const std::vector<testing::RefusedRun> cases = {
        {"no period", Plays({}), 2, "a report period is required"},
        {"no categories", {"plays", "--folder", dir.str(), "--year", "2025"}, 2, "--category ID"},
        {"two forms", Plays(With(kMarch, {"--csv", "--json"})), 2, "give one of --csv, --json and --output"},
        {"an unknown group", Plays(With(kMarch, {"--group", "local"})), 2, "--group must be domestic"},
        {"--force alone", Plays(With(kMarch, {"--force"})), 2, "--force only applies to --output"},
        {"a relative period and a month", Plays({"--previous-month", "--month", "3", "--year", "2025"}), 2,
         "--previous-month and --month cannot be combined"},
        {"two relative periods", Plays({"--previous-year", "--this-month"}), 2,
         "--previous-year and --this-month cannot be combined"},
        {"a category the folder lacks", Plays(With(kMarch, {"--category", "77"})), 1, "category 77"},
        {"a missing output folder",
         Plays(With(kMarch, {"--output", (dir.path() / "nowhere").string() + "/"})), 1, "does not exist"},
    };
    testing::ExpectRefused(cases);
}

// The relative periods resolve on the day the test sets, for every command.
TEST_F(PlaysCommand, RelativePeriodsResolveOnToday)
{
    // With today fixed at 1 April 2025, --previous-month must mean March 2025. Its JSON must match
    // the explicit March run byte for byte.
    velt::testing::SetToday(CivilDate{2025, 4, 1});
    const CliResult previous = RunCli(Plays({"--previous-month", "--json"}));
    const CliResult march = RunCli(Plays(With(kMarch, {"--json"})));
    ASSERT_EQ(previous.code, 0) << previous.err;
    EXPECT_EQ(previous.out, march.out);

    const CliResult april = RunCli(Plays({"--this-month", "--json"}));
    ASSERT_EQ(april.code, 0) << april.err;
    EXPECT_EQ(nlohmann::json::parse(april.out).size(), 3u); // 1 April (SongID 0), Jingle on the 2nd and 3rd

    // The report command resolves relative periods the same way. From 1 April 2025 the previous
    // quarter is January to March 2025, and the previous year is all of 2024.
    const CliResult quarter = RunCli({"report", "--folder", dir.str(), "--associations", acc,
                                      "--all-categories", "--previous-quarter", "--json"});
    ASSERT_EQ(quarter.code, 0) << quarter.err;
    EXPECT_NE(quarter.out.find(R"("period": {"from": "2025-01-01", "to": "2025-03-31"})"), std::string::npos);
    const CliResult year = RunCli({"report", "--folder", dir.str(), "--associations", acc, "--all-categories",
                                   "--previous-year", "--json"});
    ASSERT_EQ(year.code, 0) << year.err;
    EXPECT_NE(year.out.find(R"("period": {"from": "2024-01-01", "to": "2024-12-31"})"), std::string::npos);

    // The performers command takes --previous-month too. Its Station row shows -1 and 5, the same
    // five plays the report lists as unclassified for Station.
    const CliResult performers = RunCli({"performers", "--folder", dir.str(), "--associations", acc,
                                         "--category", "10", "--category", "20", "--previous-month"});
    ASSERT_EQ(performers.code, 0) << performers.err;
    EXPECT_NE(performers.out.find("Station\t-1\t5\n"), std::string::npos) << performers.out;
}

TEST_F(PlaysCommand, OutputIntoAFolderTakesANewNameEachTime)
{
    velt::testing::SetToday(CivilDate{2025, 4, 1});
    // The folder name is Cyrillic, so paths pass through PathFromUtf8 and Utf8FromPath to stay
    // correct where native paths are not UTF-8.
    const fs::path out = dir.path() / PathFromUtf8("Отчеты");
    fs::create_directory(out);
    // The first run takes the plain name, and the second finds it taken and adds " (2)". Each run
    // prints nothing on standard output and names the file it wrote on standard error.
    for (const char* name : {"Эфирная справка за Март 2025.xlsx", "Эфирная справка за Март 2025 (2).xlsx"}) {
        const CliResult r = RunCli(Plays({"--previous-month", "--output", Utf8FromPath(out)}));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(Utf8FromPath(out / PathFromUtf8(name))), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_regular_file(out / PathFromUtf8(name))) << name;
    }
    // The report, into the same folder, named as the window names it.
    const std::string templ = std::string(VELT_SOURCE_DIR) + "/output/template/VELT_Report.xltx";
    const CliResult report =
        RunCli({"report", "--folder", dir.str(), "--associations", acc, "--all-categories",
                "--previous-month", "--template", templ, "--output", Utf8FromPath(out) + "/"});
    ASSERT_EQ(report.code, 0) << report.err;
    const fs::path named = out / PathFromUtf8("Отчет ВЕЛТ за Март 2025.xlsx");
    EXPECT_TRUE(fs::is_regular_file(named));

    // A file named is never replaced without --force.
    const CliResult again = RunCli(Plays({"--previous-month", "--output", Utf8FromPath(named)}));
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
}

// More plays than a sheet holds: the list goes on in a second sheet with
// the rows above the plays and the header repeated.
TEST(PlaysCommandLarge, AListLongerThanASheetGoesOnInASecondSheet)
{
    // Reading the workbook back needs openpyxl, so the test is skipped where it is missing.
    if (!testing::HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed";
    TempFolder dir;
    testing::SchedulerData d;
    // One category and two songs. The play log is not written by WriteSchedulerFolder but by the
    // ParadoxWriter below.
    d.categories = {{1, "Pop"}};
    d.songs = {{1, "One", "A", 3, 0}, {2, "Two", "B", 4, 0}};
    d.writeHistory = false;
    testing::WriteSchedulerFolder(dir.path(), d);
    // 1,048,577 plays of January 2026, a few seconds apart.
    constexpr std::int64_t kPlays = 1'048'577;
    {
        db::ParadoxWriter log(dir.path() / "SongHistory.DB", {{"SongDatePlayed", db::FieldType::Timestamp},
                                                              {"SongID", db::FieldType::Long},
                                                              {"CategoryID", db::FieldType::Long}});
        const double start = testing::DateTime(2026, 1, 1);
        // Times are in days, so 2.5 seconds is 2.5 / 86,400. The last play comes about 2,621,440 s
        // (about 30.3 days) after the first, on 31 January, so every play falls in the month asked
        // for. Songs 1 and 2 alternate.
        for (std::int64_t i = 0; i < kPlays; ++i)
            log.addRow({db::WriterValue(start + static_cast<double>(i) * 2.5 / 86'400),
                        db::WriterValue(std::int64_t(1 + i % 2)), db::WriterValue(std::int64_t(1))});
        // The block closes the writer after finish, so the table is complete on disk before the
        // command reads it.
        log.finish();
    }
    const fs::path book = dir.path() / "plays.xlsx";
    CreateAccTable((dir.path() / "acc.db").string());
    const CliResult ok =
        RunCli({"plays", "--folder", dir.str(), "--associations", (dir.path() / "acc.db").string(),
                "--all-categories", "--month", "1", "--year", "2026", "--output", book.string()});
    ASSERT_EQ(ok.code, 0) << ok.err;

    int status = 0;
    // The first sheet's XML is read in 4 MiB chunks instead of being loaded whole. The last 16
    // bytes of each chunk are kept as a tail, and rows found in that tail are subtracted, so a
    // "<row " tag split across two chunks is counted exactly once.
    const std::string got = testing::Openpyxl(dir.path(), R"py(
import zipfile, re
z = zipfile.ZipFile(sys.argv[1])
# The rows of the first sheet, counted as the part streams out of the archive.
rows, last, tail = 0, b"", b""
with z.open("xl/worksheets/sheet1.xml") as f:
    while True:
        chunk = f.read(1 << 22)
        if not chunk:
            break
        data = tail + chunk
        rows += data.count(b"<row ") - tail.count(b"<row ")
        found = re.findall(rb'<row r="(\d+)"', data)
        if found:
            last = found[-1]
        tail = data[-16:]
print("sheet1 rows", rows, "last", last.decode())
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
print("sheets", wb.sheetnames)
second = wb.worksheets[1]
values = [list(r) for r in second.iter_rows(values_only=True)]
print("second", len(values), values[2][0], values[4][:4], values[5][2], values[-1][2])
)py",
                                              book, &status);
    ASSERT_EQ(status, 0) << got;
    EXPECT_NE(got.find("sheet1 rows 1048575 last 1048576"), std::string::npos)
        << got; // 4 rows above the plays
    EXPECT_NE(got.find("sheets ['Эфирная справка', 'Эфирная справка (2)']"), std::string::npos) << got;
    // The second sheet holds 11 rows. Its third row's first cell tells which sheet of how many it
    // is and which plays it covers. The fifth row repeats the column header.
    EXPECT_NE(got.find("second 11 Лист 2 из 2: исполнения с 1048572 по 1048577 ['Дата', 'Время', 'Название', "
                       "'Исполнитель'] Two One"),
              std::string::npos)
        << got;
}

} // namespace
} // namespace velt
