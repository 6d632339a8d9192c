// The domestic share's figures as JSON, CSV and the readable table.
#include "app/core/AirShareTables.h"
#include "app/core/AirShareChoice.h"

#include "support/Error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace velt {
namespace {

// Two days of March 2024 with one window; the second day has only a song
// not in the catalogue.
AirShares TwoDays()
{
    // The period includes both end dates, so it holds two days, and the tally counts plays against
    // the single window 07:00 to 22:00.
    const Period p = RangePeriod({2024, 3, 1}, {2024, 3, 2});
    AirShareTally tally(p, {ParseDayWindow("07:00-22:00")});
    // Each play gives its day, its start in minutes from midnight, a class and its seconds; the
    // expectations read 0 as domestic, 1 as foreign and -1 as undefined.
    tally.addPlay(p.first, 8 * 60, 0, 200);
    tally.addPlay(p.first, 9 * 60, 1, 100);
    tally.addPlay(p.first, 23 * 60, -1, 50);
    // An unknown song adds a play with no seconds and no class, so the second day has nothing to
    // share out.
    tally.addUnknown(p.last, 10 * 60);
    return std::move(tally).finish();
}

// Targets are in tenths of a percent, so 600 is 60.0 %; CheckTarget judges the shares once, and
// the result travels with the target to the writers.
JudgedTarget Judge(const AirShares& s, std::int32_t tenths, TargetPer per)
{
    JudgedTarget t;
    t.target.tenths = tenths;
    t.target.per = per;
    t.checks = CheckTarget(s, t.target);
    return t;
}

TEST(AirShareJsonTest, EveryFigureInTheDocumentedShape)
{
    const AirShares s = TwoDays();
    const std::string text = AirShareJson(s, Judge(s, 600, TargetPer::Day));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1); // one line
    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["period"], (nlohmann::json{{"from", "2024-03-01"}, {"to", "2024-03-02"}}));
    EXPECT_EQ(j["windows"], nlohmann::json::array({"07:00-22:00"}));
    ASSERT_EQ(j["days"].size(), 2u);
    const nlohmann::json& d1 = j["days"][0];
    EXPECT_EQ(d1["date"], "2024-03-01");
    EXPECT_EQ(d1["plays"],
              (nlohmann::json{{"domestic", 1}, {"foreign", 1}, {"undefined", 1}, {"unknown", 0}}));
    EXPECT_EQ(d1["seconds"], (nlohmann::json{{"domestic", 200}, {"foreign", 100}, {"undefined", 50}}));
    // The share leaves undefined plays out, 1 of 2 = 50.0; the low end counts them as not
    // domestic, 1 of 3 = 33.3, and the high end as domestic, 2 of 3 = 66.7.
    EXPECT_DOUBLE_EQ(d1["shares"]["plays"]["share"].get<double>(), 50.0);
    EXPECT_DOUBLE_EQ(d1["shares"]["plays"]["low"].get<double>(), 33.3);
    EXPECT_DOUBLE_EQ(d1["shares"]["plays"]["high"].get<double>(), 66.7);
    EXPECT_DOUBLE_EQ(d1["shares"]["time"]["low"].get<double>(), 57.1); // 200 / 350
    ASSERT_EQ(d1["windows"].size(), 1u);
    EXPECT_EQ(d1["windows"][0]["window"], "07:00-22:00");
    EXPECT_EQ(d1["windows"][0]["plays"]["undefined"], 0); // 23:00 lies outside
    EXPECT_EQ(d1["windows"][0]["seconds"]["domestic"], 200);
    const nlohmann::json& d2 = j["days"][1];
    EXPECT_EQ(d2["plays"]["unknown"], 1);
    // With only an unknown play there is nothing to divide by, so the share and its bounds are
    // null rather than zero.
    EXPECT_TRUE(d2["shares"]["plays"]["share"].is_null());
    EXPECT_TRUE(d2["shares"]["plays"]["low"].is_null());
    EXPECT_EQ(j["total"]["plays"]["unknown"], 1);
    EXPECT_EQ(j["total"]["windows"][0]["plays"]["domestic"], 1);
    EXPECT_EQ(j["target"]["percent"], 60.0);
    EXPECT_EQ(j["target"]["by"], "plays");
    EXPECT_EQ(j["target"]["per"], "day");
    // Day one misses the target on its low end, 33.3 under 60, even though its high end, 66.7, is
    // above it; its entry reports that high end.
    EXPECT_EQ(j["target"]["met"], false);
    ASSERT_EQ(j["target"]["below"].size(), 1u); // the second day is not judged
    EXPECT_EQ(j["target"]["below"][0]["date"], "2024-03-01");
    EXPECT_TRUE(j["target"]["below"][0]["window"].is_null());
    EXPECT_DOUBLE_EQ(j["target"]["below"][0]["high"].get<double>(), 66.7);
    // Without a target there is no "target" key.
    EXPECT_FALSE(nlohmann::json::parse(AirShareJson(s, std::nullopt)).contains("target"));
}

