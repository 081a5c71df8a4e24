/*
 * Limits the processor time one thread may spend on a picture, by its size, byte count and format.
 * Only the base time is allowed until allow() is called. Make and ask it on the same thread,
 * because the clock is the calling thread's own.
 */
#include "receiverview/stillpicturebudget.h"

#include <time.h>

StillPictureBudget::StillPictureBudget()
    : mStartNs(threadNs()), mAskedNs(mStartNs), mAllowedNs(kBaseMs * 1000000)
{
}

qint64 StillPictureBudget::nsPerPixel(const QByteArray &format)
{
    if (format == "png") {
        return kPngNsPerPixel;
    }
    if (format == "gif") {
        return kGifNsPerPixel;
    }
    return kNsPerPixel;
}

qint64 StillPictureBudget::allowanceMs(const QSize &allocated, qint64 bytes,
                                       const QByteArray &format)
{
    // Multiplied in 64 bits: 50000 x 50000 would overflow an int. An invalid size counts as no
    // pixels.
    const qint64 pixels =
        allocated.isValid() ? qint64(allocated.width()) * allocated.height() : qint64(0);
    return kBaseMs + (pixels * nsPerPixel(format) + qMax<qint64>(0, bytes) * kNsPerByte) / 1000000;
}

void StillPictureBudget::allow(const QSize &allocated, qint64 bytes, const QByteArray &format)
{
    // Replaces the allowance but not the start, so time already used still counts.
    mAllowedNs = allowanceMs(allocated, bytes, format) * 1000000;
}

bool StillPictureBudget::spent()
{
    const qint64 now = threadNs();
    const qint64 step = now - mAskedNs;
    mAskedNs = now;
    // The last step is added as a forecast of the next. With 100 ms allowed, asked at 60 and now
    // at 85, the step is 25 and 110 is over, so it says spent before the limit is passed.
    return now - mStartNs + step > mAllowedNs;
}

qint64 StillPictureBudget::usedMs() const
{
    return (threadNs() - mStartNs) / 1000000;
}

qint64 StillPictureBudget::threadNs()
{
    timespec now{};
    // Counts processor time only: waiting or sleeping uses nothing up.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
