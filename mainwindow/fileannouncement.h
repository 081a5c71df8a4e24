#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QTcpSocket;

// Tells the receiver on its text channel where to fetch a shared file: the
// auth line, a pause the receiver needs to take it, then the announcement.
// Every step runs from the window's event loop (the connection, the pause
// and the writes are signals and timers), so the window keeps hearing its
// receiver and its person meanwhile. finished() comes once: true when both
// lines were written to the socket (it sends them from the loop while the
// object lives), false when the channel could not be
// reached within the connect wait or failed before.
//
// Nothing is read: what the receiver says on this channel waits in the
// kernel, one chunk at most in the socket.
class FileAnnouncement : public QObject
{
    Q_OBJECT

public:
    struct Timings {
        int connectWaitMs = 4000;
        int afterAuthMs = 200;
    };

    FileAnnouncement(QByteArray auth, QByteArray announcement, QObject *parent = nullptr);
    FileAnnouncement(QByteArray auth, QByteArray announcement, Timings timings,
                     QObject *parent = nullptr);
    void start(const QHostAddress &address, quint16 port = 8121);

signals:
    void authSent();
    void finished(bool announced);

private:
    void onConnected();
    void sendAnnouncement();
    void finish(bool announced);

    QByteArray m_auth;
    QByteArray m_announcement;
    Timings m_timings;
    QTcpSocket *m_socket = nullptr;
    QTimer m_connectWait;
    QTimer m_pause;
    bool m_finished = false;
};
