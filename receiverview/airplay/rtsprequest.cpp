/*
 * Head bytes gather in `line` until an LF; takeLine() then treats the line as the request line, a
 * header or the empty line that ends the head, and the bytes after that fill the body up to
 * Content-Length. rtsp_request_add_data() drives this by calling takeHead() or takeBody() for the
 * current stage until the data is used up or the request is complete. A parse error goes through
 * fail(), which leaves the stage at Error for good. The getters return pointers into the request's
 * own storage.
 */
#include "receiverview/airplay/rtsprequest.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The HTTP methods that a general HTTP parser knows, then the RTSP ones.
// Senders also send HTTP methods with the RTSP version ("POST /fp-setup
// RTSP/1.0"), so method and version are checked apart.
const char *const kMethods[] = {
    "DELETE",     "GET",       "HEAD",      "POST",        "PUT",           "CONNECT",
    "OPTIONS",    "TRACE",     "COPY",      "LOCK",        "MKCOL",         "MOVE",
    "PROPFIND",   "PROPPATCH", "SEARCH",    "UNLOCK",      "BIND",          "REBIND",
    "UNBIND",     "ACL",       "REPORT",    "MKACTIVITY",  "CHECKOUT",      "MERGE",
    "M-SEARCH",   "NOTIFY",    "SUBSCRIBE", "UNSUBSCRIBE", "PATCH",         "PURGE",
    "MKCALENDAR", "LINK",      "UNLINK",    "SOURCE",      "DESCRIBE",      "ANNOUNCE",
    "SETUP",      "PLAY",      "PAUSE",     "TEARDOWN",    "GET_PARAMETER", "SET_PARAMETER",
    "REDIRECT",   "RECORD",    "FLUSH",
};

// Moves forward only: Head to Body to Complete, or straight from Head to Complete without a body.
// Error is entered from Head.
enum class Stage { Head, Body, Complete, Error };

bool isKnownMethod(const std::string &method)
{
    // The comparison is exact, so "get" is not a known method.
    return std::any_of(std::begin(kMethods), std::end(kMethods),
                       [&](const char *known) { return method == known; });
}

bool isKnownVersion(const std::string &version)
{
    if (version == "RTSP/1.0") {
        return true;
    }
    // The size test comes first and makes index 7 valid. HTTP/1.0 to HTTP/1.9 pass, while
    // HTTP/1.10 has nine characters and fails.
    return version.size() == 8 && version.compare(0, 7, "HTTP/1.") == 0 && version[7] >= '0' &&
           version[7] <= '9';
}

