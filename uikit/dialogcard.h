#pragma once

#include <QSize>
#include <Qt>

#include <initializer_list>

class QPainter;
class QWidget;

// The card that every small frameless dialog paints: a white rectangle inset
// 10 pixels from the window's edges with a soft 10-pixel shadow around it.
namespace DialogCard
{
constexpr int kInset = 10;

// base = max(trunc(screenMaxSide * factor), designWidth).
int baseWidth(int screenMaxSide, double factor, int designWidth);
// The window size for a card of width `base` whose height is base * ratio:
// (base + 20) x (trunc(base * ratioNumerator / ratioDenominator) + 20).
QSize windowSize(int base, int ratioNumerator, int ratioDenominator);
// A font size in pixels: trunc(designPixels * base / designWidth).
int fontPixels(double designPixels, int base, int designWidth);

// What a card dialog sizes itself by: its base width is
// baseWidth(screenMaxSide, screenFactor, minimumWidth), its card designWidth x
// designHeight scaled to that base, and its texts textPixels at designWidth.
struct Shape {
    double screenFactor;
    int minimumWidth;
    int designWidth;
    int designHeight;
    double textPixels;
};

// Frameless, kept on top, with a system menu and min/max buttons (`extra`
// adds e.g. Qt::Tool), and a translucent background so the shadow shows;
// clipped to the card where no compositing manager would show the shadow
// (CardWindowClip).
void setCardWindow(QWidget *dialog, Qt::WindowFlags extra = {});
// A text size in pixels (at least 1) at normal weight.
void setTextPixels(QWidget *widget, int pixels);
// Resizes `dialog` by `shape` on the current screen and gives each of `texts`
// the shape's text size in pixels at normal weight; the base width.
int applyShape(QWidget *dialog, const Shape &shape, std::initializer_list<QWidget *> texts);

// Paints the card and its shadow over the whole of `widget`.
void paint(QWidget *widget, QPainter &painter);
} // namespace DialogCard
