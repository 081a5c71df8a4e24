/*
 * Runs a caller's serve function on a thread and lets others stop it while it waits in poll().
 * m_running tells the thread to go on, m_stopped whether a new start is allowed, and an eventfd
 * ends the wait early. The order is readyToStart(), start(), then beginPass() and poll() in turn
 * on the thread until stop().
 */
#include "receiverview/airplay/listeningthread.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace
{
constexpr int kPassTimeoutMs = 1005;
} // namespace

ListeningThread::~ListeningThread()
{
    stop();
    // A stop() made from the thread itself leaves it unjoined, and a later stop() returns early.
    // Destroying a std::thread that is still joinable would end the process.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool ListeningThread::readyToStart()
{
    // A thread that ended by itself leaves m_stopped false, so a stop() must come before the next
    // start.
    if (m_running.load() || !m_stopped) {
        return false;
    }
    // A thread that a stop from its own callback could not join has ended
    // or is ending: it no longer touches anything start replaces.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return true;
}

SocketFd ListeningThread::bindListener(const sockaddr_in &address)
{
    SocketFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int reuse = 1;
    if (!listener.isValid() ||
        ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) !=
            0) {
        // Closing must not take the reason away from the caller's log.
        const int error = errno;
        listener.reset();
        errno = error;
    }
    return listener;
}

SocketFd ListeningThread::newWakeup()
{
    return SocketFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
}

bool ListeningThread::start(SocketFd listener, SocketFd wakeup, std::function<void()> serve,
                            std::string *reason)
{
    m_listener = std::move(listener);
    m_wakeup = std::move(wakeup);
    // Set before the thread exists, because the serve function may test it at once.
    m_running.store(true);
    m_stopped = false;
    try {
        m_thread = std::thread([this, serve = std::move(serve)] {
            serve();
            m_listener.reset();
            m_running.store(false);
        });
    } catch (const std::system_error &error) {
        if (reason) {
            *reason = error.what();
        }
        m_running.store(false);
        m_stopped = true;
        m_listener.reset();
        return false;
    }
    return true;
}

void ListeningThread::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopped) {
            return;
        }
        m_stopped = true;
        // Cleared before the write, so that the woken thread finds it false.
        m_running.store(false);
        const std::uint64_t one = 1;
        if (::write(m_wakeup.get(), &one, sizeof(one)) < 0) {
            // The pass then ends at its time-out instead.
        }
    }
    // A thread cannot join itself, so a stop from a callback leaves the join to readyToStart() or
    // the destructor.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

std::size_t ListeningThread::beginPass(std::vector<pollfd> &watched, bool watchListener) const
{
    watched.clear();
    watched.push_back({m_wakeup.get(), POLLIN, 0});
    if (watchListener) {
        watched.push_back({m_listener.get(), POLLIN, 0});
    }
    return watched.size();
}

ListeningThread::Pass ListeningThread::poll(std::vector<pollfd> &watched)
{
    const int ready = ::poll(watched.data(), watched.size(), kPassTimeoutMs);
    if (ready < 0) {
        return errno == EINTR ? Pass::Idle : Pass::Failed;
    }
    // The wake-up wins over ready sockets, so a stopping server takes up no more work. Its count
    // is not read back; the next start brings a new eventfd.
    if (ready == 0 || watched[0].revents != 0) {
        return Pass::Idle;
    }
    return Pass::Ready;
}
