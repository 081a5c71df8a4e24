#pragma once

#include "localservers/httpserver/httpcontext.h"
#include "localservers/httpserver/httprequesthead.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// One accepted connection and the request read from it. Owned by the worker
// thread that serves it; cleared before each request.
struct mg_connection {
    mg_context *ctx = nullptr;
    mg_socket client;

    HttpRequestHead head;
    bool request_known = false; // the log may name method and URI
    std::string uri;            // decoded and tidied, without the query
    std::optional<std::string> query;
    std::string body; // bytes that came with the head
    std::string remote_user;

    int status_code = -1;
    time_t birth_time = 0;
    uint64_t num_bytes_sent = 0;
};

// How long a response may wait for the peer to take more bytes.
constexpr std::chrono::seconds kSendStallLimit{60};

// Receives into `buffer` what is there, waiting until `deadline` at most.
// Returns the byte count, 0 when the peer closed, -1 on failure, time-out or
// a stop of the server.
ssize_t conn_recv(mg_connection *conn, char *buffer, size_t size,
                  std::chrono::steady_clock::time_point deadline);

// Sends every byte (MSG_NOSIGNAL, so a peer that is gone never raises
// SIGPIPE). False when the peer is gone, the server stops, or 60 s pass
// without progress.
bool conn_write(mg_connection *conn, const void *data, size_t length);
bool conn_write(mg_connection *conn, const std::string &text);

// Sends `length` bytes of the open file from `offset` with sendfile(); the
// calling thread keeps SIGPIPE blocked, and a SIGPIPE raised meanwhile is
// taken back. Adds what went out to `sent`; false when it ended early.
bool conn_sendfile(mg_connection *conn, int fd, off_t offset, uint64_t length, uint64_t *sent);

// Shuts the sending side, drains what the peer still sends without waiting,
// then closes, so that the peer sees every byte before the close.
void close_socket_gracefully(int fd);
