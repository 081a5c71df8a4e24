// The file server's request head: the bytes a peer sends, read into the
// 8 KiB head buffer as the worker reads them (a receive takes what has come,
// at most the room left) until the head's end is found, a bad byte closes the
// connection or the buffer is full. However the bytes are cut, the worker
// must come to the same end with the same head; the head parsed, its URI
// decoded, tidied and mapped (and the mapped path escaped for the line on
// standard output), and every header value read as a byte range and as a
// date, each within the bounds it promises.

#include "fuzz/fuzzinput.h"
#include "localservers/httpserver/httpcontext.h"
#include "localservers/httpserver/httpdate.h"
#include "localservers/httpserver/httppath.h"
#include "localservers/httpserver/httprange.h"
#include "localservers/httpserver/httprequesthead.h"
#include "localservers/httpserver/stdoutlines.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct HeadRead {
    enum class End { Head, BadByte, Full, PeerClosed } end = End::PeerClosed;
    long length = 0;
    std::string head;

    bool operator==(const HeadRead &other) const
    {
        return end == other.end && length == other.length && head == other.head;
    }
};

HeadRead readHead(const QList<QByteArray> &pieces)
{
    HeadRead out;
    std::vector<char> buffer(kMaxRequestSize);
    size_t received = 0;
    for (const QByteArray &piece : pieces) {
        size_t offset = 0;
        while (offset < size_t(piece.size())) {
            if (received == buffer.size()) {
                out.end = HeadRead::End::Full;
                return out;
            }
            const size_t n = std::min(size_t(piece.size()) - offset, buffer.size() - received);
            std::memcpy(buffer.data() + received, piece.constData() + offset, n);
            received += n;
            offset += n;
            const long end = scanRequestHead(buffer.data(), received);
            FUZZ_CHECK(end >= -1 && end <= long(received), "a head end outside the bytes");
            if (end < 0) {
                out.end = HeadRead::End::BadByte;
                return out;
            }
            if (end > 0) {
                out.end = HeadRead::End::Head;
                out.length = end;
                out.head.assign(buffer.data(), size_t(end));
                return out;
            }
        }
    }
    if (received == buffer.size()) {
        out.end = HeadRead::End::Full;
    }
    return out;
}

