// The command line's words as CLI11 reads them for velt-report: the forms
// it has always taken and refused, the "--name=value" form CLI11 adds, and
// the report's JSON over names that need escaping.
#include "app/cli/Cli.h"
#include "app/tests/CliTestTools.h"
#include "classify/AssociationStore.h"
#include "report/tests/ReportFixtures.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velt {
namespace {

using namespace velt::reporttest;
using testing::CliResult;
using testing::ExpectRefused;
using testing::InFolder;
using testing::RefusedRun;
using testing::RunCli;

// One song of March 2005 played twice in category 10, whose title and
// composer hold what JSON must escape; its performer is domestic.
class CliArguments : public ::testing::Test {
  protected:
    // Writes a scheduler folder with two categories, one song and its two plays in category 10,
    // then an association table that marks the performer; the scheduler's texts are written as
    // CP1251.
    void SetUp() override
    {
        SchedulerData data;
        data.categories = {{10, Utf8ToCp1251("Поп")}, {20, Utf8ToCp1251("Рок")}};
        // The song's last two fields give its length, 03:25, so its two plays make 06:50 in the
        // report.
        data.songs = {{1, "Say \"Hi\"\t\\ Bye/", Utf8ToCp1251("Кино"), 3, 25}};
        data.composers = {{1, std::string("A\x01") + "B"}};
        data.plays = {{DateTime(2005, 3, 1, 10), 1, 10}, {DateTime(2005, 3, 2, 10), 1, 10}};
        WriteSchedulerFolder(dir.path(), data);
        CreateAccTable(accPath);
        // Marking the performer with 0 puts the song in the domestic part of the report, as the
        // JSON test shows.
        ApplyAccChanges(accPath, {{Utf8ToCp1251("Кино"), 0}});
    }

