/*
 * Turns view input into text commands and carries them to the receiver over one connection. The
 * send methods build a message and append it to a queue guarded by a mutex; run, on the worker's
 * thread, polls that queue and writes each message to its socket. The queue owns its messages
 * until dequeueMessage hands one over, and whatever is left is freed by discardQueue. The socket
 * belongs to run alone, so the senders never wait for the network, only for the short queue lock.
 */
#include "receiverview/desktop_eventhelper.h"

#include "connection/protocolconstants.h"
#include "core/ipv4text.h"
#include "core/loghub.h"
#include "core/mainwindowsettings.h"

#include <QMouseEvent>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QWidget>

#include <memory>

namespace
{
constexpr int kConnectWaitMs = 3000;
constexpr int kIdlePollMs = 5;
constexpr int kWriteWaitMs = 100;
constexpr int kCloseWaitMs = 100;

using namespace ReceiverTextCommand;

// The position is relative to the widget that received the event, so the same widget must be
// passed for its rectangle; another one would scale the point wrongly.
QPoint receiverPoint(QWidget *widget, QMouseEvent *event)
{
    return toReceiverSpace(event->localPos(), widget->rect());
}

// Log text of a command: its bytes as they go out.
QString logText(const QByteArray &message)
{
    return QString::fromUtf8(message);
}
} // namespace

desktop_eventhelper::desktop_eventhelper(QString ip) : m_ip(std::move(ip))
{
    setThreadName(QStringLiteral("kv-viewcommand"));
    LOG_DEBUG() << "desktop_eventhelper::desktop_eventhelper";
}

desktop_eventhelper::~desktop_eventhelper()
{
    // The body uses the queue, its lock and the address, so it has to end before these members go.
    stopThread();
    discardQueue();
}

TouchMoveThrottle &desktop_eventhelper::touchMoveThrottle()
{
    // Built at the first call and shared by every worker, so a new worker carries on with the
    // throttle state the previous one left.
    static TouchMoveThrottle throttle(TouchMoveThrottle::FirstMove::Dropped);
    return throttle;
}

void desktop_eventhelper::enqueue(const QByteArray &message, const QString &text)
{
    QMutexLocker lock(&m_queueLock);
    // The list holds raw pointers: from here the queue owns the message, until dequeueMessage or
    // discardQueue takes it.
    m_queue.append(new ByteMessage(message));
    if (!text.isEmpty()) {
        LOG_DEBUG() << text;
    }
}

void desktop_eventhelper::keySendEvent(int code)
{
    const QByteArray message = keyEvent(code);
    enqueue(message, QStringLiteral("desktop_eventhelper::keySendEvent:") + logText(message));
}

void desktop_eventhelper::sendKeyEvent(int code)
{
    const QByteArray message = keyEventFromMenu(code);
    enqueue(message, logText(message));
}

void desktop_eventhelper::sendTouchDown(QWidget *widget, QMouseEvent *event)
{
    const QByteArray message = mirrorTouchEvent(Press, receiverPoint(widget, event));
    enqueue(message, logText(message));
}

void desktop_eventhelper::sendTouchMove(QWidget *widget, QMouseEvent *event)
{
    // The throttle is read and written under the queue lock, as the move's
    // build and append are.
    QMutexLocker lock(&m_queueLock);
    // Asked before the message is built, so a move that is thinned out costs no mapping and no
    // allocation.
    if (!touchMoveThrottle().admit(Move)) {
        return;
    }
    // Appended directly: enqueue takes the same lock, which is not recursive, and would deadlock
    // here. Moves are also left out of the log this way.
    m_queue.append(new ByteMessage(mirrorTouchEvent(Move, receiverPoint(widget, event))));
}

void desktop_eventhelper::sendTouchUp(QWidget *widget, QMouseEvent *event)
{
    const QPoint pos = receiverPoint(widget, event);
    // The press went out as an ordinary touch for either button; only the release tells them
    // apart, and a long press takes the place of the Release message at the point where the button
    // came up.
    const QByteArray message =
        event->button() == Qt::RightButton ? touchLongPress(pos) : mirrorTouchEvent(Release, pos);
    enqueue(message, logText(message));
}

void desktop_eventhelper::sendPaintDown(QWidget *widget, QMouseEvent *event)
{
    // Paint messages pass no log text, so strokes are queued without a debug line.
    enqueue(paintMsg(Press, receiverPoint(widget, event)));
}

