#pragma once

#include "platform/windowhandle.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class CUsbDevice;
class IScreenGrabber;

// The queries behind the video worker's capture and encoder choice. Settings
// are read afresh at every call; any thread may call these.
namespace CaptureChoice
{
int isExtendScreenEnabled();     // "extend_screen_enable" of settings.ini, default 0
int isDualScreenMirrorEnabled(); // "dual_screen_mirror_enable", default 0
int isHardwareEncodeEnabled();   // "HardwareEncode", default 1

// The desktop window: the X root, captured as the primary
// monitor's rectangle. A null handle means it too.
HWND desktopWindow();
bool isDesktopWindow(HWND window);

// Size of what is captured for the window (see the rules in the .cpp). Every
// size comes from the display topology, as the grabbers' own sizes do.
int captureWidth(HWND window);
int captureHeight(HWND window);
// Both at once, from one reading of the topology and the settings (no side
// below 0).
QSize captureSize(HWND window);
// The same with the two cast-mode settings as the caller has read them.
QSize captureSize(HWND window, int extendScreen, int dualScreen);
// The primary monitor's size: the desktop that casting means.
QSize primaryScreenSize();
// The monitors of the desktop (the virtual one once the desktop is extended
// onto it).
int monitorCount();

// "DXGI available": the duplication grabber's X11 back end works. A true
// answer is remembered for the process; a false one is asked again.
bool isDxgiAvailable();

// The processor's CPUID vendor string.
bool isIntelCpu();
bool isAmdCpu();

// The shared window still exists, and is shown (not minimised or hidden).
bool windowExists(HWND window);
bool isWindowVisible(HWND window);
// Executable name of the window's process; empty when unknown.
QString windowProcessName(HWND window);
// The full-screen slideshow window of one of the presentation programs in
// the foreground; 0 when there is none.
HWND slideShowWindow();
bool isPresentationProgram(const QString &processName);

// The primary stream's grabber, by what the worker knows when it chooses.
enum class GrabberKind {
    ScreenCopy,     // desktop_dccapture
    Duplication,    // desktop_dxgicapture
    Window,         // desktop_pwcapture
    VirtualMonitor, // desktop_excapture on the driver's device
};
struct CaptureFacts {
    bool dualScreen = false;
    bool extendScreen = false;
    // The worker's vmPrimaryOrMissing: the virtual monitor is absent from the
    // desktop or is its primary monitor.
    bool virtualMonitorPrimaryOrMissing = true;
    // The driver's device is open (the process-wide handle).
    bool virtualMonitorExists = false;
    bool wholeDesktop = true;
    // Duplication can run and the process has not switched to screen copy.
    bool duplicationUsable = true;
};
struct GrabberChoice {
    GrabberKind kind = GrabberKind::ScreenCopy;
    // The Info line that names the method; null for none. Window lines are
    // followed by the process name.
    const char *logLine = nullptr;
};
GrabberChoice choosePrimaryGrabber(const CaptureFacts &facts);

// The grabbers the video worker creates, by kind (the capture folder's
// factory until a test replaces them; changed only while no worker runs).
struct Grabbers {
    std::function<std::unique_ptr<IScreenGrabber>(HWND)> screenCopy;
    std::function<std::unique_ptr<IScreenGrabber>(HWND)> duplication;
    std::function<std::unique_ptr<IScreenGrabber>(HWND)> window;
    std::function<std::unique_ptr<IScreenGrabber>(CUsbDevice *)> virtualMonitor;

    static Grabbers real();
};
Grabbers grabbers();
void setGrabbers(Grabbers grabbers);
void restoreRealGrabbers();
} // namespace CaptureChoice
