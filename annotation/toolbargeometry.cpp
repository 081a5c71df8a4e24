/*
 * Turns design measures into screen pixels and finds the top-left point that keeps a toolbar in
 * the bottom right corner.
 */
#include "annotation/toolbargeometry.h"

namespace
{
constexpr int kDesignWidth = 1920;
} // namespace

namespace ToolbarGeometry
{

int scaled(int design, int screenWidth)
{
    // Multiplies first, since design / 1920 would truncate to 0 for small values.
    return design * screenWidth / kDesignWidth;
}

QSize scaledSize(const QSize &design, int screenWidth)
{
    return QSize(scaled(design.width(), screenWidth), scaled(design.height(), screenWidth));
}

int verticalDesignHeight(const QSize &screen)
{
    return screen.width() >= screen.height() ? 1080 : 1920;
}

QPoint cornerPosition(const QSize &screen, const QSize &size, int rightMargin, int bottomMargin)
{
    // Here the size is still in design pixels and scales together with the margin: on 1280 x 720,
    // a 300 x 100 bar with margins 20 and 40 lands at (1067, 626).
    const int x = screen.width() - scaled(size.width() + rightMargin, screen.width());
    const double y = screen.height() - double(screen.height()) * (size.height() + bottomMargin) /
                                           verticalDesignHeight(screen);
    return QPoint(x, int(y));
}

QPoint resizedCornerPosition(const QSize &screen, const QSize &size, int rightMargin,
                             int bottomMargin)
{
    return QPoint(screen.width() - size.width() - scaled(rightMargin, screen.width()),
                  screen.height() - size.height() - scaled(bottomMargin, screen.width()));
}

} // namespace ToolbarGeometry
