/*
 * Works out, from the settings, the display topology and window geometry, how large the captured
 * picture is and which kind of grabber should take it. The size functions all funnel into
 * rawCaptureSize, which tests dual-screen mode before the extended screen and the plain window
 * last. choosePrimaryGrabber decides from a filled-in CaptureFacts alone, and the caller then
 * makes the grabber from the table that grabbers() hands out. Two things are shared by the
 * process: the remembered positive answer on duplication, and the mutex-guarded grabber table.
 */
#include "session/capturechoice.h"

#include "capture/grabberfactory.h"
#include "capture/virtualmonitor.h"
#include "core/castsettings.h"
#include "core/settingsfiles.h"
#include "platform/displaytopology.h"
#include "platform/windowgeometry.h"

#include <QMutex>

#include <atomic>
#include <cpuid.h>
#include <cstring>

namespace
{

// CPUID leaf 0 spreads the twelve vendor characters over EBX, EDX and ECX, in that order. An Intel
// processor gives "Genu", "ineI" and "ntel", so copying ECX before EDX would garble the name. The
// thirteenth byte stays zero and ends the string. Without the leaf the result is empty and matches
// neither vendor.
QString cpuVendor()
{
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return QString();
    }
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    return QString::fromLatin1(vendor);
}

// Goes from false to true only. Two threads may both probe at first, which costs a second probe
// but gives the same value.
std::atomic<bool> s_dxgiAvailable{false};

} // namespace

