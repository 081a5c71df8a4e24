/*
 * Formats text into bounded buffers and writes diagnostic lines to the context's error log. The
 * bounded formatters report errors and cuts through cry, which formats into its own fixed buffer
 * and does not call them back, so reporting cannot recurse.
 */
#include "localservers/httpserver/httplog.h"

#include "localservers/httpserver/httpconnection.h"
#include "localservers/httpserver/httpcontext.h"
#include "localservers/httpserver/stdoutlines.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace
{

constexpr size_t kLogMessageSize = 512;

std::string client_address(const mg_connection *conn)
{
    // Stays as it is when there is no connection.
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    if (conn != nullptr) {
        inet_ntop(AF_INET, &conn->client.remote.sin_addr, text, sizeof(text));
    }
    return text;
}

} // namespace

std::string bounded_vformat(mg_context *ctx, const mg_connection *conn, size_t limit,
                            const char *fmt, va_list args)
{
    std::string text(limit, '\0');
    const int length = vsnprintf(text.data(), limit, fmt, args);
    if (length < 0) {
        cry(ctx, conn, "%s", "vsnprintf error");
        return std::string();
    }
    // vsnprintf returns the full length the text needed, and the ending zero takes one byte: with
    // a limit of 8, eight characters are already too long and seven are kept.
    if (static_cast<size_t>(length) >= limit) {
        text.resize(limit > 0 ? limit - 1 : 0);
        cry(ctx, conn, "truncating vsnprintf buffer: [%.*s]", 200, text.c_str());
        return text;
    }
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string bounded_format(mg_context *ctx, const mg_connection *conn, size_t limit,
                           const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = bounded_vformat(ctx, conn, limit, fmt, args);
    va_end(args);
    return text;
}

void cry(mg_context *ctx, const mg_connection *conn, const char *fmt, ...)
{
    char message[kLogMessageSize];
    va_list args;
    va_start(args, fmt);
    // The line still goes out with its prefix when formatting fails.
    if (vsnprintf(message, sizeof(message), fmt, args) < 0) {
        message[0] = '\0';
    }
    va_end(args);

    // A ten-digit time and a 15-character address make a prefix of 46 characters; 32 + 16 = 48
    // bytes hold it with its ending zero.
    std::string line(32 + INET_ADDRSTRLEN, '\0');
    const int head =
        snprintf(line.data(), line.size(), "[%010lu] [error] [client %s] ",
                 static_cast<unsigned long>(time(nullptr)), client_address(conn).c_str());
    line.resize(head > 0 ? static_cast<size_t>(head) : 0);
    // Method and target are read only once the request line is known.
    if (conn != nullptr && conn->request_known) {
        line += conn->head.method;
        line += ' ';
        line += conn->head.target;
        line += ": ";
    }
    line += message;

    // The request's method and target and what the message quotes come
    // from the peer: escaped, and written without waiting, so a standard
    // error that nobody reads never holds a worker.
    if (ctx == nullptr) {
        StdoutLines::writeTo(STDERR_FILENO, {line});
        return;
    }
    // Held across the write so that a setter cannot swap the log meanwhile. The mutex is not
    // recursive, so callers must not hold it when they call cry.
    std::lock_guard<std::mutex> lock(ctx->log_mutex);
    // With no error log set, the line is dropped.
    if (ctx->error_log != nullptr) {
        StdoutLines::writeTo(fileno(ctx->error_log), {line});
    }
}
