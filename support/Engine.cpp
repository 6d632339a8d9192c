#include "support/Engine.h"

#include "support/Clock.h"
#include "support/DaySerial.h"
#include "support/Error.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace velt {

namespace {

std::function<double()>& ClockOverride()
{
    static std::function<double()> clock;
    return clock;
}

// Time of the last true answer of Refresh_Due; 0 at program start, so the
// first call always answers true.
double LastRefresh = 0;

double ClockNow()
{
    auto& c = ClockOverride();
    return c ? c() : NowAsDateTime();
}

// The text of a duration, written into a DurationText. The numbers are
// never negative (the sign goes in front separately): "%2.2lld" is the
// number with at least two digits, zero-padded, and so on.
class DurationWriter {
  public:
    explicit DurationWriter(DurationText& t) : t_(t) {}
    DurationWriter& num(long long v, int minDigits = 1)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0);
        for (int i = n; i < minDigits; ++i)
            put('0');
        while (n > 0)
            put(digits[--n]);
        return *this;
    }
    DurationWriter& ch(char c)
    {
        put(c);
        return *this;
    }
    DurationWriter& text(std::string_view s)
    {
        for (char c : s)
            put(c);
        return *this;
    }

  private:
    void put(char c)
    {
        if (t_.size < t_.chars.size())
            t_.chars[t_.size++] = c;
    }
    DurationText& t_;
};

} // namespace

std::string Format_Duration(std::int32_t Mode, double Seconds)
{
    return std::string(Format_DurationText(Mode, Seconds).view());
}

DurationText Format_DurationText(std::int32_t Mode, double Seconds)
{
    const bool negative = Seconds < 0;
    const double magnitude = negative ? 0 - Seconds : Seconds;
    // The bias makes values a hair below a whole second (sums of binary
    // fractions) count as that second; every part below is truncated.
    const double biased = magnitude + 0.04;
    if (!(biased < 2147483648.0))
        throw RangeError("Duration of " + std::to_string(Seconds) + " s is out of range");
    const std::int64_t T = static_cast<std::int64_t>(biased);
    const std::int64_t D = T >= kSecondsPerDay ? T / kSecondsPerDay : 0;
    const double R = biased - static_cast<double>(D * kSecondsPerDay);
    const std::int64_t S = static_cast<std::int64_t>(R);
    const std::int64_t H = S / 3600;
    const std::int64_t M = (S - H * 3600) / 60;
    const std::int64_t Sec = S % 60;
    const double frac = R - static_cast<double>(S);
    const auto tenths = static_cast<long long>(frac * 10);
    const auto hundredths = static_cast<long long>(frac * 100);
    const auto thousandths = static_cast<long long>(frac * 1000);
    const long long TH = D * 24 + H;
    const long long TM = TH * 60 + M;
    const long long d = D, h = H, m = M, s = Sec;

    DurationText text;
    DurationWriter w(text);
    if (negative)
        w.ch('-');
    switch (Mode) {
    case 0:
        if (D != 0)
            w.num(d).ch(' ');
        w.num(h, 2).ch(':').num(m, 2).ch(':').num(s, 2);
        break;
    case 1:
        w.num(TH, 2).ch(':').num(m, 2).ch(':').num(s, 2);
        break;
    case 2:
        w.num(TH, 2).ch(':').num(m, 2);
        break;
    case 3:
        w.num(TM, 2).ch(':').num(s, 2);
        break;
    case 4:
        w.num(TH, 2).ch(':').num(m, 2).ch(':').num(s, 2).ch('.').num(tenths, 1);
        break;
    case 5:
        w.num(d).ch(' ').num(h, 2).ch(':').num(m, 2).ch(':').num(s, 2);
        break;
    case 6:
        w.num(TM, 2).ch(':').num(s, 2).ch('.').num(tenths, 1);
        break;
    case 8:
        w.num(TM, 2).ch(':').num(s, 2).ch('.').num(hundredths, 2);
        break;
    case 9:
        w.num(TM, 2).ch(':').num(s, 2).ch('.').num(thousandths, 3);
        break;
    default:
        w.text("!FORMAT!");
        break;
    }
    return text;
}

std::string Add_PathSlash(const std::string& Path)
{
#ifdef _WIN32
    // Windows takes either separator; a path ending in one is left as it is.
    constexpr char kSep = '\\';
    if (Path.empty() || Path.back() == kSep || Path.back() == '/')
        return Path;
#else
    constexpr char kSep = '/';
    if (Path.empty() || Path.back() == kSep)
        return Path;
#endif
    return Path + kSep;
}

double Days_ToSeconds(double Days)
{
    return (Days < 0 ? 0 : Days) * kSecondsPerDay;
}

bool Refresh_Due()
{
    double now = ClockNow();
    if (!(Days_ToSeconds(now - LastRefresh) > 0.4)) {
        now = ClockNow();
        if (!(now < LastRefresh))
            return false; // too soon, and the clock was not set back
    }
    LastRefresh = now;
    return true;
}

double NowAsDateTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The zone offset changes only on a whole second: within the second of
    // the last call it is taken from that call (loops read the clock often).
    thread_local std::time_t offsetSecond = -1;
    thread_local long offset = 0;
    if (t != offsetSecond) {
        offset = LocalOffsetSeconds(t);
        offsetSecond = t;
    }
    const double sinceEpoch =
        duration_cast<duration<double>>(now.time_since_epoch()).count() + static_cast<double>(offset);
    return static_cast<double>(kUnixEpochDaySerial) + sinceEpoch / kSecondsPerDay;
}

namespace testing {
void SetClock(std::function<double()> clock)
{
    ClockOverride() = std::move(clock);
    LastRefresh = 0;
}
} // namespace testing

} // namespace velt