    // Builds a report for 2005 with the fixture's association table; callers add the folder, the
    // month and whatever the case tests.
    cli::Args Report(std::vector<std::string> extra) const
    {
        cli::Args a = {"report", "--year", "2005", "--associations", accPath};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    TempFolder dir;
    // This uses dir, so dir must stay declared before it: members are initialised in declaration
    // order.
    const std::string accPath = (dir.path() / "assoc.db").string();
    const std::string templ = std::string(VELT_SOURCE_DIR) + "/output/template/VELT_Report.xltx";
};

TEST_F(CliArguments, JsonEscapesWhatItMust)
{
    // Month 3 with category 10 selects both plays.
    const CliResult r = RunCli(Report({"--folder", dir.str(), "--month", "3", "--category", "10", "--json"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"domestic\": {\"rows\": ["
              "[\"Say \\\"Hi\\\"\\t\\\\ Bye/\", \"A\\u0001B\", \"03:25\", 2, \"06:50\", \"Кино\"]], "
              "\"total_time\": \"00:06:50\", \"total_count\": 2}, "
              "\"foreign\": {\"rows\": [], \"total_time\": \"00:00:00\", \"total_count\": 0}, "
              "\"period\": {\"from\": \"2005-03-01\", \"to\": \"2005-03-31\"}, "
              "\"skipped\": {\"unclassified\": {\"plays\": 0, \"performers\": 0, \"by_performer\": []}, "
              "\"unknown_songs\": {\"plays\": 0, \"songs\": 0}}}\n");
}

// Options in any order, given again (the last one counts), and in CLI11's
// "--name=value" form all make the same report.
TEST_F(CliArguments, AcceptedForms)
{
    const std::string folder = dir.str();
    // The plain run is the reference output that every other form must repeat exactly, with
    // nothing on stderr.
    const CliResult plain =
        RunCli(Report({"--folder", folder, "--month", "3", "--category", "10", "--json"}));
    ASSERT_EQ(plain.code, 0) << plain.err;
    // In the repeated case, /nowhere and month 4 are overridden by the later values, so the report
    // still reads the fixture folder for March.
    const std::vector<std::pair<const char*, cli::Args>> forms = {
        {"another order", Report({"--json", "--category", "10", "--month", "3", "--folder", folder})},
        {"given again", Report({"--folder", "/nowhere", "--folder", folder, "--month", "4", "--month", "3",
                                "--category", "10", "--json", "--json"})},
        {"--name=value", Report({"--folder=" + folder, "--month=3", "--category=10", "--json"})},
    };
    for (const auto& [what, args] : forms) {
        SCOPED_TRACE(what);
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, "");
    }

    // A value is the next word whatever it looks like: a file name may
    // start with a dash.
    InFolder in(dir.path());
    // InFolder makes the fixture folder current, so the relative output -r.xlsx lands in it.
    const CliResult r = RunCli(Report({"--folder", folder, "--month", "3", "--category", "10", "--template",
                                       templ, "--output", "-r.xlsx"}));
    EXPECT_EQ(r.code, 0) << r.err;
    // The file exists under its dash-led name, so the word was taken as a value, not as an option.
    EXPECT_TRUE(fs::exists(dir.path() / "-r.xlsx"));
}

TEST_F(CliArguments, RefusedForms)
{
    const std::string folder = dir.str();
    // Each refused run starts from the fixture folder and March; most cases add --all-categories
    // so that only the form under test is wrong.
    const auto report = [&](std::vector<std::string> extra) {
        cli::Args a = Report({"--folder", folder, "--month", "3"});
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // Each case gives the form's name, the words, the expected exit status (2 for every case) and
    // a text the refusal must show. A value is the next word whatever it is, so "--folder --month"
    // makes --month the folder and leaves 3 as an unknown option. An empty value is refused even
    // when a later valid value would override it.
    const std::vector<RefusedRun> cases = {
        {"-- at the end", report({"--all-categories", "--"}), 2, "unknown option \"--\""},
        {"-- before options", report({"--", "--all-categories"}), 2, "unknown option \"--\""},
        {"two values for one option", report({"--category", "10", "20"}), 2, "unknown option \"20\""},
        {"--help after a sub-command", report({"--all-categories", "--help"}), 2,
         "unknown option \"--help\""},
        {"short options", report({"--all-categories", "-fx"}), 2, "unknown option \"-fx\""},
        {"a negative number", report({"--all-categories", "-5"}), 2, "unknown option \"-5\""},
        {"an empty word", report({"--all-categories", ""}), 2, "unknown option \"\""},
        {"an empty value given first", report({"--all-categories", "--template", "", "--template", templ}), 2,
         "option --template needs a value, not an empty text"},
        {"an empty value given last", report({"--all-categories", "--output", "x.xlsx", "--output="}), 2,
         "option --output needs a value"},
        {"an empty value after an equals sign, a word after it",
         report({"--all-categories", "--template=", templ, "--output", "x.xlsx"}), 2,
         "option --template needs a value, not an empty text"},
        {"an empty folder after an equals sign",
         {"categories", "--folder=", folder},
         2,
         "option --folder needs a value, not an empty text"},
        {"--template without --output", report({"--all-categories", "--template", templ}), 2,
         "--template only applies to --output"},
        {"a bad number given first", report({"--month", "x", "--month", "3", "--all-categories"}), 2,
         "option --month needs a whole number, not \"x\""},
        {"an option as a value", report({"--month", "--all-categories"}), 2,
         "option --month needs a whole number, not \"--all-categories\""},
        {"an option as the folder",
         {"report", "--folder", "--month", "3", "--year", "2005", "--all-categories"},
         2,
         "unknown option \"3\""},
        {"a value forced on a flag", report({"--all-categories", "--json=banana"}), 2, "--json"},
        {"categories without the value", {"categories", "--folder"}, 2, "option --folder needs a value"},
        {"classify without the value", {"classify", "--export", "--import"}, 2, "--import needs a file name"},
        {"table reads its own words", {"table", "--help"}, 2, "table: unknown option --help"},
        {"help, twice", {"help", "help"}, 2, "help takes no further arguments, not \"help\""},
        {"-h before a sub-command", {"-h", "report"}, 2, "-h takes no further arguments, not \"report\""},
        {"unknown option before --help", {"--frobnicate", "--help"}, 2, "unknown option \"--frobnicate\""},
        {"short options together", {"-hx"}, 2, "unknown option \"-hx\""},
        {"a value forced on --help", {"--help=1"}, 2, "unknown option \"--help=1\""},
        {"-- first", {"--", "report"}, 2, "unknown option \"--\""},
        {"an empty sub-command", {""}, 2, "unknown sub-command \"\""},
        {"a sub-command's option first",
         {"--folder", folder, "categories"},
         2,
         "unknown option \"--folder\""},
    };
    // ExpectRefused runs every case in the list against the expectations it carries.
    ExpectRefused(cases);
}

} // namespace
} // namespace velt
