#include "capture/windowpicture.h"

#include "capture/desktop_pwcapture.h"

#include <cstdint>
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
    // The grabber's fourth byte means nothing, but Qt reads an RGB32 pixel
    // as 0xffRRGGBB: painted into a translucent layer (the chooser's drop
    // shadow renders through one) a zero there makes the picture vanish.
    for (int y = 0; y < picture->height(); ++y) {
        auto *line = reinterpret_cast<uint32_t *>(picture->scanLine(y));
        for (int x = 0; x < picture->width(); ++x) {
            line[x] |= 0xFF000000u;
        }
    }
    return true;
}

void WindowPicture::setTaker(Taker taker)
{
    std::lock_guard<std::mutex> lock(s_takerMutex);
    s_taker = std::move(taker);
}
