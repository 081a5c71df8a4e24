#pragma once

#include "receiverview/airplay/rtsprequest.h"

// Turns the bytes of one connection, in whatever pieces they arrive, into
// complete requests, one at a time and in order: the bytes that follow the
// end of a request begin the next one, so two requests in one read are both
// delivered. The request under construction is made at the first byte and
// dropped after it was delivered.
//
// Used by one thread at a time (the request server's).
class RtspRequestStream
{
public:
    enum Result : int {
        NeedMore = 0,    // every byte was taken; a request may be under way
        Stopped = 1,     // the handler asked to stop; later bytes were not looked at
        ParseError = -1, // the stream is broken; errorReason() says why
    };

    // Called for each complete request; returns false to stop (the
    // connection is going away). The request lives only during the call.
    using Handler = bool (*)(void *context, RtspRequest *request);

    RtspRequestStream() = default;
    RtspRequestStream(const RtspRequestStream &) = delete;
    RtspRequestStream &operator=(const RtspRequestStream &) = delete;

    Result feed(const char *data, int length, Handler handler, void *context);

    // After ParseError: the parser's reason (a static text).
    const char *errorReason() const { return m_errorReason; }
    // True while a request has begun but not ended.
    bool hasPartialRequest() const { return m_request != nullptr; }

private:
    RtspRequestPtr m_request;
    const char *m_errorReason = nullptr;
};
