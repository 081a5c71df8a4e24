/*
 * The response is built as text in one growing buffer: creation writes the status line, headers
 * are appended line by line, and finishing adds the length, the empty line and the body, then
 * closes it to further additions. The disconnect flag is only kept for the caller and changes no
 * bytes.
 */
#include "receiverview/airplay/rtspresponse.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Must not be 0, because reserve() grows by doubling the current size and would never get
// anywhere.
constexpr std::size_t kInitialBytes = 4096;
}

struct RtspResponse {
    std::vector<char> buffer;
    // Bytes written so far; buffer.size() is the room, and `used` never exceeds it.
    std::size_t used = 0;
    bool finished = false;
    bool disconnect = false;

    // Makes room for `length` more bytes, doubling the buffer as often as needed.
    bool reserve(std::size_t length)
    {
        std::size_t capacity = buffer.size();
        // With 4096 bytes of room, 4000 used and 5000 wanted, 8192 leaves only 4192 free, so the
        // size becomes 16384.
        while (length > capacity - used) {
            capacity *= 2;
        }
        if (capacity != buffer.size()) {
            try {
                // Keeps the bytes already written but may move them, which ends the validity of
                // pointers from rtsp_response_get_data().
                buffer.resize(capacity);
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
        return true;
    }
    bool append(const char *data, std::size_t length)
    {
        if (!reserve(length)) {
            return false;
        }
        std::memcpy(buffer.data() + used, data, length);
        used += length;
        return true;
    }
    bool append(const char *text) { return append(text, std::strlen(text)); }
};

RtspResponse *rtsp_response_create(int code, const char *reason)
{
    auto *response = new (std::nothrow) RtspResponse;
    if (!response) {
        return nullptr;
    }
    char statusCode[16];
    std::snprintf(statusCode, sizeof(statusCode), "%d", code);
    bool ok = true;
    try {
        response->buffer.resize(kInitialBytes);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    ok = ok && response->append("RTSP/1.0 ") && response->append(statusCode) &&
         response->append(" ") && response->append(reason) && response->append("\r\n");
    // A response without its complete status line is never handed out.
    if (!ok) {
        delete response;
        return nullptr;
    }
    return response;
}

void rtsp_response_destroy(RtspResponse *response)
{
    delete response;
}

int rtsp_response_add_header(RtspResponse *response, const char *name, const char *value)
{
    if (response->finished) {
        return -1;
    }
    // Room for the whole line first, so a failure never leaves half a header.
    if (!response->reserve(std::strlen(name) + std::strlen(value) + 4)) {
        return -1;
    }
    // The 4 reserved bytes are the ": " and the CR LF: "CSeq" with "1" takes 4 + 1 + 4 = 9.
    const bool ok = response->append(name) && response->append(": ") && response->append(value) &&
                    response->append("\r\n");
    return ok ? 0 : -1;
}

int rtsp_response_finish(RtspResponse *response, const char *body, int length)
{
    if (response->finished) {
        return -1;
    }
    bool ok = true;
    if (body && length > 0) {
        char contentLength[16];
        std::snprintf(contentLength, sizeof(contentLength), "%d", length);
        ok = response->append("Content-Length: ") && response->append(contentLength) &&
             response->append("\r\n\r\n") &&
             response->append(body, static_cast<std::size_t>(length));
    } else {
        // Without a body no Content-Length is written, only the empty line that ends the head.
        ok = response->append("\r\n");
    }
    // Set after a failed append too, so a partly written response cannot be extended or finished
    // again.
    response->finished = true;
    return ok ? 0 : -1;
}

void rtsp_response_set_disconnect(RtspResponse *response, int disconnect)
{
    response->disconnect = disconnect != 0;
}

int rtsp_response_get_disconnect(const RtspResponse *response)
{
    return response->disconnect;
}

const char *rtsp_response_get_data(const RtspResponse *response, int *length)
{
    if (length) {
        *length = static_cast<int>(response->used);
    }
    // The buffer is usually larger than the text and has no terminating NUL, so only the first
    // `used` bytes count.
    return response->buffer.data();
}
