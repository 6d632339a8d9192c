#include "support/DaySerial.h"

namespace velt {

namespace {

// The days from 1 March of the year 0 to 1 January 1970. Counting from a
// March puts the leap day at the end of the counted year, and 400-year eras
// of 146097 days repeat the calendar exactly.
constexpr std::int64_t kMarchYear0ToUnixEpoch = 719'468;
constexpr std::int64_t kDaysPerEra = 146'097;

} // namespace

std::int64_t DaySerial(std::int64_t year, unsigned month, unsigned day) noexcept
{
    const std::int64_t y = year - (month <= 2);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);                              // [0, 399]
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1; // [0, 365]
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;                         // [0, 146096]
    return era * kDaysPerEra + static_cast<std::int64_t>(doe) - kMarchYear0ToUnixEpoch + kUnixEpochDaySerial;
}

CivilDate CivilFromDaySerial(std::int64_t serial) noexcept
{
    const std::int64_t z = serial - kUnixEpochDaySerial + kMarchYear0ToUnixEpoch;
    const std::int64_t era = (z >= 0 ? z : z - (kDaysPerEra - 1)) / kDaysPerEra;
    const auto doe = static_cast<unsigned>(z - era * kDaysPerEra);              // [0, 146096]
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // [0, 399]
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // [0, 365]
    const unsigned mp = (5 * doy + 2) / 153;                                    // [0, 11], March first
    CivilDate d;
    d.day = doy - (153 * mp + 2) / 5 + 1;
    d.month = mp < 10 ? mp + 3 : mp - 9;
    d.year = static_cast<std::int64_t>(yoe) + era * 400 + (d.month <= 2);
    return d;
}

} // namespace velt
