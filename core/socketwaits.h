#pragma once

#include <QtGlobal>

#include <functional>

class QAbstractSocket;
class QHostAddress;

// Waits on a socket that its worker's stop may cut short: the worker's stop
// is then heard within a slice of the wait, not at its end.
namespace SocketWaits
{
constexpr int kSliceMs = 50;

// Connects `socket` to address:port within timeoutMs, asking keepWaiting()
// every slice; true once connected. When the time is up, the peer refuses
// or keepWaiting() says no, the attempt is abandoned and the socket left
// unconnected. Qt's own wait can neither be sliced (a wait that times out
// abandons the attempt) nor watched from outside (it names no descriptor
// before the connection is made), so the connection is made here and
// handed to the socket. Runs on the socket's thread.
bool connectTo(QAbstractSocket *socket, const QHostAddress &address, quint16 port, int timeoutMs,
               const std::function<bool()> &keepWaiting);
// Waits up to timeoutMs for bytes to read on a connected socket, asking
// keepWaiting() every slice; true once some are there. Runs on the socket's
// thread.
bool readable(QAbstractSocket *socket, int timeoutMs, const std::function<bool()> &keepWaiting);
} // namespace SocketWaits
