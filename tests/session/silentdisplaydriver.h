#pragma once

#include <QRect>

#include <atomic>
#include <thread>

// A virtual-display driver that answers only on change: it plugs its monitor
// in and out and takes mode changes, but a frame wait is answered only when
// the test asks (answerWaits), as a driver whose picture never changes. It
// runs in the test process on the protocol's socket and state file.
class SilentDisplayDriver
{
public:
    SilentDisplayDriver() = default;
    ~SilentDisplayDriver();
    SilentDisplayDriver(const SilentDisplayDriver &) = delete;
    SilentDisplayDriver &operator=(const SilentDisplayDriver &) = delete;

    // Starts with the monitor at rect; false when the socket cannot be made.
    bool start(const QRect &rect);
    void stop();

    // Frame waits received so far, and those still unanswered.
    int waitsReceived() const { return m_waitsReceived.load(); }
    // Answers every pending and later wait with "no frame" (the way out for
    // a test whose stop did hang).
    void answerWaits() { m_answerWaits.store(true); }

private:
    void run();
    void writeState();

    QRect m_rect;
    bool m_plugged = false;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<int> m_waitsReceived{0};
    std::atomic<bool> m_answerWaits{false};
};
