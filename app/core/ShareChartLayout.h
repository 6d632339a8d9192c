#pragma once
// The arithmetic of the share chart: where each day's bar and its parts go,
// where the target line lies and which axis labels fit, for a given size.
// Pure functions over plain numbers; the window paints what they give.
#include "report/AirShare.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt {

struct ChartRect {
    int x = 0, y = 0, w = 0, h = 0; // pixels; w or h 0 for nothing to paint

    bool operator==(const ChartRect&) const = default;
};

// One day of the chart: its range of the domestic share (ShareOf), nothing
// when the day has no play of a catalogue song, and whether it falls below
// the target.
struct ChartDay {
    std::int64_t day = 0; // day serial
    ShareRange range;
    bool below = false;
};

// A day's bar, stacked to 100 % from the bottom: the domestic part up to
// the low end of the range, the undefined part up to its high end, the
// foreign part to the top. `slot` is the day's whole column (for the mark
// of a day below the target and for hit tests); an empty day has no parts.
struct ChartBar {
    ChartRect slot, domestic, undefined, foreign;
    bool empty = true;
    bool below = false;
};

struct ChartLabel {
    int at = 0; // x (for the days) or y (for the percents) of the label's centre
    std::string text;

    bool operator==(const ChartLabel&) const = default;
};

// The sizes the layout needs besides the widget's: the text's height and
// the width of the widest percent label ("100 %") and of a day's label.
struct ChartMetrics {
    int textHeight = 14;
    int percentWidth = 36;
    int dayLabelWidth = 18;
    int monthLabelWidth = 28;
};

struct ChartLayout {
    ChartRect plot;                  // the area of the bars, 0 % at its bottom, 100 % at its top
    std::vector<ChartBar> bars;      // one per day, in order
    std::optional<int> targetY;      // the target line's y
    std::vector<ChartLabel> xLabels; // the day of the month, or month names on a long period
    std::vector<ChartLabel> yLabels; // 0 %, 25 %, 50 %, 75 %, 100 %
};

// The y of a share (tenths of a percent) in the plot: 0 at the bottom edge
// (plot.y + plot.h), 1000 at the top (plot.y).
int ShareY(const ChartRect& plot, std::int32_t tenths);

// The chart laid out in a widget of width x height pixels. Too small a
// widget gives an empty plot and no bars.
ChartLayout LayoutShareChart(int width, int height, const std::vector<ChartDay>& days,
                             std::optional<std::int32_t> targetTenths, const ChartMetrics& metrics);

// The day under x, or nothing (a tip or a click on the chart).
std::optional<std::size_t> DayAt(const ChartLayout& layout, int x);

} // namespace velt
