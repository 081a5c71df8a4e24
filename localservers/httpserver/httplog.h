#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

struct mg_context;
struct mg_connection;

// Writes one diagnostic line to the context's error destination:
//   "[%010lu] [error] [client %s] " time, client address (0.0.0.0 without a
//   connection), then "%s %s: " method and URI once the request line is known,
//   then the message (formatted into 512 bytes and cut there) and a line feed.
// The line is escaped as StdoutLines escapes (control bytes, C1 controls and
// "\\") and written without waiting: what the destination cannot take at
// once (a full pipe) is dropped. Any thread; lines of different threads
// never mix within a line.
void cry(mg_context *ctx, const mg_connection *conn, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// printf into at most `limit` - 1 bytes. A formatting error logs "vsnprintf
// error" and gives empty text; a longer result is cut and logged as
// "truncating vsnprintf buffer: [...]" with its first 200 characters.
std::string bounded_format(mg_context *ctx, const mg_connection *conn, size_t limit,
                           const char *fmt, ...) __attribute__((format(printf, 4, 5)));
std::string bounded_vformat(mg_context *ctx, const mg_connection *conn, size_t limit,
                            const char *fmt, va_list args);
