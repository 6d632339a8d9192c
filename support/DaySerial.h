#pragma once
// Day serials: days since 30 December 1899 in the proleptic Gregorian
// calendar, the time of day as the fraction (noon of 1 January 1900 is 2.5);
// days before the origin are negative. The scheduler's tables, the window's
// dates and the spreadsheet's cells all count days this way. (A
// spreadsheet's own count runs one lower before 1 March 1900, where it keeps
// a 29 February 1900 that never was; the serials here do not.)
#include <cstdint>

namespace velt {

inline constexpr std::int64_t kSecondsPerDay = 86'400;
inline constexpr std::int64_t kMsPerDay = 86'400'000;

// The day serial of 1 January 1970, where the system clock counts from.
inline constexpr std::int64_t kUnixEpochDaySerial = 25'569;

// Paradox Date fields number the days with 1 January of the year 1 as day 1;
// day serial 0 is day 693594.
inline constexpr std::int64_t kParadoxDayOfSerialZero = 693'594;
// Paradox Timestamp fields count milliseconds from the start of that
// numbering's day 0; day serial 0 starts at this count.
inline constexpr double kParadoxMsOfSerialZero =
    static_cast<double>(kParadoxDayOfSerialZero) * static_cast<double>(kMsPerDay);

struct CivilDate {
    std::int64_t year; // 0 is 1 BC, -1 is 2 BC
    unsigned month;    // 1..12
    unsigned day;      // 1..31

    bool operator==(const CivilDate&) const = default;
};

// The day serial of a date: month 1..12 and a day of that month, a year
// within a billion years of ours.
std::int64_t DaySerial(std::int64_t year, unsigned month, unsigned day) noexcept;
// The date of a whole day serial (a fraction is the caller's to floor).
CivilDate CivilFromDaySerial(std::int64_t serial) noexcept;

// A Paradox Timestamp (milliseconds, see kParadoxMsOfSerialZero) as a day
// serial. The origin is subtracted in milliseconds first, which keeps the
// time of day exact.
constexpr double DaySerialFromParadoxMs(double ms) noexcept
{
    return (ms - kParadoxMsOfSerialZero) / static_cast<double>(kMsPerDay);
}

} // namespace velt
