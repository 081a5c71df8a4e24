/*
 * Takes one connection from its first byte to its access log line. handle_request reads the head
 * into a fixed buffer, keeps any bytes behind it as the start of the body, parses the head and
 * passes a valid one to answer. There the URI becomes a path, and the path must pass the sharing
 * check and the password check before a file is changed or sent. Helpers share their results
 * through the connection, whose status_code and byte count are what log_access finally writes.
 */
#include "localservers/httpserver/httprequest.h"

#include "localservers/httpserver/httpauth.h"
#include "localservers/httpserver/httpconnection.h"
#include "localservers/httpserver/httpdate.h"
#include "localservers/httpserver/httpfolder.h"
#include "localservers/httpserver/httplog.h"
#include "localservers/httpserver/httppath.h"
#include "localservers/httpserver/httpresponse.h"
#include "localservers/httpserver/httpworkers.h"
#include "localservers/httpserver/sharedpath.h"
#include "localservers/httpserver/stdoutlines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Reads until the head is complete. False, with nothing sent, for a bad or
// oversized head, a peer that closes first, or one too slow to finish it.
bool read_request_head(mg_connection *conn, std::vector<char> *buffer, size_t *headLength,
                       size_t *received)
{
    // Counted from the accept and fixed for all reads, so a peer that sends a byte at a time gains
    // no extra time.
    const auto deadline =
        conn->client.accepted + std::chrono::milliseconds(conn->ctx->head_time_ms.load());
    *received = 0;
    while (*received < buffer->size()) {
        const ssize_t n =
            conn_recv(conn, buffer->data() + *received, buffer->size() - *received, deadline);
        if (n <= 0) {
            return false;
        }
        *received += static_cast<size_t>(n);
        // Scans again from the first byte after each read, since the blank line that ends the head
        // may be split between two reads.
        const long end = scanRequestHead(buffer->data(), *received);
        if (end < 0) {
            return false;
        }
        if (end > 0) {
            *headLength = static_cast<size_t>(end);
            return true;
        }
    }
    // The buffer is full and the head still has no end.
    return false;
}

// Writes the request body to the file: first the part that arrived together with the head, then
// the rest from the connection.
void put_file(mg_connection *conn, const std::string &path, bool exists)
{
    // Refused before the open below, whose O_TRUNC would already have emptied an existing file.
    if (findHeader(conn->head, "Range") != nullptr) {
        send_http_error(conn, 501, "Not Implemented", "", "%s",
                        "Range support for PUT requests is not implemented");
        return;
    }
    // O_NOFOLLOW makes the open fail when the last part of the path is a symlink.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        send_http_error(conn, 500, "Internal Server Error", "", "fopen(%s): %s", path.c_str(),
                        strerror(errno));
        return;
    }
    const std::string *lengthHeader = findHeader(conn->head, "Content-Length");
    // Without a Content-Length, only the bytes already received count as the body and nothing more
    // is read.
    unsigned long long expected =
        lengthHeader != nullptr ? strtoull(lengthHeader->c_str(), nullptr, 10) : conn->body.size();
    bool ok = true;
    // Bytes beyond the announced length are not written.
    std::string chunk =
        conn->body.substr(0, std::min<unsigned long long>(expected, conn->body.size()));
    unsigned long long written = 0;
    std::vector<char> buffer(65536);
    for (;;) {
        if (!chunk.empty() &&
            write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
            ok = false;
            break;
        }
        written += chunk.size();
        if (written >= expected) {
            break;
        }
        // Asks for no more than is still due: with a length of 100 and 30 bytes already written,
        // at most 70. The deadline is set anew for each read, so it limits a stall and not the
        // whole upload.
        const ssize_t n = conn_recv(conn, buffer.data(),
                                    std::min<unsigned long long>(buffer.size(), expected - written),
                                    std::chrono::steady_clock::now() + kSendStallLimit);
        if (n <= 0) {
            ok = false;
            break;
        }
        chunk.assign(buffer.data(), static_cast<size_t>(n));
    }
    close(fd);
    if (!ok) {
        send_http_error(conn, 500, "Internal Server Error", "", "fopen(%s): %s", path.c_str(),
                        "the request body ended early");
        return;
    }
    conn->status_code = exists ? 200 : 201;
    conn_write(conn, "HTTP/1.1 " + std::to_string(conn->status_code) + " OK\r\n\r\n");
}

void put_or_delete(mg_connection *conn, const std::string &path)
{
    if (!is_authorized_for_put(conn)) {
        send_authorization_request(conn);
        return;
    }
    struct stat info {
    };
    // Looked up before put_file, whose open creates the file; afterwards 200 and 201 could no
    // longer be told apart.
    const bool exists = stat(path.c_str(), &info) == 0;
    if (conn->head.method == "PUT") {
        put_file(conn, path, exists);
    } else if (remove(path.c_str()) == 0) {
        send_http_error(conn, 200, "OK", "", "%s", "");
    } else {
        send_http_error(conn, 500, "Internal Server Error", "", "remove(%s): %s", path.c_str(),
                        strerror(errno));
    }
}

