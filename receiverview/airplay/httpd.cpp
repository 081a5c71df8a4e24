/*
 * Serves requests over TCP from one thread built around poll(). httpd_start() opens the listening
 * socket and hands serve() to the ListeningThread member; serve() then takes new connections
 * through acceptConnection() and passes readable ones to readConnection(). Received bytes go into
 * the slot's RtspRequestStream, which calls back through handleRequest() into answer(). The slots
 * and openCount have no lock: once started, the server thread alone works on them. Whether a stop
 * or a failure ends the loop, removeAll() runs on that thread, so connection states are destroyed
 * there.
 */
#include "receiverview/airplay/httpd.h"

#include "core/loghub.h"
#include "core/threadname.h"
#include "receiverview/airplay/accepterrors.h"
#include "receiverview/airplay/listeningthread.h"
#include "receiverview/airplay/rtsprequeststream.h"
#include "receiverview/airplay/socketfd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kReadBytes = 1024;
constexpr int kListenBacklog = 5;
constexpr int kSendRoomTimeoutMs = 5000;
constexpr auto kDescriptorShortagePause = std::chrono::milliseconds(100);

// One place for a connection. The vector of slots is sized once at creation, so pointers to a slot
// stay valid while the server runs, and a removed connection leaves its slot for a later one.
struct HttpdSlot {
    bool inUse = false;
    SocketFd socket;
    void *state = nullptr;
    std::unique_ptr<RtspRequestStream> stream;
    std::string peer;
};

enum class AcceptResult {
    Accepted,
    NothingAccepted, // a transient failure: the server goes on
    ClosedAgain,     // the new socket was closed at once; the pass ends
    Fatal,           // the listening socket is unusable; the server ends
};

std::string addressText(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// Writes all bytes; each wait for room in the send buffer lasts at most 5 s.
// MSG_NOSIGNAL: a peer that is gone must not end the process with SIGPIPE.
bool sendAll(int fd, const char *data, int length)
{
    while (length > 0) {
        const ssize_t sent = ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            length -= static_cast<int>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket is non-blocking, so a full send buffer shows as EAGAIN and the waiting
            // happens here. An error on the socket also ends the wait, and the next send() then
            // reports it.
            pollfd room = {fd, POLLOUT, 0};
            const int ready = ::poll(&room, 1, kSendRoomTimeoutMs);
            if (ready > 0 || (ready < 0 && errno == EINTR)) {
                continue;
            }
            // poll() sets no errno on a time-out; the caller's log prints errno, so it gets one
            // here.
            errno = ready == 0 ? ETIMEDOUT : errno;
        }
        return false;
    }
    return true;
}

} // namespace

struct httpd {
    SessionLogger *logger = nullptr;
    HttpdCallbacks callbacks = {};
    std::vector<HttpdSlot> connectionSlots;
    int openCount = 0;

    ListeningThread listening; // last: its thread ends before the rest goes

    void serve();
    AcceptResult acceptConnection();
    void removeConnection(HttpdSlot &slot);
    void readConnection(HttpdSlot &slot);
    // Runs one complete request; false when the connection must go.
    bool answer(HttpdSlot &slot, RtspRequest *request);
    void removeAll();
};

namespace
{

// Carries the server and the slot through the untyped context pointer of feed().
struct RequestContext {
    httpd *server;
    HttpdSlot *slot;
};

bool handleRequest(void *context, RtspRequest *request)
{
    auto *requestContext = static_cast<RequestContext *>(context);
    return requestContext->server->answer(*requestContext->slot, request);
}

} // namespace

