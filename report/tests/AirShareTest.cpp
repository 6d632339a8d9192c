// The domestic share's arithmetic: windows of the day, shares and their
// range, the target, and the figures filled play by play.
#include "report/AirShare.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace velt {
namespace {

// A DayWindow is a pair of minutes after midnight with the end excluded, so 07:00-22:00 is {7*60,
// 22*60} = {420, 1320}. Parsing and DayWindowText must round-trip each accepted text exactly.
TEST(DayWindowTest, ReadsWindowsAndRefusesTheRestNamingTheText)
{
    struct Good {
        const char* text;
        DayWindow window;
    };
    // 24:00 is accepted only as an end, giving 1440. 23:59-24:00 is the shortest window at the end
    // of the day.
    for (const Good& g : {Good{"07:00-22:00", {420, 1320}}, Good{"00:00-24:00", {0, 1440}},
                          Good{"23:59-24:00", {1439, 1440}}, Good{"15:30-15:31", {930, 931}}}) {
        EXPECT_EQ(ParseDayWindow(g.text), g.window) << g.text;
        EXPECT_EQ(DayWindowText(g.window), g.text);
    }
    struct Bad {
        const char* text;
        const char* says;
    };
    // Each refused text must raise a RangeError whose message names the rule it breaks. A window
    // across midnight is refused with the two windows that would cover it. Trailing spaces,
    // single-digit hours and an empty text are not trimmed or padded.
    for (const Bad& b :
         {Bad{"22:00-02:00", "22:00-24:00 and 00:00-02:00"}, // across midnight
          Bad{"07:00-07:00", "does not end after it starts"}, Bad{"24:00-24:00", "starts at 24:00"},
          Bad{"7:00-22:00", "HH:MM-HH:MM"}, Bad{"07:60-08:00", "minutes 00 to 59"},
          Bad{"25:00-26:00", "hours 00 to 23"}, Bad{"24:30-24:40", "24:00 as its end"},
          Bad{"07:00\xE2\x80\x93"
              "22:00",
              "HH:MM-HH:MM"},
          Bad{"", "HH:MM-HH:MM"}, Bad{"07:00-22:00 ", "HH:MM-HH:MM"}, Bad{"0a:00-22:00", "hours"}}) {
        // ADD_FAILURE is reached only if parsing returns. An exception other than RangeError
        // escapes the catch and fails the test on its own.
        try {
            ParseDayWindow(b.text);
            ADD_FAILURE() << "accepted " << b.text;
        } catch (const RangeError& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
            // Besides the rule, the message must quote the offending text in double quotes.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + b.text + "\""), std::string::npos)
                << e.what();
        }
    }
    // InWindow is half-open: 420 and 1319 fall inside {420, 1320}, while 419 and 1320 do not.
    EXPECT_TRUE(InWindow({420, 1320}, 420));
    EXPECT_TRUE(InWindow({420, 1320}, 1319));
    EXPECT_FALSE(InWindow({420, 1320}, 1320)); // 22:00 starts the next stretch
    EXPECT_FALSE(InWindow({420, 1320}, 419));
}

// Sets only the four play counts. The seconds keep their defaults, which is why a time share of
// these figures alone is empty.
AirFigures Plays(std::int64_t d, std::int64_t f, std::int64_t u, std::int64_t unknown = 0)
{
    AirFigures a;
    a.domesticPlays = d;
    a.foreignPlays = f;
    a.undefinedPlays = u;
    a.unknownPlays = unknown;
    return a;
}

TEST(ShareRangeTest, SharesAndRangesOfTheEdgeCases)
{
    // A default ShareTenths means no share at all. Shares are in tenths of a percent, 0 to 1000.
    const ShareTenths none;
    struct Case {
        const char* what;
        AirFigures figures;
        ShareRange plays;
    };
    // ShareRange is {share, low, high}. For Plays(1, 1, 1): share = d/(d+f) = 1/2 = 500, low =
    // d/(d+f+u) = 1/3 = 333, and high = (d+u)/(d+f+u) = 2/3 = 667. Unknown plays enter none of
    // these. With no domestic or foreign play the share is empty, but undefined plays still give
    // the range 0..1000. Rounding is half up, so 1/2000 = 0.5 tenths becomes 1.
    const Case cases[] = {
        {"no plays", Plays(0, 0, 0), {none, none, none}},
        {"only songs not in the catalogue", Plays(0, 0, 0, 7), {none, none, none}},
        {"all undefined", Plays(0, 0, 5), {none, 0, 1000}},
        {"all undefined and unknown", Plays(0, 0, 5, 3), {none, 0, 1000}},
        {"all domestic", Plays(4, 0, 0), {1000, 1000, 1000}},
        {"all foreign", Plays(0, 4, 0), {0, 0, 0}},
        {"a third", Plays(1, 2, 0), {333, 333, 333}},
        {"two thirds, rounded up", Plays(2, 1, 0), {667, 667, 667}},
        {"half up at a twentieth of a percent", Plays(1, 1999, 0), {1, 1, 1}},
        {"exact eighth", Plays(1, 7, 0), {125, 125, 125}},
        {"with undefined", Plays(1, 1, 1), {500, 333, 667}},
        {"domestic and undefined only", Plays(3, 0, 1), {1000, 750, 1000}},
        {"foreign and undefined only", Plays(0, 3, 1), {0, 0, 250}},
        {"unknown plays change nothing", Plays(1, 1, 1, 100), {500, 333, 667}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareOf(c.figures, ShareBasis::Plays), c.plays) << c.what;

    // By air time the seconds count, not the plays.
    AirFigures t = Plays(1, 1, 1);
    t.domesticSeconds = 180;
    t.foreignSeconds = 60;
    t.undefinedSeconds = 0;
    // With no undefined seconds all three values are 180/240 = 750.
    EXPECT_EQ(ShareOf(t, ShareBasis::Time), (ShareRange{750, 750, 750}));
    t.undefinedSeconds = 120; // 180 / 360 .. 300 / 360
    // Undefined seconds widen only the range. The share stays 180/240 = 750.
    EXPECT_EQ(ShareOf(t, ShareBasis::Time), (ShareRange{750, 500, 833}));
    // Plays without air time (songs of run time 0) give no time share.
    EXPECT_EQ(ShareOf(Plays(2, 2, 0), ShareBasis::Time), (ShareRange{}));
    // A damaged catalogue's negative run time gives no share, never one outside 0..100.
    AirFigures bad = Plays(1, 1, 0);
    bad.domesticSeconds = -100;
    bad.foreignSeconds = 50;
    // A negative total gives an empty range, and MeetsTarget then declines to judge.
    EXPECT_EQ(ShareOf(bad, ShareBasis::Time), (ShareRange{}));
    EXPECT_EQ(MeetsTarget(bad, ShareBasis::Time, 350), std::nullopt);

    // ShareText prints tenths with one decimal, using '.' unless another separator is given. An
    // empty share prints a dash.
    EXPECT_EQ(ShareText(333), "33.3");
    EXPECT_EQ(ShareText(1000), "100.0");
    EXPECT_EQ(ShareText(5, ','), "0,5");
    EXPECT_EQ(ShareText(none), "—");
}

// The target is judged on the exact low end, not on the rounded tenths. 34996/100000 is 34.996 %,
// which rounds to 350, yet it misses 350. Plays(40, 40, 20) has low 40/100 = 400, so it meets 400
// and misses 450.
TEST(ShareTargetTest, JudgedExactlyOnTheLowEndAndNotWhereNothingPlayed)
{
    struct Case {
        const char* what;
        AirFigures figures;
        std::int32_t tenths;
        std::optional<bool> meets;
    };
    const Case cases[] = {
        {"exactly at the target", Plays(35, 65, 0), 350, true},
        {"a tenth below, though it prints as 35.0", Plays(34996, 65004, 0), 350, false},
        {"above", Plays(36, 64, 0), 350, true},
        {"the undefined cannot hide a miss", Plays(40, 40, 20), 450, false},
        {"the low end meets it", Plays(40, 40, 20), 400, true},
        {"all undefined misses any target above 0", Plays(0, 0, 3), 1, false},
        {"a target of 0 is always met", Plays(0, 5, 0), 0, true},
        {"a target of 100 needs every play domestic", Plays(9, 0, 1), 1000, false},
        {"no plays: not judged", Plays(0, 0, 0), 350, std::nullopt},
        {"only unknown songs: not judged", Plays(0, 0, 0, 9), 350, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetsTarget(c.figures, ShareBasis::Plays, c.tenths), c.meets) << c.what;

    struct Pct {
        const char* text;
        std::optional<std::int32_t> tenths;
    };
    // ParsePercent accepts 0 to 100 with at most one decimal digit after '.' or ','. It refuses a
    // trailing separator, signs, a percent sign, exponents and leading zeros.
    for (const Pct& p : {Pct{"35", 350}, Pct{"37.5", 375}, Pct{"60,0", 600}, Pct{"0", 0}, Pct{"100", 1000},
                         Pct{"100.1", std::nullopt}, Pct{"101", std::nullopt}, Pct{"-5", std::nullopt},
                         Pct{"35.", std::nullopt}, Pct{"35.25", std::nullopt}, Pct{"", std::nullopt},
                         Pct{"35%", std::nullopt}, Pct{"1e2", std::nullopt}, Pct{"00035", std::nullopt}})
        EXPECT_EQ(ParsePercent(p.text), p.tenths) << p.text;
}

TEST(AirShareTallyTest, EveryDayListedPlaysByDayAndWindowAndTotalsSummed)
{
    const Period march = RangePeriod({2024, 3, 1}, {2024, 3, 3});
    // The two windows overlap from 12:00 to 14:00, and a play there counts in both.
    AirShareTally tally(march, {ParseDayWindow("07:00-14:00"), ParseDayWindow("12:00-22:00")});
    const std::int64_t d1 = march.first, d3 = march.last;
    // 419 lies before the first window's start at 420.
    tally.addPlay(d1, 6 * 60 + 59, 0, 200);  // before both windows
    tally.addPlay(d1, 7 * 60, 0, 180);       // first window
    tally.addPlay(d1, 12 * 60 + 30, 1, 240); // both (they overlap)
    // 1320 is the second window's excluded end, so this undefined play counts only in the day's
    // totals.
    tally.addPlay(d1, 22 * 60, -1, 100);     // after both
    // An unknown play counts a play but no seconds. 13:00 lies in both windows, so each window's
    // unknownPlays becomes 1.
    tally.addUnknown(d1, 13 * 60);
    tally.addPlay(d3, 23 * 60 + 59, 1, 60);
    tally.addPlay(d3, 14 * 60, 5, 30); // any group but 0 and 1 is undefined
    // A day past the period's last is refused rather than added.
    EXPECT_THROW(tally.addPlay(march.last + 1, 0, 0, 1), RangeError);
    // finish consumes the tally, so the tally is not used afterwards.
    const AirShares s = std::move(tally).finish();

    ASSERT_EQ(s.days.size(), 3u);
    EXPECT_EQ(s.days[1].day, d1 + 1);
    EXPECT_EQ(s.days[1].all, AirFigures{}); // a day without plays is listed with zeros
    ASSERT_EQ(s.days[1].windows.size(), 2u);

    // The domestic seconds 380 are the two group-0 plays, 200 + 180. The undefined seconds 100
    // come from the group -1 play.
    AirFigures day1;
    day1.domesticPlays = 2;
    day1.foreignPlays = 1;
    day1.undefinedPlays = 1;
    day1.unknownPlays = 1;
    day1.domesticSeconds = 380;
    day1.foreignSeconds = 240;
    day1.undefinedSeconds = 100;
    EXPECT_EQ(s.days[0].all, day1);
    AirFigures w1;
    w1.domesticPlays = 1;
    w1.foreignPlays = 1;
    w1.unknownPlays = 1;
    w1.domesticSeconds = 180;
    w1.foreignSeconds = 240;
    EXPECT_EQ(s.days[0].windows[0], w1);
    AirFigures w2;
    w2.foreignPlays = 1;
    w2.unknownPlays = 1;
    w2.foreignSeconds = 240;
    EXPECT_EQ(s.days[0].windows[1], w2);
    EXPECT_EQ(s.days[2].windows[1].undefinedPlays, 1); // 14:00 lies in the second window only
    EXPECT_EQ(s.days[2].windows[0].undefinedPlays, 0);

    // The foreign seconds are 240 on day one plus 60 on day three. The undefined plays are the
    // group -1 play and the group 5 play.
    EXPECT_EQ(s.total.domesticPlays, 2);
    EXPECT_EQ(s.total.foreignPlays, 2);
    EXPECT_EQ(s.total.undefinedPlays, 2);
    EXPECT_EQ(s.total.foreignSeconds, 300);
    EXPECT_EQ(s.totalWindows[1].undefinedPlays, 1);
    EXPECT_EQ(s.totalWindows[0].domesticPlays, 1);

    // With TargetPer::Day there is one check per listed day, and a day without plays is listed but
    // not judged.
    ShareTarget t;
    t.tenths = 400;
    t.per = TargetPer::Day;
    const std::vector<TargetCheck> perDay = CheckTarget(s, t);
    ASSERT_EQ(perDay.size(), 3u);
    EXPECT_TRUE(perDay[0].judged); // 2 / 4 = 50 %
    EXPECT_FALSE(perDay[0].below);
    EXPECT_FALSE(perDay[1].judged); // no plays
    EXPECT_TRUE(perDay[2].below);   // 0 / 2
    // Day three has 60 s foreign and 30 s undefined plays, but the basis here is plays: share 0/1
    // = 0, low 0/2 = 0, high 1/2 = 500.
    EXPECT_EQ(perDay[2].range, (ShareRange{0, 0, 500}));
    t.per = TargetPer::Window;
    // Per window the checks run day by day, then window by window: 3 × 2 = 6 checks, so index 1 is
    // day one, window 1.
    const std::vector<TargetCheck> perWindow = CheckTarget(s, t);
    ASSERT_EQ(perWindow.size(), 6u);
    EXPECT_EQ(perWindow[1].day, d1);
    EXPECT_EQ(perWindow[1].window, 1u);
    EXPECT_TRUE(perWindow[1].below); // only the foreign play in 12:00-22:00
    t.per = TargetPer::Period;
    t.by = ShareBasis::Time; // 380 / (380 + 300 + 130)
    const std::vector<TargetCheck> whole = CheckTarget(s, t);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_FALSE(whole[0].day.has_value());
    // 380/810 = 0.4691, which gives 469 tenths, above the 400 target.
    EXPECT_EQ(whole[0].range.low, 469);
    EXPECT_FALSE(whole[0].below);
}

TEST(AirShareTallyTest, RefusesWhatCannotBeKept)
{
    // A period spanning years 1 to 9999 is too many days to keep, while a single year is accepted.
    EXPECT_THROW(EmptyAirShares(RangePeriod({1, 1, 1}, {9999, 12, 31}), {}), RangeError);
    EXPECT_NO_THROW(EmptyAirShares(YearPeriod(2024), {}));
    // A Range period whose first day 10 comes after its last day 5 is a DateError, not a
    // RangeError.
    EXPECT_THROW(EmptyAirShares(Period{PeriodKind::Range, 10, 5}, {}), DateError);
    // Twenty-five windows are refused, and so is a window that ends before it starts.
    EXPECT_THROW(EmptyAirShares(YearPeriod(2024), std::vector<DayWindow>(25, DayWindow{0, 60})), RangeError);
    EXPECT_THROW(EmptyAirShares(YearPeriod(2024), {DayWindow{600, 60}}), RangeError);
    AirFigures f;
    f.domesticSeconds = INT64_MAX;
    // Adding one more second to INT64_MAX must throw instead of wrapping around.
    EXPECT_THROW(f.addPlay(0, 1), OverflowError);
}

} // namespace
} // namespace velt
