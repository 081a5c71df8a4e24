/*
 * Runs a poll loop on one thread that accepts connections into a fixed table of slots and appends
 * what each socket receives to its slot's MirrorStreamBuffer, whose packets reach the video_data
 * callback through deliverPacket. tcpserver_start binds and listens, then hands serve to
 * ListeningThread. While that thread runs, it alone touches the slots, so they need no lock;
 * openCount is atomic because other threads may ask for it. The peer check is asked at accept and
 * again while a stream is being read.
 */
#include "receiverview/airplay/tcpserver.h"

#include "core/loghub.h"
#include "core/threadname.h"
#include "core/tickclock.h"
#include "receiverview/airplay/accepterrors.h"
#include "receiverview/airplay/listeningthread.h"
#include "receiverview/airplay/mirrorstreambuffer.h"
#include "receiverview/airplay/refusedpeerlog.h"
#include "receiverview/airplay/socketfd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kReadBytes = 1024;
constexpr int kListenBacklog = 5;
constexpr auto kDescriptorShortagePause = std::chrono::milliseconds(100);
constexpr uint32_t kPeerRecheckMs = 200;

// One connection. The stream buffer keeps the slot's address as its callback context, so a slot
// must stay in place while its stream lives; the server's fixed array sees to that.
struct TcpSlot {
    bool inUse = false;
    SocketFd socket;
    char remoteIp[32] = {};
    const DadOzerCallbacks *callbacks = nullptr;
    std::unique_ptr<MirrorStreamBuffer> stream;
    bool peerChecked = false; // since the accept, by readSlot
    // The TickClock reading at the last check; it means nothing until peerChecked is set.
    uint32_t peerCheckedAt = 0;
};

// Hands the payload on without copying it, on the server's thread. The type becomes signed on the
// way: 0x8001 reaches video_data as -32767.
void deliverPacket(void *context, const uint8_t *payload, int length, uint16_t type)
{
    auto *slot = static_cast<TcpSlot *>(context);
    if (slot->callbacks && slot->callbacks->video_data) {
        slot->callbacks->video_data(slot->remoteIp, reinterpret_cast<const char *>(payload), length,
                                    int16_t(type));
    }
}

// Tells serve how to go on: after Accepted or NothingAccepted it still reads the ready
// connections, after ClosedAgain it starts a new pass, and Fatal ends the loop.
enum class AcceptResult { Accepted, NothingAccepted, ClosedAgain, Fatal };
} // namespace

struct tcpserver {
    uint16_t port = 0;
    std::string listenAddress;
    const DadOzerCallbacks *callbacks = nullptr;
    DadOzerPeerCheck peerCheck = nullptr;
    void *hub = nullptr;

    // The number of slots in use, raised in acceptConnection and lowered in closeSlot.
    std::atomic<int> openCount{0};
    TcpSlot connectionSlots[kTcpServerSlots];
    RefusedPeerLog refusedLog{QStringLiteral("tcpserver: connection")};
    ListeningThread listening; // last: its thread ends before the rest goes

    void serve();
    AcceptResult acceptConnection();
    void closeSlot(TcpSlot &slot);
    void readSlot(TcpSlot &slot);
};

// Takes one pending connection and moves it into the first free slot. Until that move the local
// SocketFd owns it, so every early return closes it.
AcceptResult tcpserver::acceptConnection()
{
    sockaddr_in remote = {};
    socklen_t remoteLength = sizeof remote;
    // Non-blocking, so a recv that finds no data cannot hold up the one thread that serves all
    // connections.
    SocketFd socket(::accept4(listening.listener(), reinterpret_cast<sockaddr *>(&remote),
                              &remoteLength, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!socket.isValid()) {
        // Saved first, because logging may change errno.
        const int error = errno;
        LOG_ERROR() << "error happened tcpserver_accept_connection" << 69;
        if (!isTransientAcceptError(error)) {
            return AcceptResult::Fatal;
        }
        if (error == EMFILE || error == ENFILE) {
            // The pending connection keeps the listener readable: pause
            // instead of spinning on it.
            std::this_thread::sleep_for(kDescriptorShortagePause);
        }
        return AcceptResult::NothingAccepted;
    }
    const int noDelay = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    sockaddr_in local = {};
    socklen_t localLength = sizeof local;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr *>(&local), &localLength) != 0) {
        LOG_ERROR() << "error happened tcpserver_accept_connection" << 81;
        return AcceptResult::ClosedAgain;
    }
    char remoteIp[32] = {};
    const auto *bytes = reinterpret_cast<const unsigned char *>(&remote.sin_addr.s_addr);
    std::snprintf(remoteIp, sizeof remoteIp, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    if (peerCheck && !peerCheck(hub, remoteIp)) {
        refusedLog.refused(remoteIp);
        ::shutdown(socket.get(), SHUT_RDWR);
        return AcceptResult::ClosedAgain;
    }
    LOG_DEBUG() << QStringLiteral("Accepted %1 client on socket %2 at port: %3")
                       .arg(QStringLiteral("IPv4"))
                       .arg(socket.get())
                       .arg(port);
    for (TcpSlot &slot : connectionSlots) {
        if (slot.inUse) {
            continue;
        }
        // Done before the slot is marked in use: when memory runs out here, the slot is still free
        // for a later connection.
        try {
            slot.stream = std::make_unique<MirrorStreamBuffer>(&deliverPacket, &slot);
        } catch (const std::bad_alloc &) {
            LOG_ERROR() << "tcpserver: no memory for the stream of" << remoteIp;
            ::shutdown(socket.get(), SHUT_RDWR);
            return AcceptResult::ClosedAgain;
        }
        std::memcpy(slot.remoteIp, remoteIp, sizeof remoteIp);
        // A reused slot still holds the flag of its last connection; clearing it makes the first
        // read ask the peer check.
        slot.peerChecked = false;
        slot.callbacks = callbacks;
        slot.socket = std::move(socket);
        slot.inUse = true;
        ++openCount;
        return AcceptResult::Accepted;
    }
    // A fallback: serve watches the listener only while a slot is free.
    LOG_DEBUG() << "Max connections reached";
    ::shutdown(socket.get(), SHUT_RDWR);
    return AcceptResult::ClosedAgain;
}

