// The play list made by the report's own scan and look-ups: on generated
// stations its plays of each song are the report's PlayCount for a month, a
// quarter and a year, its left-out plays the report's tally; and the list
// holds each play once, in the order of its time of play with ties in the
// log's order, from the ticked categories and the period only.
#include "report/PlayList.h"
#include "report/ReportRun.h"
#include "report/tests/ReportFixtures.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace velt::reporttest {
namespace {

// A station of 60 songs by 12 performers whose log spans 2024 and 2025 in categories 10, 20 and 30,
// with plays of SongIDs not in the catalogue, of 0 and without a SongID,
// in a log that is not in time order, with several plays at one moment.
SchedulerData GeneratedStation(std::uint32_t seed, bool asDate)
{
    SchedulerData d;
    d.historyAsDate = asDate;
    d.categories = {{10, "Поп"}, {20, "Рок"}, {30, "Джинглы"}};
    for (int id = 1; id <= 60; ++id)
        d.songs.push_back(
            {id, "Song " + std::to_string(id % 50), "Artist " + std::to_string(id % 12), 3, id % 60});
    d.composers.push_back({5, "Composer"});
    std::mt19937 random(seed);
    const double start = DateTime(2024, 1, 1), end = DateTime(2026, 1, 1);
    for (int k = 0; k < 6000; ++k) {
        testing::PlayRow p{};
        p.datePlayed = start + (end - start) * (random() % 100000) / 100000.0;
        if (asDate)
            p.datePlayed = std::floor(p.datePlayed);
        if (k % 97 == 0 && k > 0)
            p.datePlayed = d.plays.back().datePlayed; // the same moment as the play before
        const std::uint32_t r = random() % 100;
        p.songId = r < 90   ? static_cast<std::int32_t>(1 + random() % 60)
                   : r < 95 ? 900 + static_cast<std::int32_t>(r)
                            : 0;
        p.songIdEmpty = r == 99;
        p.categoryId = 10 * static_cast<std::int32_t>(1 + random() % 3);
        d.plays.push_back(p);
    }
    return d;
}

class ListPlays : public ::testing::TestWithParam<bool> {};

TEST_P(ListPlays, EachSongsPlaysAreTheReportsPlayCountForAMonthAQuarterAndAYear)
{
    TempFolder dir;
    WriteSchedulerFolder(dir.path(), GeneratedStation(11, GetParam()));
    for (const Period period : {MonthPeriod(2025, 2), QuarterPeriod(2024, 4), YearPeriod(2025)}) {
        RunFixture f(dir.str(), {10, 20}, period);
        f.in.groupOf = [](std::string_view name) {
            return name == "Artist 1" ? 0 : name == "Artist 2" || name == "Artist 3" ? 1 : -1;
        };
        const std::optional<ReportResult> report = Exec_Calculate(f.in);
        ASSERT_TRUE(report);
        const std::optional<PlayList> list = velt::ListPlays(f.in, f.categories);
        ASSERT_TRUE(list);

        std::map<std::int32_t, std::int64_t> listed; // by SongID
        std::int64_t byGroup[kPlayGroups] = {};
        for (const PlayEntry& play : list->plays) {
            if (const TSongRecord* song = list->songOf(play))
                ++listed[song->SongID];
            ++byGroup[static_cast<std::size_t>(list->groupOf(play))];
            // The period's days and the ticked categories only.
            EXPECT_GE(std::floor(play.played), static_cast<double>(period.first));
            EXPECT_LE(std::floor(play.played), static_cast<double>(period.last));
            EXPECT_NE(list->categories[play.category].CategoryID, 30);
        }
        std::int64_t counted = 0;
        for (const TSongRecord& song : report->songs) {
            EXPECT_EQ(listed[song.SongID], song.PlayCount) << "song " << song.SongID;
            counted += song.PlayCount;
        }
        EXPECT_GT(counted, 0);
        EXPECT_EQ(byGroup[0], report->tally.domestic);
        EXPECT_EQ(byGroup[1], report->tally.foreign);
        EXPECT_EQ(byGroup[2], report->tally.unclassifiedPlays);
        EXPECT_EQ(byGroup[3], report->tally.unknownSongPlays);
        EXPECT_GT(byGroup[3], 0);
        // The list's own catalogue carries the same counts.
        for (const TSongRecord& song : list->songs)
            EXPECT_EQ(listed[song.SongID], song.PlayCount) << "song " << song.SongID;
        EXPECT_EQ(list->timeOfDay, !GetParam());
        EXPECT_EQ(list->period, period);
    }
}

INSTANTIATE_TEST_SUITE_P(Log, ListPlays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BareDates" : "Timestamps"; });

TEST(ListPlaysOrder, ByTimeOfPlayTiesInLogOrderAndOnlyTheGroupsAsked)
{
    TempFolder dir;
    SchedulerData d;
    d.categories = {{10, "Поп"}, {20, "Рок"}};
    d.songs = {{1, "A", "Кино", 3, 0}, {2, "B", "Queen", 3, 0}, {3, "C", "Никто", 3, 0}};
    const double t = DateTime(2008, 2, 10, 12, 0, 0);
    d.plays = {
        {t + 0.01, 1, 10},
        {t, 2, 20},
        {t, 3, 10},
        {t - 0.2, 999, 10},
        {t, 1, 20},
        {t, 0, 10, true},
        {DateTime(2008, 3, 1), 1, 10},
        {t, 2, 30},
    };
    WriteSchedulerFolder(dir.path(), d);
    RunFixture f(dir.str(), {10, 20});
    f.in.groupOf = [](std::string_view name) { return name == "Кино" ? 0 : name == "Queen" ? 1 : -1; };
    const std::optional<PlayList> all = velt::ListPlays(f.in, f.categories);
    ASSERT_TRUE(all);
    std::vector<std::int64_t> ids;
    for (const PlayEntry& p : all->plays)
        ids.push_back(all->songOf(p)             ? all->songOf(p)->SongID
                      : all->unknownOf(p)->empty ? -1
                                                 : all->unknownOf(p)->id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{999, 2, 3, 1, -1, 1}));
    EXPECT_EQ(all->categories.size(), 2u);
    EXPECT_EQ(all->categories[all->plays[1].category].CategoryID, 20);
    EXPECT_EQ(all->categories[all->plays[1].category].CatName.view(), "cat20"); // the names given

    const std::optional<PlayList> some =
        velt::ListPlays(f.in, f.categories, PlayGroups{false, true, false, true});
    ASSERT_TRUE(some);
    ids.clear();
    for (const PlayEntry& p : some->plays)
        ids.push_back(some->songOf(p)             ? some->songOf(p)->SongID
                      : some->unknownOf(p)->empty ? -1
                                                  : some->unknownOf(p)->id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{999, 2, -1}));
}

TEST(ListPlaysOrder, RefusedAsTheRunIsWithItsWarning)
{
    TempFolder dir;
    SchedulerData d;
    d.categories = {{10, "Поп"}};
    d.writeSongs = false;
    WriteSchedulerFolder(dir.path(), d);
    RunFixture none(dir.str(), {});
    EXPECT_FALSE(velt::ListPlays(none.in, none.categories));
    ASSERT_EQ(none.messages.warnings.size(), 1u);
    EXPECT_EQ(none.messages.warnings[0], "Нет разрешенных категорий!");
    RunFixture noSongs(dir.str(), {10});
    EXPECT_FALSE(velt::ListPlays(noSongs.in, noSongs.categories));
    ASSERT_EQ(noSongs.messages.warnings.size(), 1u);
    EXPECT_NE(noSongs.messages.warnings[0].find("Не найдена база песен"), std::string::npos);
}

} // namespace
} // namespace velt::reporttest
