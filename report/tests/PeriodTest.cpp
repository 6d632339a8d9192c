// Report periods as values: the days each form gives, leap days included,
// the forms that are refused, and the day texts.
#include "report/Period.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velt {
namespace {

// Each form is checked five ways: its kind, both days as ISO text, its inclusive length, and
// acceptance by both IsValidPeriod and CheckPeriod. The leap cases cover all three rules: 2024 is
// divisible by 4, 2100 by 100 but not 400, and 2000 by 400.
TEST(Period, EachFormGivesItsFirstAndLastDay)
{
    struct Case {
        const char* what;
        Period period;
        PeriodKind kind;
        const char *first, *last;
        // Inclusive count of days, last minus first plus one, so a one-day range gives 1.
        std::int64_t days;
    };
    // The whole calendar from 0001-01-01 to 9999-12-31 spans 9999 × 365 days plus 2424 leap days
    // (2499 multiples of 4, less 99 of 100, plus 24 of 400), giving 3652059.
    const Case cases[] = {
        {"March 2005", MonthPeriod(2005, 3), PeriodKind::Month, "2005-03-01", "2005-03-31", 31},
        {"February 2024 (leap)", MonthPeriod(2024, 2), PeriodKind::Month, "2024-02-01", "2024-02-29", 29},
        {"February 2100 (not leap)", MonthPeriod(2100, 2), PeriodKind::Month, "2100-02-01", "2100-02-28", 28},
        {"February 2000 (leap)", MonthPeriod(2000, 2), PeriodKind::Month, "2000-02-01", "2000-02-29", 29},
        {"December 1899 (holds day 0)", MonthPeriod(1899, 12), PeriodKind::Month, "1899-12-01", "1899-12-31",
         31},
        {"Q1 2024 (leap)", QuarterPeriod(2024, 1), PeriodKind::Quarter, "2024-01-01", "2024-03-31", 91},
        {"Q1 2023", QuarterPeriod(2023, 1), PeriodKind::Quarter, "2023-01-01", "2023-03-31", 90},
        {"Q2 2026", QuarterPeriod(2026, 2), PeriodKind::Quarter, "2026-04-01", "2026-06-30", 91},
        {"Q3 2026", QuarterPeriod(2026, 3), PeriodKind::Quarter, "2026-07-01", "2026-09-30", 92},
        {"Q4 2026", QuarterPeriod(2026, 4), PeriodKind::Quarter, "2026-10-01", "2026-12-31", 92},
        {"2024 (leap)", YearPeriod(2024), PeriodKind::Year, "2024-01-01", "2024-12-31", 366},
        {"2023", YearPeriod(2023), PeriodKind::Year, "2023-01-01", "2023-12-31", 365},
        {"the year 1", YearPeriod(1), PeriodKind::Year, "0001-01-01", "0001-12-31", 365},
        {"the year 9999", YearPeriod(9999), PeriodKind::Year, "9999-01-01", "9999-12-31", 365},
        {"one day", RangePeriod({2026, 2, 15}, {2026, 2, 15}), PeriodKind::Range, "2026-02-15", "2026-02-15",
         1},
        {"over a leap day", RangePeriod({2024, 2, 28}, {2024, 3, 1}), PeriodKind::Range, "2024-02-28",
         "2024-03-01", 3},
        {"a licence period", RangePeriod({2025, 7, 1}, {2026, 6, 30}), PeriodKind::Range, "2025-07-01",
         "2026-06-30", 365},
        {"every day there is", RangePeriod({1, 1, 1}, {9999, 12, 31}), PeriodKind::Range, "0001-01-01",
         "9999-12-31", 3652059},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure below with the case's text, since every case shares this
        // loop body.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.period.kind, c.kind);
        EXPECT_EQ(IsoDayText(c.period.first), c.first);
        EXPECT_EQ(IsoDayText(c.period.last), c.last);
        // Serials are whole day numbers, so the difference needs one added to count both ends.
        EXPECT_EQ(c.period.last - c.period.first + 1, c.days);
        EXPECT_TRUE(IsValidPeriod(c.period));
        EXPECT_NO_THROW(CheckPeriod(c.period));
    }
    // Day serials count from 30 December 1899, as the scheduler's tables do.
    EXPECT_EQ(MonthPeriod(2024, 2).last, 45351);
    // 31 December 1899 is serial 1, so 30 December is 0 and 1 December is -29: this month spans
    // serial zero and the negatives.
    EXPECT_EQ(MonthPeriod(1899, 12).last, 1);
}

// Year, month and quarter are read off the period's first day: Q3 2026 starts on 2026-07-01, so
// its month is 7.
TEST(Period, CaptionFiguresComeFromTheFirstDay)
{
    const Period q3 = QuarterPeriod(2026, 3);
    EXPECT_EQ(PeriodYear(q3), 2026);
    EXPECT_EQ(PeriodMonth(q3), 7);
    EXPECT_EQ(PeriodQuarter(q3), 3);
    EXPECT_EQ(PeriodQuarter(MonthPeriod(2026, 12)), 4);
    EXPECT_EQ(PeriodQuarter(MonthPeriod(2026, 1)), 1);
    EXPECT_STREQ(QuarterNumeral(1), "I");
    EXPECT_STREQ(QuarterNumeral(4), "IV");
    // Dotted texts are day.month.year with leading zeros, and the year always has four digits, as
    // year 1 giving 0001 shows.
    EXPECT_EQ(DottedDayText(DaySerial(2026, 2, 5)), "05.02.2026");
    EXPECT_EQ(DottedDayText(DaySerial(1, 1, 1)), "01.01.0001");
}

// Each bad form must throw a DateError whose kind names the wrong part; a period made without an
// error counts as a failure.
TEST(Period, FormsThatAreNoPeriodAreDateErrors)
{
    // The kind names what is wrong, the year before the rest; values of any
    // size are judged as they are, never cut to a valid year first.
    struct Case {
        const char* what;
        std::function<Period()> make;
        ErrorKind kind;
    };
    // std::function holds each maker, so the throw happens inside the try below and not while the
    // list is being built.
    const std::vector<Case> cases = {
        {"month 0", [] { return MonthPeriod(2026, 0); }, ErrorKind::PeriodMonth},
        {"month 13", [] { return MonthPeriod(2026, 13); }, ErrorKind::PeriodMonth},
        {"month of the year 0", [] { return MonthPeriod(0, 5); }, ErrorKind::PeriodYear},
        {"month of the year 10000", [] { return MonthPeriod(10000, 5); }, ErrorKind::PeriodYear},
        {"quarter 0", [] { return QuarterPeriod(2026, 0); }, ErrorKind::PeriodQuarter},
        {"quarter 5", [] { return QuarterPeriod(2026, 5); }, ErrorKind::PeriodQuarter},
        {"quarter of a negative year", [] { return QuarterPeriod(-3, 1); }, ErrorKind::PeriodYear},
        {"year 0", [] { return YearPeriod(0); }, ErrorKind::PeriodYear},
        {"year 10000", [] { return YearPeriod(10000); }, ErrorKind::PeriodYear},
        {"a year that wraps to 2000 as 32 bits", [] { return YearPeriod(4294969296); },
         ErrorKind::PeriodYear},
        {"a month that wraps to 1 as 32 bits", [] { return MonthPeriod(2026, 4294967297); },
         ErrorKind::PeriodMonth},
        {"a bad month of a bad year", [] { return MonthPeriod(0, 13); }, ErrorKind::PeriodYear},
        {"range backwards",
         [] {
             // A last day before the first gives PeriodReversed, not PeriodDayOutside, because
             // both days are real.
             return RangePeriod({2026, 2, 15}, {2026, 1, 1});
         },
         ErrorKind::PeriodReversed},
        {"range to 29 February of a common year",
         [] {
             return RangePeriod({2026, 1, 1}, {2026, 2, 29});
         },
         ErrorKind::PeriodDayOutside},
        {"range from 31 April",
         [] {
             return RangePeriod({2026, 4, 31}, {2026, 5, 1});
         },
         ErrorKind::PeriodDayOutside},
        {"range from the year 0",
         [] {
             // For ranges, year 0 or month 13 is reported as PeriodDayOutside, not as PeriodYear
             // or PeriodMonth as with the other forms.
             return RangePeriod({0, 12, 31}, {2026, 5, 1});
         },
         ErrorKind::PeriodDayOutside},
        {"range with month 13",
         [] {
             return RangePeriod({2026, 13, 1}, {2027, 1, 1});
         },
         ErrorKind::PeriodDayOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)c.make();
            ADD_FAILURE() << "no error";
        } catch (const DateError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
    }
    // The reversed-range message names both days in ISO form, the last one first.
    try {
        RangePeriod({2026, 2, 15}, {2026, 1, 1});
    } catch (const DateError& e) {
        EXPECT_NE(std::string(e.what()).find("2026-01-01 lies before its first day 2026-02-15"),
                  std::string::npos)
            << e.what();
    }
    // A default Period is refused: IsValidPeriod answers false and CheckPeriod throws.
    EXPECT_FALSE(IsValidPeriod(Period{}));
    EXPECT_THROW(CheckPeriod(Period{}), DateError);
}

// ParseIsoDay takes only YYYY-MM-DD with a four-digit year, two-digit month and day, hyphens, no
// sign or trailing space, and a real calendar day from year 1 on.
TEST(Period, IsoDaysAreReadExactly)
{
    struct Case {
        const char* text;
        bool valid;
        CivilDate day;
    };
    const Case cases[] = {
        {"2026-02-15", true, {2026, 2, 15}},
        {"2024-02-29", true, {2024, 2, 29}},
        {"0001-01-01", true, {1, 1, 1}},
        {"9999-12-31", true, {9999, 12, 31}},
        {"2026-02-29", false, {}},
        {"2026-04-31", false, {}},
        {"2026-13-01", false, {}},
        {"2026-00-10", false, {}},
        {"2026-01-00", false, {}},
        {"0000-01-01", false, {}},
        {"2026-2-15", false, {}},
        {"26-02-15", false, {}},
        {"2026/02/15", false, {}},
        {"15.02.2026", false, {}},
        {"2026-02-15 ", false, {}},
        {"+026-02-15", false, {}},
        {"2026-02-1x", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<CivilDate> d = ParseIsoDay(c.text);
        EXPECT_EQ(d.has_value(), c.valid);
        // The day is compared only when both sides agree it parsed, so a wrong has_value is
        // reported once and an empty optional is never dereferenced.
        if (d && c.valid) {
            EXPECT_EQ(*d, c.day);
        }
    }
}

} // namespace
} // namespace velt