// Frees the slot for a later accept. Call it only for a slot in use, since openCount is lowered
// unconditionally, and never from inside the stream's own append, since the stream is destroyed
// here.
void tcpserver::closeSlot(TcpSlot &slot)
{
    ::shutdown(slot.socket.get(), SHUT_WR);
    slot.socket.reset();
    slot.inUse = false;
    slot.stream.reset();
    --openCount;
}

// Makes a single recv per pass, so a busy connection cannot starve the others. Bytes left in the
// socket keep it readable for the next poll.
void tcpserver::readSlot(TcpSlot &slot)
{
    uint8_t buffer[kReadBytes];
    const ssize_t received = ::recv(slot.socket.get(), buffer, sizeof buffer, 0);
    // Nothing to read just now; the connection itself is intact.
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (received <= 0) {
        // Zero bytes means that the peer closed its side, and errno then says nothing about it, so
        // 0 is logged.
        const int error = received < 0 ? errno : 0;
        LOG_DEBUG() << "(read" << int(received) << ") Connection closed for err" << error;
        closeSlot(slot);
        return;
    }
    // The view that let this receiver in may have ended since the accept:
    // its stream ends with it. Asked at the first read and then every
    // 200 ms, not at every read: the check shares the hub's view lock with
    // the rendering of each frame.
    const uint32_t now = TickClock::now();
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x000000B8 it
    // gives 16 + 184 = 200, so the check is due.
    const bool askAgain = !slot.peerChecked || now - slot.peerCheckedAt >= kPeerRecheckMs;
    if (askAgain) {
        slot.peerChecked = true;
        slot.peerCheckedAt = now;
    }
    // On refusal the bytes just received are dropped without reaching the stream.
    if (askAgain && peerCheck && !peerCheck(hub, slot.remoteIp)) {
        LOG_WARN() << "tcpserver: stream from" << slot.remoteIp
                   << "closed: not the receiver being viewed any more";
        closeSlot(slot);
        return;
    }
    if (slot.stream->append(buffer, int(received)) == MirrorStreamBuffer::Overlong) {
        // Such a packet could never be completed: the connection would
        // stall for good, so it ends instead.
        LOG_WARN() << "tcpserver: packet of" << slot.stream->overlongLength() << "bytes from"
                   << slot.remoteIp << "can never fit; connection closed";
        closeSlot(slot);
    }
}

