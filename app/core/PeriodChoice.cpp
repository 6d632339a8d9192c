#include "app/core/PeriodChoice.h"

#include "support/Error.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velt {

Period PeriodOfChoice(int index, double year)
{
    const double yearValue = std::trunc(year);
    const int month = index + 1;
    if (!(yearValue >= kFirstReportYear && yearValue <= kLastReportYear) || month < 1 || month > 12) {
        const std::string yearText =
            std::isfinite(year) ? std::to_string(static_cast<long long>(std::clamp(yearValue, -1e15, 1e15)))
                                : std::string("?");
        throw DateError("The report date is not valid: month " + std::to_string(month) + ", year " +
                        yearText + " (the month must be 1 to 12 and the year 1 to 9999).");
    }
    return MonthPeriod(static_cast<int>(yearValue), month);
}

} // namespace velt
