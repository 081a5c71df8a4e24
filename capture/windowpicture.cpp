#include "capture/windowpicture.h"

#include "capture/desktop_pwcapture.h"

#include <mutex>

namespace
{
std::mutex s_takerMutex;
WindowPicture::Taker s_taker;
using Taker = WindowPicture::Taker;
} // namespace

bool WindowPicture::take(HWND window, QImage *picture)
{
    Taker taker;
    {
        std::lock_guard<std::mutex> lock(s_takerMutex);
        taker = s_taker;
    }
    if (taker) {
        return taker(window, picture);
    }
    desktop_pwcapture grabber(window);
    if (!grabber.captureWindow()) {
        return false;
    }
    *picture = grabber.bitmap();
    if (picture->isNull()) {
        return false;
    }
    // Opaque as the grab hands it out: painted into a translucent layer (the
    // chooser's drop shadow renders through one) it stays a picture.
    return true;
}

void WindowPicture::setTaker(Taker taker)
{
    std::lock_guard<std::mutex> lock(s_takerMutex);
    s_taker = std::move(taker);
}
