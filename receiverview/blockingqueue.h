#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <deque>
#include <utility>

// A bounded queue between one or more putting threads and one taking thread.
// put() waits while the queue holds `capacity` items, take() while it is
// empty; every put wakes the taker once the queue holds more than
// `threshold` items (0: at once). clear() drops what waits and wakes putters
// that wait for room. stop() ends every wait for good: put() and take() then
// return false at once, so a thread blocked in either can be joined.
// Every member may be called from any thread.
template <typename T> class BlockingQueue
{
public:
    explicit BlockingQueue(int capacity, int threshold = 0)
        : m_capacity(capacity > 0 ? capacity : 1), m_threshold(threshold)
    {
    }

    // False when the queue was stopped (the item is dropped).
    bool put(T item)
    {
        QMutexLocker lock(&m_mutex);
        while (!m_stopped && int(m_items.size()) >= m_capacity) {
            m_notFull.wait(&m_mutex);
        }
        if (m_stopped) {
            return false;
        }
        m_items.push_back(std::move(item));
        if (int(m_items.size()) > m_threshold) {
            m_notEmpty.wakeOne();
        }
        return true;
    }

    // False when the queue was stopped; `item` is then left as it was.
    bool take(T &item)
    {
        QMutexLocker lock(&m_mutex);
        while (!m_stopped && m_items.empty()) {
            m_notEmpty.wait(&m_mutex);
        }
        if (m_stopped) {
            return false;
        }
        item = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.wakeAll();
        return true;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_items.clear();
        m_notFull.wakeAll();
    }

    void stop()
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
        m_items.clear();
        m_notFull.wakeAll();
        m_notEmpty.wakeAll();
    }

    int size() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_items.size());
    }
    int capacity() const { return m_capacity; }

private:
    const int m_capacity;
    const int m_threshold;
    mutable QMutex m_mutex;
    QWaitCondition m_notFull;
    QWaitCondition m_notEmpty;
    std::deque<T> m_items;
    bool m_stopped = false;
};
