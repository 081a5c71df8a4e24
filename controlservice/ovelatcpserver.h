#pragma once

#include "controlservice/tcpconnectionhandler.h"

#include <QString>
#include <QTcpServer>

class tcpconnectionhandlerpool;
class tcprequesthandler;

// The listener of the local control service: every accepted connection gets
// a handler (a thread of its own) from the pool, and every chunk it reads
// goes to the one request handler. The service drives the client without
// any login, so it listens on 127.0.0.1 only: programs on this PC reach it,
// other machines do not.
//
// Lives on the thread that creates it, which needs an event loop (accepts
// and the pool's clean-up timer); every operation belongs to that thread.
// The request handler is not owned and must outlive the server.
class OvelaTCPServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit OvelaTCPServer(tcprequesthandler *requestHandler);
    // Stops listening and frees the pool with every handler.
    ~OvelaTCPServer() override;

    // A pool that exists already keeps the handler it was made with.
    void setRequestHandler(tcprequesthandler *requestHandler);
    // Makes the pool (once), writes the port into the request handler and
    // listens on 127.0.0.1:port; the outcome is logged at Debug and read
    // from isListening(). Port 0 takes a free port (serverPort()).
    void listen(int port);
    // Stops listening and frees the pool with every handler.
    void close();
    void deleteHandlers(QString address);
    void forceCleanup();

    // Null before the first listen() and after close().
    tcpconnectionhandlerpool *connectionPool() const { return pool; }

signals:
    void handleConnection(tSocketDescriptor socketDescriptor);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    tcprequesthandler *requestHandler = nullptr;
    tcpconnectionhandlerpool *pool = nullptr;
    int port = 0;
};
