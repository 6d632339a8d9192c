#pragma once
// The system's calendar for a moment: the local time zone's and UTC's. The
// one place that asks the system about time zones, on either platform.
#include <ctime>

namespace velt {

// The moment in the local time zone; false when the system cannot tell.
bool LocalCalendar(std::time_t moment, std::tm& out);

// The moment in UTC; false when the system cannot tell.
bool UtcCalendar(std::time_t moment, std::tm& out);

// Seconds the local time zone is ahead of UTC at that moment (0 when the
// system cannot tell).
long LocalOffsetSeconds(std::time_t moment);

} // namespace velt
