#pragma once

#include <QObject>
#include <QRect>
#include <QVector>

#include <functional>

class QWidget;

// The one source of screen metrics that the window, its dialogs, the casting
// bar, the previews and the widget kit read, so that they agree with what a
// cast reads on which screens there are, which one is primary and how large
// each is. Every screen has two rectangles: its geometry in Qt's logical
// coordinates (what widgets are placed and sized in) and its pixels in the X
// server's own coordinates (what a screen read takes); under Qt's scaling
// the two differ by the screen's device-pixel ratio.
//
// The program installs the display layer's monitors as the source: RandR
// monitors, which may split one Qt screen into several. Without a source (or
// while it reports none) Qt's own screens are read. Tests can put fixed
// geometries in place of both (Qt's offscreen platform always reports one
// 800x600 screen). A change of the screens shows at the next call (the
// source's answer is kept no longer than a fraction of a second). The
// override and the source may be set from any thread; the widget queries
// belong to the GUI thread.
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

// The same screens in the X server's pixels, in the same order: what a
// picture of screen `index` is read from. An index that names no screen
// gives the primary screen's. The real screens' even under an override.
QRect screenPixels(int index);
QRect primaryScreenPixels();

// The monitors in the X server's pixels, the primary first; an empty list
// when the display cannot be read. Called from any thread.
using MonitorSource = std::function<QVector<QRect>()>;
// Installs the source (a null function removes it).
void setMonitorSource(MonitorSource source);

// Replaces the real primary screen until clearOverride(); an empty rect
// clears it too. The same as setScreensOverride({geometry}).
void setOverride(const QRect &geometry);
// Replaces all screens: index 0 is the primary. An empty list, or an empty
// primary rect, clears the override. It stands for the geometry only: a
// picture is still read from the real screens' pixels.
void setScreensOverride(const QVector<QRect> &screens);
void clearOverride();
} // namespace ScreenMetrics

// Tells of every change of the screens that Qt hears of: a screen added or
// gone, another one made primary, one put in another mode or scale. The
// changes of one moment come as one signal, once Qt's own screens are up to
// date, so a slot reads ScreenMetrics afresh. GUI thread.
class ScreenChanges : public QObject
{
    Q_OBJECT
public:
    static ScreenChanges *instance();

signals:
    void changed();

private:
    ScreenChanges();
    void follow(class QScreen *screen);
    void announce();

    bool m_pending = false;
};
