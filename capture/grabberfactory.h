#pragma once

#include "capture/iscreengrabber.h"
#include "platform/windowhandle.h"

#include <memory>

class CUsbDevice;

// The grabbers by what they capture; the caller owns the result and uses it
// on one thread. Which one to use for a session is the session's choice.
namespace GrabberFactory
{
// The X root window: the desktop window of the casting code.
HWND desktopWindow();
// Screen copy of the desktop (or of one window): desktop_dccapture.
std::unique_ptr<IScreenGrabber> createDesktopGrabber(HWND window);
// Damage-driven duplication of the desktop: desktop_dxgicapture.
std::unique_ptr<IScreenGrabber> createDuplicationGrabber(HWND window);
// Whether duplication can run here (the X server has XDamage).
bool isDuplicationAvailable();
// One top-level window: desktop_pwcapture.
std::unique_ptr<IScreenGrabber> createWindowGrabber(HWND window);
// The virtual monitor through the driver's device (not owned).
std::unique_ptr<IScreenGrabber> createVirtualMonitorGrabber(CUsbDevice *device);
} // namespace GrabberFactory
