#pragma once

#include "receiverview/airplay/rtsprequest.h"
#include "receiverview/airplay/rtspresponse.h"
#include "receiverview/airplay/sessionlogger.h"

#include <memory>

// The built-in receiver's request server: one thread that accepts IPv4 TCP
// connections into a fixed number of slots, reads their requests and sends
// back what the request callback answers. Every callback, read, parse and
// send happens on that thread, so requests of all connections are handled
// one at a time.
//
// Each pass waits in poll() for at most 1005 ms on the listening socket
// (only while a slot is free; otherwise new connections wait in the backlog)
// and on every open connection, then accepts at most one connection and
// reads up to 1024 bytes from each readable one. A parse error removes its
// connection without a response and writes one warning to the client's log.
// Sends never raise SIGPIPE and wait at most 5 s for room each time before
// they count as failed; a failed send drops the rest of that response only.
struct HttpdCallbacks {
    // Handed back to conn_init.
    void *opaque;
    // A connection was accepted: the local and remote IPv4 addresses, 4 bytes
    // each in network order. Returns the connection's state, handed to the
    // two others; none closes the connection again at once.
    void *(*conn_init)(void *opaque, const unsigned char *local, int localLength,
                       const unsigned char *remote, int remoteLength);
    // One complete request (valid during the call). Returns a response,
    // which the server sends and destroys, or none: nothing is sent.
    RtspResponse *(*conn_request)(void *connection, RtspRequest *request);
    // The connection is being removed: free its state.
    void (*conn_destroy)(void *connection);
};

struct httpd;

// The logger is shared and must outlive the server; the callbacks are
// copied. Returns none when memory runs out or without a slot.
httpd *httpd_create(SessionLogger *logger, const HttpdCallbacks *callbacks, int maxConnections);
// Stops the server first. Never call from one of its callbacks.
void httpd_destroy(httpd *server);

// Listens on `address` (a dotted quad; none: every local address) and
// *port (0: one the system picks; the bound port is written back), then
// starts the server thread. Returns 1 when started; 0 when it was started
// already (and not stopped since); -1 when the address is not a dotted quad
// or the socket could not be made or bound; -2 when listening failed.
int httpd_start(httpd *server, unsigned short *port, const char *address = nullptr);
// Asks the thread to end and joins it; every open connection is removed
// (destroy callbacks included) and the port is closed. Idempotent. Called
// from a callback it only asks: the thread ends after the current pass.
void httpd_stop(httpd *server);
// 1 while the server thread serves; 0 before start, after a stop, and after
// the thread ended on its own (a poll or accept failure it cannot survive).
int httpd_is_running(httpd *server);

struct HttpdDeleter {
    void operator()(httpd *server) const { httpd_destroy(server); }
};
using HttpdPtr = std::unique_ptr<httpd, HttpdDeleter>;
