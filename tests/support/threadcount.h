#pragma once

// The threads of this process, for the tests that check a server ends every
// thread it started.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

// Entries of /proc/self/task now.
inline int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// The count once it has held still for 100 ms (at most `timeoutMs`). A thread
// that was joined can stay in /proc/self/task a moment longer: the kernel
// wakes the joiner before it takes the thread's task down, so a count read
// right after a join, or right after an earlier test's stop, may hold it.
inline int settledThreadCount(int timeoutMs = 5000)
{
    QElapsedTimer total;
    total.start();
    int count = threadCount();
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 100 && total.elapsed() < timeoutMs) {
        QThread::msleep(5);
        const int now = threadCount();
        if (now != count) {
            count = now;
            still.restart();
        }
    }
    return count;
}

// The threads of this process that carry the name, as Linux shows them.
inline int threadsNamed(const char *name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            ++count;
        }
    }
    return count;
}
