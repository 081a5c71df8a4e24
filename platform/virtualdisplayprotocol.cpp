/*
 * Works out where the client and the virtual display driver meet, sends single control requests
 * and reads the driver's state text. The socket path, state path and mapping name all derive from
 * the user's runtime folder, so both ends must see the same folder to find each other. requestOnce
 * connects to socketPath() and measures its waits for the reply against one running timer.
 * parseState works on text it is handed and opens no file itself.
 */
#include "platform/virtualdisplayprotocol.h"

#include "core/runtimedir.h"

#include <QElapsedTimer>
#include <QHash>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString VirtualDisplayProtocol::socketPath()
{
    return userRuntimeDir() + QStringLiteral("/kivrun-vdisplay.sock");
}

QString VirtualDisplayProtocol::statePath()
{
    return userRuntimeDir() + QStringLiteral("/kivrun-vdisplay.state");
}

QString VirtualDisplayProtocol::mappingName()
{
    // The runtime folder's hash keeps two sessions of one user (and tests
    // running side by side) on frames of their own.
    const QByteArray folder = userRuntimeDir().toUtf8();
    // Both ends must arrive at the same name. qHash is called without a seed, so one folder gives
    // the same eight hex digits in each process.
    return QStringLiteral("/kivrun-vdisplay-%1-%2-%3")
        .arg(QLatin1String(kMappingGuid))
        .arg(static_cast<qulonglong>(getuid()))
        .arg(qHash(folder), 8, 16, QLatin1Char('0'));
}

namespace
{
// The time runs from the timer's start, not from this call, so repeated waits share one allowance:
// 300 ms into a timeout of 1000, poll gets at most 700. True also comes for a hang-up or socket
// error, which the recv that follows then reports.
bool waitFor(int fd, short events, QElapsedTimer &timer, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0) {
            return false;
        }
        const int r = poll(&p, 1, left);
        if (r > 0) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
}
} // namespace

int VirtualDisplayProtocol::requestOnce(uint32_t code, uint32_t argument1, uint32_t argument2,
                                        int timeoutMs)
{
    const QByteArray path = socketPath().toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that fills sun_path leaves no room for the closing zero. memcpy brings none; it comes
    // from the zeroed struct.
    if (path.size() >= static_cast<int>(sizeof(address.sun_path))) {
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int status = -1;
    QElapsedTimer timer;
    timer.start();
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
        uint8_t request[kRequestBytes] = {};
        // The connection carries this one request, so the sequence number need not vary.
        putU32(request, 1);
        putU32(request + 4, code);
        putU32(request + 8, argument1);
        putU32(request + 12, argument2);
        if (send(fd, request, sizeof(request), MSG_NOSIGNAL) == sizeof(request)) {
            uint8_t reply[kReplyHeaderBytes + kWaitRecordBytes] = {};
            size_t got = 0;
            // A stream may deliver the header in pieces, say 5 bytes and then 7, so it is gathered
            // until all 12 are there. A closed connection, an error or the end of the time leaves
            // it short and the status at -1.
            while (got < static_cast<size_t>(kReplyHeaderBytes) &&
                   waitFor(fd, POLLIN, timer, timeoutMs)) {
                const ssize_t n = recv(fd, reply + got, kReplyHeaderBytes - got, 0);
                if (n <= 0) {
                    break;
                }
                got += static_cast<size_t>(n);
            }
            if (got == static_cast<size_t>(kReplyHeaderBytes)) {
                status = static_cast<int>(getU32(reply + 4));
            }
        }
    }
    close(fd);
    return status;
}

VirtualDisplayProtocol::DriverState VirtualDisplayProtocol::parseState(const QByteArray &text)
{
    DriverState state;
    for (const QByteArray &line : text.left(4096).split('\n')) {
        const int eq = line.indexOf('=');
        // An '=' in first place means an empty key and is passed over too. Only the first one
        // divides the line, so a value may hold more of them.
        if (eq <= 0) {
            continue;
        }
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "pid") {
            state.pid = value.toLongLong();
        } else if (key == "device") {
            state.device = QString::fromUtf8(value);
        } else if (key == "monitor") {
            state.monitor = QString::fromUtf8(value);
        } else if (key == "x") {
            state.x = value.toInt();
        } else if (key == "y") {
            state.y = value.toInt();
        } else if (key == "width") {
            state.width = value.toInt();
        } else if (key == "height") {
            state.height = value.toInt();
        } else if (key == "plugged") {
            // Only exactly "1" counts as plugged. For this as for the other keys, a later line
            // overrides an earlier one.
            state.plugged = value == "1";
        }
    }
    return state;
}
