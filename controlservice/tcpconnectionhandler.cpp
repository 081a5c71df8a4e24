/*
 * Serves one accepted connection on its own thread, from taking the descriptor to freeing the
 * socket. The constructor starts the event loop, the queued descriptor gives the socket its
 * connection, and reads pass chunks to the request handler until a disconnect, a failed takeover
 * or the destructor calls quit(). run() then tears the socket down. The mutex lets other threads
 * query the address and the admission meanwhile.
 */
#include "controlservice/tcpconnectionhandler.h"

#include "controlservice/tcprequesthandler.h"
#include "core/loghub.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpSocket>

#include <exception>
#include <unistd.h>

tcpConnectionHandler::tcpConnectionHandler(tcprequesthandler *requestHandler)
    : QThread(nullptr), socket(new QTcpSocket), requestHandler(requestHandler)
{
    setObjectName(QStringLiteral("kv-control-conn"));
    // A QThread object belongs to its creator's thread by default; without this move the slots
    // would run on the listener's thread.
    moveToThread(this);
    socket->moveToThread(this);
    connect(socket, &QTcpSocket::readyRead, this, &tcpConnectionHandler::read);
    connect(socket, &QTcpSocket::disconnected, this, &tcpConnectionHandler::disconnectSocket);
    start(QThread::InheritPriority);
}

tcpConnectionHandler::~tcpConnectionHandler()
{
    LOG_DEBUG() << "tcpConnectionHandler::~tcpConnectionHandler"
                << " Begin" << this;
    {
        QMutexLocker lock(&mutex);
        if (socket) {
            disconnect(socket, &QTcpSocket::readyRead, this, &tcpConnectionHandler::read);
        }
    }
    // The lock is released by now: run() takes it on its way out, and holding it across wait()
    // would deadlock.
    quit();
    wait();
    // The thread has ended: a descriptor still pending will never be taken.
    const int pending = m_pendingDescriptor.exchange(-1);
    if (pending >= 0) {
        ::close(pending);
    }
    LOG_DEBUG() << "tcpConnectionHandler::~tcpConnectionHandler"
                << " Over" << this;
}

QString tcpConnectionHandler::peerAddress() const
{
    QMutexLocker lock(&mutex);
    return m_peerAddress;
}

void tcpConnectionHandler::setPendingDescriptor(tSocketDescriptor socketDescriptor)
{
    m_pendingDescriptor.store(socketDescriptor);
}

bool tcpConnectionHandler::isAuthenticated() const
{
    // The lock keeps run() from deleting the socket during the call.
    QMutexLocker lock(&mutex);
    return socket && requestHandler && !m_peerAddress.isEmpty() &&
           requestHandler->isAuthenticated(socket);
}

void tcpConnectionHandler::handleConnection(tSocketDescriptor socketDescriptor)
{
    busy = true;
    // Taken over from here on; a descriptor this handler was never handed
    // is served all the same.
    int pending = socketDescriptor;
    // Once cleared, the destructor no longer closes the number, which from here on is the socket's
    // or closed below.
    m_pendingDescriptor.compare_exchange_strong(pending, -1);
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite)) {
        LOG_ERROR() << "HttpConnectionHandler: cannot initialize socket:" << socket->errorString();
        // Nobody else will close the accepted descriptor, and this handler
        // can never serve it: end the loop so that the pool reclaims it.
        ::close(socketDescriptor);
        quit();
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    if (requestHandler) {
        requestHandler->resetHandler(socket);
    }
    {
        QMutexLocker lock(&mutex);
        m_peerAddress = socket->peerAddress().toString();
    }
    LOG_DEBUG() << "tcpConnectionHandler start";
}

void tcpConnectionHandler::read()
{
    // Held while handleMessage() runs and not recursive, so that call must not come back into a
    // method here that locks.
    QMutexLocker lock(&mutex);
    while (socket && socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->readAll();
        if (requestHandler) {
            requestHandler->handleMessage(socket, chunk);
        }
    }
}

void tcpConnectionHandler::disconnectSocket()
{
    QMutexLocker lock(&mutex);
    LOG_ERROR() << "tcpConnectionHandler::disconnectSocket"
                << "disconnect socket begin" << this;
    if (socket) {
        const QString address = socket->peerAddress().toString();
        if (requestHandler && !address.isEmpty()) {
            requestHandler->handleDisConnect(socket);
        }
    }
    LOG_ERROR() << "tcpConnectionHandler::disconnectSocket"
                << "disconnect socket over" << this;
    // The peer has gone: this handler will never serve anyone again.
    m_peerAddress.clear();
    quit();
}

void tcpConnectionHandler::run()
{
    try {
        exec();
    } catch (...) {
        LOG_ERROR() << "HttpConnectionHandler: an uncatched exception occured in the thread";
    }
    // peerAddress() locks the mutex itself, so this has to come before the lock below.
    if (requestHandler) {
        LOG_DEBUG() << this << " close " << peerAddress() << " " << requestHandler->port.load();
    }
    QMutexLocker lock(&mutex);
    LOG_DEBUG() << "tcpConnectionHandler run close begin" << this;
    const QString address = socket->peerAddress().toString();
    // close() below emits disconnected for a live connection; with the slot still connected,
    // disconnectSocket() would run at once and block on the mutex held here.
    disconnect(socket, &QTcpSocket::readyRead, this, &tcpConnectionHandler::read);
    disconnect(socket, &QTcpSocket::disconnected, this, &tcpConnectionHandler::disconnectSocket);
    // The address is still set when the loop was ended with the peer connected, for instance by
    // the destructor; the request handler then learns of the end here.
    if (requestHandler && !address.isEmpty()) {
        requestHandler->handleDisConnect(socket);
    }
    socket->close();
    delete socket;
    socket = nullptr;
    m_peerAddress.clear();
    // Set after the teardown, because the pool may delete the handler as soon as this is false;
    // the destructor still waits for the thread.
    busy = false;
    LOG_DEBUG() << "tcpConnectionHandler run close over" << this;
}
