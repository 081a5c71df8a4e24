#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

class tcpConnectionHandler;
class tcprequesthandler;

// The connection handlers of the local control service, in creation order.
// It owns them, keeps at most four whose peer has not shown the token per
// peer address (a fifth is dropped, oldest first, at the next accepted
// connection; admitted ones never count and are never dropped) and reclaims
// one handler whose connection has ended every 1000 ms.
//
// Lives on the listener's thread, which needs an event loop for the
// clean-up timer; every operation runs there. Deleting a handler blocks that
// thread until the handler's own thread has ended.
class tcpconnectionhandlerpool : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCleanupIntervalMs = 1000;
    // More unadmitted handlers than this of one address are too many.
    static constexpr int kHandlersPerAddress = 4;

    explicit tcpconnectionhandlerpool(tcprequesthandler *requestHandler);
    ~tcpconnectionhandlerpool() override;

    // A new busy handler for the pool's request handler, appended to the list.
    tcpConnectionHandler *newConnectionHandler();
    // For every address text held by five or more handlers whose peer is
    // not admitted, in ascending order of the text, deletes the first
    // (oldest) of those: one per text. Handlers without a connection count
    // under the empty text.
    void limitHandlersPerAddress();
    // Deletes every handler of this peer address, with one Info line each.
    void deleteHandlers(QString address);
    int handlerCount() const;

public slots:
    // Deletes the first handler that is not busy (force: the first handler),
    // at most one a call.
    void cleanup(bool force = false);

private:
    tcprequesthandler *requestHandler = nullptr;
    QList<tcpConnectionHandler *> handlers;
    QTimer cleanupTimer;
    mutable QMutex mutex;
};
