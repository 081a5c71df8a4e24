#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpSocket;
class tcprequesthandler;

// The socket descriptor of an accepted connection, as it travels through a
// queued signal to the connection's thread.
typedef int tSocketDescriptor;

// One accepted connection of the local control service, on a thread and
// event loop of its own: the handler object and its socket live on that
// thread, so handleConnection(), read() and disconnectSocket() run there.
// Every chunk that a read delivers goes to the shared request handler (none:
// the bytes are read and dropped).
//
// Made and deleted by the pool, on the listener's thread; the destructor
// ends the event loop and waits for the thread. A handler serves one
// connection only: when the peer goes, or when the descriptor cannot be
// taken over, its loop ends at once and its address is cleared, so the pool
// reclaims it and no longer counts it against the address. Busy from the
// moment the pool hands it out until its loop has ended. A descriptor it was
// handed but never took over (deleted before its queued slot ran) is closed
// by the destructor, so no accepted connection stays open unserved.
class tcpConnectionHandler : public QThread
{
    Q_OBJECT
public:
    explicit tcpConnectionHandler(tcprequesthandler *requestHandler);
    ~tcpConnectionHandler() override;

    bool isBusy() const { return busy; }
    void setBusy() { busy = true; }
    // The accepted descriptor that handleConnection() is about to take
    // over. Until it does, the handler owns it: deleted first, it closes it.
    void setPendingDescriptor(tSocketDescriptor socketDescriptor);
    // Whether the request handler has admitted this connection's peer. Any
    // thread.
    bool isAuthenticated() const;
    // The peer's address as text: empty before the socket was taken over and
    // after the connection has ended. Any thread.
    QString peerAddress() const;

public slots:
    void handleConnection(tSocketDescriptor socketDescriptor);
    void disconnectSocket();

private slots:
    void read();

protected:
    void run() override;

private:
    QString m_peerAddress;
    QTcpSocket *socket = nullptr;
    // Serialises read(), disconnectSocket(), the end of run() and the
    // address.
    mutable QMutex mutex;
    tcprequesthandler *requestHandler = nullptr;
    std::atomic<bool> busy{false};
    std::atomic<int> m_pendingDescriptor{-1};
};
