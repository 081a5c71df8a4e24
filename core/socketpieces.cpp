/*
 * Holds both Qt's read buffer and each read to one 64 KiB piece.
 */
#include "core/socketpieces.h"

#include <QAbstractSocket>

namespace SocketPieces
{

void bound(QAbstractSocket *socket)
{
    socket->setReadBufferSize(kPieceBytes);
}

QByteArray take(QAbstractSocket *socket)
{
    return socket->read(kPieceBytes);
}

} // namespace SocketPieces
