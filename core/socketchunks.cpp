#include "core/socketchunks.h"

#include <QAbstractSocket>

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

} // namespace SocketChunks
