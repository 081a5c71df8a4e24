#include "controlservice/ovelatcpserver.h"

#include "controlservice/tcpconnectionhandlerpool.h"
#include "controlservice/tcprequesthandler.h"
#include "core/loghub.h"

#include <QHostAddress>
#include <QMetaType>

OvelaTCPServer::OvelaTCPServer(tcprequesthandler *requestHandler)
    : QTcpServer(nullptr), requestHandler(requestHandler)
{
    qRegisterMetaType<tSocketDescriptor>("tSocketDescriptor");
}

OvelaTCPServer::~OvelaTCPServer()
{
    close();
}

void OvelaTCPServer::setRequestHandler(tcprequesthandler *handler)
{
    requestHandler = handler;
}

void OvelaTCPServer::listen(int listenPort)
{
    port = listenPort;
    if (!pool) {
        pool = new tcpconnectionhandlerpool(requestHandler);
    }
    if (requestHandler) {
        requestHandler->port = port;
    }
    // A server that listens already stays on its old port: that is no bind.
    if (QTcpServer::listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) {
        LOG_DEBUG().noquote() << QStringLiteral("HttpListener: Listening on port %1").arg(port);
    } else {
        LOG_DEBUG().noquote() << QStringLiteral("HttpListener: Cannot bind on port %1: %2")
                                     .arg(port)
                                     .arg(errorString());
    }
}

void OvelaTCPServer::close()
{
    QTcpServer::close();
    delete pool;
    pool = nullptr;
}

void OvelaTCPServer::deleteHandlers(QString address)
{
    if (pool) {
        pool->deleteHandlers(address);
    }
}

void OvelaTCPServer::forceCleanup()
{
    if (pool) {
        pool->cleanup(true);
    }
}

void OvelaTCPServer::incomingConnection(qintptr socketDescriptor)
{
    // listen() made the pool; only close() frees it, and that stops accepting.
    tcpConnectionHandler *handler = pool->newConnectionHandler();
    // Should the limit below delete this handler before its queued slot
    // runs, the handler closes the descriptor instead of leaking it.
    handler->setPendingDescriptor(tSocketDescriptor(socketDescriptor));
    // Before the handler takes its socket, so that the new connection always
    // counts under the empty address and never against its own peer's.
    pool->limitHandlersPerAddress();
    connect(this, &OvelaTCPServer::handleConnection, handler,
            &tcpConnectionHandler::handleConnection);
    emit handleConnection(tSocketDescriptor(socketDescriptor));
    disconnect(this, &OvelaTCPServer::handleConnection, handler,
               &tcpConnectionHandler::handleConnection);
}
