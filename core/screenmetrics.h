#pragma once

#include <QRect>
#include <QVector>

class QWidget;

// The one source of screen metrics that dialogs, sizes and the widget kit read.
// Tests can put fixed geometries in place of the real screens (Qt's offscreen
// platform always reports one 800x600 screen). Every value is read afresh at
// each call, so a change of the screens (or of the override) shows at once.
// The override may be set from any thread; the widget queries belong to the
// GUI thread.
namespace ScreenMetrics
{
// The primary screen's whole geometry (not its work area).
QRect primaryScreenGeometry();
// The longer side of the primary screen, in pixels.
int screenMaxSide();

// The UI scale factor: forms are designed for a primary screen 1920 pixels
// wide (1080 when it is taller than wide), and design sizes are multiplied by
// primary width / that design width. 0 when there is no screen.
double uiScaleFactor();
// designPixels * primary width / design width, the product taken first, so a
// design size that lands on a whole number is exact.
double uiScaled(double designPixels);

// The number of screens (at least 1 while a primary screen exists).
int screenCount();
// The geometry of screen `index` (0 is the primary); an index that names no
// screen gives the primary screen's geometry.
QRect screenGeometry(int index);
// The screen that holds the middle of the widget's frame, in global
// coordinates; 0 (the primary) when no screen holds it or `widget` is null.
int screenNumber(const QWidget *widget);

// Replaces the real primary screen until clearOverride(); an empty rect
// clears it too. The same as setScreensOverride({geometry}).
void setOverride(const QRect &geometry);
// Replaces all screens: index 0 is the primary. An empty list, or an empty
// primary rect, clears the override.
void setScreensOverride(const QVector<QRect> &screens);
void clearOverride();
} // namespace ScreenMetrics
