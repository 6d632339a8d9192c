#include "app/core/FormRules.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(DefaultReportPeriod, IsTheMonthOf31DaysBeforeToday)
{
    struct Case {
        int y, m, d;     // today
        int year, month; // preselected
    };
    const Case cases[] = {
        {2025, 5, 1, 2025, 3}, // 1 May -> March (31 April days back lands on 31 March)
        {2025, 5, 31, 2025, 4},  {2025, 3, 1, 2025, 1}, // common year: 1 to 3 March -> January
        {2025, 3, 3, 2025, 1},   {2025, 3, 4, 2025, 2},
        {2024, 3, 2, 2024, 1},                            // leap year: 1 and 2 March -> January
        {2024, 3, 3, 2024, 2},   {2025, 1, 15, 2024, 12}, // January -> December of the year before
        {2025, 1, 31, 2024, 12}, {2025, 2, 1, 2025, 1},
        {2000, 3, 1, 2000, 1}, // 2000 is a leap year
        {1900, 3, 2, 1900, 1}, // 1900 is not
    };
    for (const auto& c : cases) {
        // Any time of day gives the same answer.
        for (double frac : {0.0, 0.999}) {
            const ReportPeriod p = DefaultReportPeriod(DateSerial(c.y, c.m, c.d) + frac);
            EXPECT_EQ(p.year, c.year) << c.y << "-" << c.m << "-" << c.d;
            EXPECT_EQ(p.month, c.month) << c.y << "-" << c.m << "-" << c.d;
        }
    }
}

TEST(DateSerial, MatchesTheDayCountOrigin)
{
    EXPECT_EQ(DateSerial(1899, 12, 30), 0);
    EXPECT_EQ(DateSerial(1900, 1, 1), 2);
    EXPECT_EQ(DateSerial(1970, 1, 1), 25569);
    EXPECT_EQ(DateSerial(2025, 5, 1), 45778);
    int y, m, d;
    DecodeDate(45778.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20250501);
}

TEST(SizeRules, WindowRefusesTooSmallSizes)
{
    const int splitterTop = 201;
    EXPECT_TRUE(FormCanResize(650, 690, splitterTop));
    EXPECT_TRUE(FormCanResize(601, 501, splitterTop));
    EXPECT_FALSE(FormCanResize(600, 690, splitterTop)); // exactly 600 wide
    EXPECT_FALSE(FormCanResize(650, 500, splitterTop)); // exactly 500 high
    // The splitter must stay above H - 24.
    EXPECT_TRUE(FormCanResize(650, 600, 575));
    EXPECT_FALSE(FormCanResize(650, 600, 576));
    EXPECT_FALSE(FormCanResize(650, 520, 496));
}

TEST(SizeRules, SplitterKeepsBothAreas)
{
    const int client = 650;
    EXPECT_FALSE(Splitter1CanResize(200, client)); // exactly 200
    EXPECT_TRUE(Splitter1CanResize(201, client));
    EXPECT_TRUE(Splitter1CanResize(client - 25, client));
    EXPECT_FALSE(Splitter1CanResize(client - 24, client));
}

TEST(SizeRules, OuterGroupsTakeAThirdEach)
{
    EXPECT_EQ(OuterGroupWidth(634), 211);
    EXPECT_EQ(OuterGroupWidth(636), 212);
    EXPECT_EQ(OuterGroupWidth(2), 0);
}

} // namespace
} // namespace velt
