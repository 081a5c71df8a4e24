/*
 * Gives each handle a deleter that shuts it down before releasing it.
 */
#pragma once

// Owners of the sound server's handles, shared by the client and the recorder.

#include <pulse/pulseaudio.h>

#include <memory>

// Stopping waits for the loop's thread, so the owner must not hold the loop's lock here, and
// contexts on this loop must go first.
struct PulseMainloopDeleter {
    void operator()(pa_threaded_mainloop *m) const
    {
        pa_threaded_mainloop_stop(m);
        pa_threaded_mainloop_free(m);
    }
};
// Dropping the reference alone would not close the connection while others still hold one.
struct PulseContextDeleter {
    void operator()(pa_context *c) const
    {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct PulseStreamDeleter {
    void operator()(pa_stream *s) const
    {
        pa_stream_disconnect(s);
        pa_stream_unref(s);
    }
};

using PulseMainloopPtr = std::unique_ptr<pa_threaded_mainloop, PulseMainloopDeleter>;
using PulseContextPtr = std::unique_ptr<pa_context, PulseContextDeleter>;
using PulseStreamPtr = std::unique_ptr<pa_stream, PulseStreamDeleter>;
