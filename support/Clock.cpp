/*
 * Converts a moment to local or UTC calendar fields through each platform's reentrant calls, and
 * derives the local offset from UTC; every function reports false or 0 when the system call fails.
 */
#include "support/Clock.h"

namespace velt {

#ifdef _WIN32

bool LocalCalendar(std::time_t moment, std::tm& out)
{
    return localtime_s(&out, &moment) == 0;
}

bool UtcCalendar(std::time_t moment, std::tm& out)
{
    return gmtime_s(&out, &moment) == 0;
}

long LocalOffsetSeconds(std::time_t moment)
{
    // The local time read as if it were UTC, less the moment itself.
    std::tm local{};
    if (!LocalCalendar(moment, local))
        return 0;
    return static_cast<long>(_mkgmtime(&local) - moment);
}

#else

bool LocalCalendar(std::time_t moment, std::tm& out)
{
    return localtime_r(&moment, &out) != nullptr;
}

bool UtcCalendar(std::time_t moment, std::tm& out)
{
    return gmtime_r(&moment, &out) != nullptr;
}

long LocalOffsetSeconds(std::time_t moment)
{
    std::tm local{};
    // tm_gmtoff already holds seconds east of UTC, daylight saving included, so no second
    // conversion is needed here.
    return LocalCalendar(moment, local) ? local.tm_gmtoff : 0;
}

#endif

} // namespace velt
