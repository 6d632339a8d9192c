/*
 * Checks the duration formatter against fixed cases and against a reference built on the
 * platform's format routine, plus its range errors, path-slash appending per platform,
 * day-to-second conversion and the refresh throttle. Format_Duration adds 0.04 s to the magnitude
 * before splitting it into days, hours, minutes, seconds and fraction digits, so the reference
 * copies that arithmetic step by step. The throttle tests install a fake clock in SetUp and remove
 * it in TearDown; each expectation depends on the calls before it, because Refresh_Due remembers
 * the time of its last true answer.
 */
#include "support/Engine.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace velt {
namespace {

struct DurationCase {
    int mode;
    double seconds;
    const char* text;
};

TEST(FormatDuration, ModesAndEdges)
{
    // Each value has every unit nonzero and distinct, so a mode that folds days into hours (26) or
    // hours into minutes (62, 1563) shows plainly.
    const double oneHour = 3600 + 2 * 60 + 5;            // 1 h 2 min 5 s
    const double oneDay = 86400 + 2 * 3600 + 3 * 60 + 4; // 1 day 2 h 3 min 4 s
    const std::vector<DurationCase> cases = {
        {0, oneHour, "01:02:05"},
        {0, oneDay, "1 02:03:04"},
        {1, oneHour, "01:02:05"},
        {1, oneDay, "26:03:04"},
        {2, oneHour, "01:02"},
        {2, oneDay, "26:03"},
        {3, oneHour, "62:05"},
        {3, oneDay, "1563:04"},
        {4, oneHour, "01:02:05.0"},
        {4, oneDay, "26:03:04.0"},
        {5, oneHour, "0 01:02:05"},
        {5, oneDay, "1 02:03:04"},
        {6, oneHour, "62:05.0"},
        {6, oneDay, "1563:04.0"},
        // the bias reaches the fraction digits
        {4, 65.25, "00:01:05.2"},
        {6, 65.25, "01:05.2"},
        {8, 65.25, "01:05.29"},
        {9, 65.25, "01:05.290"},
        {8, 0, "00:00.04"},
        {9, 0, "00:00.040"},
        {3, 0, "00:00"},
        {1, 0, "00:00:00"},
        {3, 215, "03:35"},
        {3, 125 * 60 + 30, "125:30"},
        {1, 100 * 3600, "100:00:00"},
        {3, -215, "-03:35"},
        {3, 179.97, "03:00"},
        {3, 179.95, "02:59"},
        {0, 86400, "1 00:00:00"},
        {0, 86400 - 0.03, "1 00:00:00"},
        {5, 0, "0 00:00:00"},
        {7, 10, "!FORMAT!"},
        {10, 10, "!FORMAT!"},
        {-1, 10, "!FORMAT!"},
        {7, -5, "-!FORMAT!"},
        // the report's own uses: a 3:25 song played 4 times
        {3, 205, "03:25"},
        {3, 4 * 205, "13:40"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format_Duration(c.mode, c.seconds), c.text)
            << "mode " << c.mode << ", " << c.seconds << " s";
}

TEST(FormatDuration, RangeLimitIsATypedError)
{
    // 2147483647 s is 596523 h (2147482800 s) plus 847 s, that is 14 min 7 s; adding 0.04 to
    // 2147483647.96 reaches 2^31 and throws.
    EXPECT_EQ(Format_Duration(1, 2147483647.0), "596523:14:07");
    EXPECT_THROW(Format_Duration(1, 2147483647.96), RangeError);
    EXPECT_THROW(Format_Duration(3, -3e12), RangeError);
    EXPECT_THROW(Format_Duration(3, std::nan("")), RangeError);
}

TEST(AddPathSlash, NativeSeparatorOnly)
{
#ifdef _WIN32
    EXPECT_EQ(Add_PathSlash(""), "");
    EXPECT_EQ(Add_PathSlash("C:\\"), "C:\\");
    EXPECT_EQ(Add_PathSlash("C:\\Планировщик\\Базы"), "C:\\Планировщик\\Базы\\");
    EXPECT_EQ(Add_PathSlash("C:/Data/"), "C:/Data/"); // either separator ends a folder's name
    EXPECT_EQ(Add_PathSlash("relative"), "relative\\");
#else
    EXPECT_EQ(Add_PathSlash(""), "");
    EXPECT_EQ(Add_PathSlash("/"), "/");
    EXPECT_EQ(Add_PathSlash("/srv/data/"), "/srv/data/");
    EXPECT_EQ(Add_PathSlash("/srv/data"), "/srv/data/");
    EXPECT_EQ(Add_PathSlash("relative"), "relative/");
    // Here a backslash is an ordinary character, so a slash is still appended after it.
    EXPECT_EQ(Add_PathSlash("C:\\Data\\"), "C:\\Data\\/"); // a backslash is an ordinary character here
#endif
}

// The formats as the platform's format routine writes them, for comparing
// the hand-made digits with on many values.
std::string PrintfDuration(int mode, double seconds)
{
    const bool negative = seconds < 0;
    // The same 0.04 s bias: 65.25 becomes 65.29, which mode 8 shows as "01:05.29".
    const double biased = (negative ? 0 - seconds : seconds) + 0.04;
    const auto T = static_cast<long long>(biased);
    // Whole days are split off only from 86400 s up, so mode 0 drops the day count below one day
    // while mode 5 always prints it.
    const long long D = T >= 86400 ? T / 86400 : 0;
    // The remainder within the day keeps the fraction, from which the tenths, hundredths and
    // thousandths are cut by truncation.
    const double R = biased - static_cast<double>(D * 86400);
    const auto S = static_cast<long long>(R);
    const long long H = S / 3600, M = (S - H * 3600) / 60, Sec = S % 60;
    const double frac = R - static_cast<double>(S);
    const auto t1 = static_cast<long long>(frac * 10), t2 = static_cast<long long>(frac * 100),
               t3 = static_cast<long long>(frac * 1000);
    // Total hours and total minutes fold the days in, for the modes that print no day count.
    const long long TH = D * 24 + H, TM = TH * 60 + M;
    // Modes without a case, such as 7, keep this text; the sign is still prefixed, giving
    // "-!FORMAT!".
    char buf[96] = "!FORMAT!";
    switch (mode) {
    case 0:
        if (D == 0)
            std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld:%2.2lld", H, M, Sec);
        else
            std::snprintf(buf, sizeof buf, "%lld %2.2lld:%2.2lld:%2.2lld", D, H, M, Sec);
        break;
    case 1:
        std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld:%2.2lld", TH, M, Sec);
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld", TH, M);
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld", TM, Sec);
        break;
    case 4:
        std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld:%2.2lld.%1.1lld", TH, M, Sec, t1);
        break;
    case 5:
        std::snprintf(buf, sizeof buf, "%lld %2.2lld:%2.2lld:%2.2lld", D, H, M, Sec);
        break;
    case 6:
        std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld.%1.1lld", TM, Sec, t1);
        break;
    case 8:
        std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld.%2.2lld", TM, Sec, t2);
        break;
    case 9:
        std::snprintf(buf, sizeof buf, "%2.2lld:%2.2lld.%3.3lld", TM, Sec, t3);
        break;
    default:
        break;
    }
    return (negative ? "-" : "") + std::string(buf);
}

TEST(FormatDuration, SameTextAsTheFormatRoutineOnManyValues)
{
    // A fixed seed keeps the values, and so any failure, the same on every run.
    std::mt19937_64 rng(7);
    std::vector<double> values = {0,        0.5,   9.96,         59.96, 60,    3599.97,
                                  86399.96, 86400, 2147483647.0, -0.01, -86400};
    for (int i = 0; i < 4000; ++i) {
        // Magnitudes span from about a tenth of a second to about 2e9 s, close to the range limit.
        const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-1, 9.3)(rng));
        double v = std::uniform_real_distribution<double>(0, 1)(rng) * scale;
        if (i % 3 == 0)
            v = std::floor(v);
        values.push_back(i % 5 == 0 ? -v : v);
    }
    for (const double v : values)
        for (int mode = -1; mode <= 10; ++mode) {
            // Values whose biased magnitude reaches 2^31 are skipped, since Format_Duration throws
            // there and the reference has no such limit.
            if (!(std::fabs(v) + 0.04 < 2147483648.0))
                continue;
            ASSERT_EQ(Format_Duration(mode, v), PrintfDuration(mode, v))
                << "mode " << mode << ", " << v << " s";
            // The fixed-capacity variant must give the same text.
            ASSERT_EQ(Format_DurationText(mode, v).view(), Format_Duration(mode, v));
        }
}

