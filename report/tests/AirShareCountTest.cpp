// The share figures counted from a play log: checked against a count made
// here from the generated plays (by day and by minute), and against the
// report run over the same inputs.
#include "report/AirShareCount.h"
#include "report/tests/ReportFixtures.h"

#include "support/DaySerial.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <string>

namespace velt {
namespace {

using namespace velt::reporttest;
using velt::testing::PlayRow;

// Songs 1-2 by a domestic performer, 3-4 foreign, 5 undefined; 999 and 0
// are played but name no song.
SchedulerData Station()
{
    SchedulerData d;
    d.categories = {{10, "a"}, {20, "b"}, {30, "c"}};
    // The last two fields of each song agree with RunTimeOf below when read as minutes and
    // seconds: song 2 has 3 and 20, which gives 200 seconds. Song 5's performer gets neither group
    // from GroupOf.
    d.songs = {{1, "S1", "Dom", 3, 0},
               {2, "S2", "Dom", 3, 20},
               {3, "S3", "For", 4, 0},
               {4, "S4", "For", 2, 30},
               {5, "S5", "Und", 1, 40}};
    return d;
}

int GroupOf(std::string_view artist)
{
    // It stands in for the association table as run.in.groupOf (see the fixture's constructor), so
    // the report and the share count classify performers alike.
    return artist == "Dom" ? 0 : (artist == "For" ? 1 : -1);
}

std::int64_t RunTimeOf(std::int32_t id)
{
    // Ids 999 and 0 have no entry and get -1, which is how Add tells an unknown song from a
    // catalogue song.
    static const std::map<std::int32_t, std::int64_t> t{{1, 180}, {2, 200}, {3, 240}, {4, 150}, {5, 100}};
    const auto it = t.find(id);
    return it == t.end() ? -1 : it->second;
}

const char* ArtistOf(std::int32_t id)
{
    // Add only reaches this for ids 1 to 5, since any other id has already returned as unknown.
    return id <= 2 ? "Dom" : (id <= 4 ? "For" : "Und");
}

struct Play {
    int day;    // of March 2024
    int minute; // of the day
    int second;
    std::int32_t song;
    std::int32_t category;
};

// A month of plays with a known number in every hour of every day, some of
// them from the unticked category 20, plus plays just outside March.
std::vector<Play> MarchPlays()
{
    static const std::int32_t songs[] = {1, 3, 2, 5, 4, 999, 1, 0, 3};
    std::vector<Play> plays;
    int n = 0;
    for (int day = 1; day <= 31; ++day)
        for (int hour = 0; hour < 24; ++hour) {
            // Day 1 gives 3 plays at hour 0 ((7 + 0) % 4) and 2 at hour 1 ((7 + 3) % 4), so the
            // counts vary by hour and by day.
            const int count = (day * 7 + hour * 3) % 4; // 0 to 3 plays this hour
            for (int k = 0; k < count; ++k, ++n)
                plays.push_back({day, hour * 60 + (day * 13 + k * 17) % 60, (day + k * 7) % 60, songs[n % 9],
                                 n % 5 == 4 ? 20 : (n % 2 ? 30 : 10)});
        }
    // Windows are half-open minute ranges: 06:59:59 is minute 419, outside [420, 840). 22:00 is
    // minute 1320, which leaves the second window and opens the third.
    plays.push_back({4, 6 * 60 + 59, 59, 3, 10});  // 06:59:59, before 07:00
    plays.push_back({4, 7 * 60, 0, 1, 10});        // 07:00:00 sharp
    plays.push_back({4, 21 * 60 + 59, 59, 1, 10}); // the last second of 12:00-22:00
    plays.push_back({4, 22 * 60, 0, 5, 30});       // 22:00, the next window
    return plays;
}

void WriteStation(const fs::path& dir, const std::vector<Play>& plays, bool asDate = false)
{
    SchedulerData d = Station();
    d.historyAsDate = asDate;
    for (const Play& p : plays) {
        PlayRow r{DateTime(2024, 3, p.day, p.minute / 60, p.minute % 60, p.second), p.song, p.category};
        r.songIdEmpty = false;
        d.plays.push_back(r);
    }
    // These two plays fall outside March, so CountHere never sees them. The quarter test finds the
    // 29 February play at days[59].
    d.plays.push_back({DateTime(2024, 2, 29, 23, 59, 59), 1, 10}); // outside the period
    d.plays.push_back({DateTime(2024, 4, 1, 0, 0, 0), 1, 10});
    WriteSchedulerFolder(dir, d);
}

// The first two windows overlap from 12:00 to 14:00, so a play then is counted in both.
const std::vector<DayWindow> kWindows = {{7 * 60, 14 * 60}, {12 * 60, 22 * 60}, {22 * 60, 24 * 60}};

// The figures counted here, play by play, without the share code.
struct Expected {
    // The arrays are indexed by the day of March (1 to 31); index 0 stays empty, so summing all 32
    // entries adds nothing extra.
    std::array<AirFigures, 32> days{};                   // by day of March
    std::array<std::array<AirFigures, 3>, 32> windows{}; // by day and window
};

void Add(AirFigures& f, std::int32_t song)
{
    const std::int64_t t = RunTimeOf(song);
    // An unknown song adds a play but no seconds, since it has no run time.
    if (t < 0) {
        ++f.unknownPlays;
        return;
    }
    const int g = GroupOf(ArtistOf(song));
    (g == 0 ? f.domesticPlays : g == 1 ? f.foreignPlays : f.undefinedPlays) += 1;
    (g == 0 ? f.domesticSeconds : g == 1 ? f.foreignSeconds : f.undefinedSeconds) += t;
}

Expected CountHere(const std::vector<Play>& plays)
{
    Expected e;
    for (const Play& p : plays) {
        // The run ticks only categories 10 and 30, so plays from 20 count nowhere, in line with
        // the PlayTally rule.
        if (p.category == 20)
            continue;
        Add(e.days[static_cast<std::size_t>(p.day)], p.song);
        for (std::size_t w = 0; w < kWindows.size(); ++w)
            if (p.minute >= kWindows[w].first && p.minute < kWindows[w].end)
                Add(e.windows[static_cast<std::size_t>(p.day)][w], p.song);
    }
    return e;
}

struct ShareCount : ::testing::Test {
    TempFolder dir;
    RunFixture run{dir.str(), {10, 30}, MonthPeriod(2024, 3)};
    ShareCount() { run.in.groupOf = GroupOf; }
};

TEST_F(ShareCount, EveryDayAndWindowAsCountedPlayByPlay)
{
    const std::vector<Play> plays = MarchPlays();
    WriteStation(dir.path(), plays);
    const std::optional<AirShares> s = CountAirShares(run.in, kWindows);
    ASSERT_TRUE(s.has_value());
    const Expected e = CountHere(plays);
    ASSERT_EQ(s->days.size(), 31u);
    AirFigures total;
    for (int day = 1; day <= 31; ++day) {
        const DayShares& d = s->days[static_cast<std::size_t>(day - 1)];
        EXPECT_EQ(d.day, DaySerial(2024, 3, static_cast<unsigned>(day)));
        EXPECT_EQ(d.all, e.days[static_cast<std::size_t>(day)]) << "March " << day;
        ASSERT_EQ(d.windows.size(), 3u);
        for (std::size_t w = 0; w < 3; ++w)
            EXPECT_EQ(d.windows[w], e.windows[static_cast<std::size_t>(day)][w])
                << "March " << day << " window " << w;
        total.add(e.days[static_cast<std::size_t>(day)]);
    }
    EXPECT_EQ(s->total, total);
    // The plays on the window edges of 4 March, beside the generated ones.
    EXPECT_GT(total.unknownPlays, 0);
    EXPECT_GT(total.undefinedPlays, 0);

    // The report run over the same inputs counts the same plays and air time.
    const std::optional<ReportResult> report = Exec_Calculate(run.in);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(s->total.domesticPlays, report->tally.domestic);
    EXPECT_EQ(s->total.foreignPlays, report->tally.foreign);
    EXPECT_EQ(s->total.undefinedPlays, report->tally.unclassifiedPlays);
    EXPECT_EQ(s->total.unknownPlays, report->tally.unknownSongPlays);
    std::array<double, 3> seconds{};
    for (const TSongRecord& song : report->songs)
        seconds[song.Group == 0 ? 0 : (song.Group == 1 ? 1 : 2)] += song.RunTime * song.PlayCount;
    EXPECT_EQ(static_cast<double>(s->total.domesticSeconds), seconds[0]);
    EXPECT_EQ(static_cast<double>(s->total.foreignSeconds), seconds[1]);
    EXPECT_EQ(static_cast<double>(s->total.undefinedSeconds), seconds[2]);
}

TEST_F(ShareCount, AQuarterAgreesWithTheReportAndListsDaysWithoutPlays)
{
    WriteStation(dir.path(), MarchPlays());
    run.in.period = QuarterPeriod(2024, 1);
    const std::optional<AirShares> s = CountAirShares(run.in, {});
    ASSERT_TRUE(s.has_value());
    // 31 + 29 + 31 = 91 days. Index 59 is 29 February (1 February is index 31), where the one play
    // is song 1, by the domestic performer, from category 10.
    ASSERT_EQ(s->days.size(), 91u);
    EXPECT_EQ(s->days.front().day, DaySerial(2024, 1, 1));
    EXPECT_EQ(s->days[59].all.domesticPlays, 1); // 29 February 23:59:59
    // 11 January has no plays, yet it still appears, with figures that compare equal to a default
    // AirFigures.
    EXPECT_EQ(s->days[10].all, AirFigures{});
    EXPECT_TRUE(s->windows.empty());
    const std::optional<ReportResult> report = Exec_Calculate(run.in);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(s->total.domesticPlays, report->tally.domestic);
    EXPECT_EQ(s->total.foreignPlays, report->tally.foreign);
    EXPECT_EQ(s->total.undefinedPlays, report->tally.unclassifiedPlays);
    EXPECT_EQ(s->total.unknownPlays, report->tally.unknownSongPlays);
}

TEST_F(ShareCount, WindowsRefusedWhenTheLogHasNoTimeOfDayTheDaysStillCounted)
{
    // A log of days only.
    WriteStation(dir.path(), MarchPlays(), /*asDate=*/true);
    try {
        // With the log holding dates only, windows are refused as a TableError naming the column,
        // while a count without windows still gives day figures.
        CountAirShares(run.in, kWindows);
        ADD_FAILURE() << "windows counted in a log without times";
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("SongHistory.DB: SongDatePlayed carries no time of day"),
                  std::string::npos)
            << e.what();
    }
    std::optional<AirShares> s = CountAirShares(run.in, {});
    ASSERT_TRUE(s.has_value());
    // days[0] is 1 March, which CountHere stores at index 1.
    EXPECT_EQ(s->days[0].all, CountHere(MarchPlays()).days[1]);

