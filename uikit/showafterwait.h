#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

// A window that tells of a wait (connecting, checking, retrieving,
// reconnecting) shows only once the wait has lasted long enough to be seen.
// A wait that ends sooner shows nothing at all: no window flashes, and none
// reaches a busy window manager as a map request after the client has
// hidden it again. A close of the window (close(), which leaves a window not
// yet shown hidden without hiding it) ends the wait; its owner ends it on a
// hide. GUI thread.
class ShowAfterWait : public QObject
{
    Q_OBJECT
public:
    // How long a wait lasts before its window shows.
    static constexpr int kWaitMs = 500;

    // For `window`, which owns it.
    explicit ShowAfterWait(QWidget *window);

    // Runs `show` once the wait has lasted kWaitMs; asked again while due,
    // the wait goes on and the last `show` counts.
    void start(std::function<void()> show);
    // The wait ended: nothing shows.
    void cancel();
    bool isDue() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer *m_timer;
    std::function<void()> m_show;
};
