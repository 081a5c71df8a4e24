#pragma once

#include "connection/bytemessage.h"
#include "connection/receivertextchannel.h"
#include "core/desktop_thread.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

class QMouseEvent;
class QWidget;

// The receiver views' command worker: keys, typed text, touches, pen strokes,
// draw mode, clearing and the TV mirror's start and stop go to the receiver's
// text channel (TCP 8121) through it.
//
// Senders run on the GUI thread: each builds its message under the queue lock
// and appends it. The worker's own thread connects once (3 s), then writes
// the queue in order until a stop is requested and the queue is empty, and
// closes the connection. It never reads a reply. Without a connection the
// thread ends at once; later messages stay queued and are discarded with the
// worker. A worker is never reconnected: the views make a new one.
class desktop_eventhelper : public desktop_thread
{
    Q_OBJECT
public:
    explicit desktop_eventhelper(QString ip);
    // Stops the body when it still runs and discards what is queued.
    ~desktop_eventhelper() override;

    // 67 Backspace or Delete, 66 Return, from a view's keyboard catcher.
    void keySendEvent(int code);
    // The receiver's Back (4) and Home (3) keys from the side toolbar.
    void sendKeyEvent(int code);
    // Mouse input on `widget`: its position maps to the receiver's 1280 x 720
    // space by the widget's size. Moves are thinned to one per 16 ms for the
    // whole process; a right-button release is a long press.
    void sendTouchDown(QWidget *widget, QMouseEvent *event);
    void sendTouchMove(QWidget *widget, QMouseEvent *event);
    void sendTouchUp(QWidget *widget, QMouseEvent *event);
    // Pen strokes on the drawing canvas; moves are not thinned.
    void sendPaintDown(QWidget *widget, QMouseEvent *event);
    void sendPaintMove(QWidget *widget, QMouseEvent *event);
    void sendPaintUp(QWidget *widget, QMouseEvent *event);
    // colour: the pen's ARGB value; width in pixels.
    void sendPenStyle(int colour, int width);
    // 1 draw on, 0 draw off.
    void sendDrawMode(int mode);
    void sendInputContentEvent(QString text);
    // The start command's form follows the cross-network setting, read now.
    void sendStartTvMirror();
    void sendStopTvMirror();

    // The first queued message, taken off the queue (the caller owns it), or
    // null when the queue is empty.
    ByteMessage *dequeueMessage();
    // What is queued, oldest first (for tests and logs).
    QList<QByteArray> queuedMessages();

    // The process-wide move throttle: its clock starts at the process's first
    // touch move, which is dropped. Tests put a fresh one in place.
    static ReceiverTextCommand::TouchMoveThrottle &touchMoveThrottle();

public slots:
    void clearDraw();

protected:
    void run() override;

private:
    // Appends under the queue lock; an empty message (a dropped move) is not
    // queued. The log text, when not empty, is written after the append.
    void enqueue(const QByteArray &message, const QString &logText = QString());
    void discardQueue();

    const QString m_ip;
    QMutex m_queueLock;
    QList<ByteMessage *> m_queue; // owned
};
