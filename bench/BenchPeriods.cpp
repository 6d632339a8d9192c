// The report's stages 1-4 on the large scheduler folder for periods of
// different lengths side by side: a month, a quarter, a year and the whole
// three years of the log. The log is read in one pass whatever the period;
// only the plays that fall in it cost more than the read.
#include "bench/Bench.h"
#include "classify/Classification.h"
#include "report/ReportRun.h"
#include "support/Engine.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

VELT_BENCH_SECTION(report_periods)
{
    using namespace velt;
    const std::string folder = ctx.largeFolder().string();

    // The window's state: half the categories ticked; nine performers in
    // ten classified, domestic and foreign in turn, the tenth left out, so
    // that the tally of what was left out has work to do too.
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

    NullProgress progress;
    ReportInputs in;
    in.folder = folder;
    const bench::TickedCategories categories = bench::HalfTheCategories(folder);
    in.categoryIds = categories.ids;
    in.groupOf = [&base](std::string_view name) { return Get_Artist_ACCGroup(base, name); };
    in.messages = &messages;
    in.progress = &progress;

    struct Row {
        const char* name;
        Period period;
        double load = 1e300, associate = 1e300, count = 1e300, sort = 1e300;
        std::int64_t counted = 0, left = 0;
    };
    std::vector<Row> rows = {
        {"June 2025 (month)", MonthPeriod(2025, 6)},
        {"Q2 2025 (quarter)", QuarterPeriod(2025, 2)},
        {"2025 (year)", YearPeriod(2025)},
        {"2024-01-01..2026-12-31", RangePeriod({2024, 1, 1}, {2026, 12, 31})},
    };

    // The periods take turns round by round, so that each meets the same
    // load of the machine; the best of five counts.
    for (int round = 0; round < 5; ++round) {
        for (Row& row : rows) {
            in.period = row.period;
            ReportResult result;
            row.load = std::min(row.load, bench::BestOf(1, [&] { Read_MusFile(in, result); }));
            Performers performers;
            row.associate = std::min(row.associate,
                                     bench::BestOf(1, [&] { performers = Prepare_Accociate(in, result); }));
            // Stage 3 on its own: the scan started and waited for.
            row.count = std::min(row.count, bench::BestOf(1, [&] {
                                     LogScan scan(in);
                                     Exec_History(in, result, scan, SongKeys(result.songs), performers);
                                 }));
            row.sort = std::min(row.sort, bench::BestOf(1, [&] { Sort_Result(result.songs); }));
            row.counted = result.tally.domestic + result.tally.foreign;
            row.left = result.tally.unclassifiedPlays;
        }
    }

    char buf[300];
    std::snprintf(buf, sizeof buf, "  %d of %d categories ticked; seconds, best of 5 per stage\n",
                  categories.ticked(), categories.of);
    ctx.out << buf;
    std::snprintf(buf, sizeof buf, "  %-24s %9s %9s %8s %8s %8s %8s %8s\n", "period", "counted", "left out",
                  "1 load", "2 assoc", "3 count", "4 sort", "1-4");
    ctx.out << buf;
    for (const Row& row : rows) {
        const double total = row.load + row.associate + row.count + row.sort;
        std::snprintf(buf, sizeof buf, "  %-24s %9lld %9lld %8.3f %8.3f %8.3f %8.3f %8.3f\n", row.name,
                      static_cast<long long>(row.counted), static_cast<long long>(row.left), row.load,
                      row.associate, row.count, row.sort, total);
        ctx.out << buf;
    }
    const double month = rows[0].load + rows[0].associate + rows[0].count + rows[0].sort;
    const double year = rows[2].load + rows[2].associate + rows[2].count + rows[2].sort;
    std::snprintf(buf, sizeof buf, "  a year's stages 1-4 / a month's: %.2fx; counting alone: %.2fx\n",
                  month > 0 ? year / month : 0.0, rows[0].count > 0 ? rows[2].count / rows[0].count : 0.0);
    ctx.out << buf;
}
