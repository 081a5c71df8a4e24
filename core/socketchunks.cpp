/*
 * Caps the socket's read buffer, one stream read and one datagram by the same constant, so a
 * single call hands on at most 64 KiB.
 */
#include "core/socketchunks.h"

#include <QAbstractSocket>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace SocketChunks
{

void bound(QAbstractSocket *socket)
{
    socket->setReadBufferSize(kChunkBytes);
}

QByteArray take(QAbstractSocket *socket)
{
    return socket->read(kChunkBytes);
}

bool takeDatagram(QUdpSocket *socket, QByteArray *datagram, QHostAddress *sender)
{
    // When nothing is waiting, both outputs keep their old values.
    if (!socket->hasPendingDatagrams()) {
        return false;
    }
    const QNetworkDatagram taken = socket->receiveDatagram(kChunkBytes);
    *datagram = taken.data();
    *sender = taken.senderAddress();
    return true;
}

} // namespace SocketChunks
