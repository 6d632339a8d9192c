// The "performers" sub-command: the performers as the window's lists hold
// them, and with a period the same performers and plays as the window's
// on-air mode shows, which are the plays the report counts or leaves out.
#include "app/cli/Cli.h"
#include "app/tests/CliTestTools.h"
#include "app/tests/FakeFormControls.h"
#include "classify/AssociationStore.h"
#include "support/Engine.h"
#include "support/Text.h"
#include "tests/support/LeftOutStation.h"
#include "tests/support/SchedulerFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

namespace velt {
namespace {

namespace fs = std::filesystem;
using velt::testing::CliResult;
using velt::testing::ExpectRefused;
using velt::testing::FullOutput;
using velt::testing::RefusedRun;
using velt::testing::RunCli;

// The hand-worked station with Кино domestic and Michael Jackson foreign.
class PerformersCommand : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary folder holding the hand-worked station and an association
    // table beside it, so the command and the report below read the very same files.
    void SetUp() override
    {
        testing::WriteSchedulerFolder(dir.path(), testing::LeftOutStation());
        acc = (dir.path() / "assoc.db").string();
        // The table has to exist before ApplyAccChanges writes rows into it; an association table
        // that does not exist is refused, as the last case in RefusalsAndFailures shows.
        CreateAccTable(acc);
        // Value 0 puts a performer in the domestic group and 1 in the foreign group; a performer
        // without a row prints -1, as the expected outputs below show. The Cyrillic name goes
        // through Utf8ToCp1251 before it is stored.
        ApplyAccChanges(acc, {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}});
    }
    // Builds the argument list against this fixture's folder and table and appends the test's own
    // options, e.g. {"--group", "domestic"} gives performers --folder DIR --associations ACC
    // --group domestic.
    cli::Args Performers(std::vector<std::string> extra) const
    {
        cli::Args a = {"performers", "--folder", dir.str(), "--associations", acc};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    testing::TempFolder dir;
    std::string acc;
};

// A performer's name holding a tab, a line end or a backslash is written
// with \t, \r, \n or \\\\ in their place, as classify --export writes it;
// other names as they are.
TEST(PerformersCommandNames, TabsLineEndsAndBackslashesAreEscaped)
{
    testing::TempFolder dir;
    testing::SchedulerData data;
    data.categories = {{10, "Pop"}};
    // Each of the first three names holds characters that must be escaped; Plain checks that other
    // names pass through unchanged.
    data.songs = {{1, "One", "Tab\there", 3, 0},
                  {2, "Two", "CR\rLF\n", 3, 0},
                  {3, "Three", "AC\\DC", 3, 0},
                  {4, "Four", "Plain", 3, 0}};
    testing::WriteSchedulerFolder(dir.path(), data);
    const std::string acc = (dir.path() / "assoc.db").string();
    CreateAccTable(acc);
    // Only the name with the tab gets a row, so the output shows that an escaped name still
    // carries its group.
    ApplyAccChanges(acc, {{"Tab\there", 1}});
    const CliResult r = RunCli({"performers", "--folder", dir.str(), "--associations", acc});
    ASSERT_EQ(r.code, 0) << r.err;
    // The lines come sorted by name, each a name, a tab and a group. In this C++ literal
    // "AC\\\\DC" is the text AC\\DC, the backslash doubled.
    EXPECT_EQ(r.out, "AC\\\\DC\t-1\nCR\\rLF\\n\t-1\nPlain\t-1\nTab\\there\t1\n");
}

TEST_F(PerformersCommand, EveryPerformerWithItsGroupInTheListsOrder)
{
    CliResult r = RunCli(Performers({}));
    ASSERT_EQ(r.code, 0) << r.err;
    // Without a period each line holds only the name and the group. Latin names sort before
    // Cyrillic ones, so Гость and Кино come last.
    EXPECT_EQ(r.out, "Garage Band\t-1\nGhost\t-1\nMichael Jackson\t1\nStation\t-1\nГость\t-1\nКино\t0\n");
    EXPECT_EQ(r.err, "");
    // Each --group value keeps the lines of the full listing with one group number: undefined -1,
    // domestic 0 and foreign 1.
    const std::pair<const char*, const char*> groups[] = {
        {"undefined", "Garage Band\t-1\nGhost\t-1\nStation\t-1\nГость\t-1\n"},
        {"domestic", "Кино\t0\n"},
        {"foreign", "Michael Jackson\t1\n"},
    };
    for (const auto& [group, lines] : groups) {
        r = RunCli(Performers({"--group", group}));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, lines) << group;
    }
}

