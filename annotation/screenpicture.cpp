#include "annotation/screenpicture.h"

#include "core/screenmetrics.h"
#include "platform/screencapture.h"

#include <QWidget>

namespace ScreenPicture
{

QRect screenRectOf(const QWidget *owner)
{
    if (!owner || !owner->window()->internalWinId()) {
        return ScreenMetrics::primaryScreenGeometry();
    }
    return ScreenMetrics::screenGeometry(ScreenMetrics::screenNumber(owner));
}

QImage grab(const QRect &rect)
{
    if (rect.isEmpty()) {
        return QImage();
    }
    const std::unique_ptr<ScreenCapture> capture = ScreenCapture::create();
    if (!capture) {
        return QImage();
    }
    // The capture's B, G, R, x bytes are Qt's RGB32 on this little-endian
    // machine, rows packed without padding.
    QImage picture(rect.size(), QImage::Format_RGB32);
    if (picture.bytesPerLine() != rect.width() * 4 || !capture->grabRect(rect, picture.bits())) {
        return QImage();
    }
    // The fourth byte has no meaning in the capture; Qt's RGB32 wants 0xff
    // there, or blending and conversions let the picture show through.
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            row[x] |= 0xff000000u;
        }
    }
    return picture;
}

} // namespace ScreenPicture
