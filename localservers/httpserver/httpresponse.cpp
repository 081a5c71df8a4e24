/*
 * Builds the server's replies and records them in the access log. Each sender stores the status in
 * the connection before it writes, so that log_access can report it afterwards. send_file opens
 * the file, derives its size, date and entity tag from the open descriptor, lets If-Range decide
 * whether a Range counts, and then sends the head and the chosen bytes. Its failures and ranges
 * that cannot be met go through send_http_error, which also reports to the error log.
 */
#include "localservers/httpserver/httpresponse.h"

#include "localservers/httpserver/httpconnection.h"
#include "localservers/httpserver/httpdate.h"
#include "localservers/httpserver/httpifrange.h"
#include "localservers/httpserver/httplog.h"
#include "localservers/httpserver/httprange.h"
#include "localservers/httpserver/mimetypes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace
{

constexpr size_t kErrorBodySize = 512; // the body holds at most 511 bytes

// Closes the descriptor on every way out of send_file; a negative number means that the open
// failed. A copy would close the same descriptor twice, so keep it a plain local.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

} // namespace

// Follows symlinks, so the facts are those of the target. On false, *facts is left as it was.
bool read_file_facts(const std::string &path, FileFacts *facts)
{
    struct stat info {
    };
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return false;
    }
    facts->is_directory = S_ISDIR(info.st_mode);
    facts->size = static_cast<uint64_t>(info.st_size);
    facts->modified = info.st_mtime;
    return true;
}

// Sends a complete plain text reply. A 404 has the body "Error 404: Not Found", a line feed, and
// then the formatted detail. For 204, 304 and anything below 200 there is no body, and fmt and its
// arguments go unused.
void send_http_error(mg_connection *conn, int status, const char *reason,
                     const std::string &extraHeaders, const char *fmt, ...)
{
    conn->status_code = status;
    std::string body;
    if (status >= 200 && status != 204 && status != 304) {
        // The error line without its line end: the log escapes control
        // characters, and ends every line itself.
        body = bounded_format(conn->ctx, conn, kErrorBodySize - 1, "Error %d: %s", status, reason);
        cry(conn->ctx, conn, "%s", body.c_str());
        body += '\n';
        va_list args;
        va_start(args, fmt);
        // The detail gets what is left of the limit. The first line was held one byte shorter to
        // make room for its line feed, so this subtraction cannot wrap.
        body += bounded_vformat(conn->ctx, conn, kErrorBodySize - body.size(), fmt, args);
        va_end(args);
    }
    // extraHeaders must be empty or end each of its lines with CR LF, because only the blank line
    // that closes the head follows it.
    const std::string head =
        bounded_format(conn->ctx, conn, 1024,
                       "HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                       "Connection: close\r\n%s\r\n",
                       status, reason, static_cast<int>(body.size()), extraHeaders.c_str());
    if (conn_write(conn, head)) {
        conn_write(conn, body);
    }
}

// Ends at the blank line, without a body. The status is stored by hand here because the reply does
// not pass through send_http_error.
void send_authorization_request(mg_connection *conn)
{
    const std::string realm = option_value(conn->ctx, OPT_AUTH_REALM).value_or(std::string());
    conn->status_code = 401;
    const std::string challenge =
        bounded_format(conn->ctx, conn, 1024,
                       "HTTP/1.1 401 Unauthorized\r\n"
                       "WWW-Authenticate: Digest qop=\"auth\", realm=\"%s\", nonce=\"%lu\"\r\n\r\n",
                       realm.c_str(), static_cast<unsigned long>(time(nullptr)));
    conn_write(conn, challenge);
}

