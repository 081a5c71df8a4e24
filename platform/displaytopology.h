#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

// One monitor of the desktop.
struct DisplayMonitor {
    QString deviceName;   // the output's name ("VGA-0", "screen", the driver's device)
    QString deviceString; // the adapter's description
    QString monitorName;  // the monitor's friendly name
    QRect geometry;       // in root coordinates
    bool primary = false;
    bool active = true; // part of the desktop
};

// The display topology: the real monitors (XRandR) plus the virtual monitor
// that the virtual-display driver adds. Every question about the virtual
// monitor (by device string, monitor name or screen index) comes here rather
// than to Qt's screen list: an X server cannot gain RandR monitors at run
// time (Xvfb never can), so the driver's monitor exists only in this layer.
//
// Thread: any; the X11 back end serialises its queries.
class DisplayTopology
{
public:
    virtual ~DisplayTopology();

    // Every monitor, active or not; false when the topology cannot be read.
    virtual bool query(QList<DisplayMonitor> *monitors) = 0;
    // Changes the mode of one monitor (by device name); false on failure.
    virtual bool setMonitorResolution(const QString &deviceName, int width, int height) = 0;
    // Extends the desktop onto every present monitor (the virtual one).
    virtual bool extendDesktop() = 0;

    // The active monitors in screen-list order: the primary one first.
    QList<DisplayMonitor> screens();
    // The primary monitor's rectangle: the desktop that casting means.
    QRect primaryRect();

    // The process-wide topology: the X11 one unless a test put its own.
    static DisplayTopology *instance();
    // Tests: the topology to use (not owned); null restores the X11 one.
    static void setInstance(DisplayTopology *topology);
    // Makes the active monitors of the process-wide topology the screens
    // that ScreenMetrics reports: what the window, the bar and the previews
    // are laid out on is then what a cast reads. Only where the X server is
    // Qt's display too.
    static void becomeScreenSource();
};

std::unique_ptr<DisplayTopology> createX11DisplayTopology();
