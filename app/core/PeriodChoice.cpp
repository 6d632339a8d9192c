/*
 * Turns the window's month-list index and year box into a Period. A bad selection or a bad year
 * becomes a DateError that says what was chosen.
 */
#include "app/core/PeriodChoice.h"

#include "support/Error.h"

#include <algorithm>
#include <cmath>

namespace velt {

const std::vector<std::string>& PeriodChoiceItems()
{
    static const std::vector<std::string> items = {"I квартал", "II квартал", "III квартал", "IV квартал",
                                                   "Год"};
    return items;
}

Period PeriodOfChoice(int index, double year)
{
    // Only the whole part of the year counts: 2025.7 is read as 2025.
    const double yearValue = std::trunc(year);
    const bool validYear = yearValue >= kFirstReportYear && yearValue <= kLastReportYear;
    if (!validYear || index < 0 || index > kYearChoice) {
        const std::string yearText =
            std::isfinite(year) ? std::to_string(static_cast<long long>(std::clamp(yearValue, -1e15, 1e15)))
                                : std::string("?");
        // The message names the choice as it was picked: index 13 reads "quarter 2", 16 reads "the
        // whole year", and -1 (nothing selected) reads "month 0".
        const std::string what = index >= kFirstQuarterChoice && index < kYearChoice
                                     ? "quarter " + std::to_string(index - kFirstQuarterChoice + 1)
                                 : index == kYearChoice ? std::string("the whole year")
                                                        : "month " + std::to_string(index + 1);
        throw DateError("The report date is not valid: " + what + ", year " + yearText +
                        " (the month must be 1 to 12, or a quarter or the whole year be chosen, and the year "
                        "1 to 9999).");
    }
    const int y = static_cast<int>(yearValue);
    if (index == kYearChoice)
        return YearPeriod(y);
    if (index >= kFirstQuarterChoice)
        return QuarterPeriod(y, index - kFirstQuarterChoice + 1);
    return MonthPeriod(y, index + 1);
}

} // namespace velt
