/*
 * Turns a screen width in pixels into window sizes and a scale, each with a lower bound; nothing
 * is stored.
 */
#include "annotation/drawwindow/drawwindowgeometry.h"

#include <algorithm>

namespace DrawWindowGeometry
{

double simpleStripWidth(int screenWidth)
{
    // A 1920-pixel screen gives 249.984, so the floor of 250 still applies.
    return std::max(250.0, screenWidth * 0.1302);
}

int openButtonSide(int screenWidth)
{
    return int(std::max(400, screenWidth / 4) * 0.11);
}

float desktopViewScale(int screenWidth)
{
    return screenWidth > 1920 ? float(screenWidth) / 1920.0f : 1.0f;
}

} // namespace DrawWindowGeometry
