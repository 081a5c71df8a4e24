/*
 * Serves a picture's bytes from memory through QIODevice, which keeps the read position, while
 * readData() asks the stop before each copy.
 */
#include "receiverview/stillpicturedevice.h"

#include <cstring>
#include <utility>

StillPictureDevice::StillPictureDevice(const QByteArray &bytes, std::function<bool()> stopped,
                                       Pieces pieces)
    : mBytes(bytes), mStopped(std::move(stopped)), mPieces(pieces)
{
}

bool StillPictureDevice::open(OpenMode mode)
{
    return QIODevice::open(mode | Unbuffered);
}

qint64 StillPictureDevice::readData(char *data, qint64 maxSize)
{
    // Once set, the flag fails later reads without asking the callback again; an empty callback
    // never stops.
    if (mWasStopped || (mStopped && mStopped())) {
        mWasStopped = true;
        return -1;
    }
    const qint64 at = pos();
    qint64 length = qMin(maxSize, qint64(mBytes.size()) - at);
    if (length <= 0) {
        return 0;
    }
    if (mPieces == Pieces::EndBeforeMarkers && length > 1) {
        // The search skips the read's first byte, so a read starting on 0xFF still advances: FF D8
        // FF E0 gives FF D8, then starts at the second FF.
        const void *marker = std::memchr(mBytes.constData() + at + 1, 0xff, size_t(length - 1));
        if (marker) {
            length = static_cast<const char *>(marker) - (mBytes.constData() + at);
        }
    }
    std::memcpy(data, mBytes.constData() + at, size_t(length));
    return length;
}

qint64 StillPictureDevice::writeData(const char *, qint64)
{
    return -1;
}
