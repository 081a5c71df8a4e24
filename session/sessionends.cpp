#include "session/sessionends.h"

#include "session/desktop_rtsp.h"

#include <QTimer>

#include <algorithm>

SessionEnds::SessionEnds(QObject *parent) : QObject(parent) {}

SessionEnds::~SessionEnds()
{
    joinAll();
}

void SessionEnds::joinAll()
{
    // Each deletion joins its session (desktop_rtsp::stopSession).
    m_ending.clear();
}

void SessionEnds::end(std::unique_ptr<desktop_rtsp> session)
{
    if (!session) {
        return;
    }
    session->requestStop();
    connect(session.get(), &desktop_rtsp::sessionEnded, this, &SessionEnds::reap,
            Qt::QueuedConnection);
    m_ending.push_back(std::move(session));
    // One that had ended already sent its signal before anyone listened.
    QTimer::singleShot(0, this, &SessionEnds::reap);
}

std::vector<std::shared_ptr<SessionEndMark>> SessionEnds::pending() const
{
    std::vector<std::shared_ptr<SessionEndMark>> marks;
    for (const std::unique_ptr<desktop_rtsp> &session : m_ending) {
        marks.push_back(session->endMark());
    }
    return marks;
}

void SessionEnds::reap()
{
    // Deleting joins the session's thread, which has only its last steps
    // left once the body has returned.
    m_ending.erase(std::remove_if(m_ending.begin(), m_ending.end(),
                                  [](const std::unique_ptr<desktop_rtsp> &session) {
                                      return session->hasEnded();
                                  }),
                   m_ending.end());
}
