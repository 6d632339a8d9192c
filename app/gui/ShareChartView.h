#pragma once
// The share chart: a bar per day of the period, stacked to 100 % from the
// bottom (domestic up to the low end of the day's range, undefined up to its
// high end, foreign above), the target as a line, the days below it marked.
// Painted with QPainter from the layout's arithmetic (ShareChartLayout.h).
#include "app/core/ShareChartLayout.h"

#include <QColor>
#include <QWidget>

#include <optional>
#include <vector>

namespace velt::gui {

class ShareChartView final : public QWidget {
  public:
    explicit ShareChartView(QWidget* parent = nullptr);

    // The days to draw and the target (tenths of a percent), if any.
    void setDays(std::vector<ChartDay> days, std::optional<std::int32_t> targetTenths);
    const std::vector<ChartDay>& days() const { return days_; }

    // The colours of the parts, for the legend beside the chart.
    static QColor domesticColor();
    static QColor undefinedColor();
    static QColor foreignColor();
    static QColor targetColor();

    // The layout for the present size and font.
    ChartLayout layout() const;

    QSize sizeHint() const override { return {640, 260}; }
    QSize minimumSizeHint() const override { return {240, 140}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

  private:
    std::vector<ChartDay> days_;
    std::optional<std::int32_t> target_;
};

} // namespace velt::gui
