#pragma once
// The domestic share on air: the plays and the air time of domestic,
// foreign and undefined performers per day of a period and per window of
// the day, the shares they give, and a target share judged on them. Plain
// values and integer arithmetic; the counting that fills them from the play
// log lives beside the report's own (CountAirShares, ReportRun.h).
#include "report/Period.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// A window of the day: the plays that started from `first` (included) to
// `end` (excluded), in minutes since midnight. A window lies within one
// day: 0 <= first < end <= 1440.
struct DayWindow {
    std::int32_t first = 0;
    std::int32_t end = 0;

    bool operator==(const DayWindow&) const = default;
};

inline constexpr std::int32_t kMinutesPerDay = 1440;
// At most this many windows may be asked for at once.
inline constexpr std::size_t kMaxDayWindows = 24;
// At most this many days: the figures are kept for every day of the period.
inline constexpr std::int64_t kMaxShareDays = 36'600;

// "HH:MM-HH:MM" (hours 00 to 23, or 24:00 for the end of the day; minutes
// 00 to 59). velt::RangeError naming the text when it is not one, or when
// the window does not end after it starts: a window across midnight is
// refused (given as two, such as 22:00-24:00 and 00:00-02:00, it is
// counted on the day each play started).
DayWindow ParseDayWindow(std::string_view text);
// "HH:MM-HH:MM", as ParseDayWindow reads it.
std::string DayWindowText(const DayWindow& window);
// Whether a play started at `minute` of its day (0..1439) lies in the window.
constexpr bool InWindow(const DayWindow& window, std::int32_t minute) noexcept
{
    return minute >= window.first && minute < window.end;
}

// The figures of a stretch of air time: the plays of songs whose performer
// is domestic, foreign or neither (undefined), their run times summed
// (seconds, the song's run time from the catalogue per play), and the plays
// of songs not in the catalogue, which have no run time and no group.
struct AirFigures {
    std::int64_t domesticPlays = 0;
    std::int64_t foreignPlays = 0;
    std::int64_t undefinedPlays = 0;
    std::int64_t unknownPlays = 0;
    std::int64_t domesticSeconds = 0;
    std::int64_t foreignSeconds = 0;
    std::int64_t undefinedSeconds = 0;

    // One play of a catalogue song of this group (0 domestic, 1 foreign,
    // anything else undefined) and run time. velt::OverflowError when a sum
    // leaves 64 bits.
    void addPlay(int group, std::int64_t seconds);
    void addUnknown();
    // Adds every figure of another; velt::OverflowError as above.
    void add(const AirFigures& other);

    bool operator==(const AirFigures&) const = default;
};

// What a share is taken of.
enum class ShareBasis {
    Plays, // the number of plays
    Time,  // the air time (seconds)
};

// A share in tenths of a percent (0..1000), rounded half up, or nothing
// where it has no denominator.
using ShareTenths = std::optional<std::int32_t>;

// The domestic share of a stretch of air time: domestic / (domestic +
// foreign); and, since the undefined performers could be either, the range
// from domestic / (domestic + foreign + undefined) (low) to (domestic +
// undefined) / the same (high). Plays of songs not in the catalogue are in
// none of them. Without undefined plays low, share and high agree; without
// domestic or foreign ones share is nothing while the range may still be
// known; with no plays at all there is nothing.
struct ShareRange {
    ShareTenths share, low, high;

    bool operator==(const ShareRange&) const = default;
};
ShareRange ShareOf(const AirFigures& figures, ShareBasis basis);

// "51.2", or "—" for nothing.
std::string ShareText(const ShareTenths& share, char decimalPoint = '.');

// The figures of a period: every day of it in order, each with the figures
// of the whole day and of each window (in the order given), and the same
// for the whole period.
struct DayShares {
    std::int64_t day = 0; // day serial
    AirFigures all;
    std::vector<AirFigures> windows;
};
struct AirShares {
    Period period;
    std::vector<DayWindow> windows;
    std::vector<DayShares> days;
    AirFigures total;
    std::vector<AirFigures> totalWindows;
};

// Empty figures for every day of the period and every window. velt::RangeError
// when the period has more than kMaxShareDays days or more than
// kMaxDayWindows windows are given; velt::DateError when the period is not
// valid.
AirShares EmptyAirShares(const Period& period, const std::vector<DayWindow>& windows);

// The figures filled a play at a time. A play belongs to its day (a day
// serial, which must lie in the period) and to each window in which it
// started.
class AirShareTally {
  public:
    AirShareTally(const Period& period, std::vector<DayWindow> windows);

    // A play of a catalogue song of this group and run time (seconds), on
    // day `day`, started at `minute` of the day (0..1439).
    void addPlay(std::int64_t day, std::int32_t minute, int group, std::int64_t seconds);
    // A play of a song not in the catalogue.
    void addUnknown(std::int64_t day, std::int32_t minute);

    // The figures, the totals summed from the days.
    AirShares finish() &&;

  private:
    AirShares shares_;
    // For each minute of the day, the windows it lies in (bit k: window k).
    std::vector<std::uint32_t> windowsOfMinute_;
    template <class Add> void add(std::int64_t day, std::int32_t minute, const Add& add);
};

// Where a target share is judged.
enum class TargetPer {
    Period, // the whole period
    Day,    // each day
    Window, // each window of each day
};

// A target share of domestic music, in tenths of a percent (0..1000).
struct ShareTarget {
    std::int32_t tenths = 0;
    ShareBasis by = ShareBasis::Plays;
    TargetPer per = TargetPer::Period;
};

// "35", "37.5" or "60,0": a percent from 0 to 100 with at most one decimal,
// in tenths; nothing when the text is not one.
std::optional<std::int32_t> ParsePercent(std::string_view text);

// One place where a target was judged: the whole period (day nothing), a
// day (window nothing) or a window of a day; its range, and whether it
// falls below the target. The target is judged on the low end of the range
// (domestic / all plays of known groups and undefined), exactly, not on the
// rounded figure, so that leaving performers unclassified cannot hide a
// miss; a place without such plays is not judged (below false).
struct TargetCheck {
    std::optional<std::int64_t> day;
    std::optional<std::size_t> window;
    ShareRange range;
    bool judged = false;
    bool below = false;
};

// Whether figures meet a target share (tenths) on their low end; nothing
// when they hold no play of a catalogue song (or no air time).
std::optional<bool> MeetsTarget(const AirFigures& figures, ShareBasis basis, std::int32_t tenths);

// Every place the target is judged at, in order (the period; or each day;
// or each window of each day, day by day).
std::vector<TargetCheck> CheckTarget(const AirShares& shares, const ShareTarget& target);

} // namespace velt
