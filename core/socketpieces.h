#pragma once

#include <QByteArray>

class QAbstractSocket;

// A peer's unframed stream, read in bounded pieces: the socket holds at most
// one piece, and what the peer sends beyond it waits in the kernel, where
// TCP's window stops the peer. A receiver that writes without end then costs
// neither memory nor a queue of text in front of its reader.
namespace SocketPieces
{
constexpr int kPieceBytes = 64 * 1024;

// Caps what the socket takes in from the kernel to one piece.
void bound(QAbstractSocket *socket);
// The next piece of what the socket holds: at most kPieceBytes, empty when
// it holds nothing.
QByteArray take(QAbstractSocket *socket);
} // namespace SocketPieces
