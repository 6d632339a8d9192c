// The domestic share on air on the large scheduler folder: the figures for
// a month and a year, without windows and with two windows of the day,
// against the report's own stages 1-4 over the same inputs (the same scan
// of the log) in the same rounds; and, with the window toolkit, the share
// window's chart painted for a month and a year.
#include "app/core/AirShareChoice.h"
#include "bench/Bench.h"
#include "classify/Classification.h"
#include "report/AirShareCount.h"
#include "report/ReportRun.h"
#include "support/Engine.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"

#ifdef VELT_BENCH_QT
#include "app/gui/ShareChartView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace velt;

// Median of `runs` timings of fn, in seconds.
template <class Fn> double MedianOf(int runs, Fn&& fn)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i)
        t.push_back(bench::BestOf(1, fn));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

VELT_BENCH_SECTION(air_shares)
{
    const std::string folder = ctx.largeFolder().string();

    // The window's state of report_periods: half the categories ticked,
    // nine performers in ten classified, domestic and foreign in turn.
    testing::FakeMessages messages;
    const Names artists = ArtistCache().Read(*FindSongTable(folder));
    std::vector<TAccEntry> base;
    for (std::size_t i = 0; i < artists.size(); ++i) {
        if (i % 10 == 9)
            continue;
        TAccEntry e;
        e.FName = artists[i];
        e.FValue = static_cast<std::int16_t>(i % 2);
        base.push_back(e);
    }
    std::sort(base.begin(), base.end(), [](const TAccEntry& a, const TAccEntry& b) {
        return CompareBytes(a.FName.view(), b.FName.view()) < 0;
    });
    const AccIndex index(base);

    NullProgress progress;
    ReportInputs in;
    in.folder = folder;
    const bench::TickedCategories categories = bench::HalfTheCategories(folder);
    in.categoryIds = categories.ids;
    in.groupOf = [&index](std::string_view name) { return index.group(name); };
    in.messages = &messages;
    in.progress = &progress;
    const std::vector<DayWindow> windows = ParseDayWindows("07:00-14:00, 15:00-22:00");

    struct Row {
        const char* name;
        Period period;
        double report = 1e300, shares = 1e300, windowed = 1e300;
        std::int64_t plays = 0, reportPlays = 0;
    };
    std::array<Row, 2> rows = {
        {{"June 2025 (month)", MonthPeriod(2025, 6)}, {"2025 (year)", YearPeriod(2025)}}};

    // All take turns round by round, so that each meets the same load of
    // the machine; the best of five counts.
    for (int round = 0; round < 5; ++round) {
        for (Row& row : rows) {
            in.period = row.period;
            row.report = std::min(row.report, bench::BestOf(1, [&] {
                                      const auto r = Exec_Calculate(in);
                                      row.reportPlays = r ? r->tally.domestic + r->tally.foreign +
                                                                r->tally.unclassifiedPlays +
                                                                r->tally.unknownSongPlays
                                                          : 0;
                                  }));
            row.shares = std::min(row.shares, bench::BestOf(1, [&] {
                                      const auto s = CountAirShares(in, {});
                                      row.plays = s ? s->total.domesticPlays + s->total.foreignPlays +
                                                          s->total.undefinedPlays + s->total.unknownPlays
                                                    : 0;
                                  }));
            row.windowed =
                std::min(row.windowed, bench::BestOf(1, [&] { (void)CountAirShares(in, windows); }));
        }
    }

    char buf[300];
    std::snprintf(
        buf, sizeof buf,
        "  %d of %d categories ticked; seconds, best of 5; the report's stages 1-4 (Exec_Calculate,\n"
        "  no output) beside the share figures without windows and with 07:00-14:00, 15:00-22:00\n",
        categories.ticked(), categories.of);
    ctx.out << buf;
    std::snprintf(buf, sizeof buf, "  %-20s %9s %9s %9s %9s %9s %12s\n", "period", "plays", "report",
                  "shares", "+windows", "shares/rep", "windows/rep");
    ctx.out << buf;
    for (const Row& row : rows) {
        std::snprintf(buf, sizeof buf, "  %-20s %9lld %9.3f %9.3f %9.3f %9.2fx %11.2fx%s\n", row.name,
                      static_cast<long long>(row.plays), row.report, row.shares, row.windowed,
                      row.shares / row.report, row.windowed / row.report,
                      row.plays == row.reportPlays ? "" : "  (plays differ from the report's!)");
        ctx.out << buf;
    }
    std::snprintf(buf, sizeof buf,
                  "  goal: a month within the report's time (1.00x), a year within twice the month's report "
                  "(%.2fx of it)\n",
                  rows[1].windowed / rows[0].report);
    ctx.out << buf;

#ifdef VELT_BENCH_QT
    // The chart painted whole, as a redraw of the window does, at the
    // window's size, for the figures just counted.
    static int argc = 1;
    static char name[] = "velt-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance())
        new QApplication(argc, argv);
    AirShareChoice choice;
    choice.windows = windows;
    choice.targetTenths = 350;
    choice.per = TargetPer::Day;
    for (const Row& row : rows) {
        in.period = row.period;
        const auto shares = CountAirShares(in, windows);
        if (!shares)
            continue;
        gui::ShareChartView chart;
        chart.resize(880, 330);
        QImage image(chart.size(), QImage::Format_RGB32);
        double set = 0;
        const double paint = MedianOf(21, [&] {
            const double t = bench::BestOf(
                1, [&] { chart.setDays(ChartDaysOf(*shares, choice), choice.target()->tenths); });
            set += t;
            QPainter p(&image);
            chart.render(&p);
        });
        std::snprintf(buf, sizeof buf,
                      "  chart of %-20s %4zu days: redraw %6.2f ms (median of 21), days set %5.2f ms\n",
                      row.name, shares->days.size(), paint * 1000.0, set / 21 * 1000.0);
        ctx.out << buf;
    }
    ctx.out << "  goal: a redraw under 100 ms\n";
#endif
}
