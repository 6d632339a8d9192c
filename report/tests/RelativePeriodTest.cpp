// Periods relative to today, for a fixed today: the month, quarter and year
// before it and the ones it lies in, at the turns of months, quarters and
// years and on leap days; and the clock a test sets.
#include "report/RelativePeriod.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace velt {
namespace {

// RelativePeriodOf takes today as an argument, so each case is a plain value with no clock
// involved.
TEST(RelativePeriod, ResolvesForAFixedToday)
{
    struct Case {
        CivilDate today;
        RelativePeriod which;
        Period expected;
    };
    // A previous period steps back across a year when today lies in the first month or quarter:
    // 2026-01-15 gives Q4 2025, and so does 2026-03-31, which is still in Q1.
    const Case cases[] = {
        // The monthly timer's run on the 1st at 06:00.
        {{2026, 1, 1}, RelativePeriod::PreviousMonth, MonthPeriod(2025, 12)},
        {{2026, 3, 1}, RelativePeriod::PreviousMonth, MonthPeriod(2026, 2)},
        {{2024, 3, 31}, RelativePeriod::PreviousMonth, MonthPeriod(2024, 2)}, // the 29th is in it
        {{2026, 12, 31}, RelativePeriod::PreviousMonth, MonthPeriod(2026, 11)},
        {{2026, 1, 15}, RelativePeriod::PreviousQuarter, QuarterPeriod(2025, 4)},
        {{2026, 3, 31}, RelativePeriod::PreviousQuarter, QuarterPeriod(2025, 4)},
        {{2026, 4, 1}, RelativePeriod::PreviousQuarter, QuarterPeriod(2026, 1)},
        {{2026, 7, 1}, RelativePeriod::PreviousQuarter, QuarterPeriod(2026, 2)},
        {{2026, 12, 31}, RelativePeriod::PreviousQuarter, QuarterPeriod(2026, 3)},
        {{2026, 1, 1}, RelativePeriod::PreviousYear, YearPeriod(2025)},
        {{2025, 2, 28}, RelativePeriod::ThisMonth, MonthPeriod(2025, 2)},
        {{2024, 2, 29}, RelativePeriod::ThisMonth, MonthPeriod(2024, 2)},
        {{2026, 5, 20}, RelativePeriod::ThisQuarter, QuarterPeriod(2026, 2)},
        {{2026, 12, 31}, RelativePeriod::ThisYear, YearPeriod(2026)},
        {{1, 2, 1}, RelativePeriod::PreviousMonth, MonthPeriod(1, 1)},
        {{9999, 12, 31}, RelativePeriod::ThisYear, YearPeriod(9999)},
    };
    for (const Case& c : cases) {
        // The failure text joins the option's name with today's figures unpadded, as in 2026-1-1.
        const std::string what = std::string(RelativePeriodOption(c.which)) + " on " +
                                 std::to_string(c.today.year) + "-" + std::to_string(c.today.month) + "-" +
                                 std::to_string(c.today.day);
        EXPECT_EQ(RelativePeriodOf(c.which, c.today), c.expected) << what;
    }
}

// The year 1 is the floor: a previous month, quarter or year that would fall in year 0 is a
// DateError, as is a today that is no calendar day, such as 29 February 2025.
TEST(RelativePeriod, NothingBeforeTheYearOneAndNoDayThatIsNotOne)
{
    EXPECT_THROW(RelativePeriodOf(RelativePeriod::PreviousMonth, {1, 1, 31}), DateError);
    EXPECT_THROW(RelativePeriodOf(RelativePeriod::PreviousQuarter, {1, 3, 1}), DateError);
    EXPECT_THROW(RelativePeriodOf(RelativePeriod::PreviousYear, {1, 12, 31}), DateError);
    EXPECT_THROW(RelativePeriodOf(RelativePeriod::ThisMonth, {2025, 2, 29}), DateError);
    // From 1 April of year 1 the quarter before still lies in year 1, so it resolves.
    EXPECT_EQ(RelativePeriodOf(RelativePeriod::PreviousQuarter, {1, 4, 1}), QuarterPeriod(1, 1));
}

TEST(RelativePeriod, OptionsNameEachOnce)
{
    // Names round-trip for every member of kRelativePeriods; an unknown name and the bare
    // previous-month both answer empty.
    for (const RelativePeriod which : kRelativePeriods)
        EXPECT_EQ(RelativePeriodFromOption(RelativePeriodOption(which)), which);
    EXPECT_FALSE(RelativePeriodFromOption("--previous-week"));
    EXPECT_FALSE(RelativePeriodFromOption("previous-month"));
}

TEST(RelativePeriod, TodayIsTheClocksUnlessATestSetsIt)
{
    // SetToday pins what Today returns until SetToday(std::nullopt) hands it back to the clock;
    // EXPECT does not leave the test, so the reset is always reached.
    testing::SetToday(CivilDate{2026, 3, 1});
    EXPECT_EQ(Today(), (CivilDate{2026, 3, 1}));
    EXPECT_EQ(RelativePeriodOf(RelativePeriod::PreviousMonth, Today()), MonthPeriod(2026, 2));
    testing::SetToday(std::nullopt);
    const CivilDate now = Today();
    EXPECT_TRUE(IsCalendarDay(now));
    // With the real clock, only a lower bound on the year can be checked.
    EXPECT_GE(now.year, 2024);
}

} // namespace
} // namespace velt
