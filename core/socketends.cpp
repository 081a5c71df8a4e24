/*
 * Ends a connection either at once, with a reset that throws away unsent data, or gently, by
 * polling the send queues until they are empty, stop moving or the time is up.
 */
#include "core/socketends.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QThread>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace SocketEnds
{

void reset(QAbstractSocket *socket)
{
    if (socket == nullptr) {
        return;
    }
    const int fd = int(socket->socketDescriptor());
    if (fd >= 0) {
        // Set before abort() closes the descriptor: lingering for zero seconds makes that close
        // drop the queue and send a reset.
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    socket->abort();
}

qint64 kernelUnsent(const QAbstractSocket *socket)
{
    const int fd = socket != nullptr ? int(socket->socketDescriptor()) : -1;
    int unsent = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &unsent) != 0) {
        return 0;
    }
    return unsent;
}

bool drain(QAbstractSocket *socket, int boundMs, Until until, const std::function<void()> &eachPass)
{
    const auto left = [socket, until] {
        return socket->bytesToWrite() +
               (until == Until::TakenByPeer ? kernelUnsent(socket) : qint64(0));
    };
    QElapsedTimer total;
    total.start();
    QElapsedTimer still;
    still.start();
    qint64 remaining = left();
    while (remaining > 0 && socket->state() == QAbstractSocket::ConnectedState &&
           total.elapsed() < boundMs && still.elapsed() < kStallMs) {
        if (eachPass) {
            eachPass();
        }
        // With Qt's buffer empty there is nothing for waitForBytesWritten() to wait on, so the
        // kernel's queue is polled with a short sleep instead of a busy loop.
        if (socket->bytesToWrite() > 0) {
            socket->waitForBytesWritten(10);
        } else {
            QThread::msleep(2);
        }
        const qint64 now = left();
        // Only a shrinking total counts as progress: 500 bytes that stay 500 end the wait after
        // 200 ms, even with boundMs at 1000.
        if (now < remaining) {
            still.restart();
        }
        remaining = now;
    }
    return remaining == 0;
}

} // namespace SocketEnds
