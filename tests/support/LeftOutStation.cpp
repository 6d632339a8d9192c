/*
 * Builds a small station's data: three categories, seven songs, one composer row and a play
 * history whose rows fall into three groups, those the month's report counts, those it leaves out
 * and those it neither counts nor leaves out. The rows are returned in the order they are pushed,
 * and WriteSchedulerFolder writes them in that order.
 */
#include "tests/support/LeftOutStation.h"

#include "support/Text.h"

namespace velt::testing {

SchedulerData LeftOutStation()
{
    // Converts the UTF-8 literals to Windows-1251, the encoding the rows' text fields are declared
    // to hold.
    const auto W = [](const char* utf8) { return Utf8ToCp1251(utf8); };
    SchedulerData d;
    d.categories = {{10, W("Поп")}, {20, W("Рок")}, {30, W("Джинглы")}};
    d.songs = {
        {1, W("Звезда"), W("Кино"), 3, 25}, {2, "Bad", "Michael Jackson", 4, 7},
        {3, "Jingle", "Station", 0, 10},    {4, "Intro", "Station", 0, 20},
        {5, "Demo", "Garage Band", 3, 0},   {6, "Remix", "Ghost", 3, 30},
        {7, W("Вальс"), W("Гость"), 2, 45},
    };
    d.composers = {{1, W("Цой")}};
    std::vector<PlayRow>& p = d.plays;
    // Puts a play at noon of a day in the month by default, well inside that day; only the edge
    // rows call DateTime directly, to land on the first midnight and the last second.
    const auto march = [](int day, int hh = 12) { return DateTime(2025, 3, day, hh); };
    // Counted.
    p.push_back({DateTime(2025, 3, 1), 1, 10}); // the first day, at midnight
    p.push_back({march(10), 1, 20});
    p.push_back({DateTime(2025, 3, 31, 23, 59, 59), 1, 10}); // the last moment of the month
    p.push_back({march(2), 2, 20});
    p.push_back({march(3), 2, 10});
    // Left out: performers neither domestic nor foreign.
    for (int day = 4; day < 8; ++day)
        p.push_back({march(day), 3, 10});
    p.push_back({march(8), 4, 20});
    p.push_back({march(9), 5, 10});
    p.push_back({march(11), 5, 20});
    p.push_back({march(12), 6, 10});
    p.push_back({march(13), 6, 10});
    p.push_back({march(14), 7, 20});
    p.push_back({march(15), 7, 10});
    // Left out: songs that are not in the catalogue.
    p.push_back({march(16), 999, 10});
    p.push_back({march(17), 999, 20});
    p.push_back({march(18), 998, 10});
    p.push_back({march(19), 0, 10});
    p.push_back({march(20), -5, 20});
    // The fourth field is songIdEmpty, so this SongID is written as NULL and its 0 is not used.
    p.push_back({march(21), 0, 10, true});
    // Neither counted nor left out.
    for (int day = 22; day < 25; ++day)
        p.push_back({march(day), 3, 30});
    p.push_back({march(25), 999, 30});
    p.push_back({march(26), 0, 30});
    p.push_back({march(27), 0, 30, true});
    // Edge rows on the days around the month, which fall outside the period whatever their song or
    // category.
    p.push_back({DateTime(2025, 2, 28, 10), 0, 10});
    p.push_back({DateTime(2025, 4, 1), 0, 10});
    p.push_back({DateTime(2025, 4, 2), 3, 10});
    p.push_back({DateTime(2025, 4, 3), 3, 20});
    p.push_back({DateTime(2025, 2, 28, 23, 59, 59), 5, 10});
    return d;
}

} // namespace velt::testing