// Splits a CSV text into rows at CRLF and cells at semicolons, and fails the test on a line left
// without CRLF.
std::vector<std::vector<std::string>> CsvCells(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CRLF";
        if (end == std::string::npos)
            break;
        std::vector<std::string> cells;
        std::stringstream line(text.substr(at, end - at));
        std::string cell;
        while (std::getline(line, cell, ';'))
            cells.push_back(cell);
        // getline yields no cell for a line that ends in a semicolon, so the empty last cell is
        // added back to keep the column count.
        if (!text.empty() && text[end - 1] == ';')
            cells.emplace_back();
        rows.push_back(cells);
        at = end + 2;
    }
    return rows;
}

TEST(AirShareCsvTest, RowPerDayAndWindowWithDecimalCommasAndTheMisses)
{
    const AirShares s = TwoDays();
    const std::string text = AirShareCsv(s, Judge(s, 600, TargetPer::Window));
    // The text must start with the three-byte UTF-8 byte order mark, which is cut off before the
    // cells are split.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u); // UTF-8 with its mark
    const auto rows = CsvCells(text.substr(3));
    ASSERT_EQ(rows.size(), 1u + 2 * 2 + 2); // header, two rows a day, two total rows
    EXPECT_EQ(rows[0].size(), 16u);
    EXPECT_EQ(rows[0][0], "Дата");
    EXPECT_EQ(rows[0][15], "Ниже цели");
    for (const auto& r : rows)
        EXPECT_EQ(r.size(), 16u);
    // The whole-day row has decimal commas: time share 200 of 300 is 66,7 and its high end 250 of
    // 350 is 71,4; the last cell is empty because the target is judged per window.
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"01.03.2024", "00:00-24:00", "1", "1", "1", "0", "200", "100", "50",
                                        "50,0", "33,3", "66,7", "66,7", "57,1", "71,4", ""}));
    // The window of the first day holds the two plays inside it; judged per
    // window it is below 60 % (1 of 2).
    EXPECT_EQ(rows[2][1], "07:00-22:00");
    EXPECT_EQ(rows[2][4], "0");
    EXPECT_EQ(rows[2][15], "да");
    // A day with only an unknown song: no shares, empty cells.
    EXPECT_EQ(rows[3][5], "1");
    EXPECT_EQ(rows[3][9], "");
    EXPECT_EQ(rows[3][15], "");
    // Rows 5 and 6 are the totals over the period: the whole day first, then the window.
    EXPECT_EQ(rows[5][0], "Итого");
    EXPECT_EQ(rows[6][1], "07:00-22:00");
    // Without a target the last column is not there.
    EXPECT_EQ(CsvCells(AirShareCsv(s, std::nullopt).substr(3))[0].size(), 15u);
}

TEST(AirShareTextTest, ReadableTableWithTheMissesListed)
{
    const AirShares s = TwoDays();
    const std::string text = AirShareTextTable(s, Judge(s, 600, TargetPer::Day));
    EXPECT_NE(text.find("Период: 2024-03-01 — 2024-03-02"), std::string::npos) << text;
    EXPECT_NE(text.find("Окна: 07:00-22:00"), std::string::npos);
    EXPECT_NE(text.find("2024-03-02"), std::string::npos);
    EXPECT_NE(text.find("33.3–66.7"), std::string::npos) << text;
    EXPECT_NE(text.find("0:03:20"), std::string::npos); // 200 seconds
    EXPECT_NE(text.find("Ниже цели: 1 из 1"), std::string::npos) << text;
    EXPECT_NE(text.find("  2024-03-01: 33.3 % (верхняя граница 66.7 %)"), std::string::npos) << text;
    // Per period the total plays have a low end of 1 of 3 = 33.3, which reaches 30.0, so the
    // target is met.
    const std::string met = AirShareTextTable(s, Judge(s, 300, TargetPer::Period));
    EXPECT_NE(met.find("Цель достигнута."), std::string::npos) << met;
    EXPECT_EQ(AirTimeText(3 * 3600 + 5 * 60 + 7), "3:05:07");
    // Hours do not wrap at a day, so 100 hours stay 100.
    EXPECT_EQ(AirTimeText(100 * 3600), "100:00:00");
    EXPECT_EQ(PercentText(375), "37.5");
    // A whole percent drops its .0 here, unlike the CSV cells above.
    EXPECT_EQ(PercentText(350), "35");
}

