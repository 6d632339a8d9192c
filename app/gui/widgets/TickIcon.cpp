#include "app/gui/widgets/TickIcon.h"

#include <QColor>
#include <QPixmap>

namespace velt {

namespace {

// The tick's pixels: a short stroke down to the right, then a long one up to
// the right, each three pixels thick.
template <class F> void ForEachTickPixel(F f)
{
    // Short stroke from (3, 7) to (6, 10).
    for (int i = 0; i <= 3; ++i)
        for (int t = 0; t < 3; ++t)
            f(3 + i, 7 + i + t);
    // Long stroke from (6, 10) up to (12, 4).
    for (int i = 0; i <= 6; ++i)
        for (int t = 0; t < 3; ++t)
            f(6 + i, 10 - i + t);
}

} // namespace

QImage MakeTickImage(bool enabled)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    if (enabled) {
        const QRgb green = qRgb(0, 128, 0);
        ForEachTickPixel([&](int x, int y) { img.setPixel(x, y, green); });
    } else {
        // Grey with a white highlight one pixel down and right, the usual
        // look of a disabled picture.
        const QRgb white = qRgb(255, 255, 255);
        const QRgb grey = qRgb(128, 128, 128);
        ForEachTickPixel([&](int x, int y) {
            if (x + 1 < 16 && y + 1 < 16)
                img.setPixel(x + 1, y + 1, white);
        });
        ForEachTickPixel([&](int x, int y) { img.setPixel(x, y, grey); });
    }
    return img;
}

QIcon MakeTickIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(MakeTickImage(true)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(MakeTickImage(false)), QIcon::Disabled);
    return icon;
}

} // namespace velt
