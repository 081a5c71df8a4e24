#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct mg_connection;

// What the file system says of a path.
struct FileFacts {
    bool is_directory = false;
    uint64_t size = 0;
    time_t modified = 0; // last write, seconds since 1970
};

// stat() of the path; false when it cannot be read.
bool read_file_facts(const std::string &path, FileFacts *facts);

// An error response with the body "Error <status>: <reason>\n" followed by the
// detail (511 bytes at most; none for 1xx, 204 and 304). The first part goes
// to the log. `extraHeaders` are whole header lines ("Name: value\r\n").
void send_http_error(mg_connection *conn, int status, const char *reason,
                     const std::string &extraHeaders, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));

// The Digest challenge (401, no body), with the current time as the nonce.
void send_authorization_request(mg_connection *conn);

// Sends the file at `path` (opened without following a symlink), whole or the
// requested byte range; HEAD gets the head alone. `typePath` names the file
// for its Content-Type.
void send_file(mg_connection *conn, const std::string &path, const std::string &typePath);

// Appends the request's line to the access log, when one is open.
void log_access(mg_connection *conn);