namespace CaptureChoice
{

int isExtendScreenEnabled()
{
    return CastSettings::isExtendScreenEnabled();
}

int isDualScreenMirrorEnabled()
{
    return CastSettings::isDualScreenMirrorEnabled();
}

// A missing key counts as "1". Text that is not a number converts to 0 and so turns hardware
// encoding off.
int isHardwareEncodeEnabled()
{
    return SettingsFiles::readSetting(QStringLiteral("HardwareEncode"), QStringLiteral("1"))
        .toInt();
}

HWND desktopWindow()
{
    return WindowGeometry::desktopWindow();
}

bool isDesktopWindow(HWND window)
{
    return window == 0 || window == desktopWindow();
}

QSize primaryScreenSize()
{
    return DisplayTopology::instance()->primaryRect().size();
}

int monitorCount()
{
    return DisplayTopology::instance()->screens().size();
}

// In dual-screen casting with the desktop as target: the primary screen.
// Else, with the extended screen on and more than one monitor: the virtual
// monitor (0 when it is not found). Else the window's rectangle, where the
// desktop window is the primary monitor's rectangle.
static QSize rawCaptureSize(HWND window, int extendScreen, int dualScreen)
{
    const bool desktop = isDesktopWindow(window);
    if (dualScreen != 0 && desktop) {
        return primaryScreenSize();
    }
    // With one monitor the extended-screen setting has no effect here, and the window rules below
    // apply.
    if (extendScreen != 0 && monitorCount() > 1) {
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        getVirtualMonitorRect(width, height, x, y);
        return QSize(width, height);
    }
    if (desktop) {
        return primaryScreenSize();
    }
    return WindowGeometry::windowRect(window).size();
}

static QSize rawCaptureSize(HWND window)
{
    return rawCaptureSize(window, isExtendScreenEnabled(), isDualScreenMirrorEnabled());
}

int captureWidth(HWND window)
{
    // A negative side becomes 0, because callers such as readCaptureSize test only for 0 to
    // recognise a size they cannot use.
    return qMax(0, rawCaptureSize(window).width());
}

int captureHeight(HWND window)
{
    return qMax(0, rawCaptureSize(window).height());
}

QSize captureSize(HWND window)
{
    return captureSize(window, isExtendScreenEnabled(), isDualScreenMirrorEnabled());
}

QSize captureSize(HWND window, int extendScreen, int dualScreen)
{
    const QSize size = rawCaptureSize(window, extendScreen, dualScreen);
    return QSize(qMax(0, size.width()), qMax(0, size.height()));
}

bool isDxgiAvailable()
{
    if (s_dxgiAvailable.load()) {
        return true;
    }
    // Only success is stored, so a probe that fails while the display is not ready can still
    // succeed at a later call.
    const bool works = GrabberFactory::isDuplicationAvailable();
    if (works) {
        s_dxgiAvailable.store(true);
    }
    return works;
}

bool isIntelCpu()
{
    return cpuVendor() == QLatin1String("GenuineIntel");
}

bool isAmdCpu()
{
    return cpuVendor() == QLatin1String("AuthenticAMD");
}

bool windowExists(HWND window)
{
    // A window whose rectangle is empty counts as gone; the desktop passes without its geometry
    // being read.
    return isDesktopWindow(window) || !WindowGeometry::windowRect(window).isEmpty();
}

bool isWindowVisible(HWND window)
{
    return isDesktopWindow(window) || WindowGeometry::isWindowShown(window);
}

QString windowProcessName(HWND window)
{
    Q_UNUSED(window);
    return QString();
}

bool isPresentationProgram(const QString &processName)
{
    return processName == QLatin1String("wpp.exe") ||
           processName == QLatin1String("POWERPNT.EXE") || processName == QLatin1String("wps.exe");
}

HWND slideShowWindow()
{
    // No process on Linux carries the presentation programs' names, so no
    // slideshow window is ever found.
    return 0;
}

// The order of the tests is the rule: dual screen wins over the extended screen, which wins over
// the window and desktop cases. With extendScreen set, the monitor present and not primary, but no
// driver device open, neither extended case matches, and the choice falls through to Window,
// ScreenCopy or Duplication as in a plain cast.
GrabberChoice choosePrimaryGrabber(const CaptureFacts &facts)
{
    if (facts.dualScreen) {
        // The virtual monitor goes out as the second stream.
        if (!facts.wholeDesktop) {
            return {GrabberKind::Window, "Capture method: window capture (dual), process="};
        }
        return facts.duplicationUsable
                   ? GrabberChoice{GrabberKind::Duplication, "Capture method: DXGI primary (dual)"}
                   : GrabberChoice{GrabberKind::ScreenCopy,
                                   "Capture method: DC GDI (dual fallback)"};
    }
    if (facts.extendScreen && facts.virtualMonitorPrimaryOrMissing) {
        return {GrabberKind::ScreenCopy, nullptr};
    }
    if (facts.extendScreen && facts.virtualMonitorExists) {
        return {GrabberKind::VirtualMonitor, "Capture method: IDD (indirect display)"};
    }
    if (!facts.wholeDesktop) {
        return {GrabberKind::Window, "Capture method: window capture, process="};
    }
    if (!facts.duplicationUsable) {
        return {GrabberKind::ScreenCopy, "Capture method: DC (GDI fallback)"};
    }
    return {GrabberKind::Duplication, "Capture method: DXGI"};
}

Grabbers Grabbers::real()
{
    return {GrabberFactory::createDesktopGrabber, GrabberFactory::createDuplicationGrabber,
            GrabberFactory::createWindowGrabber, GrabberFactory::createVirtualMonitorGrabber};
}

namespace
{
QMutex s_grabbersMutex;
// Built from the real factories at first use. It returns a reference to the shared table, so
// callers hold s_grabbersMutex for as long as they use it.
Grabbers &grabberRegistry()
{
    static Grabbers grabbers = Grabbers::real();
    return grabbers;
}
} // namespace

// Hands out a copy, so the mutex is free again before the caller runs a factory, and a later
// setGrabbers does not change a table already taken.
Grabbers grabbers()
{
    QMutexLocker lock(&s_grabbersMutex);
    return grabberRegistry();
}

void setGrabbers(Grabbers grabbers)
{
    QMutexLocker lock(&s_grabbersMutex);
    grabberRegistry() = std::move(grabbers);
}

void restoreRealGrabbers()
{
    setGrabbers(Grabbers::real());
}

} // namespace CaptureChoice
