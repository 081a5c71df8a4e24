#include "uikit/dialogcard.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace DialogCard
{

int baseWidth(int screenMaxSide, double factor, int designWidth)
{
    const int scaled = int(screenMaxSide * factor);
    return qMax(scaled, designWidth);
}

QSize windowSize(int base, int ratioNumerator, int ratioDenominator)
{
    const int height = ratioDenominator > 0 ? base * ratioNumerator / ratioDenominator : base;
    return QSize(base + 2 * kInset, height + 2 * kInset);
}

int fontPixels(double designPixels, int base, int designWidth)
{
    if (designWidth <= 0) {
        return int(designPixels);
    }
    return int(designPixels * base / designWidth);
}

void paint(QWidget *widget, QPainter &painter)
{
    const int width = widget->width();
    const int height = widget->height();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRect(kInset, kInset, width - 2 * kInset, height - 2 * kInset), Qt::white);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < kInset; ++i) {
        QColor color(0, 0, 0);
        color.setAlpha(int(15 - 1.5 * i));
        painter.setPen(QPen(color, 1));
        painter.drawRect(
            QRect(kInset - i, kInset - i, width - 2 * kInset + 2 * i, height - 2 * kInset + 2 * i));
    }
}

} // namespace DialogCard
