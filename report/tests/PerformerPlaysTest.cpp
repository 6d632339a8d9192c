// The plays per performer that the window's on-air mode and the performers
// command show: always the plays a report run over the same inputs counts,
// so that the undefined performers among them are exactly those whose plays
// the run leaves out.
#include "report/tests/ReportFixtures.h"

#include "support/Engine.h"
#include "support/Error.h"
#include "support/Text.h"
#include "tests/support/LeftOutStation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <typeinfo>

namespace velt {
namespace {

using namespace velt::reporttest;
using velt::testing::PlayRow;

using Groups = std::map<std::string, int>; // Windows-1251 name -> 0 or 1; others undefined

// Runs the report and the count over the same inputs and checks that they
// agree: each performer's plays are those of its songs in the run, the
// undefined ones are the run's left-out performers, and the domestic and
// foreign ones sum to what the run counted for those groups.
void ExpectAgreesWithTheRun(ReportInputs in, const Groups& groups)
{
    in.groupOf = [&groups](std::string_view name) {
        const auto it = groups.find(std::string(name));
        return it == groups.end() ? -1 : it->second;
    };
    const std::optional<ReportResult> run = Exec_Calculate(in);
    ASSERT_TRUE(run.has_value());
    const std::optional<std::vector<PerformerPlays>> counted = CountPerformerPlays(in);
    ASSERT_TRUE(counted.has_value());

    std::map<std::string, std::int64_t> ofSongs; // the run's plays per performer
    for (const TSongRecord& s : run->songs)
        if (s.PlayCount > 0)
            ofSongs[s.Artist.str()] += s.PlayCount;
    std::map<std::string, std::int64_t> performers;
    std::vector<PerformerPlays> undefined;
    std::int64_t domestic = 0, foreign = 0;
    for (std::size_t i = 0; i < counted->size(); ++i) {
        const PerformerPlays& p = (*counted)[i];
        EXPECT_GT(p.plays, 0) << p.name;
        if (i > 0) {
            EXPECT_LT(CompareBytes((*counted)[i - 1].name, p.name), 0) << "byte order, each once";
        }
        performers[p.name] = p.plays;
        const int g = in.groupOf(p.name);
        if (g == 0)
            domestic += p.plays;
        else if (g == 1)
            foreign += p.plays;
        else
            undefined.push_back(p);
    }
    EXPECT_EQ(performers, ofSongs);
    EXPECT_EQ(domestic, run->tally.domestic);
    EXPECT_EQ(foreign, run->tally.foreign);
    std::vector<PerformerPlays> skipped = run->tally.unclassified;
    std::sort(skipped.begin(), skipped.end(), [](const PerformerPlays& a, const PerformerPlays& b) {
        return CompareBytes(a.name, b.name) < 0;
    });
    EXPECT_EQ(undefined, skipped);
}

TEST(PerformerPlays, TheHandWorkedStationAgreesWithTheRun)
{
    TempFolder dir;
    WriteSchedulerFolder(dir.path(), velt::testing::LeftOutStation());
    const Groups groups = {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}, {"Ghost", 2}};
    struct Case {
        const char* what;
        std::vector<std::int32_t> ticked;
        Period period;
    };
    const Case cases[] = {
        {"March, the categories meant", {10, 20}, MonthPeriod(2025, 3)},
        {"March, the jingles too", {10, 20, 30}, MonthPeriod(2025, 3)},
        {"the first quarter", {10, 20}, QuarterPeriod(2025, 1)},
        {"April", {10, 20}, MonthPeriod(2025, 4)},
        {"a month without plays", {10, 20}, MonthPeriod(2025, 5)},
        {"the year", {30}, YearPeriod(2025)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f(dir.str(), c.ticked, c.period);
        ExpectAgreesWithTheRun(f.in, groups);
    }

    // And the figures themselves, for March with the categories meant.
    RunFixture f(dir.str(), {10, 20}, MonthPeriod(2025, 3));
    const auto counted = CountPerformerPlays(f.in);
    ASSERT_TRUE(counted.has_value());
    const std::vector<PerformerPlays> expected = {{"Garage Band", 2},         {"Ghost", 2},
                                                  {"Michael Jackson", 2},     {"Station", 5},
                                                  {Utf8ToCp1251("Гость"), 2}, {Utf8ToCp1251("Кино"), 3}};
    EXPECT_EQ(*counted, expected);
}

// The sample scheduler with the sample classification, month by month.
TEST(PerformerPlays, TheSampleStationAgreesWithTheRun)
{
    const fs::path samples = fs::path(VELT_SOURCE_DIR) / "samples";
    Groups groups;
    std::ifstream tsv(samples / "associations.tsv");
    for (std::string line; std::getline(tsv, line);) {
        const auto tab = line.rfind('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        groups[Utf8ToCp1251(line.substr(0, tab))] = std::stoi(line.substr(tab + 1));
    }
    ASSERT_GT(groups.size(), 10u);
    const std::string folder = (samples / "scheduler").string();
    const db::Table cats = db::Table::open(samples / "scheduler" / "Category.DB");
    std::vector<std::int32_t> all;
    const int cId = cats.column("CategoryID");
    cats.scan([&](const db::Row& r) { all.push_back(static_cast<std::int32_t>(r.integer(cId))); });
    ASSERT_GE(all.size(), 3u);
    const std::vector<std::vector<std::int32_t>> tickings = {all, {all[0]}, {all[1], all[2]}};
    for (int month = 1; month <= 12; month += 1) {
        for (const auto& ticked : tickings) {
            SCOPED_TRACE("month " + std::to_string(month) + ", " + std::to_string(ticked.size()) +
                         " categories");
            ReportInputs in;
            in.folder = folder;
            in.period = MonthPeriod(2026, month);
            in.categoryIds = ticked;
            ExpectAgreesWithTheRun(in, groups);
        }
    }
}

// A generated station with every kind of play row there is: plays at the
// period's first and last moments and just outside, without a date or a
// SongID, of songs not in the catalogue, SongID 0 and below, of unticked
// categories, and performers whose names are one name once cut to 64
// characters.
SchedulerData GeneratedStation(bool dateColumn)
{
    SchedulerData d;
    d.historyAsDate = dateColumn;
    d.categories = {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}};
    std::uint64_t seed = 7;
    const auto next = [&seed](std::uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % n;
    };
    const std::string longPrefix(64, 'L');
    const char* const stems[] = {"Jack Frost", "\xC3\xF0\xF3\xEF\xEF\xE0", "ABBA", "Abba",
                                 "\xA8\xEB\xEA\xE0"};
    for (int id = 1; id <= 400; ++id) {
        std::string artist;
        if (id % 50 == 0)
            artist = longPrefix + std::to_string(id % 3); // three names cut to one
        else
            artist = std::string(stems[id % 5]) + " " + std::to_string(id % 37);
        d.songs.push_back({id * 3, "Song " + std::to_string(id), artist, 3, 20});
    }
    for (int i = 0; i < 6000; ++i) {
        PlayRow p{};
        p.datePlayed = DateTime(2025, 1, 1) + static_cast<double>(next(150 * 1440)) / 1440.0;
        p.categoryId = static_cast<std::int32_t>(1 + next(5)); // 5 is in no category list
        const auto kind = next(40);
        if (kind == 0)
            p.songId = 0;
        else if (kind == 1)
            p.songId = -static_cast<std::int32_t>(next(5));
        else if (kind == 2)
            p.songIdEmpty = true;
        else if (kind == 3)
            p.songId = static_cast<std::int32_t>(2000 + next(10)); // not in the catalogue
        else
            p.songId = static_cast<std::int32_t>(3 * (1 + next(400)));
        p.dateEmpty = kind == 4; // of a song of the catalogue
        d.plays.push_back(p);
    }
    for (int m = 1; m <= 5; ++m) { // the edges of every month
        const double first = DateTime(2025, m, 1);
        for (double at : {first, first - 1.0 / 86400, first + 0.5})
            d.plays.push_back({at, 3 * m, 1});
    }
    return d;
}

TEST(PerformerPlays, AGeneratedStationAgreesWithTheRun)
{
    for (const bool dateColumn : {false, true}) {
        SCOPED_TRACE(dateColumn ? "SongDatePlayed as Date" : "SongDatePlayed as Timestamp");
        TempFolder dir;
        const SchedulerData station = GeneratedStation(dateColumn);
        WriteSchedulerFolder(dir.path(), station);
        Groups groups;
        for (const auto& s : station.songs) {
            const int id = s.id / 3;
            if (id % 4 == 1)
                groups[Name64(s.artist).str()] = 0;
            else if (id % 4 == 2)
                groups[Name64(s.artist).str()] = 1;
        }
        struct Case {
            std::vector<std::int32_t> ticked;
            Period period;
        };
        const Case cases[] = {
            {{1, 2, 3, 4}, MonthPeriod(2025, 2)},
            {{2}, MonthPeriod(2025, 3)},
            {{1, 3}, QuarterPeriod(2025, 1)},
            {{1, 2, 3, 4}, YearPeriod(2025)},
            {{4, 2}, RangePeriod({2025, 1, 31}, {2025, 2, 1})},
            // A period that holds day 0, where a play without a date counts as
            // that day's, as in the run.
            {{1, 2, 3, 4}, RangePeriod({1899, 12, 29}, {1899, 12, 31})},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(IsoDayText(c.period.first) + " .. " + IsoDayText(c.period.last));
            ReportInputs in;
            in.folder = dir.str();
            in.period = c.period;
            in.categoryIds = c.ticked;
            ExpectAgreesWithTheRun(in, groups);
        }
    }
}

// What cannot be counted fails as the report fails: the same kind of error
// with the same message.
TEST(PerformerPlays, FaultsAreTheRunsOwn)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        Period period = MonthPeriod(2025, 3);
    };
    const auto writeBytes = [](const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    const Case cases[] = {
        {"the play log is not a table",
         [&](const fs::path& d) { writeBytes(d / "SongHistory.DB", "damaged"); }},
        {"the play log is cut short",
         [&](const fs::path& d) { fs::resize_file(d / "SongHistory.DB", 2048 + 100); }},
        {"the play log is missing", [](const fs::path& d) { fs::remove(d / "SongHistory.DB"); }},
        {"the play log's date is text",
         [](const fs::path& d) {
             db::ParadoxWriter w(d / "SongHistory.DB", {{"SongDatePlayed", db::FieldType::Alpha, 20},
                                                        {"SongID", db::FieldType::Long},
                                                        {"CategoryID", db::FieldType::Long}});
             w.addRow({std::string("2025-03-01"), std::int64_t{1}, std::int64_t{10}});
             w.finish();
         }},
        {"the catalogue is damaged", [&](const fs::path& d) { writeBytes(d / "Song.DB", "damaged"); }},
        {"no valid period", [](const fs::path&) {}, Period{PeriodKind::Month, 10, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        WriteSchedulerFolder(dir.path(), velt::testing::LeftOutStation());
        c.damage(dir.path());
        RunFixture f(dir.str(), {10, 20}, c.period);
        std::string runError, runType, countError, countType;
        try {
            Exec_Calculate(f.in);
        } catch (const std::exception& e) {
            runError = e.what();
            runType = typeid(e).name();
        }
        try {
            CountPerformerPlays(f.in);
        } catch (const std::exception& e) {
            countError = e.what();
            countType = typeid(e).name();
        }
        EXPECT_FALSE(runError.empty()) << "the run did not fail";
        EXPECT_EQ(countError, runError);
        EXPECT_EQ(countType, runType);
    }
}

TEST(PerformerPlays, NothingToCountAndACancelledCount)
{
    TempFolder dir;
    WriteSchedulerFolder(dir.path(), velt::testing::LeftOutStation());

    RunFixture none(dir.str(), {}, MonthPeriod(2025, 3));
    ASSERT_TRUE(CountPerformerPlays(none.in).has_value());
    EXPECT_TRUE(CountPerformerPlays(none.in)->empty()); // no category ticked

    RunFixture f(dir.str(), {10, 20}, MonthPeriod(2025, 3));
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(CountPerformerPlays(f.in, &cancel).has_value());
    cancel = true;
    EXPECT_FALSE(CountPerformerPlays(f.in, &cancel).has_value());

    fs::remove(dir.path() / "Song.DB"); // the report refuses with a warning; nothing to count
    const auto withoutCatalogue = CountPerformerPlays(f.in);
    ASSERT_TRUE(withoutCatalogue.has_value());
    EXPECT_TRUE(withoutCatalogue->empty());
    EXPECT_TRUE(f.messages.warnings.empty()); // and nothing is shown
}

} // namespace
} // namespace velt
