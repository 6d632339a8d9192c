#include "app/gui/ShareChartView.h"

#include "app/gui/QtControls.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace velt::gui {

namespace {

QRect ToQRect(const ChartRect& r)
{
    return {r.x, r.y, r.w, r.h};
}

} // namespace

ShareChartView::ShareChartView(QWidget* parent) : QWidget(parent)
{
    setObjectName("ShareChart");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

QColor ShareChartView::domesticColor()
{
    return {0x3a, 0x8f, 0x4a};
}
QColor ShareChartView::undefinedColor()
{
    return {0xc8, 0xc8, 0xc8};
}
QColor ShareChartView::foreignColor()
{
    return {0x5b, 0x7f, 0xb8};
}
QColor ShareChartView::targetColor()
{
    return {0xd0, 0x20, 0x20};
}

void ShareChartView::setDays(std::vector<ChartDay> days, std::optional<std::int32_t> targetTenths)
{
    days_ = std::move(days);
    target_ = targetTenths;
    update();
}

ChartLayout ShareChartView::layout() const
{
    const QFontMetrics fm = fontMetrics();
    ChartMetrics m;
    m.textHeight = fm.height();
    m.percentWidth = fm.horizontalAdvance(QStringLiteral("100 %"));
    m.dayLabelWidth = fm.horizontalAdvance(QStringLiteral("30"));
    m.monthLabelWidth = fm.horizontalAdvance(QStringLiteral("мая")) + 2;
    return LayoutShareChart(width(), height(), days_, target_, m);
}

void ShareChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const ChartLayout l = layout();
    if (l.plot.w <= 0 || l.plot.h <= 0)
        return;
    const QRect plot = ToQRect(l.plot);
    const QFontMetrics fm = fontMetrics();
    const QColor text = palette().color(QPalette::Text);
    const QColor grid = palette().color(QPalette::Mid);

    // Days below the target: their whole column tinted, and a mark under it.
    QColor belowTint = targetColor();
    belowTint.setAlpha(40);
    for (const ChartBar& b : l.bars)
        if (b.below) {
            p.fillRect(ToQRect(b.slot), belowTint);
            p.fillRect(QRect(b.slot.x, plot.bottom() + 2, std::max(b.slot.w, 2), 4), targetColor());
        }
    for (const ChartBar& b : l.bars) {
        if (b.empty)
            continue;
        p.fillRect(ToQRect(b.domestic), domesticColor());
        p.fillRect(ToQRect(b.undefined), undefinedColor());
        p.fillRect(ToQRect(b.foreign), foreignColor());
    }

    // The percent grid and its labels.
    p.setPen(QPen(grid, 0, Qt::DotLine));
    for (const ChartLabel& y : l.yLabels) {
        p.drawLine(plot.left(), y.at, plot.right(), y.at);
        p.setPen(text);
        p.drawText(QRect(0, y.at - fm.height() / 2, plot.left() - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, FromUtf8(y.text));
        p.setPen(QPen(grid, 0, Qt::DotLine));
    }
    p.setPen(text);
    p.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    for (const ChartLabel& x : l.xLabels) {
        const QString label = FromUtf8(x.text);
        const int w = fm.horizontalAdvance(label);
        p.drawText(QRect(x.at - w / 2 - 1, plot.bottom() + 6, w + 2, fm.height()), Qt::AlignCenter, label);
    }
    if (l.targetY) {
        p.setPen(QPen(targetColor(), 2, Qt::DashLine));
        p.drawLine(plot.left(), *l.targetY, plot.right(), *l.targetY);
    }
}

bool ShareChartView::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const ChartLayout l = layout();
        const std::optional<std::size_t> at = DayAt(l, help->pos().x());
        if (!at) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        const ChartDay& d = days_[*at];
        QString tip = FromUtf8(DottedDayText(d.day)) + QStringLiteral(": ");
        if (!d.range.low)
            tip += QStringLiteral("нет исполнений песен из каталога");
        else
            tip += QStringLiteral("доля %1 %, диапазон %2–%3 %")
                       .arg(FromUtf8(ShareText(d.range.share)), FromUtf8(ShareText(d.range.low)),
                            FromUtf8(ShareText(d.range.high)));
        if (d.below)
            tip += QStringLiteral(" — ниже цели");
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

} // namespace velt::gui
