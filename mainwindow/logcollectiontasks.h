#pragma once

#include "mainwindow/logtaskstop.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

// The threads that log collections run on (two, named by their task, so that
// one asked for right after a cancelled one need not wait for it to wind
// down), and every collection still running. At the client's end they are
// all asked to stop and waited for within a bound: the pool is never
// destroyed, so no wait without a bound remains for the process's end, also
// when a task should outlast the bound.
class LogCollectionTasks
{
public:
    static LogCollectionTasks &instance();

    // Runs `task` on a pool thread with its own stop; the stop is returned
    // for the GUI thread's Cancel.
    std::shared_ptr<LogTaskStop>
    start(std::function<void(const std::shared_ptr<LogTaskStop> &)> task);
    // Every running task is asked to stop for the client's end (GUI thread).
    void stopAll();
    // Whether a task still runs (or winds down after its stop).
    bool anyRunning();
    // Whether every task ended within `ms`.
    bool waitForAll(int ms);

private:
    LogCollectionTasks();

    QThreadPool *m_pool; // never destroyed
    QMutex m_mutex;
    std::vector<std::weak_ptr<LogTaskStop>> m_running;
};
