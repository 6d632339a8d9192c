/*
 * Converts between calendar dates and day serials through DaySerial, and derives the start period
 * from them.
 */
#include "app/core/FormRules.h"

#include "support/DaySerial.h"

#include <cmath>

namespace velt {

double DateSerial(int year, int month, int day)
{
    return static_cast<double>(DaySerial(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

void DecodeDate(double serial, int& year, int& month, int& day)
{
    // Flooring keeps a negative serial such as -0.5 on the day before (-1), where truncation would
    // give day 0.
    const CivilDate d = CivilFromDaySerial(static_cast<std::int64_t>(std::floor(serial)));
    year = static_cast<int>(d.year);
    month = static_cast<int>(d.month);
    day = static_cast<int>(d.day);
}

ReportPeriod DefaultReportPeriod(double today)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(today - 31, y, m, d);
    return {y, m};
}

} // namespace velt