// RFC 7230 token characters: what a header name may consist of.
bool isTokenChar(unsigned char c)
{
    if (c >= 'a' && c <= 'z') {
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        return true;
    }
    if (c >= '0' && c <= '9') {
        return true;
    }
    // strchr also finds the terminating NUL of its text, so without the second test a NUL byte
    // would pass as a token character.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Header values may hold a tab and any byte from the space up, but DEL.
bool isValueChar(unsigned char c)
{
    // Bytes from 128 up pass, so UTF-8 text is accepted in values.
    return c == '\t' || (c > 31 && c != 127);
}

bool equalsIgnoringCase(const std::string &a, const char *b)
{
    const std::size_t length = std::strlen(b);
    if (a.size() != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Folds only A to Z, whatever the locale: 'C' is 67 and becomes 99, 'c'.
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string &text)
{
    // Text of blanks only has no first character to keep and gives an empty string. For " 12 "
    // first is 1 and last is 2, which leaves "12".
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

struct RtspRequest {
    Stage stage = Stage::Head;
    const char *error = nullptr;
    // Keeps an unfinished line between calls, so a line may be split over any number of reads.
    std::string line;
    // Counts line ends as well, and also the empty lines skipped before the request line.
    int headBytes = 0;
    bool haveRequestLine = false;
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // -1 means that no Content-Length was seen, which keeps an explicit 0 distinct when the header
    // is repeated.
    long contentLength = -1;
    std::vector<char> body;

    // Only the pointer to the reason is kept, so it must be a static text. The -1 lets takeHead()
    // return the call's result directly.
    int fail(const char *reason)
    {
        stage = Stage::Error;
        error = reason;
        line.clear();
        body.clear();
        return -1;
    }

    int takeHead(const char *data, int length);
    int takeBody(const char *data, int length);
    // Handles one line without its LF; returns false after a parse error.
    bool takeLine();
    bool takeRequestLine();
    bool takeHeader();
    bool takeContentLength(const std::string &value);
};

int RtspRequest::takeHead(const char *data, int length)
{
    const void *lf = std::memchr(data, '\n', static_cast<std::size_t>(length));
    // The chunk includes the LF but `line` does not get it: for "A: b\r\nC" the chunk is 6 bytes
    // and the line receives the 5 bytes up to the CR.
    const int chunk = lf ? static_cast<int>(static_cast<const char *>(lf) - data) + 1 : length;
    // Checked before anything is stored, so headBytes stays within the limit: at 16380 a chunk of
    // 4 still fits and one of 5 fails.
    if (chunk > kRtspMaxHeadBytes - headBytes) {
        return fail("request line and headers over 16384 bytes");
    }
    headBytes += chunk;
    line.append(data, static_cast<std::size_t>(lf ? chunk - 1 : chunk));
    if (lf && !takeLine()) {
        return -1;
    }
    return chunk;
}

bool RtspRequest::takeLine()
{
    // Only one CR directly before the LF belongs to the line end; a second one is caught by the
    // next test.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.find('\r') != std::string::npos) {
        fail("lone CR");
        return false;
    }
    bool ok = true;
    if (line.empty()) {
        // Without a request line the stage stays at Head, which is how leading empty lines are
        // skipped.
        if (haveRequestLine) {
            // Both -1 and 0 mean that no body follows.
            stage = contentLength > 0 ? Stage::Body : Stage::Complete;
        }
    } else if (!haveRequestLine) {
        ok = takeRequestLine();
    } else {
        ok = takeHeader();
    }
    line.clear();
    return ok;
}

bool RtspRequest::takeRequestLine()
{
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    // Demands exactly two spaces and three non-empty fields. In "SETUP /a RTSP/1.0" the spaces are
    // at 5 and 8, so the URL is the 2 bytes from 6 and the version starts at 9.
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos ||
        first == 0 || second == first + 1 || second + 1 == line.size()) {
        fail("request line is not three fields");
        return false;
    }
    std::string candidateMethod = line.substr(0, first);
    std::string candidateUrl = line.substr(first + 1, second - first - 1);
    const std::string version = line.substr(second + 1);
    if (!isKnownMethod(candidateMethod)) {
        fail("unknown method");
        return false;
    }
    for (const char c : candidateUrl) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 127) {
            fail("control character in the URL");
            return false;
        }
    }
    if (!isKnownVersion(version)) {
        fail("unknown protocol version");
        return false;
    }
    // Stored only after all three fields passed, so the method and URL getters never show part of
    // a refused line.
    method = std::move(candidateMethod);
    url = std::move(candidateUrl);
    haveRequestLine = true;
    return true;
}

bool RtspRequest::takeHeader()
{
    // Tested before adding: the 64th header is kept and the 65th fails.
    if (static_cast<int>(headers.size()) >= kRtspMaxHeaders) {
        fail("more than 64 headers");
        return false;
    }
    // The first colon divides the line, so a value may contain more of them: "Host: a:7000" has
    // the value "a:7000".
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
        fail("header line without a name and colon");
        return false;
    }
    // A blank is no token character, so "Name : value" and a continuation line that starts with a
    // blank are refused here.
    for (std::size_t i = 0; i < colon; ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (!isTokenChar(byte)) {
            fail(byte == 0 ? "NUL in a header name" : "bad character in a header name");
            return false;
        }
    }
    for (std::size_t i = colon + 1; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (!isValueChar(byte)) {
            fail(byte == 0 ? "NUL in a header value" : "control character in a header value");
            return false;
        }
    }
    std::string name = line.substr(0, colon);
    std::string value = trimmed(line.substr(colon + 1));
    // Checked before the header is stored. Repeats with an equal number pass, and each is kept in
    // the list.
    if (equalsIgnoringCase(name, "Content-Length") && !takeContentLength(value)) {
        return false;
    }
    headers.emplace_back(std::move(name), std::move(value));
    return true;
}

