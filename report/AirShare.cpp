/*
 * Counts plays of domestic, foreign and undefined performers, and their run-time sums, for each
 * day of a period and each window of the day, then turns those figures into shares and target
 * checks. AirShareTally starts from the zeroed layout of EmptyAirShares and a per-minute bitmask
 * of windows; each play goes into its day's whole-day figures and into every window whose bit is
 * set for its start minute. finish moves the figures out and sums the days into the period totals.
 * ShareOf and MeetsTarget read the same three parts, chosen by ShareBasis, and CheckTarget applies
 * them to the period, each day or each window.
 */
#include "report/AirShare.h"

#include "support/Error.h"

#include <utility>

namespace velt {

namespace {

void AddChecked(std::int64_t& sum, std::int64_t n)
{
    // The builtin stores the wrapped result in sum before the throw, so a figure that overflowed
    // no longer holds its true total.
    if (__builtin_add_overflow(sum, n, &sum))
        throw OverflowError("the air-time figures overflow a 64-bit count");
}

// Two digits at text[at], or -1.
int TwoDigits(std::string_view text, std::size_t at)
{
    // Checked before either read, so text[at + 1] stays inside the view.
    if (at + 2 > text.size())
        return -1;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// "HH:MM" at text[at] in minutes (24:00 included), or -1.
int MinuteOfDay(std::string_view text, std::size_t at)
{
    const int h = TwoDigits(text, at), m = TwoDigits(text, at + 3);
    // h and m are tested first so that text[at + 2] is only read once TwoDigits has shown that at
    // + 5 characters exist.
    if (h < 0 || m < 0 || text[at + 2] != ':' || h > 24 || m > 59 || (h == 24 && m != 0))
        return -1;
    return h * 60 + m;
}

std::string TwoDigitText(int n)
{
    // Valid only for 0..99; MinuteText passes hours 0..24 and minutes 0..59.
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string MinuteText(std::int32_t minute)
{
    return TwoDigitText(minute / 60) + ":" + TwoDigitText(minute % 60);
}

// num / den in tenths of a percent, rounded half up; den > 0, 0 <= num <= den.
std::int32_t Tenths(std::int64_t num, std::int64_t den)
{
    // (num * 2000 + den) / (2 * den) is floor(num * 1000 / den + 1/2); num 1, den 8 gives 2003 /
    // 16 = 125, that is 12.5%. 128 bits keep num * 2000 from overflowing.
    const __int128 n = static_cast<__int128>(num) * 2000 + den;
    return static_cast<std::int32_t>(n / (static_cast<__int128>(den) * 2));
}

struct Parts {
    std::int64_t domestic, foreign, undefined;
};

Parts PartsOf(const AirFigures& f, ShareBasis basis)
{
    if (basis == ShareBasis::Plays)
        return {f.domesticPlays, f.foreignPlays, f.undefinedPlays};
    return {f.domesticSeconds, f.foreignSeconds, f.undefinedSeconds};
}

} // namespace

DayWindow ParseDayWindow(std::string_view text)
{
    const auto refuse = [&](const std::string& why) {
        throw RangeError("the window \"" + std::string(text) + "\" " + why);
    };
    // A length of 11 and '-' at 5 leave exactly five characters for each MinuteOfDay call, at 0
    // and at 6.
    if (text.size() != 11 || text[5] != '-')
        refuse("is not HH:MM-HH:MM (such as 07:00-22:00)");
    const int first = MinuteOfDay(text, 0), end = MinuteOfDay(text, 6);
    if (first < 0 || end < 0)
        refuse("is not HH:MM-HH:MM with hours 00 to 23 (24:00 as its end) and minutes 00 to 59");
    // MinuteOfDay accepts 24:00 for either end, so a start at 24:00 is refused here.
    if (first == kMinutesPerDay)
        refuse("starts at 24:00, the end of the day");
    // For "22:00-02:00", first is 1320 and end is 120, so the message suggests 22:00-24:00 and
    // 00:00-02:00.
    if (end <= first)
        refuse("does not end after it starts; a window across midnight is given as two, such as " +
               MinuteText(first) + "-24:00 and 00:00-" + MinuteText(end));
    return {first, end};
}

std::string DayWindowText(const DayWindow& window)
{
    return MinuteText(window.first) + "-" + MinuteText(window.end);
}

void AirFigures::addPlay(int group, std::int64_t seconds)
{
    if (group == 0) {
        // The play count rises before the seconds are added, so an overflow in the seconds leaves
        // the count already raised.
        AddChecked(domesticPlays, 1);
        AddChecked(domesticSeconds, seconds);
    } else if (group == 1) {
        AddChecked(foreignPlays, 1);
        AddChecked(foreignSeconds, seconds);
    } else {
        AddChecked(undefinedPlays, 1);
        AddChecked(undefinedSeconds, seconds);
    }
}

void AirFigures::addUnknown()
{
    AddChecked(unknownPlays, 1);
}

void AirFigures::add(const AirFigures& o)
{
    AddChecked(domesticPlays, o.domesticPlays);
    AddChecked(foreignPlays, o.foreignPlays);
    AddChecked(undefinedPlays, o.undefinedPlays);
    AddChecked(unknownPlays, o.unknownPlays);
    AddChecked(domesticSeconds, o.domesticSeconds);
    AddChecked(foreignSeconds, o.foreignSeconds);
    AddChecked(undefinedSeconds, o.undefinedSeconds);
}

ShareRange ShareOf(const AirFigures& figures, ShareBasis basis)
{
    // Run times are never below zero in a sound catalogue; a damaged one
    // gives no share rather than one outside 0..100.
    const Parts p = PartsOf(figures, basis);
    ShareRange r;
    // A negative part yields a range with share, low and high all empty.
    if (p.domestic < 0 || p.foreign < 0 || p.undefined < 0)
        return r;
    const std::int64_t known = p.domestic + p.foreign;
    if (known > 0)
        r.share = Tenths(p.domestic, known);
    const std::int64_t all = known + p.undefined;
    if (all > 0) {
        r.low = Tenths(p.domestic, all);
        r.high = Tenths(p.domestic + p.undefined, all);
    }
    return r;
}

std::string ShareText(const ShareTenths& share, char decimalPoint)
{
    if (!share)
        return "—";
    // 512 gives "51", then the decimal point, then '2'.
    return std::to_string(*share / 10) + decimalPoint + static_cast<char>('0' + *share % 10);
}

AirShares EmptyAirShares(const Period& period, const std::vector<DayWindow>& windows)
{
    CheckPeriod(period);
    // Both ends are included, so a one-day period gives a count of 1.
    const std::int64_t count = period.last - period.first + 1;
    if (count > kMaxShareDays)
        throw RangeError("the shares are counted for at most " + std::to_string(kMaxShareDays) +
                         " days at once, not " + std::to_string(count) + " (" + IsoDayText(period.first) +
                         " to " + IsoDayText(period.last) + ")");
    if (windows.size() > kMaxDayWindows)
        throw RangeError("at most " + std::to_string(kMaxDayWindows) +
                         " windows of the day can be given, not " + std::to_string(windows.size()));
    // Windows are checked again here because they need not come from ParseDayWindow.
    for (const DayWindow& w : windows)
        if (w.first < 0 || w.end > kMinutesPerDay || w.end <= w.first)
            throw RangeError("the window " + std::to_string(w.first) + " to " + std::to_string(w.end) +
                             " (minutes) does not lie within one day");
    AirShares s;
    s.period = period;
    s.windows = windows;
    s.days.resize(static_cast<std::size_t>(count));
    for (std::int64_t d = 0; d < count; ++d) {
        s.days[static_cast<std::size_t>(d)].day = period.first + d;
        s.days[static_cast<std::size_t>(d)].windows.resize(windows.size());
    }
    s.totalWindows.resize(windows.size());
    return s;
}

AirShareTally::AirShareTally(const Period& period, std::vector<DayWindow> windows)
    : shares_(EmptyAirShares(period, windows)), windowsOfMinute_(kMinutesPerDay, 0)
{
    // Overlapping windows set several bits on one minute. k stays below kMaxDayWindows (24), so
    // the shift fits in 32 bits.
    for (std::size_t k = 0; k < shares_.windows.size(); ++k)
        for (std::int32_t m = shares_.windows[k].first; m < shares_.windows[k].end; ++m)
            windowsOfMinute_[static_cast<std::size_t>(m)] |= std::uint32_t{1} << k;
}

template <class Add> void AirShareTally::add(std::int64_t day, std::int32_t minute, const Add& add)
{
    // The day and minute are checked before they index days and windowsOfMinute_.
    if (day < shares_.period.first || day > shares_.period.last || minute < 0 || minute >= kMinutesPerDay)
        throw RangeError("a play on day " + std::to_string(day) + " at minute " + std::to_string(minute) +
                         " lies outside the period " + IsoDayText(shares_.period.first) + " to " +
                         IsoDayText(shares_.period.last));
    DayShares& d = shares_.days[static_cast<std::size_t>(day - shares_.period.first)];
    add(d.all);
    // bits &= bits - 1 clears the lowest set bit, and ctz gives its index; bits 0b101 adds to
    // window 0, then window 2.
    for (std::uint32_t bits = windowsOfMinute_[static_cast<std::size_t>(minute)]; bits != 0; bits &= bits - 1)
        add(d.windows[static_cast<std::size_t>(__builtin_ctz(bits))]);
}

void AirShareTally::addPlay(std::int64_t day, std::int32_t minute, int group, std::int64_t seconds)
{
    add(day, minute, [&](AirFigures& f) { f.addPlay(group, seconds); });
}

void AirShareTally::addUnknown(std::int64_t day, std::int32_t minute)
{
    add(day, minute, [](AirFigures& f) { f.addUnknown(); });
}

AirShares AirShareTally::finish() &&
{
    // The && qualifier leaves the tally's figures moved out. Totals are summed only here, so they
    // always equal the sum of the days.
    AirShares s = std::move(shares_);
    for (const DayShares& d : s.days) {
        s.total.add(d.all);
        for (std::size_t k = 0; k < d.windows.size(); ++k)
            s.totalWindows[k].add(d.windows[k]);
    }
    return s;
}

std::optional<std::int32_t> ParsePercent(std::string_view text)
{
    std::size_t at = 0;
    std::int32_t whole = 0;
    int digits = 0;
    // At most four digits are read; a fifth stops the loop, and the check on at != size then
    // refuses the text.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
        whole = whole * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    std::int32_t tenth = 0;
    // "37,5" gives whole 37 and tenth 5, so 375; "5." and ".5" are refused.
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return std::nullopt;
        tenth = text[at] - '0';
        ++at;
    }
    if (at != text.size())
        return std::nullopt;
    const std::int32_t tenths = whole * 10 + tenth;
    // "100" gives 1000, which is accepted; "100.1" or "1000" go over 1000 and are refused.
    if (tenths > 1000)
        return std::nullopt;
    return tenths;
}

std::optional<bool> MeetsTarget(const AirFigures& figures, ShareBasis basis, std::int32_t tenths)
{
    const Parts p = PartsOf(figures, basis);
    if (p.domestic < 0 || p.foreign < 0 || p.undefined < 0)
        return std::nullopt;
    const std::int64_t all = p.domestic + p.foreign + p.undefined;
    // Plays of songs not in the catalogue are outside all, so figures holding only those are not
    // judged.
    if (all <= 0)
        return std::nullopt;
    // domestic / all >= tenths / 1000, exactly.
    return static_cast<__int128>(p.domestic) * 1000 >= static_cast<__int128>(tenths) * all;
}

std::vector<TargetCheck> CheckTarget(const AirShares& shares, const ShareTarget& target)
{
    std::vector<TargetCheck> checks;
    const auto judge = [&](const AirFigures& f, std::optional<std::int64_t> day,
                           std::optional<std::size_t> window) {
        TargetCheck c;
        c.day = day;
        c.window = window;
        c.range = ShareOf(f, target.by);
        const std::optional<bool> meets = MeetsTarget(f, target.by, target.tenths);
        c.judged = meets.has_value();
        // below is set only for a judged place that misses the target.
        c.below = meets.has_value() && !*meets;
        checks.push_back(c);
    };
    // The checks come out in the same order as shares.days and their windows.
    switch (target.per) {
    case TargetPer::Period:
        judge(shares.total, std::nullopt, std::nullopt);
        break;
    case TargetPer::Day:
        for (const DayShares& d : shares.days)
            judge(d.all, d.day, std::nullopt);
        break;
    case TargetPer::Window:
        for (const DayShares& d : shares.days)
            for (std::size_t k = 0; k < d.windows.size(); ++k)
                judge(d.windows[k], d.day, k);
        break;
    }
    return checks;
}

} // namespace velt