bool isNotModified(const mg_connection *conn, const FileFacts &facts)
{
    const std::string *since = findHeader(conn->head, "If-Modified-Since");
    if (since == nullptr) {
        return false;
    }
    // A date that fits no form says nothing: the peer then gets the file.
    const std::optional<time_t> date = parseHttpDate(since->c_str());
    return date && facts.modified < *date;
}

void answer(mg_connection *conn)
{
    // Split at the "?" before decoding, so that an encoded "%3F" remains part of the path. Without
    // a "?", the position is npos and the substr below takes the whole target.
    const size_t question = conn->head.target.find('?');
    if (question != std::string::npos) {
        conn->query = conn->head.target.substr(question + 1);
    }
    conn->uri = tidyUri(urlDecode(conn->head.target.substr(0, question)));

    std::string path;
    const bool fits = mapUriToPath(option_value(conn->ctx, OPT_ROOT).value_or(std::string()),
                                   option_value(conn->ctx, OPT_ALIASES).value_or(std::string()),
                                   conn->uri, &path);
    // Written before any check, so refused requests are reported too; a path that did not fit is
    // reported as empty.
    StdoutLines::write({SharedPath::text(), fits ? path : std::string()});

    // Before the password check, so that a path that is not shared never
    // tells whether a password file lies beside it.
    const std::string mappedPath = path;
    std::string canonical;
    const SharedPath::Match shared =
        fits ? SharedPath::match(path, &canonical) : SharedPath::Match::NotShared;
    if (shared == SharedPath::Match::NotShared) {
        send_http_error(conn, 403, "Forbidden", "", "%s", "Access Forbidden");
        return;
    }
    // From here on the resolved path is used. mappedPath keeps the name as requested, which the
    // content type is taken from.
    if (shared == SharedPath::Match::Shared) {
        path = canonical;
    }

    FileFacts facts;
    // A missing file is not answered yet: the password check comes first, and a PUT may still
    // create the file. Because facts are filled only on success, is_directory is read only when
    // found is true.
    const bool found = read_file_facts(path, &facts);
    if (!check_authorization(conn, path, found && facts.is_directory)) {
        send_authorization_request(conn);
        return;
    }
    if (conn->head.method == "PUT" || conn->head.method == "DELETE") {
        put_or_delete(conn, path);
        return;
    }
    if (!found) {
        send_http_error(conn, 404, "Not Found", "", "%s", "File not found");
        return;
    }
    std::string typePath = mappedPath;
    if (facts.is_directory) {
        // False means there is no index file to go on with, and the request ends here.
        if (!handle_directory_request(conn, &path, &facts)) {
            return;
        }
        typePath = path;
        // An index file may itself be a symlink: it is served only when what
        // it leads to lies inside the shared folder, as for the shared path.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr ||
            !SharedPath::isInsideFolder(canonical, resolved)) {
            send_http_error(conn, 403, "Forbidden", "", "%s", "Access Forbidden");
            return;
        }
        // send_file opens with O_NOFOLLOW and would fail on an index file that is a symlink, so it
        // gets the resolved path. typePath was set before this and keeps the index file's own
        // name.
        path = resolved;
    }
    if (isNotModified(conn, facts)) {
        send_http_error(conn, 304, "Not Modified", "", "%s", "");
        return;
    }
    send_file(conn, path, typePath);
}

} // namespace

void handle_request(mg_connection *conn)
{
    std::vector<char> buffer(kMaxRequestSize);
    size_t headLength = 0;
    size_t received = 0;
    const bool headRead = read_request_head(conn, &buffer, &headLength, &received);
    // Done whether or not the head was read, so that no entry for this connection stays behind on
    // the early return.
    forget_pending_head(conn->ctx, conn->client.serial);
    // Ends without a reply and without an access log line.
    if (!headRead) {
        return;
    }
    // The last read may have gone past the head; put_file continues from these bytes.
    conn->body.assign(buffer.data() + headLength, received - headLength);

    const HeadParse parsed = parseRequestHead(buffer.data(), headLength, &conn->head);
    if (parsed == HeadParse::BadRequest) {
        send_http_error(conn, 400, "Bad Request", "", "Can not parse request: [%.*s]",
                        static_cast<int>(conn->head.firstWord.size()),
                        conn->head.firstWord.c_str());
    } else if (parsed == HeadParse::BadVersion) {
        // Set for a bad version too, since the request line could be split into its parts; after a
        // 400 it stays unset.
        conn->request_known = true;
        send_http_error(conn, 505, "HTTP version not supported", "", "%s", "Weird HTTP version");
    } else {
        conn->request_known = true;
        answer(conn);
    }
    // Must come last, when the status and the number of bytes sent are final.
    log_access(conn);
}
