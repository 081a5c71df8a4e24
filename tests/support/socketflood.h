#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <limits>

class QTcpSocket;

// Writes a pattern over and over to one connected socket, as fast as the
// peer takes it (the socket's queue kept about a megabyte full), until
// stop() or `limitBytes` went out. What else is written to the socket (a
// fake's answers) goes in between. Lives on the socket's thread; the count
// may be read from any thread.
class SocketFlood : public QObject
{
public:
    explicit SocketFlood(QObject *parent = nullptr) : QObject(parent) {}

    void start(QTcpSocket *socket, const QByteArray &pattern,
               qint64 limitBytes = std::numeric_limits<qint64>::max());
    void stop();
    qint64 floodedBytes() const { return m_flooded.load(); }

private:
    void topUp();

    static constexpr int kChunk = 256 * 1024;
    static constexpr qint64 kQueued = 1024 * 1024;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_chunk;
    qint64 m_limit = 0;
    std::atomic<qint64> m_flooded{0};
};
