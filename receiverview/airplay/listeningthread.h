#pragma once

#include "receiverview/airplay/socketfd.h"

#include <netinet/in.h>
#include <poll.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The one thread on which a server of the built-in receiver accepts its
// connections and reads them. It owns the listening socket and an eventfd
// that cuts a poll pass short when a stop is asked, so a stop never waits
// out a whole pass. Start and stop may come from any thread, the server
// thread's own callbacks included: such a stop does not wait for the thread,
// and the next start or the destructor joins it.
class ListeningThread
{
public:
    // What one poll pass found.
    enum class Pass {
        Ready,  // some socket is readable
        Idle,   // nothing in time, a signal, or a stop: the loop condition decides
        Failed, // poll failed (errno says why): the thread should end
    };

    ListeningThread() = default;
    ~ListeningThread();
    ListeningThread(const ListeningThread &) = delete;
    ListeningThread &operator=(const ListeningThread &) = delete;

    // Held by start and stop; a server takes it too for what its thread
    // reads once it runs.
    std::mutex &lock() { return m_lock; }

    // With lock() held: false while a thread runs or has not been stopped
    // since; otherwise it joins the thread that such a stop left behind.
    bool readyToStart();

    // A non-blocking TCP socket bound to address (SO_REUSEADDR set), not yet
    // listening; invalid (errno says why) when it could not be made or bound.
    static SocketFd bindListener(const sockaddr_in &address);
    // The wakeup that start takes; invalid (errno says why) when none could
    // be made.
    static SocketFd newWakeup();

    // With lock() held: runs serve on a new thread that owns both sockets
    // until serve returns. False, with the reason, when no thread could be
    // made; the listener is then closed.
    bool start(SocketFd listener, SocketFd wakeup, std::function<void()> serve,
               std::string *reason);

    // Asks the thread to end and, unless called on it, waits until it has.
    void stop();

    bool isRunning() const { return m_running.load(); }
    int listener() const { return m_listener.get(); }

    // Begins a pass's list: the wakeup first, then the listener when
    // watchListener (at index 1). Returns where the server's own sockets go.
    std::size_t beginPass(std::vector<pollfd> &watched, bool watchListener) const;
    // Waits at most 1005 ms on watched.
    static Pass poll(std::vector<pollfd> &watched);

private:
    std::mutex m_lock;
    std::atomic<bool> m_running{false};
    bool m_stopped = true;
    SocketFd m_listener;
    SocketFd m_wakeup;
    std::thread m_thread;
};
