// The window's few words after a run, and the Russian plural forms they use.
#include "app/core/RunSummary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

// Checks that RussianPlural picks the form from the last digits. The first form is for endings in
// 1 other than 11, and the second for endings 2 to 4 outside 12 to 14. Everything else, such as 11
// to 14 and 111 to 114, takes the third form. Negative numbers follow their magnitude, so -22
// takes the second form, and INT64_MIN, whose magnitude does not fit in int64_t, is expected to
// take the third form, as its ending 08 gives.
TEST(RussianPlural, FormsByTheLastDigits)
{
    struct Case {
        std::int64_t n;
        const char* form;
    };
    const Case cases[] = {
        {0, "исполнений"},         {1, "исполнение"},   {2, "исполнения"},    {3, "исполнения"},
        {4, "исполнения"},         {5, "исполнений"},   {10, "исполнений"},   {11, "исполнений"},
        {12, "исполнений"},        {14, "исполнений"},  {15, "исполнений"},   {20, "исполнений"},
        {21, "исполнение"},        {22, "исполнения"},  {24, "исполнения"},   {25, "исполнений"},
        {101, "исполнение"},       {104, "исполнения"}, {111, "исполнений"},  {112, "исполнений"},
        {114, "исполнений"},       {121, "исполнение"}, {1000, "исполнений"}, {1001, "исполнение"},
        {1011, "исполнений"},      {-1, "исполнение"},  {-12, "исполнений"},  {-22, "исполнения"},
        {INT64_MIN, "исполнений"}, // ...808
    };
    for (const Case& c : cases) {
        // Attaches n to any failing expectation in this iteration, so the report names the number
        // that went wrong.
        SCOPED_TRACE(c.n);
        EXPECT_STREQ(RussianPlural(c.n, "исполнение", "исполнения", "исполнений"), c.form);
    }
}

// Builds a PlayTally for the cases below. The performers argument becomes that many unclassified
// entries named p0, p1 and so on, each paired with 1, so the performer count in the expected text
// must come from the list's length.
PlayTally Tally(std::int64_t domestic, std::int64_t foreign, std::int64_t unclassifiedPlays, int performers,
                std::int64_t unknownPlays, std::int64_t unknownSongs)
{
    PlayTally t;
    t.domestic = domestic;
    t.foreign = foreign;
    t.unclassifiedPlays = unclassifiedPlays;
    for (int i = 0; i < performers; ++i)
        t.unclassified.push_back({"p" + std::to_string(i), 1});
    t.unknownSongPlays = unknownPlays;
    t.unknownSongs = unknownSongs;
    return t;
}

TEST(RunSummaryText, CountedAndLeftOutInAFewWords)
{
    // Shared prefix for most cases; it ends in a space because the left-out sentence always
    // follows.
    const std::string counted = "Учтено исполнений: отечественных 789, зарубежных 762. ";
    struct Case {
        PlayTally tally;
        std::string text;
    };
    // The play word agrees with the play count, while the performer or song word agrees with its
    // own count: 104 plays by 3 performers gives "исполнения" with "исполнителей", and 3 plays of
    // 1 song gives "песни". When every left-out count is zero, the text says "Ничего не
    // пропущено." When both parts are present, they are joined by "; ".
    const std::vector<Case> cases = {
        {Tally(789, 762, 140, 28, 52, 9),
         counted +
             "Пропущено: 140 исполнений 28 неклассифицированных исполнителей; 52 исполнения песен, которых "
             "нет в каталоге."},
        {Tally(789, 762, 0, 0, 0, 0), counted + "Ничего не пропущено."},
        {Tally(789, 762, 1, 1, 0, 0),
         counted + "Пропущено: 1 исполнение 1 неклассифицированного исполнителя."},
        {Tally(789, 762, 2, 2, 0, 0),
         counted + "Пропущено: 2 исполнения 2 неклассифицированных исполнителей."},
        {Tally(789, 762, 5, 5, 0, 0),
         counted + "Пропущено: 5 исполнений 5 неклассифицированных исполнителей."},
        {Tally(789, 762, 21, 21, 0, 0),
         counted + "Пропущено: 21 исполнение 21 неклассифицированного исполнителя."},
        {Tally(789, 762, 11, 11, 0, 0),
         counted + "Пропущено: 11 исполнений 11 неклассифицированных исполнителей."},
        {Tally(789, 762, 104, 3, 0, 0),
         counted + "Пропущено: 104 исполнения 3 неклассифицированных исполнителей."},
        {Tally(789, 762, 0, 0, 1, 1), counted + "Пропущено: 1 исполнение песни, которой нет в каталоге."},
        {Tally(789, 762, 0, 0, 3, 1), counted + "Пропущено: 3 исполнения песни, которой нет в каталоге."},
        {Tally(789, 762, 0, 0, 12, 2), counted + "Пропущено: 12 исполнений песен, которых нет в каталоге."},
        {Tally(1, 0, 1, 1, 1, 1),
         "Учтено исполнений: отечественных 1, зарубежных 0. Пропущено: 1 исполнение 1 неклассифицированного "
         "исполнителя; 1 исполнение песни, которой нет в каталоге."},
        {Tally(0, 0, 0, 0, 0, 0), "Учтено исполнений: отечественных 0, зарубежных 0. Ничего не пропущено."},
        // Large numbers as the list captions write them, thousands set apart
        // by no-break spaces.
        {Tally(153415, 1000, 21673, 1066, 1234567, 41),
         "Учтено исполнений: отечественных 153\u00A0415, зарубежных 1\u00A0000. Пропущено: 21\u00A0673 "
         "исполнения 1\u00A0066 неклассифицированных исполнителей; 1\u00A0234\u00A0567 исполнений песен, "
         "которых нет в каталоге."},
    };
    for (const Case& c : cases) {
        // Attaches the expected sentence to any failure, since the tallies alone are hard to tell
        // apart in a report.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RunSummaryText(c.tally), c.text);
    }
}

} // namespace
} // namespace velt
