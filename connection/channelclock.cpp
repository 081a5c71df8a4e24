#include "connection/channelclock.h"

#include <QElapsedTimer>

namespace ChannelClock
{

qint64 now()
{
    // A function-local static is initialised once, even when threads race.
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

} // namespace ChannelClock
