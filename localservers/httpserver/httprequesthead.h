#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The head of one HTTP request, as a peer sends it:
//
//   GET /%2Fhome%2Fu%2Fa.pdf HTTP/1.1\r\n     method, target, version
//   Host: 192.168.1.20:8989\r\n               up to 64 header lines
//   Range: bytes=100-199\r\n
//   \r\n                                      an empty line ends the head
//
// Both functions are pure over the bytes given: no socket, no state.

// Where the head ends in the bytes received so far: the length of the head
// through the line feed that ends it (a line feed followed by a line feed, or
// by CR LF), 0 when no end is there yet, -1 when a control byte (below 128,
// neither printable nor tab, CR or LF) comes before the end. A head is thus
// taken or refused the same however its bytes were cut into reads; a tab may
// stand between the words of a header.
long scanRequestHead(const char *data, size_t length);

constexpr size_t kMaxRequestHeaders = 64;

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequestHead {
    std::string method;
    std::string target; // the URI as sent, query included
    std::string version;
    int major = 0;
    int minor = 0;
    std::vector<HttpHeader> headers; // at most kMaxRequestHeaders, in order
    // The request text up to its first separator, for the 400 detail.
    std::string firstWord;
};

enum class HeadParse {
    Ok,
    BadRequest, // unknown method, a URI not starting with "/", no "HTTP/x.y"
    BadVersion, // a version other than 1.0 and 1.1
};

// Parses a complete head (as scanRequestHead measured it). Fields are filled
// as far as they were read, also when the result is not Ok.
HeadParse parseRequestHead(const char *head, size_t length, HttpRequestHead *out);

// The first header of that name, compared without regard to case; null when
// there is none.
const std::string *findHeader(const HttpRequestHead &head, const char *name);