    // Timestamps, every one at midnight.
    std::vector<Play> midnight = MarchPlays();
    for (Play& p : midnight)
        p.minute = p.second = 0;
    WriteStation(dir.path(), midnight);
    try {
        CountAirShares(run.in, kWindows);
        ADD_FAILURE() << "windows counted in a log of midnights";
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("every play from 2024-03-01 to 2024-03-31 at midnight"),
                  std::string::npos)
            << e.what();
    }
    s = CountAirShares(run.in, {});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->total, [&] {
        AirFigures t;
        const Expected e = CountHere(midnight);
        for (const AirFigures& d : e.days)
            t.add(d);
        return t;
    }());
}

TEST_F(ShareCount, NothingWithoutCategoriesOrCatalogueOrOnceCancelled)
{
    WriteStation(dir.path(), MarchPlays());
    ReportInputs none = run.in;
    none.categoryIds.clear();
    // Three refusals follow: no ticked category, a cancel flag set before the call, and a missing
    // Song.DB. Only the last leaves a warning, so exactly one is expected.
    EXPECT_FALSE(CountAirShares(none, kWindows).has_value());
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(CountAirShares(run.in, kWindows, &cancel).has_value());
    fs::remove(dir.path() / "Song.DB");
    EXPECT_FALSE(CountAirShares(run.in, kWindows).has_value());
    ASSERT_EQ(run.messages.warnings.size(), 1u);
    EXPECT_NE(run.messages.warnings[0].find("Не найдена база песен"), std::string::npos);
    // An invalid period, as the report refuses it.
    run.in.period = Period{PeriodKind::Range, 10, 5};
    EXPECT_THROW(CountAirShares(run.in, {}), DateError);
}

} // namespace
} // namespace velt
