/*
 * Owns the connection handlers and decides when each is deleted: on a timer once its connection
 * has ended, by address, or when too many unadmitted ones share an address. The listener adds a
 * handler, then applies the limit before the descriptor is delivered. The mutex guards the list;
 * each delete waits for that handler's thread.
 */
#include "controlservice/tcpconnectionhandlerpool.h"

#include "controlservice/tcpconnectionhandler.h"
#include "core/loghub.h"

#include <QDebug>
#include <QMap>
#include <QMutexLocker>

tcpconnectionhandlerpool::tcpconnectionhandlerpool(tcprequesthandler *requestHandler)
    : QObject(nullptr), requestHandler(requestHandler)
{
    cleanupTimer.setInterval(kCleanupIntervalMs);
    connect(&cleanupTimer, &QTimer::timeout, this, [this] { cleanup(); });
    cleanupTimer.start();
}

tcpconnectionhandlerpool::~tcpconnectionhandlerpool()
{
    cleanupTimer.stop();
    QList<tcpConnectionHandler *> doomed;
    {
        QMutexLocker lock(&mutex);
        // Emptied under the lock, deleted outside it, so that the mutex is not held while the
        // threads end.
        doomed.swap(handlers);
    }
    qDeleteAll(doomed);
    LOG_DEBUG() << "HttpConnectionHandlerPool destroyed";
}

tcpConnectionHandler *tcpconnectionhandlerpool::newConnectionHandler()
{
    QMutexLocker lock(&mutex);
    auto *handler = new tcpConnectionHandler(requestHandler);
    // Busy before it has a connection; otherwise a clean-up tick could delete it before its
    // descriptor arrives.
    handler->setBusy();
    handlers.append(handler);
    return handler;
}

void tcpconnectionhandlerpool::limitHandlersPerAddress()
{
    QMutexLocker lock(&mutex);
    // All local programs share 127.0.0.1: counting admitted connections
    // would let a few that never show the token push out the controller.
    struct Entry {
        tcpConnectionHandler *handler;
        QString address;
    };
    QList<Entry> unproven;
    QMap<QString, int> counts;
    for (tcpConnectionHandler *handler : qAsConst(handlers)) {
        if (!handler->isAuthenticated()) {
            // Read once and kept: the handler's thread may clear its address at any moment, and
            // count and choice below must agree.
            const QString address = handler->peerAddress();
            unproven.append({handler, address});
            ++counts[address];
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // With five, the oldest goes and four stay; with six, five stay until the next call.
        if (it.value() <= kHandlersPerAddress) {
            continue;
        }
        for (const Entry &entry : qAsConst(unproven)) {
            if (entry.address == it.key()) {
                handlers.removeOne(entry.handler);
                delete entry.handler;
                break;
            }
        }
    }
}

void tcpconnectionhandlerpool::cleanup(bool force)
{
    QMutexLocker lock(&mutex);
    for (int i = 0; i < handlers.size(); ++i) {
        if (force || !handlers.at(i)->isBusy()) {
            delete handlers.takeAt(i);
            return;
        }
    }
}

void tcpconnectionhandlerpool::deleteHandlers(QString address)
{
    QMutexLocker lock(&mutex);
    // No step after a removal, as the next handler has moved to index i.
    for (int i = 0; i < handlers.size();) {
        if (handlers.at(i)->peerAddress() == address) {
            LOG_INFO() << "delete handler " << address;
            delete handlers.takeAt(i);
        } else {
            ++i;
        }
    }
}

int tcpconnectionhandlerpool::handlerCount() const
{
    QMutexLocker lock(&mutex);
    return handlers.size();
}
