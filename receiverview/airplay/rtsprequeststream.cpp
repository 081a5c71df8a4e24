/*
 * Bytes go to one parser until it reports a complete request, which is handed to the handler; a
 * fresh parser then starts on the bytes left over. A failure is remembered, so every later feed()
 * returns ParseError at once.
 */
#include "receiverview/airplay/rtsprequeststream.h"

RtspRequestStream::Result RtspRequestStream::feed(const char *data, int length, Handler handler,
                                                  void *context)
{
    if (m_errorReason) {
        return ParseError;
    }
    while (length > 0) {
        if (!m_request) {
            m_request.reset(rtsp_request_create());
            if (!m_request) {
                m_errorReason = "out of memory";
                return ParseError;
            }
        }
        const int used = rtsp_request_add_data(m_request.get(), data, length);
        if (used < 0) {
            // Read before the reset, because the request has to exist for the call.
            m_errorReason = rtsp_request_get_error(m_request.get());
            m_request.reset();
            return ParseError;
        }
        data += used;
        length -= used;
        if (!rtsp_request_is_complete(m_request.get())) {
            continue;
        }
        // Moved out first, so hasPartialRequest() is already false inside the handler, and the
        // request is freed on either way out.
        const RtspRequestPtr request = std::move(m_request);
        if (!handler(context, request.get())) {
            return Stopped;
        }
    }
    return NeedMore;
}
