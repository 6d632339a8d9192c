// The share chart's arithmetic: bars stacked to the plot's height, the
// target line, the labels that fit, and the day under the pointer.
#include "app/core/ShareChartLayout.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

std::vector<ChartDay> Days(const Period& p, const std::vector<ShareRange>& ranges)
{
    std::vector<ChartDay> days;
    for (std::int64_t d = p.first; d <= p.last; ++d) {
        ChartDay c;
        c.day = d;
        const std::size_t i = static_cast<std::size_t>(d - p.first);
        if (i < ranges.size())
            c.range = ranges[i];
        days.push_back(c);
    }
    return days;
}

TEST(ShareChartLayoutTest, BarsFillThePlotStackedToTheTop)
{
    const Period month = MonthPeriod(2024, 2); // 29 days
    std::vector<ShareRange> ranges(29, ShareRange{500, 400, 700});
    ranges[3] = ShareRange{};                      // no plays
    ranges[4] = ShareRange{std::nullopt, 0, 1000}; // all undefined
    std::vector<ChartDay> days = Days(month, ranges);
    days[5].below = true;
    const ChartMetrics m;
    const ChartLayout l = LayoutShareChart(640, 300, days, 350, m);
    ASSERT_EQ(l.bars.size(), 29u);
    const ChartRect& plot = l.plot;
    EXPECT_GT(plot.w, 500);
    EXPECT_GT(plot.h, 200);
    // The columns share the plot's width out without gaps or overlap.
    EXPECT_EQ(l.bars.front().slot.x, plot.x);
    EXPECT_EQ(l.bars.back().slot.x + l.bars.back().slot.w, plot.x + plot.w);
    for (std::size_t i = 1; i < l.bars.size(); ++i)
        EXPECT_EQ(l.bars[i].slot.x, l.bars[i - 1].slot.x + l.bars[i - 1].slot.w);
    // Each bar's parts stack from the bottom to the top without a gap.
    const ChartBar& b = l.bars[0];
    EXPECT_FALSE(b.empty);
    EXPECT_EQ(b.domestic.y + b.domestic.h, plot.y + plot.h);
    EXPECT_EQ(b.undefined.y + b.undefined.h, b.domestic.y);
    EXPECT_EQ(b.foreign.y + b.foreign.h, b.undefined.y);
    EXPECT_EQ(b.foreign.y, plot.y);
    EXPECT_EQ(b.domestic.y, ShareY(plot, 400));
    EXPECT_EQ(b.undefined.y, ShareY(plot, 700));
    EXPECT_LT(b.domestic.w, b.slot.w); // a gap between bars where there is room
    EXPECT_TRUE(l.bars[3].empty);
    EXPECT_FALSE(l.bars[4].empty);
    EXPECT_EQ(l.bars[4].domestic.h, 0);
    EXPECT_EQ(l.bars[4].undefined.h, plot.h);
    EXPECT_TRUE(l.bars[5].below);
    ASSERT_TRUE(l.targetY.has_value());
    EXPECT_EQ(*l.targetY, ShareY(plot, 350));
    EXPECT_EQ(ShareY(plot, 0), plot.y + plot.h);
    EXPECT_EQ(ShareY(plot, 1000), plot.y);
    EXPECT_EQ(ShareY(plot, 1500), plot.y); // clamped
    ASSERT_EQ(l.yLabels.size(), 5u);
    EXPECT_EQ(l.yLabels[2].text, "50 %");
    // A month: the days' numbers, the first one 1.
    ASSERT_FALSE(l.xLabels.empty());
    EXPECT_EQ(l.xLabels.front().text, "1");
    EXPECT_EQ(l.xLabels.front().at, l.bars[0].slot.x + l.bars[0].slot.w / 2);
}

TEST(ShareChartLayoutTest, AYearGetsMonthNamesNarrowBarsAndHitTests)
{
    const Period year = YearPeriod(2024);
    const std::vector<ChartDay> days = Days(year, std::vector<ShareRange>(366, ShareRange{300, 300, 300}));
    const ChartLayout l = LayoutShareChart(800, 300, days, std::nullopt, ChartMetrics{});
    ASSERT_EQ(l.bars.size(), 366u);
    EXPECT_FALSE(l.targetY.has_value());
    ASSERT_EQ(l.xLabels.size(), 12u);
    EXPECT_EQ(l.xLabels[0].text, "янв 2024");
    EXPECT_EQ(l.xLabels[1].text, "фев");
    for (const ChartBar& b : l.bars)
        EXPECT_GE(b.domestic.w, 1);
    // Every pixel of the plot belongs to one day, in order.
    std::size_t last = 0;
    for (int x = l.plot.x; x < l.plot.x + l.plot.w; ++x) {
        const std::optional<std::size_t> d = DayAt(l, x);
        ASSERT_TRUE(d.has_value()) << x;
        EXPECT_GE(*d, last);
        last = *d;
    }
    EXPECT_EQ(last, 365u);
    EXPECT_FALSE(DayAt(l, l.plot.x - 1).has_value());
    EXPECT_FALSE(DayAt(l, l.plot.x + l.plot.w).has_value());
    // Too small to draw: nothing, and no crash.
    const ChartLayout tiny = LayoutShareChart(20, 10, days, 350, ChartMetrics{});
    EXPECT_TRUE(tiny.bars.empty());
    EXPECT_FALSE(DayAt(tiny, 5).has_value());
    EXPECT_TRUE(LayoutShareChart(640, 300, {}, 350, ChartMetrics{}).bars.empty());
}

} // namespace
} // namespace velt
