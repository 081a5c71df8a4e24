#pragma once

#include "tests/support/threadcputime.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <memory>

// How long a call queued to the thread an object lives on waits before that
// thread runs it: between two passes of its event loop. Measured in what the
// thread itself worked meanwhile, on its own processor time, which a loaded
// machine does not stretch; the wall-clock wait is kept for the figures.
// A thread that reads in bounded passes works one pass at most; one that
// holds its loop works until it lets go.
class QueuedCallWait
{
public:
    struct Wait {
        double workMs = 0; // the thread's own processor time before the call ran
        qint64 wallMs = 0;
    };

    // Takes the clock of the thread that `object` lives on; false when that
    // thread ran nothing within the time.
    bool start(QObject *object, int timeoutMs = kWaitUntilMs)
    {
        m_object = object;
        auto clock = std::make_shared<std::atomic<clockid_t>>(CLOCK_THREAD_CPUTIME_ID);
        auto known = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            object,
            [clock, known] {
                clock->store(currentThreadClock());
                known->store(true);
            },
            Qt::QueuedConnection);
        if (!waitUntil([&] { return known->load(); }, timeoutMs)) {
            return false;
        }
        m_clock = clock->load();
        return true;
    }

    // One call queued and waited for. A thread that does not run it within
    // `heldMs` counts what it worked until then (the call still runs later,
    // without harm).
    Wait measure(int heldMs = 5000)
    {
        struct Ran {
            std::atomic<bool> done{false};
            double workMs = 0;
            qint64 wallMs = 0;
        };
        auto ran = std::make_shared<Ran>();
        const double queuedAtWork = threadClockMs(m_clock);
        QElapsedTimer queued;
        queued.start();
        QMetaObject::invokeMethod(
            m_object,
            [ran, queuedAtWork, queued] {
                ran->workMs = threadClockMs(CLOCK_THREAD_CPUTIME_ID) - queuedAtWork;
                ran->wallMs = queued.elapsed();
                ran->done.store(true);
            },
            Qt::QueuedConnection);
        if (!waitUntil([&] { return ran->done.load(); }, heldMs)) {
            return Wait{threadClockMs(m_clock) - queuedAtWork, queued.elapsed()};
        }
        return Wait{ran->workMs, ran->wallMs};
    }

private:
    QObject *m_object = nullptr;
    clockid_t m_clock = CLOCK_THREAD_CPUTIME_ID;
};
