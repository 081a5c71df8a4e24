#pragma once

#include <QObject>

#include <memory>
#include <vector>

class SessionEndMark;
class desktop_rtsp;

// Casting sessions asked to end and still ending: the owner hands a session
// over and goes on at once, the session says its goodbyes and stops its
// workers on its own thread, and it is deleted on the owner's thread once
// its body has returned. A session started meanwhile is told to wait for
// them (pending()), so that its SETUP never precedes their TEARDOWN.
// Deleting this joins whatever is still ending (each within its own bounds).
//
// Thread: the owner's; the sessions' end signals arrive queued.
class SessionEnds : public QObject
{
    Q_OBJECT
public:
    explicit SessionEnds(QObject *parent = nullptr);
    ~SessionEnds() override;

    // Asks `session` to end (desktop_rtsp::requestStop) and keeps it until it
    // has.
    void end(std::unique_ptr<desktop_rtsp> session);
    // The end marks of the sessions still ending.
    std::vector<std::shared_ptr<SessionEndMark>> pending() const;
    int count() const { return int(m_ending.size()); }
    // Waits for every session still ending and deletes it (each within its
    // own bounds).
    void joinAll();

private:
    void reap();

    std::vector<std::unique_ptr<desktop_rtsp>> m_ending;
};
