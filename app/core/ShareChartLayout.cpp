/*
 * Lays out a daily share chart in pixels: a plot inside margins derived from the text metrics,
 * share labels every 25 %, an optional target line, one column per day with a bar split into
 * domestic (bottom up to low), undefined (low to high) and foreign (high to top), and labels along
 * the days. Shares are tenths of a percent, clamped to 0..1000. DayAt maps a pixel x back to a day
 * through the bars' slots, which LayoutShareChart emits in ascending x.
 */
#include "app/core/ShareChartLayout.h"

#include "support/DaySerial.h"

#include <algorithm>

namespace velt {

namespace {

// Short month names, indexed by month - 1.
const char* const kMonthNames[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                   "июл", "авг", "сен", "окт", "ноя", "дек"};

// The left edge of day i's column: the plot's width shared out evenly, so
// the columns fill it however many days there are.
int ColumnX(const ChartRect& plot, std::size_t i, std::size_t n)
{
    // The product is taken in 64 bits so wide plots with many days cannot overflow; integer
    // division makes column widths differ by at most one pixel, and i == n lands exactly on the
    // right edge. Example: w=100, n=3 gives edges 0, 33, 66, 100.
    return plot.x + static_cast<int>(static_cast<std::int64_t>(plot.w) * static_cast<std::int64_t>(i) /
                                     static_cast<std::int64_t>(n));
}

} // namespace

int ShareY(const ChartRect& plot, std::int32_t tenths)
{
    tenths = std::clamp(tenths, 0, 1000);
    // Rounded to the nearest pixel.
    return plot.y + plot.h - static_cast<int>((static_cast<std::int64_t>(plot.h) * tenths + 500) / 1000);
}

ChartLayout LayoutShareChart(int width, int height, const std::vector<ChartDay>& days,
                             std::optional<std::int32_t> targetTenths, const ChartMetrics& m)
{
    ChartLayout out;
    const int left = m.percentWidth + 8, right = 8, top = m.textHeight / 2 + 4, bottom = m.textHeight + 8;
    ChartRect plot{left, top, width - left - right, height - top - bottom};
    // A window too small for any plot gets an empty plot and no labels or bars.
    if (plot.w < 1 || plot.h < 1) {
        out.plot = ChartRect{left, top, 0, 0};
        return out;
    }
    out.plot = plot;
    for (int p = 0; p <= 100; p += 25)
        out.yLabels.push_back({ShareY(plot, p * 10), std::to_string(p) + " %"});
    if (targetTenths)
        out.targetY = ShareY(plot, *targetTenths);
    if (days.empty())
        return out;

    const std::size_t n = days.size();
    const int bottomY = plot.y + plot.h;
    out.bars.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int x0 = ColumnX(plot, i, n), x1 = ColumnX(plot, i + 1, n);
        ChartBar bar;
        bar.slot = {x0, plot.y, x1 - x0, plot.h};
        bar.below = days[i].below;
        // A gap between the bars where there is room for one.
        const int gap = (x1 - x0) >= 4 ? std::max(1, (x1 - x0) / 5) : 0;
        const int bx = x0 + gap / 2, bw = x1 - x0 - gap;
        const ShareRange& r = days[i].range;
        // Without both bounds, or with no width left, only the slot and the below flag are set.
        if (r.low && r.high && bw > 0) {
            bar.empty = false;
            const int yLow = ShareY(plot, *r.low), yHigh = ShareY(plot, *r.high);
            bar.domestic = {bx, yLow, bw, bottomY - yLow};
            bar.undefined = {bx, yHigh, bw, yLow - yHigh};
            bar.foreign = {bx, plot.y, bw, yHigh - plot.y};
        }
        out.bars.push_back(bar);
    }

    // Labels along the days: each day's number where they fit (every k-th
    // day), or the months' names at their first days on a long period.
    const double column = static_cast<double>(plot.w) / static_cast<double>(n);
    const int dayRoom = m.dayLabelWidth + 4;
    // Day numbers are used for at most 62 days and only when a label fits in seven columns; step
    // is the fewest columns that hold one. Example: 10-pixel columns and dayRoom 24 give step 3.
    if (n <= 62 && column * 7 >= dayRoom) {
        std::size_t step = 1;
        while (column * static_cast<double>(step) < dayRoom)
            ++step;
        for (std::size_t i = 0; i < n; i += step) {
            const CivilDate d = CivilFromDaySerial(days[i].day);
            out.xLabels.push_back(
                {(ColumnX(plot, i, n) + ColumnX(plot, i + 1, n)) / 2, std::to_string(d.day)});
        }
    } else {
        // Starting one month label width left of the plot lets the first label through when that
        // width is at least 4 pixels.
        int lastEnd = plot.x - m.monthLabelWidth;
        for (std::size_t i = 0; i < n; ++i) {
            const CivilDate d = CivilFromDaySerial(days[i].day);
            if (d.day != 1 && i != 0)
                continue;
            const int x = ColumnX(plot, i, n);
            // A month label that would come within 4 pixels of the previous one's end is dropped.
            if (x < lastEnd + 4)
                continue;
            // January and the first label carry the year and so take twice the width.
            const bool withYear = d.month == 1 || i == 0;
            const int labelWidth = m.monthLabelWidth * (withYear ? 2 : 1);
            std::string text = kMonthNames[d.month - 1];
            if (withYear)
                text += " " + std::to_string(d.year);
            out.xLabels.push_back({x + labelWidth / 2, text});
            lastEnd = x + labelWidth;
        }
    }
    return out;
}

std::optional<std::size_t> DayAt(const ChartLayout& layout, int x)
{
    if (layout.bars.empty() || x < layout.plot.x || x >= layout.plot.x + layout.plot.w)
        return std::nullopt;
    // The first slot starting after x is found, so the one before it is the only candidate.
    const auto it = std::upper_bound(layout.bars.begin(), layout.bars.end(), x,
                                     [](int v, const ChartBar& b) { return v < b.slot.x; });
    if (it == layout.bars.begin())
        return std::nullopt;
    const std::size_t i = static_cast<std::size_t>(it - layout.bars.begin()) - 1;
    const ChartRect& s = layout.bars[i].slot;
    if (x >= s.x + s.w)
        return std::nullopt;
    return i;
}

} // namespace velt
