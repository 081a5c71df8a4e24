#include "core/socketwaits.h"

#include <QAbstractSocket>
#include <QElapsedTimer>

#include <poll.h>

namespace SocketWaits
{

bool connected(QAbstractSocket *socket, int timeoutMs, const std::function<bool()> &keepWaiting)
{
    QElapsedTimer waited;
    waited.start();
    while (socket->state() == QAbstractSocket::ConnectingState ||
           socket->state() == QAbstractSocket::HostLookupState) {
        const int fd = int(socket->socketDescriptor());
        const int left = timeoutMs - int(waited.elapsed());
        if (left <= 0 || (keepWaiting && !keepWaiting())) {
            socket->abort();
            return false;
        }
        if (fd < 0) {
            // No descriptor to watch yet: Qt's own wait, one slice.
            return socket->waitForConnected(qMin(left, kSliceMs * 20));
        }
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, qMin(left, kSliceMs)) > 0) {
            // Made or refused: Qt's wait takes the outcome without waiting.
            return socket->waitForConnected(qMax(1, timeoutMs - int(waited.elapsed())));
        }
    }
    return socket->state() == QAbstractSocket::ConnectedState;
}

} // namespace SocketWaits
