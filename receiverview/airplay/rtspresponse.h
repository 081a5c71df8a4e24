#pragma once

#include <memory>

// A response of the built-in receiver's session server, built as text:
//
//   RTSP/1.0 <code> <reason> CRLF
//   <name>: <value> CRLF             in the order added
//   Content-Length: <n> CRLF         only when finished with n > 0 body bytes
//   CRLF
//   <body>
//
// The text buffer starts at 4096 bytes and doubles whenever an append would
// not fit. Header names and values are written as given: callers pass texts
// without CR or LF (request values qualify: the parser refuses both).
struct RtspResponse;

// Returns none when memory runs out.
RtspResponse *rtsp_response_create(int code, const char *reason);
void rtsp_response_destroy(RtspResponse *response);

// 0 when added; -1 after finishing or when memory runs out.
int rtsp_response_add_header(RtspResponse *response, const char *name, const char *value);
// Ends the head and appends the body (none, or length <= 0: no body).
// 0 when done; -1 when finished already or memory runs out.
int rtsp_response_finish(RtspResponse *response, const char *body, int length);
void rtsp_response_set_disconnect(RtspResponse *response, int disconnect);
int rtsp_response_get_disconnect(const RtspResponse *response);
// The text so far and its length.
const char *rtsp_response_get_data(const RtspResponse *response, int *length);

struct RtspResponseDeleter {
    void operator()(RtspResponse *response) const { rtsp_response_destroy(response); }
};
using RtspResponsePtr = std::unique_ptr<RtspResponse, RtspResponseDeleter>;