// Two performers whose names differ only past the 64 characters kept: both
// cut names without a period (the lists' designed duplicates), the name once
// with its plays, those of both, with one.
TEST(PerformersCommandCutNames, ACutNameWithPlaysIsPrintedOnce)
{
    testing::TempFolder dir;
    // A stem of 64 L's plus a differing last letter: both names cut to the same 64 characters.
    const std::string stem(64, 'L');
    testing::SchedulerData d;
    d.categories = {{1, "Pop"}};
    d.songs = {{1, "S1", stem + "A", 3, 0}, {2, "S2", stem + "B", 3, 0}, {3, "S3", "Other", 3, 0}};
    // Read against the counts expected below, the plays in March 2025 are song 1 once, song 2
    // twice and song 3 once.
    d.plays = {{DateSerial(2025, 3, 3), 1, 1},
               {DateSerial(2025, 3, 4), 2, 1},
               {DateSerial(2025, 3, 5), 2, 1},
               {DateSerial(2025, 3, 6), 3, 1}};
    testing::WriteSchedulerFolder(dir.path(), d);
    const std::string acc = (dir.path() / "assoc.db").string();
    CreateAccTable(acc);
    CliResult r = RunCli({"performers", "--folder", dir.str(), "--associations", acc});
    ASSERT_EQ(r.code, 0) << r.err;
    // Without a period both cut names print as separate lines, each with group -1.
    EXPECT_EQ(r.out, stem + "\t-1\n" + stem + "\t-1\nOther\t-1\n");
    r = RunCli({"performers", "--folder", dir.str(), "--associations", acc, "--month", "3", "--year", "2025",
                "--all-categories"});
    ASSERT_EQ(r.code, 0) << r.err;
    // With March and every category the two cut names merge into one line with 1 + 2 = 3 plays. A
    // third column carries the plays.
    EXPECT_EQ(r.out, stem + "\t-1\t3\nOther\t-1\t1\n");
}

