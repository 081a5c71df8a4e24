#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>

class QTcpSocket;

// What the local control service does with the bytes of its connections.
// One object serves every connection: its operations are called from each
// connection's own thread at once, so a subclass guards its own state. The
// socket belongs to the calling connection's thread and stays valid for the
// length of the call. The base logs each call to Qt's debug output only.
class tcprequesthandler : public QObject
{
    Q_OBJECT
public:
    explicit tcprequesthandler(QObject *parent = nullptr);

    // One chunk of bytes as one read delivered it: never joined or split.
    virtual void handleMessage(QTcpSocket *socket, QByteArray data);
    // A connection has just taken over this socket.
    virtual void resetHandler(QTcpSocket *socket);
    // The connection of this socket has ended or is ending; the socket still
    // names its peer.
    virtual void handleDisConnect(QTcpSocket *socket);
    // Whether the peer of this socket has proved itself (the base: never).
    // The pool asks from the listener's thread: guard what it reads.
    virtual bool isAuthenticated(QTcpSocket *socket) const;

    // The port of the server's last listen(), written by the server's thread.
    std::atomic<int> port{0};
};
