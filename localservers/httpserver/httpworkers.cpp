#include "localservers/httpserver/httpworkers.h"

#include "core/threadname.h"
#include "localservers/httpserver/httpconnection.h"
#include "localservers/httpserver/httpcontext.h"
#include "localservers/httpserver/httplisteners.h"
#include "localservers/httpserver/httplog.h"
#include "localservers/httpserver/httprequest.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

void readEventfd(int fd)
{
    uint64_t count = 0;
    if (read(fd, &count, sizeof(count)) < 0) {
        // Nothing was signalled: the descriptor is non-blocking.
    }
}

// Joins the workers that have ended; under thr_mutex. They no longer need
// the lock, so joining here never waits for long.
void joinEndedWorkers(mg_context *ctx)
{
    for (const std::thread::id id : ctx->ended_workers) {
        const auto worker = std::find_if(ctx->workers.begin(), ctx->workers.end(),
                                         [id](const std::thread &t) { return t.get_id() == id; });
        if (worker != ctx->workers.end()) {
            worker->join();
            ctx->workers.erase(worker);
        }
    }
    ctx->ended_workers.clear();
}

// Counts the worker out; under thr_mutex, in the same step that found no
// connection for it, so a connection queued meanwhile is never left without a
// worker.
void endWorker(mg_context *ctx)
{
    --ctx->num_idle;
    --ctx->num_threads;
    ctx->ended_workers.push_back(std::this_thread::get_id());
    ctx->thr_cond.notify_all();
}

bool consume_socket(mg_context *ctx, mg_socket *socket)
{
    const long idleSeconds =
        strtol(option_value(ctx, OPT_IDLE_TIME).value_or("0").c_str(), nullptr, 10);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::seconds(std::max(0L, idleSeconds) + 1);

    std::unique_lock<std::mutex> lock(ctx->thr_mutex);
    ++ctx->num_idle;
    const bool gotOne = ctx->empty_cond.wait_until(lock, deadline, [ctx] {
        return ctx->sq_head != ctx->sq_tail || ctx->stop_flag.load() != 0;
    });
    if (!gotOne || ctx->sq_head == ctx->sq_tail) {
        endWorker(ctx);
        return false;
    }
    --ctx->num_idle;
    *socket = ctx->queue[ctx->sq_tail % kQueueLength];
    ++ctx->sq_tail;
    if (ctx->sq_tail > kQueueLength) {
        ctx->sq_tail -= kQueueLength;
        ctx->sq_head -= kQueueLength;
    }
    ctx->full_cond.notify_one();
    return true;
}

void worker_thread(mg_context *ctx)
{
    nameCurrentThread("kv-http-worker");
    // A peer that closes while a body goes out must not end the process:
    // send() carries MSG_NOSIGNAL, sendfile() cannot, so SIGPIPE stays
    // blocked on this thread.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    mg_socket socket;
    while (consume_socket(ctx, &socket)) {
        mg_connection conn;
        conn.ctx = ctx;
        conn.client = socket;
        conn.birth_time = time(nullptr);
        // Nothing in this build makes an SSL listener, so every connection
        // is plain.
        handle_request(&conn);
        forget_pending_head(ctx, socket.serial);
        close_socket_gracefully(socket.fd);
    }
}

// Queues an accepted connection, waiting while the queue is full; starts a
// worker when fewer are idle than connections wait.
void produce_socket(mg_context *ctx, const mg_socket &socket)
{
    std::unique_lock<std::mutex> lock(ctx->thr_mutex);
    ctx->full_cond.wait(lock, [ctx] {
        return ctx->sq_head - ctx->sq_tail < kQueueLength || ctx->stop_flag.load() != 0;
    });
    if (ctx->stop_flag.load() != 0) {
        forget_pending_head(ctx, socket.serial);
        close(socket.fd);
        return;
    }
    ctx->queue[ctx->sq_head % kQueueLength] = socket;
    ++ctx->sq_head;

    if (ctx->num_idle < ctx->sq_head - ctx->sq_tail && ctx->num_threads < ctx->max_threads) {
        joinEndedWorkers(ctx);
        try {
            ctx->workers.emplace_back(worker_thread, ctx);
            ++ctx->num_threads;
        } catch (const std::system_error &error) {
            cry(ctx, nullptr, "Cannot start thread: %d", error.code().value());
        }
    }
    ctx->empty_cond.notify_one();
}

// Counts the new connection among the pending heads; when its peer already
// has kMaxPendingHeadsPerPeer of them, the oldest one is cut (its worker, or
// the one that takes it from the queue, then sees the peer's end and closes
// it without a reply).
void add_pending_head(mg_context *ctx, mg_socket *socket)
{
    std::lock_guard<std::mutex> lock(ctx->pending_mutex);
    socket->serial = ++ctx->next_serial;
    const in_addr_t peer = socket->remote.sin_addr.s_addr;
    const auto samePeer = [peer](const mg_pending_head &head) { return head.peer == peer; };
    if (std::count_if(ctx->pending_heads.begin(), ctx->pending_heads.end(), samePeer) >=
        kMaxPendingHeadsPerPeer) {
        const auto oldest =
            std::find_if(ctx->pending_heads.begin(), ctx->pending_heads.end(), samePeer);
        shutdown(oldest->fd, SHUT_RDWR);
        ctx->pending_heads.erase(oldest);
    }
    ctx->pending_heads.push_back({socket->serial, socket->fd, peer});
}

