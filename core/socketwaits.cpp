/*
 * Makes connections and waits for data in slices of at most 50 ms, so that keepWaiting() can end a
 * wait early. An IPv4 connection is made on a plain non-blocking descriptor, which the Qt socket
 * then takes over; other addresses go through Qt's own connect, which runs its full time without
 * asking keepWaiting(). An empty keepWaiting leaves only the time limit.
 */
#include "core/socketwaits.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>

#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace SocketWaits
{

namespace
{

// A non-blocking connection to the IPv4 address, made within timeoutMs; its
// descriptor, or -1.
int connectedDescriptor(quint32 ipv4, quint16 port, int timeoutMs,
                        const std::function<bool()> &keepWaiting)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(ipv4);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0) {
        return fd;
    }
    // A non-blocking connect normally answers EINPROGRESS; any other error is final, so there is
    // nothing to poll for.
    if (errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int left = timeoutMs - int(waited.elapsed());
        // A connection made by the time the wait ends is taken all the same:
        // its owner may still have lines to send on it before it stops.
        const bool waitOn = left > 0 && (!keepWaiting || keepWaiting());
        pollfd writable{fd, POLLOUT, 0};
        // With timeoutMs at 120 and no answer, the polls last about 50, 50 and 20 ms, then one
        // last look with no wait.
        const int ready = ::poll(&writable, 1, waitOn ? qMin(left, kSliceMs) : 0);
        // A poll interrupted by a signal is no failure: the loop goes round again with the
        // remaining time worked out afresh.
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            // poll() also reports a failed attempt as ready, so only SO_ERROR tells a made
            // connection from a refused one.
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                break; // refused, or the network is unreachable
            }
            return fd;
        }
        if (!waitOn) {
            break;
        }
    }
    ::close(fd);
    return -1;
}

} // namespace

bool connectTo(QAbstractSocket *socket, const QHostAddress &address, quint16 port, int timeoutMs,
               const std::function<bool()> &keepWaiting)
{
    // Drops any earlier connection, so the socket is unconnected before it starts a new one or
    // takes a new descriptor.
    socket->abort();
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (!isIpv4) {
        socket->connectToHost(address, port, QIODevice::ReadWrite);
        return socket->waitForConnected(timeoutMs);
    }
    const int fd = connectedDescriptor(ipv4, port, timeoutMs, keepWaiting);
    if (fd < 0) {
        return false;
    }
    // Until this succeeds the descriptor still belongs to this function, which therefore closes it
    // on failure.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool readable(QAbstractSocket *socket, int timeoutMs, const std::function<bool()> &keepWaiting)
{
    QElapsedTimer waited;
    waited.start();
    while (socket->bytesAvailable() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
        const int left = timeoutMs - int(waited.elapsed());
        if (left <= 0 || (keepWaiting && !keepWaiting())) {
            break;
        }
        socket->waitForReadyRead(qMin(left, kSliceMs));
    }
    // Judged by the bytes rather than the state: data that arrived just before the peer closed
    // still counts.
    return socket->bytesAvailable() > 0;
}

} // namespace SocketWaits