TEST(DaysToSeconds, NegativeCountsAsZero)
{
    EXPECT_EQ(Days_ToSeconds(-1), 0);
    EXPECT_EQ(Days_ToSeconds(0.5), 43200);
    EXPECT_EQ(Days_ToSeconds(2), 172800);
}

class RefreshDueTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        testing::SetClock([this] { return now; });
    }
    void TearDown() override { testing::SetClock(nullptr); }
    // One second expressed in days, the unit the fake clock returns.
    static constexpr double kSecond = 1.0 / 86400;
    double now = 46000.5;
};

TEST_F(RefreshDueTest, ThrottlesToOncePerFourTenthsOfASecond)
{
    EXPECT_TRUE(Refresh_Due()); // first call after start

    now += 0.3 * kSecond;
    EXPECT_FALSE(Refresh_Due());
    // The 0.39 s is measured from the first true answer, not from the previous false one.
    now += 0.09 * kSecond; // 0.39 s after the last true answer
    EXPECT_FALSE(Refresh_Due());
    now += 0.02 * kSecond; // 0.41 s
    EXPECT_TRUE(Refresh_Due());
    now += 0.1 * kSecond;
    EXPECT_FALSE(Refresh_Due());
}

TEST_F(RefreshDueTest, ClockSetBackAnswersTrue)
{
    EXPECT_TRUE(Refresh_Due());
    now -= 3600 * kSecond;
    // A clock set back an hour still answers true instead of waiting for the old time to return.
    EXPECT_TRUE(Refresh_Due());
    // the new, earlier time is remembered
    now += 0.1 * kSecond;
    EXPECT_FALSE(Refresh_Due());
}

} // namespace
} // namespace velt