void tcpserver::serve()
{
    nameCurrentThread("kv-recv-stream");
    LOG_DEBUG() << "tcpserver task start" << int(port);
    std::fflush(stdout);
    std::vector<pollfd> watched;
    // watchedSlots[k] belongs to watched[firstSlot + k]. Both are rebuilt on each pass, as slots
    // open and close in between.
    std::vector<TcpSlot *> watchedSlots;
    while (listening.isRunning()) {
        watchedSlots.clear();
        // Kept for the whole pass, because it also tells whether watched[1] is the listener once
        // poll returns.
        const bool watchListener = openCount.load() < kTcpServerSlots;
        const size_t firstSlot = listening.beginPass(watched, watchListener);
        for (TcpSlot &slot : connectionSlots) {
            if (slot.inUse) {
                watched.push_back({slot.socket.get(), POLLIN, 0});
                watchedSlots.push_back(&slot);
            }
        }
        const ListeningThread::Pass pass = ListeningThread::poll(watched);
        if (pass == ListeningThread::Pass::Failed) {
            LOG_ERROR() << "Error in select";
            break;
        }
        if (pass == ListeningThread::Pass::Idle) {
            continue;
        }
        // Any event counts, not just POLLIN, so that error and hang-up states reach accept4 here
        // and recv below, which report them.
        if (watchListener && watched[1].revents != 0) {
            const AcceptResult accepted = acceptConnection();
            if (accepted == AcceptResult::Fatal) {
                break;
            }
            // Connections that were ready in this pass lose nothing: poll reports them again on
            // the next one.
            if (accepted == AcceptResult::ClosedAgain) {
                continue;
            }
            if (accepted == AcceptResult::Accepted) {
                LOG_DEBUG() << "############################## new connection "
                               "##############################";
            }
        }
        // A connection accepted in this pass is not in watched yet; its first read comes in a
        // later pass.
        for (size_t i = firstSlot; i < watched.size(); ++i) {
            TcpSlot &slot = *watchedSlots[i - firstSlot];
            if (watched[i].revents != 0 && slot.inUse) {
                readSlot(slot);
            }
        }
    }
    // Reached after a stop, a failed poll and a fatal accept error alike, so openCount is back at
    // 0 when the thread ends.
    for (TcpSlot &slot : connectionSlots) {
        if (slot.inUse) {
            LOG_DEBUG() << "Removing connection for socket" << slot.socket.get();
            closeSlot(slot);
        }
    }
    std::fflush(stdout);
}

// The address text is copied, while callbacks is kept as a pointer. Without an address the server
// listens on all IPv4 interfaces.
tcpserver *tcpserver_create(uint16_t port, const DadOzerCallbacks *callbacks,
                            const char *listenAddress)
{
    auto *server = new (std::nothrow) tcpserver;
    if (!server) {
        return nullptr;
    }
    server->port = port;
    server->callbacks = callbacks;
    if (listenAddress) {
        server->listenAddress = listenAddress;
    }
    return server;
}

void tcpserver_destroy(tcpserver *server)
{
    if (!server) {
        return;
    }
    // The server's thread ends before the slots it reads go.
    delete server;
}

// A null check lets every peer in. hub is passed to the check as it is.
void tcpserver_set_peer_check(tcpserver *server, DadOzerPeerCheck check, void *hub)
{
    std::lock_guard<std::mutex> guard(server->listening.lock());
    server->peerCheck = check;
    server->hub = hub;
}

// Until ListeningThread takes them over, the sockets belong to local SocketFd objects, so each
// failing return closes what was opened.
int tcpserver_start(tcpserver *server)
{
    std::lock_guard<std::mutex> guard(server->listening.lock());
    if (!server->listening.readyToStart()) {
        return 0;
    }
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(server->port);
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    // Takes a numeric IPv4 address only; a host name makes the start fail.
    if (!server->listenAddress.empty() &&
        ::inet_pton(AF_INET, server->listenAddress.c_str(), &bound.sin_addr) != 1) {
        LOG_DEBUG() << QStringLiteral("tcpserver start failed.(port = %1)").arg(server->port);
        return -1;
    }
    SocketFd listener = ListeningThread::bindListener(bound);
    if (!listener.isValid()) {
        LOG_DEBUG() << QStringLiteral("tcpserver start failed.(port = %1)").arg(server->port)
                    << std::strerror(errno);
        return -1;
    }
    const int reuse = 1;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        LOG_ERROR() << "tcpserver reuseaddr failed, port" << int(server->port);
        return -1;
    }
    // Replaces the requested address with the bound one, which is how the system's pick for port 0
    // becomes known.
    socklen_t boundLength = sizeof bound;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&bound), &boundLength);
    if (::listen(listener.get(), kListenBacklog) != 0) {
        LOG_ERROR() << "tcpserver listen failed, port" << int(server->port);
        return -2;
    }
    SocketFd wakeup = ListeningThread::newWakeup();
    if (!wakeup.isValid()) {
        return -1;
    }
    // Set before the thread starts, because serve reads it. A later start asks for this same port
    // again, even when the first one was given 0.
    server->port = ntohs(bound.sin_port);
    LOG_DEBUG() << QStringLiteral("tcpserver start.(port = %1) success").arg(server->port);
    if (!server->listening.start(
            std::move(listener), std::move(wakeup), [server] { server->serve(); }, nullptr)) {
        return -1;
    }
    return 1;
}

void tcpserver_stop(tcpserver *server)
{
    server->listening.stop();
}

int tcpserver_is_running(tcpserver *server)
{
    return server->listening.isRunning() ? 1 : 0;
}

// Until a start gets as far as storing the bound port, this is the port given at creation,
// possibly 0.
uint16_t tcpserver_port(const tcpserver *server)
{
    return server->port;
}

int tcpserver_open_count(tcpserver *server)
{
    return server->openCount.load();
}