AcceptResult httpd::acceptConnection()
{
    sockaddr_in remote = {};
    socklen_t remoteLength = sizeof(remote);
    // Non-blocking from the start, because a read or send that blocked would hold up the other
    // connections too.
    SocketFd socket(::accept4(listening.listener(), reinterpret_cast<sockaddr *>(&remote),
                              &remoteLength, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket.isValid()) {
        // Kept before the log calls, which may change errno.
        const int error = errno;
        if (!isTransientAcceptError(error)) {
            session_logger_log(logger, SessionLogError, "httpd: accept failed: %s",
                               std::strerror(error));
            return AcceptResult::Fatal;
        }
        session_logger_log(logger, SessionLogWarning, "httpd: accept failed, going on: %s",
                           std::strerror(error));
        if (error == EMFILE || error == ENFILE) {
            // Out of descriptors: the pending connection keeps the listening
            // socket readable, so pause instead of spinning on it.
            std::this_thread::sleep_for(kDescriptorShortagePause);
        }
        return AcceptResult::NothingAccepted;
    }
    sockaddr_in local = {};
    socklen_t localLength = sizeof(local);
    // A listener on every local address does not tell which one the peer reached; the accepted
    // socket does, and conn_init is given it.
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr *>(&local), &localLength) != 0) {
        session_logger_log(logger, SessionLogError, "httpd: getsockname failed: %s",
                           std::strerror(errno));
        return AcceptResult::ClosedAgain;
    }
    HttpdSlot *freeSlot = nullptr;
    for (HttpdSlot &slot : connectionSlots) {
        if (!slot.inUse) {
            freeSlot = &slot;
            break;
        }
    }
    if (!freeSlot) {
        session_logger_log(logger, SessionLogWarning, "httpd: no free slot for %s",
                           addressText(remote).c_str());
        ::shutdown(socket.get(), SHUT_RDWR);
        return AcceptResult::ClosedAgain;
    }
    unsigned char localBytes[4];
    unsigned char remoteBytes[4];
    std::memcpy(localBytes, &local.sin_addr.s_addr, 4);
    std::memcpy(remoteBytes, &remote.sin_addr.s_addr, 4);
    // The slot is claimed after this succeeds, so a refused connection leaves openCount and the
    // slot as they were.
    void *state = callbacks.conn_init(callbacks.opaque, localBytes, 4, remoteBytes, 4);
    if (!state) {
        session_logger_log(logger, SessionLogError, "httpd: no connection state for %s",
                           addressText(remote).c_str());
        return AcceptResult::ClosedAgain;
    }
    ++openCount;
    freeSlot->inUse = true;
    freeSlot->socket = std::move(socket);
    freeSlot->state = state;
    freeSlot->peer = addressText(remote);
    session_logger_log(logger, SessionLogDebug, "httpd: accepted %s", freeSlot->peer.c_str());
    return AcceptResult::Accepted;
}

void httpd::removeConnection(HttpdSlot &slot)
{
    // The parser and the state go before the slot is marked free. This must not run inside feed(),
    // which is still using the stream: answer() returns false instead, and readConnection()
    // removes the connection once feed() is back.
    slot.stream.reset();
    callbacks.conn_destroy(slot.state);
    slot.state = nullptr;
    ::shutdown(slot.socket.get(), SHUT_WR);
    slot.socket.reset();
    slot.inUse = false;
    // This brings the count below the number of slots, so the listening socket is watched from the
    // next pass on.
    --openCount;
    session_logger_log(logger, SessionLogDebug, "httpd: removed %s", slot.peer.c_str());
}

bool httpd::answer(HttpdSlot &slot, RtspRequest *request)
{
    const RtspResponsePtr response(callbacks.conn_request(slot.state, request));
    // Without a response there is no disconnect flag to ask, so the connection stays.
    if (!response) {
        return true;
    }
    int length = 0;
    const char *text = rtsp_response_get_data(response.get(), &length);
    if (!sendAll(slot.socket.get(), text, length)) {
        session_logger_log(logger, SessionLogWarning, "httpd: send to %s failed: %s",
                           slot.peer.c_str(), std::strerror(errno));
    }
    // A failed send does not decide this: the connection stays unless the response asks to
    // disconnect, and a peer that is gone is noticed by a later recv().
    return !rtsp_response_get_disconnect(response.get());
}

void httpd::readConnection(HttpdSlot &slot)
{
    // Made at the first read and dropped in removeConnection(), so a reused slot does not inherit
    // half a request from its former peer.
    if (!slot.stream) {
        slot.stream = std::make_unique<RtspRequestStream>();
    }
    char buffer[kReadBytes];
    const ssize_t received = ::recv(slot.socket.get(), buffer, sizeof(buffer), 0);
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    // 0 means the peer has closed its side; below 0 is an error other than the retryable ones
    // above.
    if (received <= 0) {
        removeConnection(slot);
        return;
    }
    RequestContext context = {this, &slot};
    switch (slot.stream->feed(buffer, static_cast<int>(received), handleRequest, &context)) {
    case RtspRequestStream::NeedMore:
        break;
    case RtspRequestStream::Stopped:
        removeConnection(slot);
        break;
    case RtspRequestStream::ParseError:
        LOG_WARN() << "Built-in receiver: request from" << QString::fromStdString(slot.peer)
                   << "refused:" << slot.stream->errorReason();
        removeConnection(slot);
        break;
    }
}

void httpd::removeAll()
{
    for (HttpdSlot &slot : connectionSlots) {
        if (slot.inUse) {
            removeConnection(slot);
        }
    }
}