// The bytes come from path and the content type from typePath, since the two differ when a symlink
// was resolved.
void send_file(mg_connection *conn, const std::string &path, const std::string &typePath)
{
    const std::string type =
        contentTypeForPath(typePath, option_value(conn->ctx, OPT_MIME_TYPES).value_or(""));
    FdCloser file{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info {
    };
    // Asks the open descriptor and not the path, so size and date belong to the very file being
    // sent, even if the name is replaced meanwhile.
    if (file.fd < 0 || fstat(file.fd, &info) != 0) {
        send_http_error(conn, 500, "Internal Server Error", "", "fopen(%s): %s", path.c_str(),
                        strerror(errno));
        return;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    // The last write and the size, each cut to 32 bits.
    const std::string entityTag =
        bounded_format(conn->ctx, conn, 64, "\"%lx.%lx\"",
                       static_cast<unsigned long>(static_cast<uint32_t>(info.st_mtime)),
                       static_cast<unsigned long>(static_cast<uint32_t>(size)));
    // Taken once, so the If-Range test and the Date header agree on the time.
    const time_t now = time(nullptr);

    const std::string *rangeHeader = findHeader(conn->head, "Range");
    const std::string *ifRange = findHeader(conn->head, "If-Range");
    // A Range against a file that changed since the peer's copy is ignored:
    // the whole file goes out.
    const bool rangeApplies =
        rangeHeader != nullptr &&
        ifRangeHolds(ifRange ? ifRange->c_str() : nullptr, entityTag, info.st_mtime, now);
    // A null header yields WholeFile, which keeps the defaults set below: status 200, first byte 0
    // and the full size.
    const ByteRange range = parseByteRange(rangeApplies ? rangeHeader->c_str() : nullptr, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        send_http_error(conn, 416, "Range Not Satisfiable",
                        "Content-Range: bytes */" + std::to_string(size) + "\r\n", "%s", "");
        return;
    }
    int status = 200;
    const char *reason = "OK";
    uint64_t first = 0;
    uint64_t length = size;
    std::string contentRange;
    // "bytes=100-199" of 1000 bytes gives first 100 and length 100, written as "bytes
    // 100-199/1000". A Partial range holds at least one byte, so first + length - 1 cannot fall
    // below first.
    if (range.kind == ByteRange::Kind::Partial) {
        status = 206;
        reason = "Partial Content";
        first = range.first;
        length = range.length;
        contentRange =
            bounded_format(conn->ctx, conn, 128, "Content-Range: bytes %llu-%llu/%llu\r\n",
                           static_cast<unsigned long long>(first),
                           static_cast<unsigned long long>(first + length - 1),
                           static_cast<unsigned long long>(size));
    }

    conn->status_code = status;
    const std::string head =
        bounded_format(conn->ctx, conn, 2048,
                       "HTTP/1.1 %d %s\r\nDate: %s\r\nLast-Modified: %s\r\nEtag: %s\r\n"
                       "Content-Type: %s\r\nContent-Length: %llu\r\nConnection: close\r\n"
                       "Accept-Ranges: bytes\r\n%s\r\n",
                       status, reason, formatHttpDate(now).c_str(),
                       formatHttpDate(info.st_mtime).c_str(), entityTag.c_str(), type.c_str(),
                       static_cast<unsigned long long>(length), contentRange.c_str());
    // HEAD gets the same head as GET, with the length of the data it leaves out.
    if (!conn_write(conn, head) || conn->head.method == "HEAD") {
        return;
    }
    conn_sendfile(conn, file.fd, static_cast<off_t>(first), length, &conn->num_bytes_sent);
}

void log_access(mg_connection *conn)
{
    mg_context *ctx = conn->ctx;
    // Held for the whole line, so that lines of several threads do not mix and openLogFile cannot
    // close the stream meanwhile.
    std::lock_guard<std::mutex> lock(ctx->log_mutex);
    if (ctx->access_log == nullptr) {
        return;
    }
    char address[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &conn->client.remote.sin_addr, address, sizeof(address));
    const std::string *referer = findHeader(conn->head, "Referer");
    const std::string *agent = findHeader(conn->head, "User-Agent");
    fprintf(ctx->access_log, "%s - %s [%s] \"%s %s HTTP/%d.%d\" %d %llu", address,
            conn->remote_user.empty() ? "-" : conn->remote_user.c_str(),
            formatAccessLogDate(conn->birth_time).c_str(), conn->head.method.c_str(),
            conn->head.target.c_str(), conn->head.major, conn->head.minor, conn->status_code,
            static_cast<unsigned long long>(conn->num_bytes_sent));
    // A missing header is written as a bare "-", which keeps the two columns in place: referer
    // first, then agent.
    for (const std::string *value : {referer, agent}) {
        if (value != nullptr) {
            fprintf(ctx->access_log, " \"%s\"", value->c_str());
        } else {
            fputs(" -", ctx->access_log);
        }
    }
    fputc('\n', ctx->access_log);
    // Hands the line to the system at once; otherwise it could wait in the stream's buffer and be
    // lost in a crash.
    fflush(ctx->access_log);
}
