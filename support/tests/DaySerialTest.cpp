#include "support/DaySerial.h"

#include <gtest/gtest.h>

#include <vector>

namespace velt {
namespace {

// One line per date: the serial it has, and the date the serial gives back.
TEST(DaySerial, DatesAndSerials)
{
    struct Case {
        std::int64_t year;
        unsigned month, day;
        std::int64_t serial;
    };
    const std::vector<Case> cases = {
        {0, 1, 1, -693959},      // the year 0 (1 BC) is a leap year
        {0, 2, 29, -693900},     //
        {0, 12, 31, -693594},    // Paradox day 0
        {1, 1, 1, -693593},      // Paradox day 1
        {1, 3, 1, -693534},      //
        {4, 2, 29, -692439},     // the first leap day of the era
        {100, 3, 1, -657375},    // 100 is no leap year
        {400, 2, 29, -547803},   // 400 is one
        {1582, 10, 15, -115858}, // no jump where the Julian calendar ended
        {1600, 2, 29, -109512},  //
        {1600, 3, 1, -109511},   //
        {1899, 12, 29, -1},      // before the origin
        {1899, 12, 30, 0},       // the origin
        {1899, 12, 31, 1},       //
        {1900, 1, 1, 2},         //
        {1900, 2, 28, 60},       // 1900 is no leap year:
        {1900, 3, 1, 61},        // 1 March follows 28 February
        {1904, 2, 29, 1521},     //
        {1969, 12, 31, 25568},   //
        {1970, 1, 1, 25569},     // the system clock's origin
        {2000, 2, 29, 36585},    // 2000 is a leap year
        {2000, 3, 1, 36586},     //
        {2024, 2, 29, 45351},    //
        {2025, 5, 1, 45778},     //
        {2100, 2, 28, 73109},    // 2100 is none
        {2100, 3, 1, 73110},     //
        {9999, 12, 31, 2958465}, // the last day a four-digit year names
        {10000, 1, 1, 2958466},  //
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaySerial(c.year, c.month, c.day), c.serial) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_EQ(CivilFromDaySerial(c.serial), (CivilDate{c.year, c.month, c.day})) << c.serial;
    }
}

// Every day from 802 BC to 10000 follows the one before it: a change of
// month or year exactly where the calendar has one, across 400-year eras on
// both sides of the year 0.
TEST(DaySerial, ConsecutiveDaysFollowTheCalendar)
{
    const auto leap = [](std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
    const auto monthDays = [&](std::int64_t y, unsigned m) -> unsigned {
        static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return m == 2 && leap(y) ? 29 : days[m - 1];
    };
    CivilDate d{-801, 1, 1};
    const std::int64_t first = DaySerial(d.year, d.month, d.day);
    for (std::int64_t s = first; d.year <= 10000; ++s) {
        const CivilDate got = CivilFromDaySerial(s);
        ASSERT_EQ(got, d) << s;
        ASSERT_EQ(DaySerial(d.year, d.month, d.day), s) << d.year << '-' << d.month << '-' << d.day;
        if (++d.day > monthDays(d.year, d.month)) {
            d.day = 1;
            if (++d.month > 12)
                d.month = 1, ++d.year;
        }
    }
}

TEST(DaySerial, ParadoxOrigins)
{
    EXPECT_EQ(DaySerial(1, 1, 1) + kParadoxDayOfSerialZero, 1); // Paradox Date day 1
    EXPECT_EQ(DaySerial(1970, 1, 1), kUnixEpochDaySerial);
    // Timestamps: milliseconds since the start of Paradox day 0.
    struct Case {
        double ms;
        double serial;
    };
    const std::vector<Case> cases = {
        {0.0, -693594.0},                                               // day 0 itself
        {kParadoxMsOfSerialZero, 0.0},                                  // the origin
        {kParadoxMsOfSerialZero + 43'200'000.0, 0.5},                   // noon of it
        {(45351.0 + 693594.0) * 86'400'000.0 + 21'600'000.0, 45351.25}, // 2024-02-29 06:00
        {kParadoxMsOfSerialZero - 86'400'000.0, -1.0},                  // the day before
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaySerialFromParadoxMs(c.ms), c.serial) << c.ms;
}

} // namespace
} // namespace velt
