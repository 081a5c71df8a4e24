#pragma once

#include <QPoint>
#include <QSize>

// Placement and size rules of the annotation toolbars. Their forms are drawn
// for a 1920 x 1080 screen: sizes scale by the screen width W / 1920 in
// integer arithmetic; vertical offsets scale by H / 1080 on landscape screens
// and by H / 1920 on portrait ones. `screen` is the primary screen's size.
namespace ToolbarGeometry
{
// design * W / 1920, truncated.
int scaled(int design, int screenWidth);
// Both sides of `design` scaled by W / 1920.
QSize scaledSize(const QSize &design, int screenWidth);
// 1080 when the screen is at least as wide as high, else 1920.
int verticalDesignHeight(const QSize &screen);
// Where a toolbar of the current `size` goes at construction so that, once
// scaled, it keeps `rightMargin` design pixels to the screen's right edge and
// `bottomMargin` to its bottom edge: x = W - (w + right) * W / 1920 (integer),
// y = H - H * (h + bottom) / D (floating point, truncated).
QPoint cornerPosition(const QSize &screen, const QSize &size, int rightMargin, int bottomMargin);
// The same corner after a change of the desktop's geometry, with the already
// scaled `size`: x = W - w - right * W / 1920, y = H - h - bottom * W / 1920.
// The bottom margin scales with the width here.
QPoint resizedCornerPosition(const QSize &screen, const QSize &size, int rightMargin,
                             int bottomMargin);
} // namespace ToolbarGeometry