void httpd::serve()
{
    nameCurrentThread("kv-recv-httpd");
    std::vector<pollfd> watched;
    std::vector<HttpdSlot *> watchedSlots;
    while (listening.isRunning()) {
        watchedSlots.clear();
        // With the slots full, a pending connection would keep the listener readable with no place
        // to put it, and poll() would return at once over and over.
        const bool watchListener = openCount < static_cast<int>(connectionSlots.size());
        // Entry 0 is the wake-up and entry 1 the listener when it is watched, so firstSlot is 2 or
        // 1. With the listener and two connections, watched[3] belongs to watchedSlots[1].
        const std::size_t firstSlot = listening.beginPass(watched, watchListener);
        for (HttpdSlot &slot : connectionSlots) {
            if (slot.inUse) {
                watched.push_back({slot.socket.get(), POLLIN, 0});
                watchedSlots.push_back(&slot);
            }
        }
        const ListeningThread::Pass pass = ListeningThread::poll(watched);
        if (pass == ListeningThread::Pass::Failed) {
            session_logger_log(logger, SessionLogError, "httpd: poll failed: %s",
                               std::strerror(errno));
            break;
        }
        // After a time-out, a signal or a wake-up the loop condition decides whether to go on.
        if (pass == ListeningThread::Pass::Idle) {
            continue;
        }
        // Entry 1 is the listener only if that was watched; otherwise it is the first connection.
        if (watchListener && watched[1].revents != 0) {
            const AcceptResult accepted = acceptConnection();
            if (accepted == AcceptResult::Fatal) {
                break;
            }
            // Skipping the reads loses nothing: poll() is level-triggered and reports the same
            // connections again.
            if (accepted == AcceptResult::ClosedAgain) {
                continue;
            }
        }
        for (std::size_t i = firstSlot; i < watched.size(); ++i) {
            HttpdSlot &slot = *watchedSlots[i - firstSlot];
            // Tests for more than POLLIN, since a hang-up or an error also goes to recv(), which
            // tells them apart. A connection accepted in this pass has no entry here and is first
            // read in a later one.
            if (watched[i].revents != 0 && slot.inUse) {
                readConnection(slot);
            }
        }
    }
    removeAll();
}

httpd *httpd_create(SessionLogger *logger, const HttpdCallbacks *callbacks, int maxConnections)
{
    if (!callbacks || maxConnections <= 0) {
        return nullptr;
    }
    auto *server = new (std::nothrow) httpd;
    if (!server) {
        return nullptr;
    }
    try {
        server->connectionSlots.resize(static_cast<std::size_t>(maxConnections));
    } catch (const std::bad_alloc &) {
        delete server;
        return nullptr;
    }
    server->logger = logger;
    server->callbacks = *callbacks;
    return server;
}

void httpd_destroy(httpd *server)
{
    if (!server) {
        return;
    }
    // The server's thread ends before the slots it reads go.
    delete server;
}

int httpd_start(httpd *server, unsigned short *port, const char *address)
{
    // Held through start(), so that a stop from another thread cannot come between the checks and
    // the start of the thread.
    std::lock_guard<std::mutex> guard(server->listening.lock());
    // Also 0 when the server thread has ended by itself; httpd_stop() has to come first in that
    // case.
    if (!server->listening.readyToStart()) {
        return 0;
    }
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(*port);
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    if (address && ::inet_pton(AF_INET, address, &bound.sin_addr) != 1) {
        session_logger_log(server->logger, SessionLogError, "httpd: bad listen address");
        return -1;
    }
    SocketFd listener = ListeningThread::bindListener(bound);
    if (!listener.isValid()) {
        session_logger_log(server->logger, SessionLogError, "httpd: bind to port %u failed: %s",
                           unsigned(*port), std::strerror(errno));
        return -1;
    }
    socklen_t boundLength = sizeof(bound);
    // With port 0 the system picks one at bind(), so the real number has to be read back.
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0) {
        session_logger_log(server->logger, SessionLogError, "httpd: getsockname failed: %s",
                           std::strerror(errno));
        return -1;
    }
    if (::listen(listener.get(), kListenBacklog) != 0) {
        session_logger_log(server->logger, SessionLogError, "httpd: listen failed: %s",
                           std::strerror(errno));
        return -2;
    }
    SocketFd wakeup = ListeningThread::newWakeup();
    if (!wakeup.isValid()) {
        session_logger_log(server->logger, SessionLogError, "httpd: eventfd failed: %s",
                           std::strerror(errno));
        return -1;
    }
    *port = ntohs(bound.sin_port);
    std::string reason;
    // Both sockets pass to the ListeningThread here; when the thread cannot be made, start()
    // closes the listener itself.
    if (!server->listening.start(
            std::move(listener), std::move(wakeup), [server] { server->serve(); }, &reason)) {
        session_logger_log(server->logger, SessionLogError, "httpd: no server thread: %s",
                           reason.c_str());
        return -1;
    }
    return 1;
}

void httpd_stop(httpd *server)
{
    server->listening.stop();
}

int httpd_is_running(httpd *server)
{
    return server->listening.isRunning() ? 1 : 0;
}
