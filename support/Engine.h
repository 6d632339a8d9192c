#pragma once
// Small routines shared by the whole program: clock-style duration texts, the
// folder separator rule, and the refresh throttle of long loops.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velt {

// Seconds (may be fractional or negative) as clock text. Modes 0-6, 8 and 9
// are defined (see Engine.cpp); any other mode yields "!FORMAT!". Throws
// velt::RangeError when the biased magnitude does not fit a signed 32-bit
// count of seconds.
std::string Format_Duration(std::int32_t Mode, double Seconds);

// The same text in a buffer of its own, for loops that write many of them.
struct DurationText {
    std::array<char, 40> chars{};
    std::size_t size = 0;
    std::string_view view() const noexcept { return {chars.data(), size}; }
};
DurationText Format_DurationText(std::int32_t Mode, double Seconds);

// The folder path with the native separator appended when it does not already
// end in one; an empty path stays empty. On POSIX the separator is '/', on
// Windows '\'.
std::string Add_PathSlash(const std::string& Path);

// Days to seconds; a negative argument counts as 0.
double Days_ToSeconds(double Days);

// True at most once per 0.4 s of wall-clock time (or when the clock was set
// back): how often a long loop shows its progress. The first call of a
// program run is always true. The progress window lets the window's events
// through when it is shown (TProgressWindow).
bool Refresh_Due();

// Local wall-clock "now" as days since 30 December 1899 (fraction = time of day).
double NowAsDateTime();

namespace testing {
// Replaces the clock of Refresh_Due (nullptr restores the real one) and
// resets its remembered time to 0, as at program start.
void SetClock(std::function<double()> clock);
} // namespace testing

} // namespace velt
