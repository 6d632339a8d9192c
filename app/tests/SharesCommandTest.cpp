// The "shares" sub-command: the domestic share on air of the hand-worked
// station, its three outputs, the target's exit code and what is refused.
#include "app/cli/Cli.h"
#include "app/tests/CliTestTools.h"
#include "classify/AssociationStore.h"
#include "support/Text.h"
#include "tests/support/LeftOutStation.h"
#include "tests/support/SchedulerFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velt {
namespace {

using velt::testing::CliResult;
using velt::testing::ExpectRefused;
using velt::testing::RunCli;

// March 2025 of the station, categories 10 and 20: Звезда (205 s) by Кино
// 3 times, domestic; Bad (247 s) twice, foreign; 11 plays of undefined
// performers (1170 s); 6 of songs not in the catalogue. All at noon but
// Кино's on the 1st (midnight) and the 31st (23:59:59).
class SharesCommand : public ::testing::Test {
  protected:
    void SetUp() override
    {
        testing::WriteSchedulerFolder(dir.path(), testing::LeftOutStation());
        acc = (dir.path() / "assoc.db").string();
        CreateAccTable(acc);
        // Кино goes in as CP1251 bytes, not UTF-8. With codes 0 and 1 the counts below come out
        // with Кино domestic and Michael Jackson (Bad) foreign.
        ApplyAccChanges(acc, {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}});
    }
    // Every run shares the folder, the association table, March 2025 and categories 10 and 20, and
    // the extra arguments go after these. A test therefore adds only the options it checks.
    cli::Args Shares(std::vector<std::string> extra) const
    {
        cli::Args a = {"shares", "--folder",   dir.str(), "--associations", acc, "--month", "3", "--year",
                       "2025",   "--category", "10",      "--category",     "20"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    testing::TempFolder dir;
    std::string acc;
};

TEST_F(SharesCommand, JsonHoldsEveryDayAndWindowAndTheShares)
{
    const CliResult r = RunCli(Shares({"--window", "07:00-22:00", "--json"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["period"], (nlohmann::json{{"from", "2025-03-01"}, {"to", "2025-03-31"}}));
    EXPECT_EQ(j["windows"], nlohmann::json::array({"07:00-22:00"}));
    // Every day of the month is listed, even a day without plays.
    ASSERT_EQ(j["days"].size(), 31u);
    EXPECT_EQ(j["days"][0]["date"], "2025-03-01");
    // The 1st holds only Кино's midnight play. It counts for the day but not for 07:00-22:00.
    EXPECT_EQ(j["days"][0]["plays"]["domestic"], 1);
    EXPECT_EQ(j["days"][0]["windows"][0]["plays"]["domestic"], 0); // at midnight
    // Index 21 is 22 March, a day with no plays in categories 10 and 20. It is still listed, with
    // all four counts at zero.
    EXPECT_EQ(j["days"][21]["plays"],
              (nlohmann::json{{"domestic", 0}, {"foreign", 0}, {"undefined", 0}, {"unknown", 0}}));
    const nlohmann::json& t = j["total"];
    EXPECT_EQ(t["plays"],
              (nlohmann::json{{"domestic", 3}, {"foreign", 2}, {"undefined", 11}, {"unknown", 6}}));
    // The unknown plays, songs not in the catalogue, get no seconds entry. 615 is 3 × 205 and 494
    // is 2 × 247.
    EXPECT_EQ(t["seconds"], (nlohmann::json{{"domestic", 615}, {"foreign", 494}, {"undefined", 1170}}));
    // The figures agree with share = domestic / (domestic + foreign) = 3/5 = 60 %. The low end
    // counts the undefined as foreign: 3/16 = 18.75, which gives 18.8. The high end counts them as
    // domestic: 14/16 = 87.5. The unknown plays are left out of all three.
    EXPECT_DOUBLE_EQ(t["shares"]["plays"]["share"].get<double>(), 60.0);
    EXPECT_DOUBLE_EQ(t["shares"]["plays"]["low"].get<double>(), 18.8);
    EXPECT_DOUBLE_EQ(t["shares"]["plays"]["high"].get<double>(), 87.5);
    // By time the same sums use seconds: 615/1109 = 55.5, 615/2279 = 27.0 and 1785/2279 = 78.3.
    EXPECT_DOUBLE_EQ(t["shares"]["time"]["share"].get<double>(), 55.5);
    EXPECT_DOUBLE_EQ(t["shares"]["time"]["low"].get<double>(), 27.0);
    EXPECT_DOUBLE_EQ(t["shares"]["time"]["high"].get<double>(), 78.3);
    // Of Кино's three plays only the noon one lies in 07:00-22:00. The ones at midnight and
    // 23:59:59 fall outside, while every other play, all at noon, is inside.
    EXPECT_EQ(t["windows"][0]["plays"],
              (nlohmann::json{{"domestic", 1}, {"foreign", 2}, {"undefined", 11}, {"unknown", 6}}));
    // Without --target the JSON has no "target" key at all.
    EXPECT_FALSE(j.contains("target"));
}

TEST_F(SharesCommand, TheTargetSetsTheExitCodeAndListsTheMisses)
{
    // 18.8 % on the low end: a target of 50 % is missed though the share is 60 %.
    CliResult r = RunCli(Shares({"--target", "50", "--json"}));
    // Exit code 3 marks a run that counted but missed the target. It is apart from the 1 and 2 of
    // refused runs.
    EXPECT_EQ(r.code, 3) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["target"]["met"], false);
    ASSERT_EQ(j["target"]["below"].size(), 1u);
    // With no --per the whole period is judged as one, so the single miss carries a null date.
    EXPECT_TRUE(j["target"]["below"][0]["date"].is_null());
    EXPECT_DOUBLE_EQ(j["target"]["below"][0]["high"].get<double>(), 87.5);
    // 18.7 lies just below the low end of 18.8, so the target is met and the exit code is 0. Here
    // the plain text output is checked.
    r = RunCli(Shares({"--target", "18.7"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Цель достигнута."), std::string::npos) << r.out;

    // Per day, by air time: the days of Кино alone meet it, those of Bad and
    // the undefined miss it, the days without catalogue plays are not judged.
    r = RunCli(Shares({"--target", "35", "--by", "time", "--per", "day"}));
    // 16 days have catalogue plays and 13 of them stay below 35 % of air time.
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.out.find("Ниже цели: 13 из 16"), std::string::npos) << r.out;
    // A high end of 0.0 % means the day has neither domestic nor undefined air time.
    EXPECT_NE(r.out.find("  2025-03-02: 0.0 % (верхняя граница 0.0 %)"), std::string::npos) << r.out;
    // A day that meets the target is not listed.
    EXPECT_EQ(r.out.find("  2025-03-01:"), std::string::npos);

    // Per window.
    r = RunCli(Shares({"--window", "00:00-07:00", "--target", "100", "--per", "window", "--csv"}));
    // A target of 100 is met only when the window's low end is 100 %.
    EXPECT_EQ(r.code, 0) << r.err; // only Кино's midnight play lies in the window
    // The CSV starts with the UTF-8 byte order mark, then its header.
    ASSERT_EQ(r.out.rfind("\xEF\xBB\xBF"
                          "Дата;Окно;",
                          0),
              0u)
        << r.out.substr(0, 80);
    // CSV rows end in CRLF and show dates as DD.MM.YYYY and decimals with a comma. Here the row
    // holds 1 domestic play and 205 s, with every share figure at 100,0.
    EXPECT_NE(
        r.out.find("\r\n01.03.2025;00:00-07:00;1;0;0;0;205;0;0;100,0;100,0;100,0;100,0;100,0;100,0;\r\n"),
        std::string::npos)
        << r.out;
}

TEST_F(SharesCommand, RefusesWhatItCannotCount)
{
    // Each case names the run, its arguments, the expected exit code and a fragment of the
    // message. Code 2 is for arguments wrong in themselves, 1 for well-formed ones naming a folder
    // or a category that is not there.
    const std::vector<testing::RefusedRun> cases = {
        {"a window across midnight", Shares({"--window", "22:00-02:00"}), 2, "22:00-24:00 and 00:00-02:00"},
        {"a window that is no window", Shares({"--window", "7-22"}), 2, "HH:MM-HH:MM"},
        {"--by without a target", Shares({"--by", "time"}), 2, "--by only applies to --target"},
        {"--per window without windows", Shares({"--target", "35", "--per", "window"}), 2,
         "--per window needs"},
        {"a target above 100", Shares({"--target", "101"}), 2, "0 to 100"},
        {"an unknown basis", Shares({"--target", "35", "--by", "seconds"}), 2, "plays or time"},
        {"two outputs", Shares({"--json", "--csv"}), 2, "cannot be combined"},
        {"no period", {"shares", "--folder", dir.str(), "--all-categories"}, 2, "period"},
        {"no categories", {"shares", "--folder", dir.str(), "--year", "2025"}, 2, "--all-categories"},
        {"no folder",
         {"shares", "--folder", (dir.path() / "none").string(), "--year", "2025", "--all-categories"},
         1,
         "does not exist"},
        {"an unknown category", Shares({"--category", "77"}), 1, "category 77"},
    };
    ExpectRefused(cases);
}

TEST(SharesCommandDays, WindowsRefusedOnALogOfDaysTheDaysStillCounted)
{
    testing::TempFolder dir;
    testing::SchedulerData d = testing::LeftOutStation();
    // The log keeps only the date of each play, so no play can be placed in a time window.
    d.historyAsDate = true;
    testing::WriteSchedulerFolder(dir.path(), d);
    const std::string acc = (dir.path() / "assoc.db").string();
    // The association table is created but left without rows.
    CreateAccTable(acc);
    const cli::Args base = {"shares", "--folder", dir.str(), "--associations",   acc,     "--month",
                            "3",      "--year",   "2025",    "--all-categories", "--json"};
    cli::Args windowed = base;
    windowed.insert(windowed.end(), {"--window", "07:00-22:00"});
    CliResult r = RunCli(windowed);
    EXPECT_EQ(r.code, 1);
    // The refused run prints nothing on stdout; its reason goes to stderr.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("SongDatePlayed carries no time of day"), std::string::npos) << r.err;
    // Without windows the same date-only log is still counted by days.
    r = RunCli(base);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["total"]["plays"]["undefined"], 19); // the jingles of 30 too
}

} // namespace
} // namespace velt
