#pragma once

#include "controlservice/tcprequesthandler.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

class ApiMessageHandler;

// The request handler of the local control service: one ApiMessageHandler
// per connection, made on the connection's thread when it takes over its
// socket and released when the connection ends.
//
// The service drives the client, and any process on the PC (a web page
// too) can reach a loopback port, so only a peer that shows the service's
// token gets in: a random 128-bit value in hexadecimal, written at
// construction to kTokenFileName in the user's runtime folder (owner-only
// from its first byte) and removed by the destructor, or on any other end
// of the process that can be caught (ExitCleanup). A second copy replaces
// the file with its own; then only that copy removes it (the destructor
// checks the token, ExitCleanup the inode). A local program reads it there
// and sends {"token":"<hex>"} as its first line.
//
// Construct on the GUI thread: it makes the controller there. The three
// operations run on the connections' threads; the map of handlers is
// guarded by one mutex.
class ApiMessageHandlers : public tcprequesthandler
{
    Q_OBJECT
public:
    static constexpr const char *kTokenFileName = "kivrun-control.token";

    ApiMessageHandlers();
    ~ApiMessageHandlers() override;

    void handleMessage(QTcpSocket *socket, QByteArray data) override;
    void resetHandler(QTcpSocket *socket) override;
    void handleDisConnect(QTcpSocket *socket) override;
    bool isAuthenticated(QTcpSocket *socket) const override;

    // Where the token lies; empty when it could not be written (then no
    // peer gets in).
    QString tokenFilePath() const { return m_tokenPath; }
    int handlerCount() const;

private:
    ApiMessageHandler *handlerFor(QTcpSocket *socket);
    void writeTokenFile();

    QHash<QTcpSocket *, ApiMessageHandler *> handlers;
    mutable QMutex mutex;
    QByteArray m_token;
    QString m_tokenPath;
    int m_tokenSlot = -1;
};