bool RtspRequest::takeContentLength(const std::string &value)
{
    if (value.empty()) {
        fail("Content-Length is not a number");
        return false;
    }
    long parsed = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            fail("Content-Length is not a number");
            return false;
        }
        parsed = parsed * 10 + (c - '0');
        // Checking after every digit keeps the number small: it is at most 2097152 before the next
        // step, so multiplying by 10 cannot overflow even a 32-bit long.
        if (parsed > kRtspMaxBodyBytes) {
            fail("Content-Length over 2097152 bytes");
            return false;
        }
    }
    if (contentLength >= 0 && contentLength != parsed) {
        fail("Content-Length repeated with another value");
        return false;
    }
    contentLength = parsed;
    return true;
}

int RtspRequest::takeBody(const char *data, int length)
{
    // At least 1 here, since the Body stage begins only with a positive length and ends when it is
    // reached. With a length of 10 and 7 bytes stored, 3 of 5 offered bytes are taken and 2 stay
    // with the caller.
    const long missing = contentLength - static_cast<long>(body.size());
    const int chunk = static_cast<int>(std::min<long>(missing, length));
    // The body grows with the bytes that arrive; the announced length alone reserves no memory.
    body.insert(body.end(), data, data + chunk);
    if (static_cast<long>(body.size()) == contentLength) {
        stage = Stage::Complete;
    }
    return chunk;
}

RtspRequest *rtsp_request_create()
{
    return new (std::nothrow) RtspRequest;
}

void rtsp_request_destroy(RtspRequest *request)
{
    // Null is accepted, because delete ignores it.
    delete request;
}

int rtsp_request_add_data(RtspRequest *request, const char *data, int length)
{
    int taken = 0;
    // Loops because one piece can hold many lines and the start of the body. Each successful step
    // takes at least one byte, so the loop ends.
    while (taken < length) {
        int used = 0;
        switch (request->stage) {
        case Stage::Head:
            used = request->takeHead(data + taken, length - taken);
            break;
        case Stage::Body:
            used = request->takeBody(data + taken, length - taken);
            break;
        case Stage::Complete:
            return taken;
        case Stage::Error:
            return -1;
        }
        if (used < 0) {
            return -1;
        }
        taken += used;
    }
    // With a length of 0 the loop does not run, and an earlier error still has to be reported.
    return request->stage == Stage::Error ? -1 : taken;
}

int rtsp_request_is_complete(const RtspRequest *request)
{
    return request->stage == Stage::Complete;
}

int rtsp_request_has_error(const RtspRequest *request)
{
    return request->stage == Stage::Error;
}

const char *rtsp_request_get_error(const RtspRequest *request)
{
    return request->error;
}

const char *rtsp_request_get_method(const RtspRequest *request)
{
    return request->haveRequestLine ? request->method.c_str() : nullptr;
}

const char *rtsp_request_get_url(const RtspRequest *request)
{
    return request->haveRequestLine ? request->url.c_str() : nullptr;
}

const char *rtsp_request_get_header(const RtspRequest *request, const char *name)
{
    for (const auto &header : request->headers) {
        if (equalsIgnoringCase(header.first, name)) {
            return header.second.c_str();
        }
    }
    return nullptr;
}

int rtsp_request_get_header_count(const RtspRequest *request)
{
    return static_cast<int>(request->headers.size());
}

const char *rtsp_request_get_header_name(const RtspRequest *request, int index)
{
    // The range is tested while the index is still signed; the cast below would turn a negative
    // one into a huge number.
    if (index < 0 || index >= rtsp_request_get_header_count(request)) {
        return nullptr;
    }
    return request->headers[static_cast<std::size_t>(index)].first.c_str();
}

const char *rtsp_request_get_header_value(const RtspRequest *request, int index)
{
    if (index < 0 || index >= rtsp_request_get_header_count(request)) {
        return nullptr;
    }
    return request->headers[static_cast<std::size_t>(index)].second.c_str();
}

const char *rtsp_request_get_data(const RtspRequest *request, int *length)
{
    if (length) {
        *length = static_cast<int>(request->body.size());
    }
    // The body has no terminating NUL and may contain NUL bytes, so callers need the length.
    return request->body.empty() ? nullptr : request->body.data();
}
