#pragma once

#include <functional>

class QAbstractSocket;

// Waits on a socket that its worker's stop may cut short: the worker's stop
// is then heard within a slice of the wait, not at its end.
namespace SocketWaits
{
constexpr int kSliceMs = 50;

// Waits up to timeoutMs for a connection that connectToHost() began, asking
// keepWaiting() every slice; true once it is made. When the time is up or
// keepWaiting() says no, the attempt is abandoned (the socket aborted).
// Qt's own wait cannot be sliced: a wait that times out abandons the
// attempt. Runs on the socket's thread.
bool connected(QAbstractSocket *socket, int timeoutMs, const std::function<bool()> &keepWaiting);
} // namespace SocketWaits
