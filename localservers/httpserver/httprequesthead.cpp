#include "localservers/httpserver/httprequesthead.h"

#include "core/asciitext.h"

#include <climits>

namespace
{

bool isControlByte(unsigned char byte)
{
    return byte < 0x80 && (byte < 0x20 || byte > 0x7E) && byte != '\t' && byte != '\r' &&
           byte != '\n';
}

// Decimal digits only, saturating; false when there are none.
bool readNumber(const std::string &text, size_t *pos, int *value)
{
    const size_t start = *pos;
    long long number = 0;
    while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
        if (number < INT_MAX) {
            number = number * 10 + (text[*pos] - '0');
        }
        ++*pos;
    }
    *value = number > INT_MAX ? INT_MAX : static_cast<int>(number);
    return *pos > start;
}

bool parseVersion(const std::string &text, int *major, int *minor)
{
    if (text.compare(0, 5, "HTTP/") != 0) {
        return false;
    }
    size_t pos = 5;
    if (!readNumber(text, &pos, major) || pos >= text.size() || text[pos] != '.') {
        return false;
    }
    ++pos;
    return readNumber(text, &pos, minor) && pos == text.size();
}

bool isKnownMethod(const std::string &method)
{
    return method == "GET" || method == "POST" || method == "HEAD" || method == "PUT" ||
           method == "DELETE";
}

// The next word of `line` from `pos`, ended by a run of `separators` which is
// skipped; the word runs to the end of the line when no separator comes.
std::string nextWord(const std::string &line, size_t *pos, const char *separators)
{
    const size_t end = line.find_first_of(separators, *pos);
    std::string word = line.substr(*pos, end == std::string::npos ? std::string::npos : end - *pos);
    *pos = end == std::string::npos ? line.size() : line.find_first_not_of(separators, end);
    if (*pos == std::string::npos) {
        *pos = line.size();
    }
    return word;
}

} // namespace

long scanRequestHead(const char *data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        // Refused at once, also when the end follows in these bytes: had the
        // end come in a later read, the byte would have closed the
        // connection before it.
        if (isControlByte(byte)) {
            return -1;
        }
        if (byte == '\n' && i + 1 < length) {
            if (data[i + 1] == '\n') {
                return static_cast<long>(i + 2);
            }
            if (data[i + 1] == '\r' && i + 2 < length && data[i + 2] == '\n') {
                return static_cast<long>(i + 3);
            }
        }
    }
    return 0;
}

HeadParse parseRequestHead(const char *head, size_t length, HttpRequestHead *out)
{
    *out = HttpRequestHead();
    const std::string text(head, length);

    // Lines end at a line feed; a carriage return ends a line's text.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        const size_t cr = line.find('\r');
        if (cr != std::string::npos) {
            line.resize(cr);
        }
        lines.push_back(line);
        start = end + 1;
    }
    const std::string requestLine = lines.empty() ? std::string() : lines.front();

    size_t pos = 0;
    out->method = nextWord(requestLine, &pos, " ");
    out->firstWord = out->method;
    out->target = nextWord(requestLine, &pos, " ");
    out->version = requestLine.substr(pos);

    for (size_t i = 1; i < lines.size() && out->headers.size() < kMaxRequestHeaders; ++i) {
        size_t at = 0;
        HttpHeader header;
        header.name = nextWord(lines[i], &at, ": ");
        if (header.name.empty()) {
            break;
        }
        header.value = lines[i].substr(at);
        out->headers.push_back(std::move(header));
    }

    if (!isKnownMethod(out->method) || out->target.empty() || out->target[0] != '/' ||
        !parseVersion(out->version, &out->major, &out->minor)) {
        return HeadParse::BadRequest;
    }
    if (out->major != 1 || (out->minor != 0 && out->minor != 1)) {
        return HeadParse::BadVersion;
    }
    return HeadParse::Ok;
}

const std::string *findHeader(const HttpRequestHead &head, const char *name)
{
    for (const HttpHeader &header : head.headers) {
        if (AsciiText::equalsIgnoringCase(header.name, name)) {
            return &header.value;
        }
    }
    return nullptr;
}
