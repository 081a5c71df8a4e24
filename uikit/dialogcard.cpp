/*
 * Derives a card dialog's whole geometry from one base width: applyShape computes it from the
 * screen, then scales both window and text by it, so they grow together. setCardWindow makes the
 * margin translucent, and paint, called on repaints, fills that margin with shadow. No state is
 * kept, so a later screen change counts only when applyShape runs again.
 */
#include "uikit/dialogcard.h"

#include "core/screenmetrics.h"
#include "uikit/cardwindowclip.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QWidget>

namespace DialogCard
{

int baseWidth(int screenMaxSide, double factor, int designWidth)
{
    // With factor 0.177 and design width 340, a side of 1920 gives 339, so 340 wins; 2560 gives
    // 453.
    const int scaled = int(screenMaxSide * factor);
    return qMax(scaled, designWidth);
}

QSize windowSize(int base, int ratioNumerator, int ratioDenominator)
{
    // Multiplies before dividing, as ratio 234 / 340 alone would truncate to 0. Base 340 gives
    // height 234 and a 360 x 254 window.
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

void setCardWindow(QWidget *dialog, Qt::WindowFlags extra)
{
    // Replaces all flags and hides a visible window, so call it before showing.
    dialog->setWindowFlags(extra | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    CardWindowClip::install(dialog, kInset);
}

void setTextPixels(QWidget *widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(qMax(1, pixels));
    font.setWeight(QFont::Normal);
    widget->setFont(font);
}

int applyShape(QWidget *dialog, const Shape &shape, std::initializer_list<QWidget *> texts)
{
    const int base =
        baseWidth(ScreenMetrics::screenMaxSide(), shape.screenFactor, shape.minimumWidth);
    dialog->resize(windowSize(base, shape.designHeight, shape.designWidth));
    const int pixels = fontPixels(shape.textPixels, base, shape.designWidth);
    for (QWidget *widget : texts) {
        setTextPixels(widget, pixels);
    }
    return base;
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
        // Alpha falls from 15 at the card's edge to 1 on the outermost ring.
        color.setAlpha(int(15 - 1.5 * i));
        painter.setPen(QPen(color, 1));
        painter.drawRect(
            QRect(kInset - i, kInset - i, width - 2 * kInset + 2 * i, height - 2 * kInset + 2 * i));
    }
}

} // namespace DialogCard
