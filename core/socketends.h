#pragma once

#include <QtGlobal>

#include <functional>

class QAbstractSocket;

// How a connection of ours ends when its peer may no longer be there.
namespace SocketEnds
{
// What a goodbye gives a path that does not move any more.
constexpr int kStallMs = 200;

// Resets the connection (SO_LINGER 0, then abort): the peer gets a reset,
// never the part of a message that the kernel still held, and the kernel
// keeps nothing queued for a peer that is gone. Safe in any socket state.
void reset(QAbstractSocket *socket);

// Bytes the kernel still holds to send on the socket's descriptor; 0 when
// there is no descriptor or it cannot be read.
qint64 kernelUnsent(const QAbstractSocket *socket);

// What drain() waits for: Qt's buffer handed to the kernel, or the kernel's
// queue taken by the peer as well.
enum class Until { HandedToKernel, TakenByPeer };

// Waits until what the socket holds to send has gone (as far as `until`
// says), for at most `boundMs`, and gives up sooner once nothing of it has
// gone for kStallMs: on a live path the bytes leave as fast as the peer
// takes them, on a dead one the wait is short. `eachPass` runs between the
// looks (reading what the peer sends meanwhile, say). True when all went.
// Runs on the socket's thread.
bool drain(QAbstractSocket *socket, int boundMs, Until until,
           const std::function<void()> &eachPass = {});
} // namespace SocketEnds
