/*
 * Keeps one virtual-monitor device in a file-wide pointer and drives it through the exported C
 * functions. A failed plug in or plug out destroys the device and clears the pointer, so the next
 * attempt must start with createVirtualMonitor() again. Resolution changes do not touch that
 * device: they go through the display topology, which finds the monitor by its device string.
 */
#include "capture/virtualmonitorcontrol.h"

#include "capture/virtualdisplayexports.h"
#include "core/loghub.h"
#include "platform/displaytopology.h"
#include "platform/virtualdisplayprotocol.h"

#include <QElapsedTimer>

namespace
{
// Owned here; null means no device is open. A pointer handed out by virtualMonitorDevice() dangles
// once the device is destroyed, so callers should not keep it.
CUsbDevice *s_device = nullptr;

struct Mode {
    int width;
    int height;
};
// Ordered by falling width, then falling height, because fitMonitorResolution() takes the first
// entry that fits; a new mode must go in at its place.
constexpr Mode kModes[] = {{3840, 2160}, {3840, 1080}, {2880, 1620}, {2560, 1600}, {2560, 1440},
                           {2400, 1350}, {2048, 1536}, {1920, 1440}, {1920, 1200}, {1920, 1080},
                           {1680, 1050}, {1600, 1200}, {1600, 1024}, {1600, 900},  {1440, 900},
                           {1366, 768},  {1360, 768},  {1280, 1024}, {1280, 960},  {1280, 800},
                           {1280, 768},  {1280, 720},  {1152, 864},  {1024, 768}};
} // namespace

CUsbDevice *virtualMonitorDevice()
{
    return s_device;
}

int createVirtualMonitor()
{
    QElapsedTimer timer;
    timer.start();
    LOG_DEBUG() << "Create monitor  begin ";
    s_device = CreateMonitorDevice();
    if (s_device) {
        LOG_DEBUG() << "Create monitor success waste time: " << timer.elapsed();
        return 0;
    }
    LOG_DEBUG() << "Create monitor failed waste time: " << timer.elapsed();
    return -1;
}

int plugInVirtualMonitor()
{
    QElapsedTimer timer;
    timer.start();
    LOG_DEBUG() << "Plug In monitor  begin ";
    if (s_device) {
        if (PlugInMonitor(s_device) == 0) {
            LOG_DEBUG() << "Plug In success waste time: " << timer.elapsed();
            return 0;
        }
        LOG_DEBUG() << "Destroy monitor device1";
        DestroyMonitorDevice(s_device);
        s_device = nullptr;
    }
    LOG_DEBUG() << "Plug In monitor failed waste time: " << timer.elapsed();
    return -1;
}

int plugOutVirtualMonitor()
{
    QElapsedTimer timer;
    timer.start();
    LOG_DEBUG() << "Plug Out monitor  begin ";
    if (s_device) {
        // Cancelling first ends a frame wait pending on another thread before the monitor is
        // unplugged.
        CancelWaitMonitorImage(s_device);
        if (PlugOutMonitor(s_device) == 0) {
            LOG_DEBUG() << "Plug Out success waste time: " << timer.elapsed();
            return 0;
        }
        LOG_DEBUG() << "Destroy monitor device2";
        DestroyMonitorDevice(s_device);
        s_device = nullptr;
    }
    LOG_DEBUG() << "Plug Out monitor failed waste time: " << timer.elapsed();
    return -1;
}

int destroyVirtualMonitor()
{
    if (!s_device) {
        return 0;
    }
    LOG_DEBUG() << "Destroy monitor device";
    // The cancel must come first: destroying waits until no frame waiter is left inside the
    // device, so a waiter that nobody woke would hold this call up.
    CancelWaitMonitorImage(s_device);
    DestroyMonitorDevice(s_device);
    s_device = nullptr;
    return 0;
}

int SetMonitorResolution(int width, int height)
{
    LOG_DEBUG() << "SetMonitorResolution: " << width << " x " << height;
    DisplayTopology *topology = DisplayTopology::instance();
    QList<DisplayMonitor> monitors;
    topology->query(&monitors);
    const DisplayMonitor *found = nullptr;
    for (const DisplayMonitor &monitor : monitors) {
        // Inactive monitors match too, unlike in getVirtualMonitorRect(), and the first match
        // wins, not the last.
        if (monitor.deviceString == QLatin1String(VirtualDisplayProtocol::kDeviceString)) {
            found = &monitor;
            break;
        }
    }
    if (!found) {
        LOG_DEBUG() << "SetMonitorResolution failed!";
        return -1;
    }
    LOG_DEBUG() << "cur resolution:   " << found->geometry.width() << " x "
                << found->geometry.height();
    if (found->geometry.width() == width && found->geometry.height() == height) {
        return 0;
    }
    if (!topology->setMonitorResolution(found->deviceName, width, height)) {
        // Reported as a failure: the caller must not believe the new size.
        LOG_DEBUG() << "SetMonitorResolution failed!" << -1;
        return -1;
    }
    LOG_DEBUG() << "SetMonitorResolution success ";
    return 0;
}

int fitMonitorResolution(int width, int height)
{
    if (width < height) {
        SetMonitorResolution(1080, 1920);
        return 0;
    }
    // For 1900 x 1000 the 1920-wide modes are too wide, 1680 x 1050 and the first two 1600-wide
    // modes too tall, so 1600 x 900 is set. When nothing fits, as with 1000 x 700, the mode stays
    // as it is.
    for (const Mode &mode : kModes) {
        if (mode.width <= width && mode.height <= height) {
            SetMonitorResolution(mode.width, mode.height);
            break;
        }
    }
    return 0;
}
