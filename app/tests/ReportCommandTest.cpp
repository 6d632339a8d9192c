// The "categories" and "report" sub-commands, in-process over a small
// generated scheduler folder whose report was worked out by hand.
#include "app/cli/Cli.h"
#include "app/tests/CliTestTools.h"
#include "classify/AssociationStore.h"
#include "report/tests/ReportFixtures.h"
#include "support/Engine.h"
#include "support/NativePath.h"
#include "support/Text.h"
#include "tests/support/LeftOutStation.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace velt {
namespace {

using namespace velt::reporttest;
using velt::testing::CliResult;
using velt::testing::DotFiles;
using velt::testing::ExpectRefused;
using velt::testing::FullOutput;
using velt::testing::InFolder;
using velt::testing::PlayRow;
using velt::testing::RefusedRun;
using velt::testing::RunCli;

// Names written into the scheduler tables are stored in the single-byte code page, so Cyrillic
// literals pass through here.
std::string W(const std::string& utf8)
{
    return Utf8ToCp1251(utf8);
}

// Hour and minute default to midnight, so Day(2005, 3, 5) is the first instant of 5 March.
double Day(int y, int m, int d, int hh = 0, int mm = 0)
{
    return DateTime(y, m, d, hh, mm);
}

// The station of March 2005:
//   categories 10 "Поп", 20 "Рок" (ticked in most runs), 30 "Джинглы";
//   performers Кино and Gorky Park domestic, Michael Jackson foreign, Station undefined.
class ReportCommand : public ::testing::Test {
  protected:
    // The station was worked out by hand for March 2005 in categories 10 and 20. Song 1 plays four
    // times, song 2 twice, song 4 once, and song 3 three times. The jingles and one play of song 1
    // sit in category 30. Song 6 plays once just before March and once just after it.
    void SetUp() override
    {
        const fs::path d = dir.path();
        SchedulerData data;
        data.categories = {{10, W("Поп")}, {20, W("Рок")}, {30, W("Джинглы")}};
        data.songs = {
            {1, W("Звезда"), W("Кино"), 3, 25},  {2, "Moscow Calling", "Gorky Park", 4, 10},
            {3, "Bad", "Michael Jackson", 4, 7}, {4, W("Группа крови"), W("Кино"), 4, 45},
            {5, "Jingle", "Station", 0, 10},     {6, "Smooth Criminal", "Michael Jackson", 4, 17},
        };
        data.composers = {{1, W("Цой")}, {3, "M. Jackson"}};
        std::vector<PlayRow>& plays = data.plays;
        for (int i = 0; i < 4; ++i)
            plays.push_back({Day(2005, 3, 1 + i, 10), 1, 10});
        // Half an hour before midnight on 31 March. This must still count, so the period covers
        // the whole last day.
        plays.push_back({Day(2005, 3, 31, 23, 30), 4, 20}); // late on the last day
        plays.push_back({Day(2005, 3, 5), 2, 10});
        plays.push_back({Day(2005, 3, 6), 2, 10});
        for (int i = 0; i < 3; ++i)
            plays.push_back({Day(2005, 3, 10 + i), 3, 20});
        for (int i = 0; i < 5; ++i)
            plays.push_back({Day(2005, 3, 10 + i), 5, 30}); // jingles: category not ticked
        plays.push_back({Day(2005, 3, 20), 1, 30});         // not ticked either
        // These two plays of song 6 lie just outside March. The period tests rely on them to tell
        // the ranges apart.
        plays.push_back({Day(2005, 4, 1), 6, 10});          // next month
        plays.push_back({Day(2005, 2, 28, 23, 59), 6, 20}); // previous month
        WriteSchedulerFolder(d, data);

        accPath = (d / "assoc.db").string();
        CreateAccTable(accPath);
        // Station is not entered, so it stays undefined and is left out of both tables.
        ApplyAccChanges(accPath, {{W("Кино"), 0}, {"Gorky Park", 0}, {"Michael Jackson", 1}});
    }