TEST(AirShareChoiceTest, KeptInTheSettingsFileAndReadBackWhateverTheFileHolds)
{
    AirShareChoice c;
    c.windows = ParseDayWindows("07:00-14:00, 15:00-22:00");
    c.by = ShareBasis::Time;
    c.targetTenths = 375;
    c.per = TargetPer::Window;
    // Keys already in the file are kept beside the written ones, as the Basepath check shows.
    IniFile ini = IniFile::Parse("[Setting]\nBasepath=/x\n");
    WriteAirShareChoice(ini, c);
    EXPECT_NE(ini.text().find("ShareWindows=07:00-14:00, 15:00-22:00"), std::string::npos) << ini.text();
    EXPECT_NE(ini.text().find("Basepath=/x"), std::string::npos);
    EXPECT_EQ(ReadAirShareChoice(IniFile::Parse(ini.text())), c);
    // Without a target the choice still reads back equal, so writing over a file that held a
    // target must drop it.
    c.targetTenths.reset();
    WriteAirShareChoice(ini, c);
    EXPECT_EQ(ReadAirShareChoice(IniFile::Parse(ini.text())), c);

    // A hand-edited file: what does not read keeps its default, nothing throws.
    const AirShareChoice bad = ReadAirShareChoice(IniFile::Parse(
        "[Setting]\nShareWindows=22:00-02:00\nShareTarget=150\nShareBy=seconds\nSharePer=week\n"));
    // Each of these values is refused by the reader, so every field keeps its default.
    EXPECT_EQ(bad, AirShareChoice{});
    EXPECT_EQ(ReadAirShareChoice(IniFile::Parse("")), AirShareChoice{});

    // Windows may be separated by commas or semicolons, and spaces around them are ignored.
    EXPECT_EQ(ParseDayWindows(" 07:00-22:00;23:00-24:00 ").size(), 2u);
    EXPECT_TRUE(ParseDayWindows("").empty());
    // Unlike the settings reader, parsing a list on its own throws RangeError when one window is
    // malformed.
    EXPECT_THROW(ParseDayWindows("07:00-22:00, 7-22"), RangeError);
    // The text form joins windows with a comma and a space.
    EXPECT_EQ(DayWindowsText(ParseDayWindows("07:00-22:00,23:00-24:00")), "07:00-22:00, 23:00-24:00");
}

TEST(AirShareChoiceTest, ChartDaysMarkedBelowAsTheTargetJudges)
{
    const AirShares s = TwoDays();
    AirShareChoice c;
    c.windows = s.windows;
    c.targetTenths = 400;
    c.per = TargetPer::Day;
    std::vector<ChartDay> days = ChartDaysOf(s, c);
    ASSERT_EQ(days.size(), 2u);
    // The range is in tenths: share 500, low 333, high 667.
    EXPECT_EQ(days[0].range, (ShareRange{500, 333, 667}));
    EXPECT_TRUE(days[0].below);  // 33.3 % on its low end
    EXPECT_FALSE(days[1].below); // nothing to judge
    EXPECT_FALSE(days[1].range.low.has_value());
    c.by = ShareBasis::Time; // 200 / 350
    days = ChartDaysOf(s, c);
    // By time the low end of 57.1 clears 40.0, so the day is no longer below.
    EXPECT_FALSE(days[0].below);
    c.by = ShareBasis::Plays;
    c.per = TargetPer::Window; // 1 of 2 in 07:00-22:00
    c.targetTenths = 600;
    EXPECT_TRUE(ChartDaysOf(s, c)[0].below);
    c.targetTenths = 500;
    // At exactly 50.0 the window's 1 of 2 meets the target, so reaching it counts as met.
    EXPECT_FALSE(ChartDaysOf(s, c)[0].below);
    c.targetTenths.reset();
    // Without a target no day is marked.
    EXPECT_FALSE(ChartDaysOf(s, c)[0].below);
}

} // namespace
} // namespace velt
