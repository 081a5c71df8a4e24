/*
 * Serves as a do-nothing base for connection handling: bytes and socket takeovers are ignored, a
 * disconnect leaves one debug line, and nobody counts as authenticated until a subclass overrides
 * that.
 */
#include "controlservice/tcprequesthandler.h"

#include "core/loghub.h"

#include <QDebug>

tcprequesthandler::tcprequesthandler(QObject *parent) : QObject(parent) {}

void tcprequesthandler::handleMessage(QTcpSocket *socket, QByteArray data)
{
    Q_UNUSED(socket)
    Q_UNUSED(data)
}

void tcprequesthandler::resetHandler(QTcpSocket *socket)
{
    Q_UNUSED(socket)
}

void tcprequesthandler::handleDisConnect(QTcpSocket *socket)
{
    Q_UNUSED(socket)
    LOG_DEBUG() << "handleDisConnect";
}

bool tcprequesthandler::isAuthenticated(QTcpSocket *socket) const
{
    Q_UNUSED(socket)
    return false;
}
