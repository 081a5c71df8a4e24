/*
 * Moves bytes over a client socket without letting a slow peer or a server stop hold the worker.
 * conn_recv, conn_write and conn_sendfile each try the system call first and go to waitReady only
 * when it would block, so the socket is expected to be non-blocking. waitReady watches the client
 * together with the context's stop descriptor, which is how a stop interrupts a wait.
 * close_socket_gracefully ends the connection and gives up the descriptor.
 */
#include "localservers/httpserver/httpconnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace
{

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events`, the deadline passes or the
// server stops. The state is checked even when the deadline has passed.
bool waitReady(mg_connection *conn, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cap of one hour, 3600000 ms, keeps the value within an int; a longer wait simply
        // goes round the loop again. A passed deadline gives 0, so there is still one poll that
        // does not block.
        const int timeoutMs =
            remaining.count() <= 0
                ? 0
                : static_cast<int>(std::min<long long>(remaining.count(), 1000 * 60 * 60));
        pollfd fds[2] = {{conn->client.fd, events, 0}, {conn->ctx->stop_fd, POLLIN, 0}};
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Tested before the client, so a stop wins even when the socket is ready too.
        if (fds[1].revents != 0) {
            return false;
        }
        // An error or hang-up also counts as ready; the caller's next call on the socket then
        // reports it.
        if (fds[0].revents != 0) {
            return true;
        }
        if (timeoutMs == 0) {
            return false;
        }
    }
}

// A SIGPIPE that sendfile() raised stays pending on this thread (it is
// blocked here); take it so it never reaches anyone.
void discardPendingSigpipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        // The zero time-out takes the pending signal without ever waiting for one.
        const timespec zero{0, 0};
        sigtimedwait(&pipe, nullptr, &zero);
    }
}

} // namespace

ssize_t conn_recv(mg_connection *conn, char *buffer, size_t size, Clock::time_point deadline)
{
    for (;;) {
        // Bytes that have already arrived are returned even when the deadline has passed.
        const ssize_t received = recv(conn->client.fd, buffer, size, 0);
        if (received >= 0) {
            return received;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        if (!waitReady(conn, POLLIN, deadline)) {
            return -1;
        }
    }
}

bool conn_write(mg_connection *conn, const void *data, size_t length)
{
    const char *bytes = static_cast<const char *>(data);
    while (length > 0) {
        const ssize_t sent = send(conn->client.fd, bytes, length, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            length -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            waitReady(conn, POLLOUT, Clock::now() + kSendStallLimit)) {
            continue;
        }
        return false;
    }
    return true;
}

bool conn_write(mg_connection *conn, const std::string &text)
{
    return conn_write(conn, text.data(), text.size());
}

bool conn_sendfile(mg_connection *conn, int fd, off_t offset, uint64_t length, uint64_t *sent)
{
    constexpr uint64_t kLargestPiece = 0x7ffff000; // what one sendfile() moves at most
    while (length > 0) {
        const size_t piece = static_cast<size_t>(length < kLargestPiece ? length : kLargestPiece);
        // sendfile() advances the local offset itself and leaves the descriptor's own file
        // position alone.
        const ssize_t moved = sendfile(conn->client.fd, fd, &offset, piece);
        if (moved > 0) {
            length -= static_cast<uint64_t>(moved);
            *sent += static_cast<uint64_t>(moved);
            continue;
        }
        if (moved == 0) {
            return false; // the file is shorter than it was
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            waitReady(conn, POLLOUT, Clock::now() + kSendStallLimit)) {
            continue;
        }
        if (errno == EPIPE) {
            discardPendingSigpipe();
        }
        return false;
    }
    return true;
}

void close_socket_gracefully(int fd)
{
    // The sending side closes first, so the peer sees the end of the response. Closing with unread
    // input can make TCP send a reset, which may cost the peer data it has not read yet; hence the
    // drain before close().
    shutdown(fd, SHUT_WR);
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    // Bounded, so a peer that keeps sending cannot hold the worker here.
    char discard[512];
    // At most 2048 * 512 = 1048576 bytes are dropped; an empty queue, the peer's close or an error
    // ends it sooner.
    for (int pieces = 0; pieces < 2048 && recv(fd, discard, sizeof(discard), 0) > 0; ++pieces) {
    }
    close(fd);
}
