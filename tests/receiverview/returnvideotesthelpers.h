#pragma once

#include "core/logdestination.h"
#include "core/loghub.h"
#include "core/tickclock.h"
#include "tests/support/capturedlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// Waits, processing events, until the condition holds; false after the time.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A tick clock that the test moves by hand; installed for one test's life.
class ManualTickClock
{
public:
    explicit ManualTickClock(uint32_t start = 100000)
    {
        s_now = start;
        TickClock::setSource([] { return s_now.load(); });
    }
    ~ManualTickClock() { TickClock::reset(); }
    void advance(uint32_t ms) { s_now += ms; }
    uint32_t now() const { return s_now; }

private:
    static inline std::atomic<uint32_t> s_now{0};
};
