#pragma once
// Periods named relative to today, for reports that run by themselves (a
// timer on the 1st of the month asks for the month before): the previous
// or the current month, quarter or year of a given day.
#include "report/Period.h"
#include "support/DaySerial.h"

#include <optional>
#include <string_view>

namespace velt {

enum class RelativePeriod {
    PreviousMonth,
    PreviousQuarter,
    PreviousYear,
    ThisMonth,
    ThisQuarter,
    ThisYear,
};

// The period `which` names on the day `today` (a real day of the years 1
// to 9999). A month, quarter or year: the previous one of January, the
// first quarter or the year 1 lies before the year 1 and is refused with
// velt::DateError, as every period outside the years 1 to 9999 is.
Period RelativePeriodOf(RelativePeriod which, const CivilDate& today);

// The command-line option of each ("--previous-month", ...), and back.
const char* RelativePeriodOption(RelativePeriod which);
std::optional<RelativePeriod> RelativePeriodFromOption(std::string_view option);
inline constexpr RelativePeriod kRelativePeriods[] = {
    RelativePeriod::PreviousMonth, RelativePeriod::PreviousQuarter, RelativePeriod::PreviousYear,
    RelativePeriod::ThisMonth,     RelativePeriod::ThisQuarter,     RelativePeriod::ThisYear,
};

// Today's date by the local clock, or the day a test has set.
CivilDate Today();

namespace testing {
// Sets the day Today() answers; nothing restores the clock.
void SetToday(std::optional<CivilDate> day);
} // namespace testing

} // namespace velt