// Accepts one connection on a ready listener; under the "ports" lock.
bool accept_new_connection(mg_context *ctx, const mg_socket &listener, mg_socket *accepted)
{
    socklen_t length = sizeof(accepted->remote);
    *accepted = mg_socket();
    accepted->fd = accept4(listener.fd, reinterpret_cast<sockaddr *>(&accepted->remote), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted->fd < 0) {
        return false;
    }
    accepted->accepted = Clock::now();
    accepted->is_ssl = listener.is_ssl;
    length = sizeof(accepted->local);
    getsockname(accepted->fd, reinterpret_cast<sockaddr *>(&accepted->local), &length);

    const std::optional<std::string> acl = option_value(ctx, OPT_ACL);
    if (acl && check_acl(ctx, acl->c_str(), ntohl(accepted->remote.sin_addr.s_addr)) != 1) {
        char address[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &accepted->remote.sin_addr, address, sizeof(address));
        cry(ctx, nullptr, "%s: %s is not allowed to connect", "accept_new_connection", address);
        close(accepted->fd);
        return false;
    }
    add_pending_head(ctx, accepted);
    return true;
}

// Waits on the listeners for up to a second; false when there is nothing to
// wait on (the caller then pauses a second).
bool acceptReady(mg_context *ctx)
{
    std::vector<pollfd> fds;
    {
        std::lock_guard<std::mutex> lock(ctx->option_locks[OPT_PORTS]);
        for (int i = 0; i < ctx->num_listeners && fds.size() < 64; ++i) {
            fds.push_back({ctx->listeners[i].fd, POLLIN, 0});
        }
    }
    const size_t listenerCount = fds.size();
    fds.push_back({ctx->wake_fd, POLLIN, 0});
    fds.push_back({ctx->stop_fd, POLLIN, 0});
    if (listenerCount == 0) {
        poll(fds.data(), fds.size(), 1000);
        if (fds[listenerCount].revents != 0) {
            readEventfd(ctx->wake_fd);
        }
        return true;
    }
    if (poll(fds.data(), fds.size(), 1000) < 0) {
        return false;
    }
    if (fds[listenerCount].revents != 0) {
        readEventfd(ctx->wake_fd);
    }

    std::vector<mg_socket> accepted;
    {
        // The listeners may have changed while we waited: accept only on a
        // descriptor that is still one of them.
        std::lock_guard<std::mutex> lock(ctx->option_locks[OPT_PORTS]);
        for (size_t i = 0; i < listenerCount; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            for (int j = 0; j < ctx->num_listeners; ++j) {
                mg_socket socket;
                if (ctx->listeners[j].fd == fds[i].fd &&
                    accept_new_connection(ctx, ctx->listeners[j], &socket)) {
                    accepted.push_back(socket);
                }
            }
        }
    }
    for (const mg_socket &socket : accepted) {
        produce_socket(ctx, socket);
    }
    return true;
}

void release_context(mg_context *ctx)
{
    {
        std::lock_guard<std::mutex> lock(ctx->option_locks[OPT_PORTS]);
        for (int i = 0; i < ctx->num_listeners; ++i) {
            close(ctx->listeners[i].fd);
        }
        ctx->num_listeners = 0;
    }
    {
        std::unique_lock<std::mutex> lock(ctx->thr_mutex);
        ctx->empty_cond.notify_all();
        ctx->full_cond.notify_all();
        ctx->thr_cond.wait(lock, [ctx] { return ctx->num_threads == 0; });
        for (std::thread &worker : ctx->workers) {
            worker.join();
        }
        ctx->workers.clear();
        ctx->ended_workers.clear();
        // Connections that no worker took (a thread could not start).
        {
            std::lock_guard<std::mutex> pending(ctx->pending_mutex);
            ctx->pending_heads.clear();
        }
        while (ctx->sq_tail != ctx->sq_head) {
            close(ctx->queue[ctx->sq_tail % kQueueLength].fd);
            ++ctx->sq_tail;
        }
    }
    std::lock_guard<std::mutex> lock(ctx->log_mutex);
    if (ctx->access_log != nullptr) {
        fclose(ctx->access_log);
        ctx->access_log = nullptr;
    }
    if (ctx->error_log != nullptr && ctx->error_log != stderr) {
        fclose(ctx->error_log);
    }
    ctx->error_log = nullptr;
}

} // namespace

void forget_pending_head(mg_context *ctx, uint64_t serial)
{
    std::lock_guard<std::mutex> lock(ctx->pending_mutex);
    const auto entry =
        std::find_if(ctx->pending_heads.begin(), ctx->pending_heads.end(),
                     [serial](const mg_pending_head &head) { return head.serial == serial; });
    if (entry != ctx->pending_heads.end()) {
        ctx->pending_heads.erase(entry);
    }
}

void listener_thread(mg_context *ctx)
{
    nameCurrentThread("kv-http-listen");
    while (ctx->stop_flag.load() == 0) {
        if (!acceptReady(ctx)) {
            pollfd stop{ctx->stop_fd, POLLIN, 0};
            poll(&stop, 1, 1000);
        }
    }
    release_context(ctx);
    ctx->stop_flag.store(2);
}
