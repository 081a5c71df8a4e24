#pragma once

#include <QRect>

// The one source of screen metrics that dialogs and sizes read. Tests can put
// a fixed geometry in place of the real primary screen (Qt's offscreen
// platform always reports 800x600).
namespace ScreenMetrics
{
// The primary screen's whole geometry (not its work area).
QRect primaryScreenGeometry();
// The longer side of the primary screen, in pixels.
int screenMaxSide();
// Replaces the real screen until clearOverride(); an empty rect clears it too.
void setOverride(const QRect &geometry);
void clearOverride();
} // namespace ScreenMetrics
