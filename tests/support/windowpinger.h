#pragma once

#include "tests/support/privatewindowmanager.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct _XDisplay;

// The manager the pinging tests run the window under, as on a person's
// desktop: metacity announces that it pings, so Qt answers. Sets DISPLAY to
// `display` first; null, and why in `error`, where it does not start.
std::unique_ptr<PrivateWindowManager> startPingingManager(const QString &display, QString *error);

// A window manager's ping, for the tests that start the real program on
// their private X server: a _NET_WM_PING client message to the program's
// main window, answered by the window's thread to the root window. Qt answers
// it where a manager announces that it sends pings (metacity does). One X
// connection of its own, used by one thread at a time.
class WindowPinger
{
public:
    explicit WindowPinger(const QString &display);
    ~WindowPinger();
    WindowPinger(const WindowPinger &) = delete;
    WindowPinger &operator=(const WindowPinger &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // Waits (bounded, handling this thread's events) for the shown main
    // window named "Kivrun"; with `shownOnly` false, also a minimised one
    // (its thread answers pings all the same).
    bool findWindow(int waitMs, bool shownOnly = true);
    // Milliseconds until the answer, or -1 after waitMs.
    long long ping(int waitMs);
    // The screen as a person sees it, kept as dir/name.png.
    void keepScreen(const QString &dir, const QString &name);

private:
    _XDisplay *m_display = nullptr;
    unsigned long m_root = 0;
    unsigned long m_window = 0;
    unsigned long m_protocols = 0;
    unsigned long m_ping = 0;
    long m_stamp = 0;
};

// A series of pings while something goes on: how many, how many late, the
// slowest (a ping that got no answer counts as its wait).
struct PingSeries {
    int pings = 0;
    int late = 0;
    long long slowest = 0;

    void add(long long answerMs, long long boundMs, long long waitMs)
    {
        ++pings;
        slowest = answerMs < 0 ? waitMs : std::max(slowest, answerMs);
        late += (answerMs < 0 || answerMs > boundMs) ? 1 : 0;
    }
};

// Pings the window every `everyMs` on a thread of its own, from start() to
// stop(), and keeps every answer's time (-1 for none within a second), so a
// test can tell whether the window's thread answered throughout, and when
// it did not.
class PingWatch
{
public:
    struct Answer {
        long long sentMs; // CLOCK_MONOTONIC
        long long ms;     // -1: none within a second
    };

    // `pinger` has found its window, and is used by the watch alone until
    // stop().
    PingWatch(WindowPinger &pinger, int everyMs);
    ~PingWatch();
    PingWatch(const PingWatch &) = delete;
    PingWatch &operator=(const PingWatch &) = delete;

    void start();
    void stop();
    std::vector<Answer> answers() const;
    static long long slowest(const std::vector<Answer> &answers);
    // The answers later than `boundMs` (or none).
    static std::vector<Answer> laterThan(const std::vector<Answer> &answers, long long boundMs);

private:
    WindowPinger &m_pinger;
    const int m_everyMs;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex;
    std::vector<Answer> m_answers;
};
