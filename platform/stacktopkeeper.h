#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class QTimer;

// Keeps one override-redirect window of this application (a window no
// window manager stacks or lays out) above every window that a manager
// manages, for as long as it is kept. A manager puts the window it maps,
// raises or makes full screen at the top of the server's stacking, over
// windows it does not manage; whenever one of its windows lies above the
// kept one, the kept window is restacked right above the highest of them.
// Windows that bypass the manager too (other programs' menus, a screen
// locker) keep their place above it. Restacks come at most every few tens
// of milliseconds, so a program that keeps raising itself costs no more.
// Watches the root window on an X connection of its own; without X it does
// nothing. GUI thread.
class StackTopKeeper : public QObject
{
    Q_OBJECT
public:
    explicit StackTopKeeper(QObject *parent = nullptr);
    ~StackTopKeeper() override;

    // Keeps `windowId` from now on (a window kept before is let go). Called
    // before the window is mapped, its first map is seen too.
    void keep(quintptr windowId);
    void release();
    bool isKeeping() const { return m_window != 0; }
    // How often the kept window was put back on top since keep().
    int restacks() const { return m_restacks; }

private:
    void readEvents();
    void scheduleCheck();
    void check();

    struct Watch;
    std::unique_ptr<Watch> m_watch;
    QTimer *m_check = nullptr;
    QElapsedTimer m_lastRestack;
    quintptr m_window = 0;
    int m_restacks = 0;
};
