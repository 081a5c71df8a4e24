/*
 * Runs log collections on a shared thread pool and tracks each through a weak reference to its
 * stop object, so an entry lapses by itself once the last holder lets go. At the client's end,
 * stopAll() comes before waitForAll(), which only waits and asks nothing to stop.
 */
#include "mainwindow/logcollectiontasks.h"

#include <QMutexLocker>
#include <QThreadPool>

#include <algorithm>

LogCollectionTasks &LogCollectionTasks::instance()
{
    // Never destroyed: a static pool's destructor would wait for its tasks
    // without a bound as the process ends.
    static auto *tasks = new LogCollectionTasks;
    return *tasks;
}

LogCollectionTasks::LogCollectionTasks() : m_pool(new QThreadPool)
{
    // With two tasks running, a third start() queues; its stop is already listed, so stopAll()
    // reaches it too.
    m_pool->setMaxThreadCount(2);
}

std::shared_ptr<LogTaskStop>
LogCollectionTasks::start(std::function<void(const std::shared_ptr<LogTaskStop> &)> task)
{
    auto stop = std::make_shared<LogTaskStop>();
    {
        QMutexLocker lock(&m_mutex);
        // Lapsed entries are dropped here only, which keeps the list from growing with each
        // collection.
        m_running.erase(std::remove_if(m_running.begin(), m_running.end(),
                                       [](const std::weak_ptr<LogTaskStop> &running) {
                                           return running.expired();
                                       }),
                        m_running.end());
        m_running.push_back(stop);
    }
    // The task holds its stop while it runs; the list only sees it.
    m_pool->start([task = std::move(task), stop] { task(stop); });
    return stop;
}

void LogCollectionTasks::stopAll()
{
    // Strong copies keep the stops alive after the lock is released, so request() takes each
    // stop's own mutex without this one held.
    std::vector<std::shared_ptr<LogTaskStop>> running;
    {
        QMutexLocker lock(&m_mutex);
        for (const std::weak_ptr<LogTaskStop> &weak : m_running) {
            if (auto stop = weak.lock()) {
                running.push_back(std::move(stop));
            }
        }
    }
    for (const std::shared_ptr<LogTaskStop> &stop : running) {
        stop->request(LogTaskStop::Reason::Quitting);
    }
}

bool LogCollectionTasks::anyRunning()
{
    QMutexLocker lock(&m_mutex);
    // The stop that start() returned counts as well: while a caller keeps it, this stays true.
    return std::any_of(
        m_running.begin(), m_running.end(),
        [](const std::weak_ptr<LogTaskStop> &running) { return !running.expired(); });
}

bool LogCollectionTasks::waitForAll(int ms)
{
    return m_pool->waitForDone(ms);
}
