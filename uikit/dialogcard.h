#pragma once

#include <QSize>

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

// Paints the card and its shadow over the whole of `widget`.
void paint(QWidget *widget, QPainter &painter);
} // namespace DialogCard
