/*
 * Turns a relative choice (this or previous month, quarter or year) into a Period counted from a
 * given today, and maps each choice to and from its command-line option. Today() reads the clock
 * unless testing::SetToday has fixed a day; the fixed day is shared under todayMutex, so either
 * may be called from any thread.
 */
#include "report/RelativePeriod.h"

#include "support/Engine.h"
#include "support/Error.h"

#include <cmath>
#include <mutex>

namespace velt {

namespace {

std::mutex todayMutex;
std::optional<CivilDate> setToday; // guarded by todayMutex

// Month m (1..12) of year y moved back by `back` months.
void MonthsBack(std::int64_t& y, int& m, int back)
{
    // All months are counted from year 0 in one index. For example, January 2024 back 1 gives
    // index 24287, so the result is year 2023, month 12.
    const std::int64_t index = y * 12 + (m - 1) - back;
    // Floor division, so a negative index still leaves m in 1..12: index -1 gives year -1, month
    // 12.
    y = index >= 0 ? index / 12 : -((-index + 11) / 12);
    m = static_cast<int>(index - y * 12) + 1;
}

} // namespace

Period RelativePeriodOf(RelativePeriod which, const CivilDate& today)
{
    if (!IsCalendarDay(today))
        throw DateError("today (" + std::to_string(today.year) + "-" + std::to_string(today.month) + "-" +
                        std::to_string(today.day) + ") is not a day of the years 1 to 9999");
    std::int64_t y = today.year;
    int m = static_cast<int>(today.month);
    switch (which) {
    case RelativePeriod::ThisMonth:
        return MonthPeriod(y, m);
    case RelativePeriod::PreviousMonth:
        MonthsBack(y, m, 1);
        return MonthPeriod(y, m);
    case RelativePeriod::ThisQuarter:
        // Months 1 to 3 give quarter 1, 4 to 6 give quarter 2, and so on; May gives 2.
        return QuarterPeriod(y, (m - 1) / 3 + 1);
    case RelativePeriod::PreviousQuarter:
        // The previous quarter is taken from the month three back, so January 2024 gives October
        // 2023, which is quarter 4 of 2023.
        MonthsBack(y, m, 3);
        return QuarterPeriod(y, (m - 1) / 3 + 1);
    case RelativePeriod::ThisYear:
        return YearPeriod(y);
    case RelativePeriod::PreviousYear:
        return YearPeriod(y - 1);
    }
    // Only a value outside the enum's named ones reaches here.
    throw DateError("unknown relative period");
}

const char* RelativePeriodOption(RelativePeriod which)
{
    switch (which) {
    case RelativePeriod::PreviousMonth:
        return "--previous-month";
    case RelativePeriod::PreviousQuarter:
        return "--previous-quarter";
    case RelativePeriod::PreviousYear:
        return "--previous-year";
    case RelativePeriod::ThisMonth:
        return "--this-month";
    case RelativePeriod::ThisQuarter:
        return "--this-quarter";
    case RelativePeriod::ThisYear:
        return "--this-year";
    }
    return "";
}

std::optional<RelativePeriod> RelativePeriodFromOption(std::string_view option)
{
    // The option is matched against each choice's own option text, so the two functions stay in
    // step.
    for (const RelativePeriod which : kRelativePeriods)
        if (option == RelativePeriodOption(which))
            return which;
    return std::nullopt;
}

CivilDate Today()
{
    {
        const std::lock_guard<std::mutex> lock(todayMutex);
        // A fixed day wins over the clock; the lock is let go before the clock is read.
        if (setToday)
            return *setToday;
    }
    // floor drops the time of day, which is the fraction of the day serial.
    return CivilFromDaySerial(static_cast<std::int64_t>(std::floor(NowAsDateTime())));
}

namespace testing {

void SetToday(std::optional<CivilDate> day)
{
    const std::lock_guard<std::mutex> lock(todayMutex);
    setToday = day;
}

} // namespace testing

} // namespace velt
