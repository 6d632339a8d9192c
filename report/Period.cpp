#include "report/Period.h"

#include "support/Error.h"

#include <chrono>
#include <cstdio>

namespace velt {

namespace {

// Day serial 0, 30 December 1899, counted from 1 January 1970.
constexpr std::int64_t kSerialZeroFromUnix = -25569;

std::chrono::year_month_day Ymd(CivilDay d)
{
    return std::chrono::year{d.year} / std::chrono::month{static_cast<unsigned>(d.month)} /
           std::chrono::day{static_cast<unsigned>(d.day)};
}

CivilDay LastDayOfMonth(int year, int month)
{
    const std::chrono::year_month_day_last last{
        std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / std::chrono::last};
    return {year, month, static_cast<int>(static_cast<unsigned>(last.day()))};
}

bool IsReportYear(int year)
{
    return year >= kFirstReportYear && year <= kLastReportYear;
}

std::string YearText(int year)
{
    return std::to_string(year);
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
    return "range";
}

// A period of whole months, its first and last month given.
Period MonthsPeriod(PeriodKind kind, int year, int firstMonth, int lastMonth)
{
    return {kind, DaySerialOf({year, firstMonth, 1}), DaySerialOf(LastDayOfMonth(year, lastMonth))};
}

} // namespace

std::int64_t DaySerialOf(CivilDay day)
{
    const std::chrono::sys_days d{Ymd(day)};
    return static_cast<std::int64_t>(d.time_since_epoch().count()) - kSerialZeroFromUnix;
}

CivilDay CivilDayOf(std::int64_t serial)
{
    const std::chrono::sys_days d{std::chrono::days{serial + kSerialZeroFromUnix}};
    const std::chrono::year_month_day ymd{d};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

bool IsCalendarDay(CivilDay day)
{
    return IsReportYear(day.year) && day.month >= 1 && day.month <= 12 && day.day >= 1 && day.day <= 31 &&
           Ymd(day).ok();
}

Period MonthPeriod(int year, int month)
{
    if (!IsReportYear(year) || month < 1 || month > 12)
        throw DateError("The report month is not valid: month " + std::to_string(month) + ", year " +
                        YearText(year) + " (the month must be 1 to 12 and the year 1 to 9999).");
    return MonthsPeriod(PeriodKind::Month, year, month, month);
}

Period QuarterPeriod(int year, int quarter)
{
    if (!IsReportYear(year) || quarter < 1 || quarter > 4)
        throw DateError("The report quarter is not valid: quarter " + std::to_string(quarter) + ", year " +
                        YearText(year) + " (the quarter must be 1 to 4 and the year 1 to 9999).");
    return MonthsPeriod(PeriodKind::Quarter, year, 3 * quarter - 2, 3 * quarter);
}

Period YearPeriod(int year)
{
    if (!IsReportYear(year))
        throw DateError("The report year " + YearText(year) + " is not valid (the year must be 1 to 9999).");
    return MonthsPeriod(PeriodKind::Year, year, 1, 12);
}

Period RangePeriod(CivilDay first, CivilDay last)
{
    const auto text = [](CivilDay d) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
        return std::string(buf);
    };
    for (const CivilDay& d : {first, last})
        if (!IsCalendarDay(d))
            throw DateError("The report period is not valid: " + text(d) +
                            " is not a day of the years 1 to 9999.");
    const Period p{PeriodKind::Range, DaySerialOf(first), DaySerialOf(last)};
    if (p.last < p.first)
        throw DateError("The report period is not valid: its last day " + text(last) +
                        " lies before its first day " + text(first) + ".");
    return p;
}

bool IsValidPeriod(const Period& period)
{
    static const std::int64_t lo = DaySerialOf({kFirstReportYear, 1, 1});
    static const std::int64_t hi = DaySerialOf({kLastReportYear, 12, 31});
    return period.first >= lo && period.last <= hi && period.first <= period.last;
}

void CheckPeriod(const Period& period)
{
    if (IsValidPeriod(period))
        return;
    throw DateError("The report period (" + std::string(KindName(period.kind)) + ", day serials " +
                    std::to_string(period.first) + " to " + std::to_string(period.last) +
                    ") is not valid: its days must lie in the years 1 to 9999, the last not before the "
                    "first.");
}

std::optional<CivilDay> ParseIsoDay(std::string_view text)
{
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
    const CivilDay d{number(0, 4), number(5, 2), number(8, 2)};
    if (!IsCalendarDay(d))
        return std::nullopt;
    return d;
}

std::string IsoDayText(std::int64_t serial)
{
    const CivilDay d = CivilDayOf(serial);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::string DottedDayText(std::int64_t serial)
{
    const CivilDay d = CivilDayOf(serial);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
    return buf;
}

int PeriodYear(const Period& period)
{
    return CivilDayOf(period.first).year;
}

int PeriodMonth(const Period& period)
{
    return CivilDayOf(period.first).month;
}

int PeriodQuarter(const Period& period)
{
    return (PeriodMonth(period) - 1) / 3 + 1;
}

const char* QuarterNumeral(int quarter)
{
    static const char* const numerals[] = {"I", "II", "III", "IV"};
    return quarter >= 1 && quarter <= 4 ? numerals[quarter - 1] : "?";
}

} // namespace velt