void desktop_eventhelper::sendPaintMove(QWidget *widget, QMouseEvent *event)
{
    enqueue(paintMsg(Move, receiverPoint(widget, event)));
}

void desktop_eventhelper::sendPaintUp(QWidget *widget, QMouseEvent *event)
{
    enqueue(paintMsg(Release, receiverPoint(widget, event)));
}

void desktop_eventhelper::sendPenStyle(int colour, int width)
{
    // An ARGB value with full alpha is negative as an int; the cast keeps its bits, so 0xFF000000
    // stays 0xFF000000.
    const QByteArray message = penStyle(static_cast<std::uint32_t>(colour), width);
    enqueue(message, logText(message));
}

void desktop_eventhelper::sendDrawMode(int mode)
{
    const QByteArray message = draw(mode);
    enqueue(message, logText(message));
}

void desktop_eventhelper::clearDraw()
{
    const QByteArray message = clear();
    enqueue(message, logText(message));
}

void desktop_eventhelper::sendInputContentEvent(QString text)
{
    // Typed text may be a password: the log carries its length only.
    enqueue(content(text),
            QStringLiteral("desktop_eventhelper::sendInputContentEvent: %1 characters")
                .arg(text.size()));
}

void desktop_eventhelper::sendStartTvMirror()
{
    const QByteArray message = tvMirrorStart(MainWindowSettings::isTvMirrorCrossNetworkMode());
    enqueue(message, logText(message));
}

void desktop_eventhelper::sendStopTvMirror()
{
    LOG_DEBUG() << "desktop_eventhelper::sendStopTvMirror";
    const QByteArray message = tvMirrorStop();
    enqueue(message, logText(message));
}

ByteMessage *desktop_eventhelper::dequeueMessage()
{
    QMutexLocker lock(&m_queueLock);
    // Null stands for an empty queue, which run reads as the moment to check for a stop.
    return m_queue.isEmpty() ? nullptr : m_queue.takeFirst();
}

QList<QByteArray> desktop_eventhelper::queuedMessages()
{
    // Copies the bytes under the lock, so the result stays valid after the worker has written and
    // freed the messages.
    QMutexLocker lock(&m_queueLock);
    QList<QByteArray> messages;
    for (const ByteMessage *message : qAsConst(m_queue)) {
        messages.append(message->data);
    }
    return messages;
}

void desktop_eventhelper::discardQueue()
{
    QMutexLocker lock(&m_queueLock);
    qDeleteAll(m_queue);
    m_queue.clear();
}

void desktop_eventhelper::run()
{
    // Created here, so the socket lives on the worker's thread.
    auto socket = std::make_unique<QTcpSocket>();
    const std::optional<QHostAddress> address = parseIpv4(m_ip);
    // An address that does not parse takes the same path as a failed connection: one log line, no
    // retry, and the queue is discarded below.
    if (!address || !ReceiverTextChannel::connectTo(*socket, *address, kConnectWaitMs, nullptr,
                                                    ProtocolConstants::kTextChannelPort)) {
        LOG_DEBUG() << "eventHelper Connect 8121 failed!";
    } else {
        // Turns off the delay that gathers small writes, since each command is only a few bytes
        // and should leave at once.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        for (;;) {
            std::unique_ptr<ByteMessage> message(dequeueMessage());
            if (!message) {
                // The stop is looked at only when the queue is empty, so commands queued before
                // it, such as a mirror stop, are still written first.
                if (!isThreadRunning()) {
                    break;
                }
                // A command that arrives while the worker is idle waits about this long at most
                // before it is picked up.
                QThread::msleep(kIdlePollMs);
                continue;
            }
            // Write errors go unseen: the message is done with either way.
            socket->write(message->data);
            socket->flush();
            // flush writes what the system accepts without blocking; the wait for the rest is
            // bounded, so a stalled receiver holds each pass for 100 ms at most.
            if (socket->bytesToWrite() > 0) {
                socket->waitForBytesWritten(kWriteWaitMs);
            }
        }
        // The receiver sees the channel close when the worker ends.
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            socket->waitForDisconnected(kCloseWaitMs);
        }
    }
    // Destroyed before run returns, on the thread that created it, as Qt requires of a socket.
    socket.reset();
    // Frees what was queued without a connection, or appended after the last empty check.
    discardQueue();
    LOG_DEBUG() << "desktop_event thread exit.";
}
