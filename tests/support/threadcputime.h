#pragma once

// The processor time that one thread has used, for the tests whose bound is
// the work a thread does rather than the time it takes: a loaded machine
// stretches the wall clock of every wait, but not what the thread itself
// spent on the processor meanwhile.

#include "tests/support/timegaps.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace threadcputime_detail
{
// utime + stime of /proc/<pid>/task/<tid>/stat in kernel ticks, or -1. The
// name in parentheses may hold spaces: the fields count from its closing
// one, utime and stime being the 14th and 15th.
inline qint64 taskTicks(const QString &task)
{
    QFile stat(task + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

inline qint64 ticksToMs(qint64 ticks)
{
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return ticks < 0 ? -1 : ticks * 1000 / ticksPerSecond;
}
} // namespace threadcputime_detail

// The milliseconds of processor time (user and system) that the threads of
// process `pid` named `name` (as Linux shows it in /proc/<pid>/task/*/comm)
// have used together, or -1 when there is no such thread. Threads inherit
// the name of the thread that started them until they name themselves, so a
// helper thread of a library counts with the thread that made it. Kernel
// ticks: 10 ms steps.
inline qint64 threadCpuMs(qint64 pid, const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    qint64 ticks = -1;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            const qint64 own = threadcputime_detail::taskTicks(tasks.filePath(task));
            ticks = own < 0 ? ticks : qMax<qint64>(ticks, 0) + own;
        }
    }
    return threadcputime_detail::ticksToMs(ticks);
}

// The same for the main thread of process `pid` alone (its event loop, in a
// Qt program), or -1 once it is gone.
inline qint64 mainThreadCpuMs(qint64 pid)
{
    return threadcputime_detail::ticksToMs(
        threadcputime_detail::taskTicks(QStringLiteral("/proc/%1/task/%1").arg(pid)));
}

// One sample of that main thread's work into `samples`, taken at `atMs` on
// the samples' clock; none once the process is gone.
inline void sampleMainThreadWork(WorkSamples &samples, qint64 pid, qint64 atMs)
{
    const qint64 work = mainThreadCpuMs(pid);
    if (work >= 0) {
        samples << qMakePair(atMs, work);
    }
}

// The processor-time clock of the calling thread, which any thread of this
// process can then read with threadClockMs(): ask for it on the thread to
// be timed.
inline clockid_t currentThreadClock()
{
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

// That clock's milliseconds, in fractions.
inline double threadClockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}
