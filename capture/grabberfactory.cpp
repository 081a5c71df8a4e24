/*
 * Maps each kind of capture to the concrete grabber class that does it, so callers hold only an
 * IScreenGrabber and need none of the grabber headers. Nothing is captured here: each create
 * function just constructs and returns, so a non-null result does not show that capturing works.
 */
#include "capture/grabberfactory.h"

#include "capture/desktop_dccapture.h"
#include "capture/desktop_dxgicapture.h"
#include "capture/desktop_excapture.h"
#include "capture/desktop_pwcapture.h"
#include "platform/screenduplication.h"
#include "platform/windowgeometry.h"

HWND GrabberFactory::desktopWindow()
{
    return WindowGeometry::desktopWindow();
}

std::unique_ptr<IScreenGrabber> GrabberFactory::createDesktopGrabber(HWND window)
{
    return std::make_unique<desktop_dccapture>(window);
}

std::unique_ptr<IScreenGrabber> GrabberFactory::createWindowGrabber(HWND window)
{
    return std::make_unique<desktop_pwcapture>(window);
}

std::unique_ptr<IScreenGrabber> GrabberFactory::createDuplicationGrabber(HWND window)
{
    return std::make_unique<desktop_dxgicapture>(window);
}

bool GrabberFactory::isDuplicationAvailable()
{
    return ScreenDuplication::isAvailable();
}

std::unique_ptr<IScreenGrabber> GrabberFactory::createVirtualMonitorGrabber(CUsbDevice *device)
{
    return std::make_unique<desktop_excapture>(device);
}