bool endsTheHead(const std::string &head)
{
    const size_t n = head.size();
    return (n >= 2 && head.compare(n - 2, 2, "\n\n") == 0) ||
           (n >= 3 && head.compare(n - 3, 3, "\n\r\n") == 0);
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The line on standard output: no control byte, C1 ones included (as bytes
// outside a UTF-8 character or as the characters U+0080-U+009F), so no line
// or terminal command of the requester's own; cut whole escapes only, within
// the limit; read back to the path when it was not cut.
void checkEscapedLine(const std::string &path)
{
    for (const size_t limit : {size_t(SIZE_MAX), size_t(100)}) {
        const std::string line = StdoutLines::escape(path, limit);
        FUZZ_CHECK(line.size() <= limit, "an escaped line past its limit");
        std::string back;
        for (size_t i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            FUZZ_CHECK(byte >= 0x20 && byte != 0x7f, "a control byte in an escaped line");
            const auto previous = i > 0 ? static_cast<unsigned char>(line[i - 1]) : 0;
            FUZZ_CHECK(byte < 0x80 || byte > 0x9f || (previous >= 0xc3 && previous <= 0xf4) ||
                           (previous >= 0x80 && previous <= 0xbf),
                       "a C1 control in an escaped line");
            if (line[i] != '\\') {
                back += line[i];
                continue;
            }
            FUZZ_CHECK(i + 1 < line.size(), "half an escape at a line's end");
            if (line[i + 1] == '\\') {
                back += '\\';
                ++i;
                continue;
            }
            FUZZ_CHECK(line[i + 1] == 'x' && i + 3 < line.size(), "half an escape");
            back += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
            i += 3;
        }
        FUZZ_CHECK(back.size() <= path.size() && path.compare(0, back.size(), back) == 0,
                   "an escaped line that reads back as another path");
        if (limit == SIZE_MAX) {
            FUZZ_CHECK(back == path, "an escaped line that lost bytes");
        }
    }
}

void checkUri(const std::string &target)
{
    const std::string decoded = urlDecode(target.substr(0, target.find('?')));
    FUZZ_CHECK(decoded.size() <= target.size(), "decoding made the URI longer");
    const std::string uri = tidyUri(decoded);
    FUZZ_CHECK(uri.size() <= decoded.size(), "tidying made the URI longer");
    // No step up a folder survives the tidying, whatever follows it.
    for (size_t i = 0; i + 2 < uri.size(); ++i) {
        FUZZ_CHECK(!(isSeparator(uri[i]) && uri[i + 1] == '.' && uri[i + 2] == '.'),
                   "a \"..\" after a separator survived the tidying");
    }
    for (const char *root : {"", "/srv/share/"}) {
        std::string path;
        if (mapUriToPath(root, "/alias=/srv/other", uri, &path)) {
            FUZZ_CHECK(path.size() < PATH_MAX, "a path past PATH_MAX");
            FUZZ_CHECK(path.find("//") == std::string::npos, "a run of slashes in a path");
            checkEscapedLine(path);
        }
    }
    percentEncodePath(uri);
    htmlEscape(uri);
}

void checkRange(const std::string &value)
{
    for (const uint64_t size :
         {uint64_t(0), uint64_t(1), uint64_t(5000), uint64_t(1) << 40, uint64_t(INT64_MAX)}) {
        const ByteRange range = parseByteRange(value.c_str(), size);
        if (range.kind == ByteRange::Kind::Partial) {
            FUZZ_CHECK(range.length >= 1 && range.first < size &&
                           range.length <= size - range.first,
                       "a byte range outside the file");
        }
    }
}

void checkDate(const std::string &value)
{
    // 1901-01-01 to 9999-12-31: the years that print with four digits, all
    // read as written.
    constexpr time_t kFirst = -2177452800;
    constexpr time_t kLast = 253402300799;
    const std::optional<time_t> date = parseHttpDate(value.c_str());
    if (date && *date >= kFirst && *date <= kLast) {
        FUZZ_CHECK(parseHttpDate(formatHttpDate(*date).c_str()) == date,
                   "a date read back as another");
    }
}

void checkHead(const std::string &head)
{
    FUZZ_CHECK(endsTheHead(head), "a head that does not end with an empty line");
    HttpRequestHead parsed;
    const HeadParse result = parseRequestHead(head.data(), head.size(), &parsed);
    FUZZ_CHECK(parsed.headers.size() <= kMaxRequestHeaders, "more headers than kept");
    FUZZ_CHECK(parsed.firstWord == parsed.method, "the 400 detail is not the method");
    for (const HttpHeader &header : parsed.headers) {
        FUZZ_CHECK(!header.name.empty(), "a header without a name");
        FUZZ_CHECK(header.name.find_first_of(": \r\n") == std::string::npos &&
                       header.value.find_first_of("\r\n") == std::string::npos,
                   "a header holds a separator");
        checkRange(header.value);
        checkDate(header.value);
    }
    if (result == HeadParse::Ok) {
        FUZZ_CHECK(!parsed.target.empty() && parsed.target[0] == '/', "a target not from /");
        FUZZ_CHECK(parsed.major == 1 && (parsed.minor == 0 || parsed.minor == 1),
                   "a version not answered");
    }
    checkUri(parsed.target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput input = FuzzInput::parse(data, size);
    const HeadRead whole = input.sameWholeAndCut(readHead, "the head read changed with a cut");
    if (whole.end == HeadRead::End::Head) {
        checkHead(whole.head);
    }
    return 0;
}