    // Fixes March 2005 and this fixture's table. The caller adds the categories and the output
    // form.
    cli::Args Report(std::vector<std::string> extra) const
    {
        cli::Args a = {"report", "--folder", dir.str(),        "--month", "3",
                       "--year", "2005",     "--associations", accPath};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    TempFolder dir;
    std::string accPath;
};

// Categories come as "id<TAB>name", ordered by name rather than by id: 30 comes before 10 and 20.
TEST_F(ReportCommand, CategoriesInCheckListOrder)
{
    const CliResult r = RunCli({"categories", "--folder", dir.str()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "30\tДжинглы\n10\tПоп\n20\tРок\n");
}

TEST_F(ReportCommand, JsonReportOfTheMonth)
{
    // With categories 10 and 20 and valid tables, nothing may appear on standard error.
    const CliResult r = RunCli(Report({"--category", "10", "--category", "20", "--json"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Domestic: Gorky Park before Кино (Latin before Cyrillic); Группа крови
    // before Звезда. 4 x 3:25 = 13:40; totals 500 + 285 + 820 s = 00:26:45.
    EXPECT_EQ(r.out,
              "{\"domestic\": {\"rows\": ["
              "[\"Moscow Calling\", \"\", \"04:10\", 2, \"08:20\", \"Gorky Park\"], "
              "[\"Группа крови\", \"\", \"04:45\", 1, \"04:45\", \"Кино\"], "
              "[\"Звезда\", \"Цой\", \"03:25\", 4, \"13:40\", \"Кино\"]], "
              "\"total_time\": \"00:26:45\", \"total_count\": 7}, "
              "\"foreign\": {\"rows\": ["
              "[\"Bad\", \"M. Jackson\", \"04:07\", 3, \"12:21\", \"Michael Jackson\"]], "
              "\"total_time\": \"00:12:21\", \"total_count\": 3}, "
              "\"period\": {\"from\": \"2005-03-01\", \"to\": \"2005-03-31\"}, "
              "\"skipped\": {\"unclassified\": {\"plays\": 0, \"performers\": 0, \"by_performer\": []}, "
              "\"unknown_songs\": {\"plays\": 0, \"songs\": 0}}}\n");
}

TEST_F(ReportCommand, AllCategoriesAndAnEmptyGroup)
{
    // With the jingle category the undefined Station still stays out, while
    // Звезда gains its fifth play.
    CliResult r = RunCli(Report({"--all-categories", "--json"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("[\"Звезда\", \"Цой\", \"03:25\", 5, \"17:05\", \"Кино\"]"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"total_count\": 8}"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Jingle"), std::string::npos);

    // Only the foreign category's plays: the domestic table is empty.
    r = RunCli(Report({"--category", "20", "--json"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"domestic\": {\"rows\": [[\"Группа крови\""), std::string::npos) << r.out;
    // In April 2005 the only play is song 6 in category 10. With category 20 alone, both tables
    // are empty, and the totals are 00:00:00 and 0.
    r = RunCli({"report", "--folder", dir.str(), "--month", "4", "--year", "2005", "--associations", accPath,
                "--category", "20", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"domestic\": {\"rows\": [], \"total_time\": \"00:00:00\", \"total_count\": 0}, "
              "\"foreign\": {\"rows\": [], \"total_time\": \"00:00:00\", \"total_count\": 0}, "
              "\"period\": {\"from\": \"2005-04-01\", \"to\": \"2005-04-30\"}, "
              "\"skipped\": {\"unclassified\": {\"plays\": 0, \"performers\": 0, \"by_performer\": []}, "
              "\"unknown_songs\": {\"plays\": 0, \"songs\": 0}}}\n");
}

// Each period form reports its own days: the plays of song 6 (foreign) on
// 28 February and 1 April join the foreign table in the quarter and the
// year that hold them.
TEST_F(ReportCommand, PeriodForms)
{
    // foreignPlays is the foreign table's total_count. It counts the three March plays of song 3
    // plus any play of song 6 the period holds. For example, quarter 1 adds the 28 February play
    // (4), and the whole year adds both (5).
    struct Case {
        const char* what;
        std::vector<std::string> period;
        const char *from, *to;
        int foreignPlays;
    };
    const Case cases[] = {
        {"a month", {"--month", "3", "--year", "2005"}, "2005-03-01", "2005-03-31", 3},
        {"a quarter", {"--quarter", "1", "--year", "2005"}, "2005-01-01", "2005-03-31", 4},
        {"the next quarter", {"--year", "2005", "--quarter", "2"}, "2005-04-01", "2005-06-30", 1},
        {"a year", {"--year", "2005"}, "2005-01-01", "2005-12-31", 5},
        {"a range", {"--from", "2005-02-28", "--to", "2005-03-01"}, "2005-02-28", "2005-03-01", 1},
        {"one day", {"--to", "2005-04-01", "--from", "2005-04-01"}, "2005-04-01", "2005-04-01", 1},
        {"a range over years", {"--from", "2004-12-01", "--to", "2006-01-31"}, "2004-12-01", "2006-01-31", 5},
        {"given again, the last counts",
         {"--quarter", "2", "--quarter", "1", "--year", "2004", "--year", "2005"},
         "2005-01-01",
         "2005-03-31",
         4},
        {"--name=value", {"--quarter=1", "--year=2005"}, "2005-01-01", "2005-03-31", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cli::Args a = {"report", "--folder",   dir.str(), "--associations", accPath, "--category",
                       "10",     "--category", "20",      "--json"};
        a.insert(a.end(), c.period.begin(), c.period.end());
        const CliResult r = RunCli(a);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(
            r.out.find("\"period\": {\"from\": \"" + std::string(c.from) + "\", \"to\": \"" + c.to + "\"}"),
            std::string::npos)
            << r.out;
        // The search starts at the foreign table, so the total_count it finds is that table's and
        // not the domestic one.
        const std::string foreign = r.out.substr(r.out.find("\"foreign\""));
        EXPECT_NE(foreign.find("\"total_count\": " + std::to_string(c.foreignPlays) + "}"), std::string::npos)
            << foreign;
    }
}

// Exactly one period form; anything else is a usage error that names the
// conflict or what is missing.
TEST_F(ReportCommand, PeriodFormsThatAreRefused)
{
    // Every run here is complete except for its period, so the messages can only be about the
    // period options.
    const auto report = [&](std::vector<std::string> period) {
        cli::Args a = {"report", "--folder", dir.str(), "--associations", accPath, "--all-categories"};
        a.insert(a.end(), period.begin(), period.end());
        return a;
    };
    // Every case exits with 2. 4294969296 is 2^32 + 2000 and 4294967297 is 2^32 + 1, so both must
    // be refused as too large instead of being read as a 32-bit value that wraps. An invalid
    // --from is refused even when a valid one follows it.
    const std::vector<RefusedRun> cases = {
        {"no period", report({}), 2,
         "a report period is required: --month M --year Y, --quarter Q --year Y, --year Y, or "
         "--from YYYY-MM-DD --to YYYY-MM-DD"},
        {"month and quarter", report({"--month", "3", "--quarter", "1", "--year", "2005"}), 2,
         "--month and --quarter cannot be combined: give one period"},
        {"a range and a year", report({"--from", "2005-01-01", "--to", "2005-02-01", "--year", "2005"}), 2,
         "--from and --year cannot be combined"},
        {"a range and a month", report({"--month", "3", "--from", "2005-01-01", "--to", "2005-02-01"}), 2,
         "--from and --month cannot be combined"},
        {"an end and a quarter", report({"--to", "2005-02-01", "--quarter", "1"}), 2,
         "--to and --quarter cannot be combined"},
        {"a month without its year", report({"--month", "3"}), 2, "--month needs --year YYYY"},
        {"a quarter without its year", report({"--quarter", "2"}), 2, "--quarter needs --year YYYY"},
        {"a start without an end", report({"--from", "2005-01-01"}), 2, "--from needs --to YYYY-MM-DD"},
        {"an end without a start", report({"--to", "2005-01-01"}), 2, "--to needs --from YYYY-MM-DD"},
        {"backwards", report({"--from", "2005-03-02", "--to", "2005-03-01"}), 2,
         "the period's last day --to 2005-03-01 lies before its first day --from 2005-03-02"},
        {"no such day", report({"--from", "2005-02-29", "--to", "2005-03-01"}), 2,
         "option --from needs a day YYYY-MM-DD of the years 0001 to 9999, not \"2005-02-29\""},
        {"another day form", report({"--from", "2005-02-01", "--to", "01.03.2005"}), 2,
         "option --to needs a day YYYY-MM-DD of the years 0001 to 9999, not \"01.03.2005\""},
        {"a bad day given first", report({"--from", "x", "--from", "2005-02-01", "--to", "2005-03-01"}), 2,
         "option --from needs a day"},
        {"month 13", report({"--month", "13", "--year", "2005"}), 2, "--month must be 1 to 12, not 13"},
        {"month 0", report({"--month", "0", "--year", "2005"}), 2, "--month must be 1 to 12, not 0"},
        {"quarter 5", report({"--quarter", "5", "--year", "2005"}), 2, "--quarter must be 1 to 4, not 5"},
        {"quarter 0", report({"--quarter", "0", "--year", "2005"}), 2, "--quarter must be 1 to 4, not 0"},
        {"a year that wraps to 2000 as 32 bits", report({"--month", "1", "--year", "4294969296"}), 2,
         "--year must be 1 to 9999, not 4294969296"},
        {"a month that wraps to 1 as 32 bits", report({"--month", "4294967297", "--year", "2005"}), 2,
         "--month must be 1 to 12, not 4294967297"},
        {"year 0", report({"--year", "0"}), 2, "--year must be 1 to 9999, not 0"},
        {"year 10000", report({"--quarter", "1", "--year", "10000"}), 2,
         "--year must be 1 to 9999, not 10000"},
        {"a quarter that is no number", report({"--quarter", "I", "--year", "2005"}), 2,
         "option --quarter needs a whole number, not \"I\""},
        {"an empty --quarter", report({"--quarter", "", "--year", "2005"}), 2,
         "option --quarter needs a value"},
        {"an empty --from", report({"--from", "", "--to", "2005-03-01"}), 2, "option --from needs a value"},
        {"an empty --to", report({"--from", "2005-03-01", "--to", ""}), 2, "option --to needs a value"},
    };
    ExpectRefused(cases);
    // The usage that follows the message shows the period forms.
    const CliResult r = RunCli(report({"--month", "3"}));
    EXPECT_NE(r.err.find("PERIOD: --month 1..12 --year YYYY | --quarter 1..4 --year YYYY | --year YYYY\n"
                         "               | --from YYYY-MM-DD --to YYYY-MM-DD (both days included)"),
              std::string::npos)
        << r.err;
}

// The hand-worked station: the JSON and the text tell what was left out of
// March 2025, and only that.
TEST(ReportCommandLeftOut, JsonAndTextTellWhatWasLeftOut)
{
    TempFolder dir;
    // The shared station of March 2025 also drives the plays command's tests, so both suites count
    // the same left-out plays.
    WriteSchedulerFolder(dir.path(), velt::testing::LeftOutStation());
    const std::string acc = (dir.path() / "assoc.db").string();
    CreateAccTable(acc);
    ApplyAccChanges(acc, {{W("Кино"), 0}, {"Michael Jackson", 1}, {"Garage Band", 0}});
    // Classifying a performer and then storing -1 returns it to undefined. It then counts among
    // the unclassified, with 2 plays.
    ApplyAccChanges(acc, {{"Garage Band", -1}}); // classified, then set back to undefined
    const cli::Args args = {"report", "--folder",       dir.str(), "--month",    "3",  "--year",
                            "2025",   "--associations", acc,       "--category", "10", "--category",
                            "20"};

    cli::Args json = args;
    json.push_back("--json");
    CliResult r = RunCli(json);
    ASSERT_EQ(r.code, 0) << r.err;
    // Only the part from the period on is compared whole, because the tables are checked
    // separately below.
    const std::size_t period = r.out.find(", \"period\"");
    ASSERT_NE(period, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(period),
              ", \"period\": {\"from\": \"2025-03-01\", \"to\": \"2025-03-31\"}, "
              "\"skipped\": {\"unclassified\": {\"plays\": 11, \"performers\": 4, \"by_performer\": "
              "[[\"Station\", 5], [\"Garage Band\", 2], [\"Ghost\", 2], [\"Гость\", 2]]}, "
              "\"unknown_songs\": {\"plays\": 6, \"songs\": 4}}}\n");
    // The tables hold the counted plays: Звезда 3 times, Bad twice.
    EXPECT_NE(r.out.find("\"total_count\": 3}, \"foreign\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"total_count\": 2}, \"period\""), std::string::npos) << r.out;

    // The text form prints one tab-separated line each for the domestic and foreign tables, the
    // period and the two skipped kinds. Each skipped line gives the plays and then the number of
    // performers or songs.
    r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Отечественное\t3\t00:10:15\n"
                     "Зарубежное\t2\t00:08:14\n"
                     "Период\t2025-03-01\t2025-03-31\n"
                     "Пропущено: неклассифицированные исполнители\t11\t4\n"
                     "Пропущено: песни не из каталога\t6\t4\n");
}

TEST_F(ReportCommand, RefusalsAndFailures)
{
    // The setup builds one bad input of each kind: an empty folder, an existing output file, a
    // missing folder, a file given as a folder, a folder whose category table has no rows, and a
    // zero-byte association file.
    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty);
    const std::string existing = (dir.path() / "old.xlsx").string();
    std::ofstream(existing) << "keep me";
    const std::string missing = (dir.path() / "no-such-folder").string();
    const std::string aFile = (dir.path() / "Song.DB").string();
    const fs::path noCategories = dir.path() / "no-categories";
    SchedulerData none;
    WriteSchedulerFolder(noCategories, none);
    const std::string emptyAcc = (dir.path() / "empty.db").string();
    std::ofstream(emptyAcc).close();
    // Everything is valid except the folder, so each failure can only come from the folder.
    const auto withFolder = [&](const std::string& folder) {
        return cli::Args{"report", "--folder", folder,           "--month", "3",
                         "--year", "2005",     "--associations", accPath,   "--all-categories"};
    };
    // The empty option comes last, after a complete command line, so the refusal can only be about
    // its empty value.
    const auto emptyValue = [&](const std::string& option) {
        cli::Args a = Report({"--all-categories"});
        a.insert(a.end(), {option, ""});
        return a;
    };
    const std::vector<RefusedRun> cases = {
        {"no period",
         {"report", "--folder", dir.str(), "--all-categories"},
         2,
         "a report period is required"},
        {"month 13", Report({"--month", "13", "--all-categories"}), 2, "--month"},
        {"both category modes", Report({"--category", "10", "--all-categories"}), 2, "--all-categories"},
        {"no categories", Report({}), 2, "--all-categories"},
        {"bad number", Report({"--category", "ten"}), 2, "whole number"},
        {"unknown option", Report({"--all-categories", "--frobnicate"}), 2, "--frobnicate"},
        {"unknown category", Report({"--category", "77"}), 1, "category 77"},
        {"missing association table",
         {"report", "--folder", dir.str(), "--month", "3", "--year", "2005", "--associations",
          (dir.path() / "none.db").string(), "--all-categories"},
         1,
         "none.db"},
        {"no Category.DB", withFolder(empty.string()), 1, "empty has no Category.DB"},
        {"missing folder", withFolder(missing), 1, "no-such-folder does not exist"},
        {"folder is a file", withFolder(aFile), 1, "Song.DB is not a folder"},
        {"Category.DB without rows", withFolder(noCategories.string()), 1, "Category.DB lists no categories"},
        {"association table is a folder",
         {"report", "--folder", dir.str(), "--month", "3", "--year", "2005", "--associations", empty.string(),
          "--all-categories"},
         1,
         "empty is a folder"},
        {"association table is an empty file",
         {"report", "--folder", dir.str(), "--month", "3", "--year", "2005", "--associations", emptyAcc,
          "--all-categories"},
         1,
         "empty.db is an empty file"},
        {"existing output", Report({"--all-categories", "--output", existing}), 1, "--force"},
        {"categories without folder", {"categories"}, 2, "--folder"},
        {"categories of a missing folder",
         {"categories", "--folder", missing},
         1,
         "no-such-folder does not exist"},
        {"categories without Category.DB",
         {"categories", "--folder", empty.string()},
         1,
         "has no Category.DB"},
        {"categories of a file", {"categories", "--folder", aFile}, 1, "is not a folder"},
        {"categories, empty folder name", {"categories", "--folder", ""}, 2, "empty"},
        {"empty --folder", emptyValue("--folder"), 2, "--folder needs a value, not an empty text"},
        {"empty --month", emptyValue("--month"), 2, "--month needs a value"},
        {"empty --year", emptyValue("--year"), 2, "--year needs a value"},
        {"empty --category", emptyValue("--category"), 2, "--category needs a value"},
        {"empty --associations", emptyValue("--associations"), 2,
         "--associations needs a value, not an empty"},
        {"empty --template", emptyValue("--template"), 2, "--template needs a value, not an empty"},
        {"empty --output", emptyValue("--output"), 2, "--output needs a value, not an empty"},
        {"unknown sub-command", {"frobnicate"}, 2, "unknown sub-command \"frobnicate\""},
        {"unknown option", {"--frobnicate"}, 2, "unknown option \"--frobnicate\""},
        {"help with more", {"--help", "--frobnicate"}, 2, "--frobnicate"},
        {"version with more", {"--version", "report"}, 2, "takes no further arguments"},
    };
    // After all the refused runs, the existing output file must still hold its first line. No
    // refusal may have written to it.
    ExpectRefused(cases);
    std::ifstream in(existing);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
}

TEST_F(ReportCommand, MissingSongTableAndMissingComposers)
{
    // Without the song table the run fails with 1 and prints nothing on standard output. The
    // message gives the folder with its trailing separator.
    fs::remove(dir.path() / "Song.DB");
    CliResult r = RunCli(Report({"--all-categories", "--json"}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Не найдена база песен " + Add_PathSlash(dir.str()) + "Song.DB"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");

    SchedulerData data;
    // Only the song table is rewritten, with song 1 alone. The four expected plays at 13:40 come
    // from the play log SetUp wrote. The composer table is then removed: that is only a warning,
    // the run still succeeds and the composer column is empty.
    data.writeCategories = data.writeComposers = data.writeHistory = false;
    data.songs = {{1, W("Звезда"), W("Кино"), 3, 25}};
    WriteSchedulerFolder(dir.path(), data);
    fs::remove(dir.path() / "SongComposer.DB");
    r = RunCli(Report({"--category", "10", "--json"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Не найдена база авторов песен. "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[\"Звезда\", \"\", \"03:25\", 4, \"13:40\", \"Кино\"]"), std::string::npos)
        << r.out;
}

TEST_F(ReportCommand, DamagedPlayLogFailsWithItsName)
{
    // The play log is overwritten with plain text. The failure must name that file and leave
    // standard output empty.
    std::ofstream(dir.path() / "SongHistory.DB", std::ios::trunc) << "not a table";
    const CliResult r = RunCli(Report({"--all-categories", "--json"}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("SongHistory.DB"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// What an independent reader (openpyxl) finds in the written workbook: per
// sheet the caption, the titles and performers of the table rows, and the
// total count, each found through the workbook's defined names.
std::string ReadBack(const std::string& xlsx)
{
    // The script finds every cell through the workbook's defined names, whose form is
    // "'Sheet'!$B$5". Prefix N is read before I. Rows run from the table's first row until the
    // total-count row or an empty title. Each row prints the title from the column after the
    // table's and the performer from seven columns after it.
    const std::string script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
names = {d.name: d.attr_text for d in wb.defined_names.definedName}
def cell(name):
    sheet, ref = names[name].rsplit('!', 1)
    ws = wb[sheet.strip("'")]
    return ws, ws[ref.replace('$', '')]
for p in ('N', 'I'):
    ws, cap = cell(p + '_OutDate')
    print(cap.value)
    ws, t = cell(p + '_Table')
    _, cnt = cell(p + '_TotalCount')
    r = t.row
    while r < cnt.row and ws.cell(r, t.column + 1).value:
        print(ws.cell(r, t.column + 1).value, '/', ws.cell(r, t.column + 7).value)
        r += 1
    print('total', cnt.value)
)PY";
    const fs::path py = fs::path(xlsx).parent_path() / "readback.py";
    const fs::path txt = fs::path(xlsx).parent_path() / "readback.txt";
    std::ofstream(py) << script;
    // Paths are quoted with single quotes for the shell, and both output streams go to the text
    // file. A non-zero result puts "python failed: " before what the script printed.
    const std::string cmd =
        "/usr/bin/python3 '" + py.string() + "' '" + xlsx + "' > '" + txt.string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    return (rc == 0 ? "" : "python failed: ") + testing::ReadBytes(txt);
}

TEST_F(ReportCommand, OutputWritesTheWorkbookAndRefusesToReplaceWithoutForce)
{
    const std::string templ = std::string(VELT_SOURCE_DIR) + "/output/template/VELT_Report.xltx";
    ASSERT_TRUE(fs::exists(templ));
    const std::string xlsx = (dir.path() / "report.xlsx").string();
    CliResult r =
        RunCli(Report({"--category", "10", "--category", "20", "--template", templ, "--output", xlsx}));
    ASSERT_EQ(r.code, 0) << r.err;
    // Writing the workbook still prints the text summary on standard output, with the same totals
    // as the JSON run.
    EXPECT_EQ(r.out, "Отечественное\t7\t00:26:45\nЗарубежное\t3\t00:12:21\nПериод\t2005-03-01\t2005-03-31\n"
                     "Пропущено: неклассифицированные исполнители\t0\t0\n"
                     "Пропущено: песни не из каталога\t0\t0\n");
    const bool canRead = testing::HaveOpenpyxl();
    if (canRead) {
        EXPECT_EQ(ReadBack(xlsx), "за Март месяц (квартал) 2005 г.\n"
                                  "Moscow Calling / Gorky Park\n"
                                  "Группа крови / Кино\n"
                                  "Звезда / Кино\n"
                                  "total 7\n"
                                  "за Март месяц (квартал) 2005 г.\n"
                                  "Bad / Michael Jackson\n"
                                  "total 3\n");
    }

    // Reads the file again at each call, so before and after can be compared.
    const auto bytes = [&] { return testing::ReadBytes(xlsx); };
    const std::string before = bytes();
    // Without --force an existing file is refused with exit code 1, and its bytes must stay
    // unchanged.
    r = RunCli(Report({"--category", "20", "--template", templ, "--output", xlsx}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_TRUE(bytes() == before) << "the workbook was replaced without --force";

    // With --force the workbook is replaced. Now only category 20 is counted, so the domestic
    // sheet holds a single play.
    r = RunCli(Report({"--category", "20", "--template", templ, "--output", xlsx, "--force"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(bytes() != before) << "the workbook was not replaced with --force";
    if (canRead) {
        EXPECT_NE(ReadBack(xlsx).find("Группа крови / Кино\ntotal 1\n"), std::string::npos) << ReadBack(xlsx);
    }
}

TEST_F(ReportCommand, MissingTemplateWritesNothingAndFails)
{
    const std::string xlsx = (dir.path() / "report.xlsx").string();
    // The template is checked before anything runs, so no output file is created and standard
    // output stays empty.
    const CliResult r = RunCli(
        Report({"--all-categories", "--template", (dir.path() / "none.xltx").string(), "--output", xlsx}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the report template " + (dir.path() / "none.xltx").string() + " does not exist"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << "the run went ahead without its template";
    EXPECT_FALSE(fs::exists(xlsx));
}

// Every command checks that its output arrived: nothing, or only a part of
// it, is a failure with a message, never a success.
TEST_F(ReportCommand, OutputThatCannotBeWrittenIsAFailure)
{
    const std::string tsv = (dir.path() / "in.tsv").string();
    // An existing file for classify --import to read, so its failure can only come from the
    // output.
    std::ofstream(tsv) << "ABBA\t1\n";
    const std::vector<std::pair<const char*, cli::Args>> commands = {
        {"categories", {"categories", "--folder", dir.str()}},
        {"report", Report({"--all-categories"})},
        {"report --json", Report({"--all-categories", "--json"})},
        {"classify --export", {"classify", "--associations", accPath, "--export"}},
        {"classify --import", {"classify", "--associations", accPath, "--import", tsv}},
        {"--help", {"--help"}},
        {"--version", {"--version"}},
    };
    for (const auto& [what, args] : commands) {
        for (const std::size_t room : {0, 5}) {
            SCOPED_TRACE(std::string(what) + ", room for " + std::to_string(room) + " bytes");
            FullOutput full(room);
            std::ostream out(&full);
            std::ostringstream err;
            // cli::Run is called in-process with the stream over FullOutput, so the exit code is
            // its return value. Each command, including --help and --version, must return 1 and
            // say so on standard error.
            EXPECT_EQ(cli::Run(args, out, err), 1) << err.str();
            EXPECT_NE(err.str().find("cannot write the output"), std::string::npos) << err.str();
        }
    }
}

// --force replaces a regular file, or the regular file a link leads to;
// anything else at the name but a folder (which takes a new file, see the
// plays command's tests) is refused before the run and left as it was, and
// no temporary file stays behind.
TEST_F(ReportCommand, ForceReplacesOnlyRegularFiles)
{
#ifdef _WIN32
    GTEST_SKIP() << "named pipes, sockets and symbolic links are POSIX things";
#else
    const std::string templ = std::string(VELT_SOURCE_DIR) + "/output/template/VELT_Report.xltx";
    const fs::path d = dir.path();
    // Every save passes --force, so each refusal below comes from the kind of file at the path and
    // not from its existence.
    const auto save = [&](const fs::path& to) {
        return RunCli(Report({"--category", "20", "--template", templ, "--output", to.string(), "--force"}));
    };

    // Through a link: the link stays, its file gets the workbook and keeps
    // its permissions.
    std::ofstream(d / "real.xlsx") << "keep me";
    // The mode is narrowed to owner read and write, so the check after the save shows the replaced
    // file keeps it.
    fs::permissions(d / "real.xlsx", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.xlsx", d / "link.xlsx");
    CliResult r = save(d / "link.xlsx");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(d / "link.xlsx"));
    EXPECT_EQ(fs::read_symlink(d / "link.xlsx"), "real.xlsx");
    // An xlsx workbook is a ZIP archive, so the target of the link must now begin with "PK".
    EXPECT_EQ(testing::ReadBytes(d / "real.xlsx").substr(0, 2), "PK");
    EXPECT_EQ(fs::status(d / "real.xlsx").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        const char* what;
        fs::path path;
        const char* errPart;
    };
    std::vector<Case> cases;
    ASSERT_EQ(::mkfifo((d / "fifo.xlsx").c_str(), 0644), 0);
    cases.push_back({"FIFO", d / "fifo.xlsx", "is a FIFO"});
    fs::create_symlink("fifo.xlsx", d / "to-fifo.xlsx");
    cases.push_back({"link to a FIFO", d / "to-fifo.xlsx", "is a FIFO"});
    fs::create_symlink("nowhere.xlsx", d / "dangling.xlsx");
    cases.push_back({"link that leads nowhere", d / "dangling.xlsx", "leads to no file"});
    {
        // Binding a Unix socket creates a socket file at the path, and closing the descriptor
        // leaves that file in place. The path must fit sun_path, including its terminating zero,
        // or bind cannot be given it.
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(sock, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string name = (d / "socket.xlsx").string();
        ASSERT_LT(name.size(), sizeof addr.sun_path);
        std::copy(name.begin(), name.end(), addr.sun_path);
        ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(sock);
        cases.push_back({"socket", d / "socket.xlsx", "is a socket"});
    }
    // A device node of its own (the numbers of /dev/full) needs the right to
    // make one; without it that case is left out.
    if (::mknod((d / "device.xlsx").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        cases.push_back({"character device", d / "device.xlsx", "is a character device"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // lstat does not follow links. For the link cases, mode, inode and device numbers are
        // those of the link itself, so the link must not be replaced.
        struct stat before {
        }, after{};
        ASSERT_EQ(::lstat(c.path.c_str(), &before), 0);
        r = save(c.path);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.path.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "the refusal came only after the run";
        ASSERT_EQ(::lstat(c.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    // The dangling link must still lead to the same name, and the refused save must not have
    // created that file.
    EXPECT_EQ(fs::read_symlink(d / "dangling.xlsx"), "nowhere.xlsx");
    EXPECT_FALSE(fs::exists(d / "nowhere.xlsx"));
    // The folder must hold no leftover dot-file from a temporary write.
    EXPECT_EQ(DotFiles(d), std::vector<std::string>{});

    // Without --force a link that leads nowhere is still something there.
    r = RunCli(Report({"--category", "20", "--template", templ, "--output", (d / "dangling.xlsx").string()}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(d / "nowhere.xlsx"));
#endif
}

// A relative --template is found from the working folder first; a bare name
// that is not there comes from the program's folder (where the build puts
// the default template next to this test program).
TEST_F(ReportCommand, RelativeTemplateIsTakenFromTheWorkingFolderFirst)
{
    const fs::path templ = fs::path(VELT_SOURCE_DIR) / "output/template/VELT_Report.xltx";
    // The build places the default template next to this test program; the bare-name case relies
    // on it.
    ASSERT_TRUE(fs::exists(fs::path(cli::ProgramPath()).parent_path() / "VELT_Report.xltx"));
    const fs::path work = dir.path() / "work";
    fs::create_directories(work / "sub");
    fs::copy_file(templ, work / "sub" / "station.xltx");
    fs::copy_file(templ, work / "station.xltx");
    // From here relative paths resolve against work; the existence check on work / xlsx at the end
    // relies on this.
    InFolder in(work);
    struct Case {
        const char* templateArg;
        int code;
        std::string errPart;
    };
    const Case cases[] = {
        {"sub/station.xltx", 0, ""},
        {"station.xltx", 0, ""},
        {"./station.xltx", 0, ""},
        {"VELT_Report.xltx", 0, ""}, // only next to the program
        {"sub/VELT_Report.xltx", 1,
         Utf8FromPath((fs::path("sub") / "VELT_Report.xltx").make_preferred()) + " does not exist"},
        {"none.xltx", 1, "none.xltx does not exist"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateArg);
        // Each case writes a new file name, so an earlier success cannot turn a later run into a
        // refusal for an existing file.
        const std::string xlsx = "out" + std::to_string(++n) + ".xlsx";
        const CliResult r =
            RunCli(Report({"--category", "20", "--template", c.templateArg, "--output", xlsx}));
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(work / xlsx), c.code == 0);
    }
}

TEST_F(ReportCommand, TemplateWithoutTheReportsNamesFails)
{
    // A workbook with names of its own, none of them the report's.
    const std::string templ = std::string(VELT_SOURCE_DIR) + "/excel/tests/data/features.xlsx";
    ASSERT_TRUE(fs::exists(templ));
    const std::string xlsx = (dir.path() / "report.xlsx").string();
    const CliResult r = RunCli(Report({"--all-categories", "--template", templ, "--output", xlsx}));
    EXPECT_EQ(r.code, 1);
    // Named as the program names it: in full.
    const std::string shown = Utf8FromPath(fs::absolute(PathFromUtf8(templ)));
    EXPECT_NE(r.err.find("velt-report: the template " + shown + " has none of the report's names"),
              std::string::npos)
        << r.err;
    // Besides the template, the error names the output file as holding no report data.
    EXPECT_NE(r.err.find(xlsx + " holds no report data"), std::string::npos) << r.err;
}

} // namespace
} // namespace velt