TEST_F(PerformersCommand, WithAPeriodThosePlayedAndTheirPlays)
{
    // With a period only the performers played in it are listed, and a third column gives their
    // plays in the chosen categories.
    CliResult r =
        RunCli(Performers({"--month", "3", "--year", "2025", "--category", "10", "--category", "20"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Garage Band\t-1\t2\nGhost\t-1\t2\nMichael Jackson\t1\t2\nStation\t-1\t5\n"
                     "Гость\t-1\t2\nКино\t0\t3\n");
    // The first quarter with every category widens the counts: Garage Band goes from 2 to 3 plays
    // and Station from 5 to 8.
    r = RunCli(Performers({"--quarter", "1", "--year", "2025", "--all-categories", "--group", "undefined"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Garage Band\t-1\t3\nGhost\t-1\t2\nStation\t-1\t8\nГость\t-1\t2\n");
    // An explicit --from/--to range works as a period too; in April only Station was played in
    // category 10.
    r = RunCli(Performers({"--from", "2025-04-01", "--to", "2025-04-30", "--category", "10"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Station\t-1\t1\n");
    r = RunCli(Performers({"--month", "5", "--year", "2025", "--all-categories"}));
    ASSERT_EQ(r.code, 0) << r.err;
    // A period with no plays prints nothing at all and still exits with 0.
    EXPECT_EQ(r.out, ""); // nobody was played
}

// The undefined performers with a period are exactly those whose plays the
// report leaves out, with the same plays, for every period and ticking.
TEST_F(PerformersCommand, TheUndefinedOnesAreWhatTheReportLeavesOut)
{
    // Each run pairs a period with a choice of categories; --year alone means the whole year.
    const std::vector<std::vector<std::string>> runs = {
        {"--month", "3", "--year", "2025", "--category", "10", "--category", "20"},
        {"--month", "3", "--year", "2025", "--all-categories"},
        {"--quarter", "1", "--year", "2025", "--category", "20"},
        {"--year", "2025", "--category", "30"},
    };
    for (const auto& period : runs) {
        std::string shown;
        for (const auto& w : period)
            shown += w + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> undefined = period;
        undefined.insert(undefined.end(), {"--group", "undefined"});
        // The same options plus --group undefined give the lines to compare with the report.
        const CliResult listed = RunCli(Performers(undefined));
        ASSERT_EQ(listed.code, 0) << listed.err;
        std::map<std::string, std::string> fromList;
        std::istringstream lines(listed.out);
        // Each line maps its name, before the first tab, to its plays, after the last tab; the
        // group column in between is skipped.
        for (std::string line; std::getline(lines, line);)
            fromList[line.substr(0, line.find('\t'))] = line.substr(line.rfind('\t') + 1);

        // The report reads the same folder and table and prints JSON, whose
        // skipped.unclassified.by_performer holds [name, plays] pairs.
        cli::Args report = {"report", "--folder", dir.str(), "--associations", acc, "--json"};
        report.insert(report.end(), period.begin(), period.end());
        const CliResult json = RunCli(report);
        ASSERT_EQ(json.code, 0) << json.err;
        std::map<std::string, std::string> skipped;
        const nlohmann::json parsed = nlohmann::json::parse(json.out);
        // The plays are turned into text so that the two maps compare entry by entry.
        for (const auto& p : parsed.at("skipped").at("unclassified").at("by_performer"))
            skipped[p[0].get<std::string>()] = std::to_string(p[1].get<std::int64_t>());
        // If the report left nothing out, the comparison would pass on two empty maps, so every
        // run must skip some plays.
        EXPECT_FALSE(skipped.empty());
        EXPECT_EQ(fromList, skipped) << json.out;
    }
}

// With a period the command lists exactly what the window's on-air mode
// shows, list by list.
TEST_F(PerformersCommand, TheSameAsTheOnAirMode)
{
    testing::FormFixture f;
    // The table is copied under the name the window's folder uses, so the window classifies with
    // the same rows as the command.
    fs::copy_file(acc, f.dir / "velt-report.db");
    f.writeSettings("[Setting]\nBasepath=" + dir.str() + "\n");
    f.start();
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    f.RXCategory.setChecked(0, true); // Джинглы (30)
    f.RXCategory.setChecked(2, true); // Рок (20)
    // Index 12 of the month box picks the first quarter, matching --quarter 1 below.
    f.CBMonth.selected = 12;          // the first quarter
    f.RXYear.number = 2025;
    f.form->SetOnAir(true);
    const CliResult r =
        RunCli(Performers({"--quarter", "1", "--year", "2025", "--category", "30", "--category", "20"}));
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> byList[3];
    std::istringstream lines(r.out);
    // Each line is a name, a group and plays, separated by tabs. The group -1, 0 or 1, plus one,
    // picks list 0, 1 or 2, and the line is rebuilt in the window's "name (plays)" form.
    for (std::string line; std::getline(lines, line);) {
        const std::size_t t1 = line.find('\t'), t2 = line.rfind('\t');
        byList[std::stoi(line.substr(t1 + 1, t2 - t1 - 1)) + 1].push_back(line.substr(0, t1) + " (" +
                                                                          line.substr(t2 + 1) + ")");
    }
    // If the undefined list were empty, the comparisons could pass on empty lists.
    ASSERT_FALSE(byList[0].empty());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(f.LB[k].shown(), byList[k]) << "list " << k;
}

TEST_F(PerformersCommand, RefusalsAndFailures)
{
    // A folder holding only the category table, so that the run fails with "has no Song.DB".
    const fs::path noSongs = dir.path() / "no-songs";
    testing::SchedulerData onlyCategories;
    onlyCategories.categories = {{1, "Pop"}};
    onlyCategories.writeSongs = onlyCategories.writeComposers = onlyCategories.writeHistory = false;
    testing::WriteSchedulerFolder(noSongs, onlyCategories);
    const fs::path damaged = dir.path() / "damaged";
    testing::WriteSchedulerFolder(damaged, testing::LeftOutStation());
    // Truncating the play log leaves the songs readable, so only a run with a period fails on it.
    std::ofstream(damaged / "SongHistory.DB", std::ios::binary | std::ios::trunc) << "damaged";
    const std::string d = dir.str();
    // Wrong use of options exits with 2 and a failure with the files exits with 1; each case names
    // text that its error message must contain.
    const std::vector<RefusedRun> cases = {
        {"no folder", {"performers"}, 2, "--folder DIR is required"},
        {"categories without a period",
         {"performers", "--folder", d, "--category", "10"},
         2,
         "needs a period"},
        {"all categories without a period",
         {"performers", "--folder", d, "--all-categories"},
         2,
         "needs a period"},
        {"a period without categories",
         {"performers", "--folder", d, "--month", "3", "--year", "2025"},
         2,
         "either --category ID"},
        {"both ways of categories",
         {"performers", "--folder", d, "--year", "2025", "--category", "10", "--all-categories"},
         2,
         "either --category ID"},
        {"two periods",
         {"performers", "--folder", d, "--month", "3", "--quarter", "1", "--year", "2025"},
         2,
         "cannot be combined"},
        {"a month without a year",
         {"performers", "--folder", d, "--month", "3", "--category", "10"},
         2,
         "--month needs --year"},
        {"an unknown group", {"performers", "--folder", d, "--group", "others"}, 2, "--group must be"},
        {"an unknown option", {"performers", "--folder", d, "--json"}, 2, "unknown option \"--json\""},
        {"a folder that does not exist", {"performers", "--folder", d + "/nowhere"}, 1, "does not exist"},
        {"a folder without songs", {"performers", "--folder", noSongs.string()}, 1, "has no Song.DB"},
        {"a category the folder lacks",
         {"performers", "--folder", d, "--associations", acc, "--year", "2025", "--category", "99"},
         1,
         "category 99 is not in"},
        {"a damaged play log",
         {"performers", "--folder", damaged.string(), "--associations", acc, "--year", "2025", "--category",
          "10"},
         1,
         "SongHistory.DB"},
        {"an association table that does not exist",
         {"performers", "--folder", d, "--associations", d + "/none.db"},
         1,
         "does not exist"},
    };
    ExpectRefused(cases);
}

TEST_F(PerformersCommand, AnOutputThatCannotBeWrittenIsAFailure)
{
    // An output that cannot take the whole listing must make Run return 1 and say why on err,
    // instead of ending quietly.
    FullOutput full(10);
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(cli::Run(Performers({}), out, err), 1);
    EXPECT_NE(err.str().find("cannot write the output"), std::string::npos) << err.str();
}

} // namespace
} // namespace velt
