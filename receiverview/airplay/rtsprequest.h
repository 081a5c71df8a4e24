#pragma once

#include <memory>

// One request of the built-in receiver's session connections, parsed
// incrementally from whatever pieces the socket delivers:
//
//   METHOD SP URL SP VERSION CRLF      VERSION "RTSP/1.0" or "HTTP/1.<digit>"
//   Name: value CRLF                  0..64 header lines, kept in arrival order
//   CRLF                              end of the head (at most 16 KiB)
//   body                              Content-Length bytes (at most 2 MiB)
//
// A bare LF ends a line as CR LF does; empty lines before the request line
// are skipped. Everything else that a conforming sender never writes is a
// parse error, after which the request takes no more bytes: an unknown
// method, a request line that is not three fields, a lone CR, a NUL or
// another control character in the request line or a header, a header line
// without a name and colon, more than 64 headers, a head over 16 KiB, and a
// Content-Length that is not a plain decimal number, is over 2 MiB, or is
// repeated with another value. The limits keep one connection's memory
// bounded; refusing CR and NUL keeps a value that a response echoes (CSeq)
// from splitting that response.
//
// A request is used by one thread at a time; the texts it returns stay valid
// until it is destroyed.
struct RtspRequest;

constexpr int kRtspMaxHeadBytes = 16 * 1024;
constexpr int kRtspMaxHeaders = 64;
constexpr int kRtspMaxBodyBytes = 2 * 1024 * 1024;

// Returns none when memory runs out.
RtspRequest *rtsp_request_create();
void rtsp_request_destroy(RtspRequest *request);

// Takes bytes of the message. Returns how many it took: all of them, or
// fewer when the message ended inside the data (the rest begin the next
// message and belong to the caller); 0 once the message is complete; -1 on a
// parse error, now or before.
int rtsp_request_add_data(RtspRequest *request, const char *data, int length);

int rtsp_request_is_complete(const RtspRequest *request);
int rtsp_request_has_error(const RtspRequest *request);
// Why the request was refused, for the log; none while there is no error.
const char *rtsp_request_get_error(const RtspRequest *request);

// None until the request line has arrived.
const char *rtsp_request_get_method(const RtspRequest *request);
const char *rtsp_request_get_url(const RtspRequest *request);
// The value of the first header whose name matches without regard to case,
// or none.
const char *rtsp_request_get_header(const RtspRequest *request, const char *name);
int rtsp_request_get_header_count(const RtspRequest *request);
// Name and value of header `index` in arrival order; none out of range.
const char *rtsp_request_get_header_name(const RtspRequest *request, int index);
const char *rtsp_request_get_header_value(const RtspRequest *request, int index);
// The body and its length (none and 0 without a body).
const char *rtsp_request_get_data(const RtspRequest *request, int *length);

struct RtspRequestDeleter {
    void operator()(RtspRequest *request) const { rtsp_request_destroy(request); }
};
using RtspRequestPtr = std::unique_ptr<RtspRequest, RtspRequestDeleter>;
