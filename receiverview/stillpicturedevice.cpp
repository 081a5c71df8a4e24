#include "receiverview/stillpicturedevice.h"

#include <cstring>
#include <utility>

StillPictureDevice::StillPictureDevice(const QByteArray &bytes, std::function<bool()> stopped)
    : mBytes(bytes), mStopped(std::move(stopped))
{
}

qint64 StillPictureDevice::readData(char *data, qint64 maxSize)
{
    if (mWasStopped || (mStopped && mStopped())) {
        mWasStopped = true;
        return -1;
    }
    const qint64 length = qMin(maxSize, qint64(mBytes.size()) - pos());
    if (length <= 0) {
        return 0;
    }
    std::memcpy(data, mBytes.constData() + pos(), size_t(length));
    return length;
}

qint64 StillPictureDevice::writeData(const char *, qint64)
{
    return -1;
}
