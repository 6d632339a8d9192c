// The period the window's month list and year box stand for.
#include "app/core/PeriodChoice.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velt {
namespace {

// Each case maps a list index and a year-box value to a period. Indices 0 to 11 give months 1 to
// 12, 12 to 15 give quarters 1 to 4, and 16 gives the whole year. For example, index 13 with 2026
// gives quarter 2 of 2026. Years 1 and 9999 are the ends that are still accepted.
TEST(PeriodOfChoice, ItemsAndYears)
{
    struct Case {
        int index;
        double year;
        Period period;
    };
    const Case cases[] = {
        {0, 2026, MonthPeriod(2026, 1)},
        {2, 2005, MonthPeriod(2005, 3)},
        {11, 2024, MonthPeriod(2024, 12)},
        {1, 2024.9, MonthPeriod(2024, 2)}, // the year's fraction is dropped
        {0, 1, MonthPeriod(1, 1)},
        {11, 9999, MonthPeriod(9999, 12)},
        {12, 2024, QuarterPeriod(2024, 1)},
        {13, 2026, QuarterPeriod(2026, 2)},
        {14, 2026, QuarterPeriod(2026, 3)},
        {15, 2026.5, QuarterPeriod(2026, 4)},
        {16, 2024, YearPeriod(2024)},
        {16, 9999, YearPeriod(9999)},
    };
    for (const Case& c : cases) {
        // std::to_string prints a double with six decimals, so a failing case shows a trace such
        // as "15/2026.500000".
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.year));
        EXPECT_EQ(PeriodOfChoice(c.index, c.year), c.period);
    }
}

// The messages give the month as index plus one, so index -1 reads "month 0" and index 17 reads
// "month 18". The year is printed without its fraction (0.5 shows as 0), and NaN shows as "?". For
// 1e300 only the leading digits are checked.
TEST(PeriodOfChoice, NoItemOrAYearOutOfRangeIsADateError)
{
    struct Case {
        int index;
        double year;
        const char* message; // a part of it
    };
    const Case cases[] = {
        {-1, 2025, "month 0, year 2025"},
        {2, 0, "month 3, year 0"},
        {2, 0.5, "month 3, year 0"},
        {2, 10000, "month 3, year 10000"},
        {2, -3, "month 3, year -3"},
        {2, std::numeric_limits<double>::quiet_NaN(), "year ?"},
        {2, 1e300, "year 1000000000000000"},
        {12, 0, "quarter 1, year 0"},
        {16, 10000, "the whole year, year 10000"},
        {17, 2025, "month 18, year 2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            PeriodOfChoice(c.index, c.year);
            // Reached only when no exception was thrown. A DateError is checked below; any other
            // exception escapes the loop and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const DateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The returned list holds only the five entries after the months. The two constants must equal the
// indices the first test uses for quarter 1 and the whole year.
TEST(PeriodOfChoice, TheListOffersTheQuartersAndTheYearAfterTheMonths)
{
    EXPECT_EQ(PeriodChoiceItems(),
              (std::vector<std::string>{"I квартал", "II квартал", "III квартал", "IV квартал", "Год"}));
    EXPECT_EQ(kFirstQuarterChoice, 12);
    EXPECT_EQ(kYearChoice, 12 + 4);
}

} // namespace
} // namespace velt
