/*
 * Finds the virtual monitor by its device string in the display topology and compares its corner
 * with that of the first screen.
 */
#include "capture/virtualmonitor.h"

#include "platform/displaytopology.h"
#include "platform/virtualdisplayprotocol.h"

int getVirtualMonitorRect(int &width, int &height, int &x, int &y)
{
    QList<DisplayMonitor> monitors;
    DisplayTopology::instance()->query(&monitors);
    for (const DisplayMonitor &monitor : monitors) {
        // A monitor that is not part of the desktop has no current mode.
        if (!monitor.active ||
            monitor.deviceString != QLatin1String(VirtualDisplayProtocol::kDeviceString)) {
            continue;
        }
        width = monitor.geometry.width();
        height = monitor.geometry.height();
        x = monitor.geometry.x();
        y = monitor.geometry.y();
    }
    return 0;
}

bool isVirtualMonitorPrimaryOrMissing()
{
    // The zeros matter: the query leaves them untouched when nothing matches, which is how absence
    // shows below.
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    getVirtualMonitorRect(width, height, x, y);
    if (width <= 0 || height <= 0) {
        return true;
    }
    const QList<DisplayMonitor> screens = DisplayTopology::instance()->screens();
    // With an empty screen list, a monitor that was found counts as not primary.
    return !screens.isEmpty() && screens.first().geometry.topLeft() == QPoint(x, y);
}
