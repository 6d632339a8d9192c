/*
 * Builds and checks report periods as pairs of day serials, and turns days to and from text. The
 * builders check the year, month, quarter or calendar days first, throwing DateError with the
 * values at fault. Whole-month periods come from MonthsPeriod and DaysInMonth. IsValidPeriod
 * checks any period again against the serials of 0001-01-01 and 9999-12-31. Parsing and printing
 * go through CivilDate and the serial conversions of DaySerial.h, and the caption helpers read
 * only the period's first day.
 */
#include "report/Period.h"

#include "support/Error.h"

#include <cstdio>

namespace velt {

namespace {

// The days of a month of a year, 28 to 31.
unsigned DaysInMonth(std::int64_t year, unsigned month)
{
    // Counted as the gap between the first of this month and the first of the next, so leap years
    // come from DaySerial: February 2024 gives 29. December takes January 1 of the next year.
    const std::int64_t next = month == 12 ? DaySerial(year + 1, 1, 1) : DaySerial(year, month + 1, 1);
    return static_cast<unsigned>(next - DaySerial(year, month, 1));
}

bool IsReportYear(std::int64_t year)
{
    return year >= kFirstReportYear && year <= kLastReportYear;
}

void CheckYear(std::int64_t year)
{
    if (!IsReportYear(year))
        throw DateError(ErrorKind::PeriodYear, {year});
}

std::string DayText(const CivilDate& d)
{
    char buf[64];
    // Zero-padded to four digits, so year 5 prints as 0005; the buffer holds any 64-bit year.
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(d.year), d.month, d.day);
    return buf;
}

const char* KindName(PeriodKind kind)
{
    switch (kind) {
    case PeriodKind::Month:
        return "month";
    case PeriodKind::Quarter:
        return "quarter";
    case PeriodKind::Year:
        return "year";
    case PeriodKind::Range:
        break;
    }
    // Reached for Range and for any value outside the listed enumerators.
    return "range";
}

// A period of whole months, its first and last month given.
Period MonthsPeriod(PeriodKind kind, std::int64_t year, unsigned firstMonth, unsigned lastMonth)
{
    // The last day is the length of the last month: quarter 2 of 2023 runs from 1 April to 30
    // June.
    return {kind, DaySerial(year, firstMonth, 1), DaySerial(year, lastMonth, DaysInMonth(year, lastMonth))};
}

} // namespace

bool IsCalendarDay(const CivilDate& day)
{
    // The month range is tested before DaysInMonth is asked, so it never receives month 0 or 13.
    return IsReportYear(day.year) && day.month >= 1 && day.month <= 12 && day.day >= 1 &&
           day.day <= DaysInMonth(day.year, day.month);
}

Period MonthPeriod(std::int64_t year, std::int64_t month)
{
    CheckYear(year);
    if (month < 1 || month > 12)
        throw DateError(ErrorKind::PeriodMonth, {month, year});
    return MonthsPeriod(PeriodKind::Month, year, static_cast<unsigned>(month), static_cast<unsigned>(month));
}

Period QuarterPeriod(std::int64_t year, std::int64_t quarter)
{
    CheckYear(year);
    if (quarter < 1 || quarter > 4)
        throw DateError(ErrorKind::PeriodQuarter, {quarter, year});
    const auto q = static_cast<unsigned>(quarter);
    // Quarter q covers months 3q-2 to 3q: quarter 3 gives July to September.
    return MonthsPeriod(PeriodKind::Quarter, year, 3 * q - 2, 3 * q);
}

Period YearPeriod(std::int64_t year)
{
    CheckYear(year);
    return MonthsPeriod(PeriodKind::Year, year, 1, 12);
}

Period RangePeriod(const CivilDate& first, const CivilDate& last)
{
    // Both days are tested before any serial is made, so a day such as 31 April never reaches
    // DaySerial.
    for (const CivilDate& d : {first, last})
        if (!IsCalendarDay(d))
            throw DateError(ErrorKind::PeriodDayOutside, {DayText(d)});
    const Period p{PeriodKind::Range, DaySerial(first.year, first.month, first.day),
                   DaySerial(last.year, last.month, last.day)};
    if (p.last < p.first)
        throw DateError(ErrorKind::PeriodReversed, {DayText(last), DayText(first)});
    return p;
}

bool IsValidPeriod(const Period& period)
{
    // The bounds are computed once, on the first call.
    static const std::int64_t lo = DaySerial(kFirstReportYear, 1, 1);
    static const std::int64_t hi = DaySerial(kLastReportYear, 12, 31);
    return period.first >= lo && period.last <= hi && period.first <= period.last;
}

void CheckPeriod(const Period& period)
{
    if (IsValidPeriod(period))
        return;
    throw DateError(ErrorKind::PeriodSerials, {KindName(period.kind), period.first, period.last});
}

std::optional<CivilDate> ParseIsoDay(std::string_view text)
{
    // Only the exact 10-character form passes; a sign, space or letter in a number field makes
    // number return -1. A year of 0000 parses but fails IsCalendarDay.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t count) {
        int v = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const CivilDate d{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
    if (!IsCalendarDay(d))
        return std::nullopt;
    return d;
}

std::string IsoDayText(std::int64_t serial)
{
    return DayText(CivilFromDaySerial(serial));
}

std::string DottedDayText(std::int64_t serial)
{
    const CivilDate d = CivilFromDaySerial(serial);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04lld", d.day, d.month, static_cast<long long>(d.year));
    return buf;
}

int PeriodYear(const Period& period)
{
    return static_cast<int>(CivilFromDaySerial(period.first).year);
}

int PeriodMonth(const Period& period)
{
    return static_cast<int>(CivilFromDaySerial(period.first).month);
}

int PeriodQuarter(const Period& period)
{
    // Month 5 gives (5 - 1) / 3 + 1 = 2.
    return (PeriodMonth(period) - 1) / 3 + 1;
}

const char* QuarterNumeral(int quarter)
{
    static const char* const numerals[] = {"I", "II", "III", "IV"};
    // Any number outside 1..4 gives "?".
    return quarter >= 1 && quarter <= 4 ? numerals[quarter - 1] : "?";
}

} // namespace velt
