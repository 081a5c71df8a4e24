#pragma once

// Size rules of the drawing windows that follow the primary screen's width.
namespace DrawWindowGeometry
{
// The compact pen strip's and the picker's width: the larger of 250 and
// 13.02 % of the screen width, unrounded (499.968 on a 3840-pixel screen).
double simpleStripWidth(int screenWidth);
// The open button's side: 11 % of the larger of 400 and a quarter of the
// screen width (integer division), truncated; 52 on a 1920-pixel screen.
int openButtonSide(int screenWidth);
// The desktop view's scale: the screen width / 1920 on screens wider than
// 1920 pixels, else 1 (it never shrinks).
float desktopViewScale(int screenWidth);
} // namespace DrawWindowGeometry
