#pragma once
// The report period: whole days from a first to a last day, both included,
// as day serials (support/DaySerial.h), and the kind it was chosen as,
// which the captions and file names follow. A plain value: the builders check what they are given, and
// the run checks the period it is handed once more (CheckPeriod), so a
// period made by hand cannot reach the counting unchecked.
#include "support/DaySerial.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velt {

enum class PeriodKind {
    Month,   // one calendar month
    Quarter, // three months from January, April, July or October
    Year,    // a calendar year
    Range,   // any days from `first` to `last`
};

struct Period {
    PeriodKind kind = PeriodKind::Range;
    std::int64_t first = 0; // day serial of the first day
    std::int64_t last = -1; // day serial of the last day; a valid period has last >= first

    bool operator==(const Period&) const = default;
};

// Periods can be reported for the years 1 to 9999.
inline constexpr int kFirstReportYear = 1;
inline constexpr int kLastReportYear = 9999;

// The builders, and the one check of a period's values: velt::DateError
// when they form no period of the years 1 to 9999 (the year first, of kind
// PeriodYear; then month 1..12, quarter 1..4, a range whose last day lies
// before its first). They take the values as given, whatever their size,
// so that a caller need not check them first.
Period MonthPeriod(std::int64_t year, std::int64_t month);
Period QuarterPeriod(std::int64_t year, std::int64_t quarter);
Period YearPeriod(std::int64_t year);
Period RangePeriod(const CivilDate& first, const CivilDate& last);

// Whether the period's days lie in the years 1 to 9999 with last >= first;
// CheckPeriod throws velt::DateError naming the period when they do not.
bool IsValidPeriod(const Period& period);
void CheckPeriod(const Period& period);

// Whether year, month and day name a real day of the years 1 to 9999.
bool IsCalendarDay(const CivilDate& day);

// "YYYY-MM-DD" exactly (four-digit year 0001..9999, a real day), or nothing.
std::optional<CivilDate> ParseIsoDay(std::string_view text);
// A day serial as "YYYY-MM-DD" and as "DD.MM.YYYY".
std::string IsoDayText(std::int64_t serial);
std::string DottedDayText(std::int64_t serial);

// What a caption needs of a period: the year, month (1..12) and quarter
// (1..4) of its first day.
int PeriodYear(const Period& period);
int PeriodMonth(const Period& period);
int PeriodQuarter(const Period& period);

// The quarter's number in Roman numerals: "I" to "IV".
const char* QuarterNumeral(int quarter);

} // namespace velt
