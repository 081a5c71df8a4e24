#pragma once

#include <QByteArray>

class QAbstractSocket;
class QHostAddress;
class QUdpSocket;

// A peer's unframed stream, read in bounded chunks: the socket holds at most
// one chunk, and what the peer sends beyond it waits in the kernel, where
// TCP's window stops the peer. A receiver that writes without end then costs
// neither memory nor a queue of text in front of its reader.
namespace SocketChunks
{
constexpr int kChunkBytes = 64 * 1024;

// Caps what the socket takes in from the kernel to one chunk.
void bound(QAbstractSocket *socket);
// The next chunk of what the socket holds: at most kChunkBytes, empty when
// it holds nothing.
QByteArray take(QAbstractSocket *socket);
// The next datagram the socket holds (at most kChunkBytes of it, the rest of
// a longer one dropped) and its sender; false when none is waiting. A worker
// that polls takes a bounded number a round: the kernel's receive buffer
// holds the rest, and drops what it cannot hold.
bool takeDatagram(QUdpSocket *socket, QByteArray *datagram, QHostAddress *sender);
} // namespace SocketChunks
