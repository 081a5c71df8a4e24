/*
 * Sends two byte strings over one TCP connection, each step set off by a signal. start() begins
 * the connection, its success writes the first string and starts a pause, and the end of the pause
 * writes the second. A timeout, a socket error and success all end in finish(), which lets only
 * the first outcome through.
 */
#include "mainwindow/fileannouncement.h"

#include "core/socketchunks.h"

#include <QTcpSocket>

FileAnnouncement::FileAnnouncement(QByteArray auth, QByteArray announcement, QObject *parent)
    : FileAnnouncement(std::move(auth), std::move(announcement), Timings(), parent)
{
}

FileAnnouncement::FileAnnouncement(QByteArray auth, QByteArray announcement, Timings timings,
                                   QObject *parent)
    : QObject(parent), m_auth(std::move(auth)), m_announcement(std::move(announcement)),
      m_timings(timings), m_socket(new QTcpSocket(this))
{
    SocketChunks::bound(m_socket);
    m_connectWait.setSingleShot(true);
    m_pause.setSingleShot(true);
    connect(&m_connectWait, &QTimer::timeout, this, [this] { finish(false); });
    connect(&m_pause, &QTimer::timeout, this, &FileAnnouncement::sendAnnouncement);
    connect(m_socket, &QTcpSocket::connected, this, &FileAnnouncement::onConnected);
    // Refused, unreachable, or closed by the receiver before the second line.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] { finish(false); });
}

void FileAnnouncement::start(const QHostAddress &address, quint16 port)
{
    m_connectWait.start(m_timings.connectWaitMs);
    m_socket->connectToHost(address, port, QIODevice::ReadWrite);
}

void FileAnnouncement::onConnected()
{
    // The wait covers the connection alone. Left running, a connection made after 3900 ms would be
    // aborted at 4000, before its 200 ms pause ends.
    m_connectWait.stop();
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->write(m_auth);
    emit authSent();
    m_pause.start(m_timings.afterAuthMs);
}

void FileAnnouncement::sendAnnouncement()
{
    m_socket->write(m_announcement);
    finish(true);
}

void FileAnnouncement::finish(bool announced)
{
    if (m_finished) {
        return;
    }
    // Set before abort() and the signal, so nothing they trigger can report a second outcome.
    m_finished = true;
    m_connectWait.stop();
    m_pause.stop();
    if (!announced) {
        m_socket->abort();
    }
    emit finished(announced);
}
