#pragma once

#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>

// The stop of one log collection task. The GUI thread asks for it (the
// person's Cancel on the loading page, the client's quit); the task, on its
// own thread, reads it between steps and is woken in its event loop by the
// handler it listens with. A stop asked for before the task listens is not
// lost: listen() then queues the handler at once. A quit outranks a Cancel
// (a cancelled task still packs the PC's logs, a quitting one does not).
class LogTaskStop
{
public:
    enum class Reason { None, Cancelled, Quitting }; // in rising rank

    // Any thread.
    void request(Reason reason);
    Reason reason() const { return m_reason.load(); }
    bool requested() const { return reason() != Reason::None; }

    // The task's thread: `onStop` runs there, queued to `context` (an object
    // of that thread), once a stop is asked for. Until stopListening(),
    // which the task calls before `context` goes.
    void listen(QObject *context, std::function<void()> onStop);
    void stopListening();

private:
    void post();

    std::atomic<Reason> m_reason{Reason::None};
    QMutex m_mutex;
    QObject *m_context = nullptr;
    std::function<void()> m_onStop;
};
