#include "tests/support/socketflood.h"

#include <QTcpSocket>

void SocketFlood::start(QTcpSocket *socket, const QByteArray &pattern, qint64 limitBytes)
{
    stop();
    if (!socket || pattern.isEmpty()) {
        return;
    }
    m_chunk.clear();
    while (m_chunk.size() < kChunk) {
        m_chunk += pattern;
    }
    m_limit = m_flooded.load() + limitBytes;
    m_socket = socket;
    connect(socket, &QTcpSocket::bytesWritten, this, &SocketFlood::topUp);
    topUp();
}

void SocketFlood::stop()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
    }
    m_socket = nullptr;
    m_chunk.clear();
}

void SocketFlood::topUp()
{
    if (!m_socket || m_chunk.isEmpty() || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    while (m_socket->bytesToWrite() < kQueued && m_flooded.load() < m_limit) {
        const qint64 written = m_socket->write(m_chunk);
        if (written <= 0) {
            return;
        }
        m_flooded += written;
    }
}
