// The play list's own rules: plays in the order of their time of play with
// those of the same moment in the log's order, the time of day of a day
// serial, and the group a play is listed under.
#include "report/PlayList.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace velt {
namespace {

TEST(PlayList, OrderedByTimeOfPlayWithTiesInLogOrder)
{
    // The category tells the plays apart: it is their place in the log.
    const double day = 45'000;
    std::vector<PlayEntry> plays = {
        {day + 0.5, 1, 0}, {day + 0.25, 2, 1}, {day + 0.5, 3, 2},
        {day, 4, 3},       {day + 0.25, 5, 4}, {day + 0.5, 6, 5},
    };
    OrderPlays(plays);
    std::vector<std::uint32_t> logRows;
    for (const PlayEntry& p : plays)
        logRows.push_back(p.category);
    EXPECT_EQ(logRows, (std::vector<std::uint32_t>{3, 1, 4, 0, 2, 5}));

    // A long log of many plays at few moments keeps its order within each.
    std::mt19937 random(7);
    std::vector<PlayEntry> many(20'000);
    for (std::uint32_t i = 0; i < many.size(); ++i)
        many[i] = {day + static_cast<double>(random() % 16) / 16, 0, i};
    OrderPlays(many);
    for (std::size_t i = 1; i < many.size(); ++i) {
        ASSERT_LE(many[i - 1].played, many[i].played);
        if (many[i - 1].played == many[i].played) {
            ASSERT_LT(many[i - 1].category, many[i].category);
        }
    }
}

TEST(PlayList, TimeOfDayInWholeSeconds)
{
    struct Case {
        double played;
        int second;
    } cases[] = {
        {45'000, 0},
        {45'000.5, 12 * 3600},
        {45'000 + (10 * 3600 + 15 * 60 + 59.999) / 86'400,
         10 * 3600 + 15 * 60 + 59},                                               // a stored .999 s is cut
        {45'000 + (10 * 3600 + 16 * 60) / 86'400.0 - 1e-10, 10 * 3600 + 16 * 60}, // a stored whole second
        {45'000 + 0.99999999999, 86'399},                                         // never 24:00:00
        {-1.25, 18 * 3600},                                                       // before the origin
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondOfDay(c.played), c.second) << c.played;
}

TEST(PlayList, PlaysAreListedUnderTheirSongsGroupOrAsUnknown)
{
    PlayList list;
    list.songs.resize(3);
    list.songs[0].Group = 0;
    list.songs[1].Group = 1;
    list.songs[2].Group = -1;
    list.unknown = {{999, false}};
    EXPECT_EQ(list.groupOf({0, 0, 0}), PlayGroup::Domestic);
    EXPECT_EQ(list.groupOf({0, 1, 0}), PlayGroup::Foreign);
    EXPECT_EQ(list.groupOf({0, 2, 0}), PlayGroup::Undefined);
    EXPECT_EQ(list.groupOf({0, -1, 0}), PlayGroup::Unknown);
    EXPECT_EQ(list.unknownOf({0, -1, 0})->id, 999);
    EXPECT_EQ(PlayGroupOf(7), PlayGroup::Undefined);
}

} // namespace
} // namespace velt
