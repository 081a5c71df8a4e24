/*
 * Captures what a sink plays by recording from its monitor source. open() connects, looks up the
 * sink, creates a stream in a matching format and waits until it is ready; a failure at any stage
 * goes through reset(). From then on the loop's thread only raises dataReady, while the reading
 * thread sleeps in waitReadable() and fetches the bytes with readAvailable(). The main loop's lock
 * covers the PulseAudio objects, and readyMutex covers just the flag.
 */
#include "platform/pulsemonitorrecorder.h"

#include "core/loghub.h"
#include "platform/pulsehandles.h"

#include <QElapsedTimer>

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

struct PulseMonitorRecorder::Private {
    PulseMainloopPtr loop;
    PulseContextPtr context;
    PulseStreamPtr stream;
    pa_sample_spec spec{};
    pa_channel_map map{};
    bool haveSinkInfo = false;
    // Ends the wait whether or not the sink exists; haveSinkInfo then tells the two cases apart.
    bool sinkLookupDone = false;
    QByteArray monitorName;
    // Set on the main loop's thread whenever the stream has new data.
    std::mutex readyMutex;
    std::condition_variable readyCondition;
    bool dataReady = false;

    // Stops the thread first so that no callback runs during the teardown, then releases stream,
    // context and loop, each before the one it depends on. Must be called without the loop's lock;
    // on a recorder that was never opened it does nothing.
    void reset()
    {
        if (loop) {
            pa_threaded_mainloop_stop(loop.get());
        }
        stream.reset();
        context.reset();
        loop.reset();
    }
    static void signal(void *u)
    {
        pa_threaded_mainloop_signal(static_cast<Private *>(u)->loop.get(), 0);
    }
    // Waits, with the lock held, until done() is true or the time is up.
    template <typename Done> bool waitFor(Done done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // time-out of 0.
        while (!done()) {
            if (timer.elapsed() >= timeoutMs) {
                return false;
            }
            // The loop's thread needs the lock to make progress and run the callbacks that done()
            // depends on. done() itself is evaluated with the lock held.
            pa_threaded_mainloop_unlock(loop.get());
            sleepMs(2);
            pa_threaded_mainloop_lock(loop.get());
        }
        return true;
    }
};

PulseMonitorRecorder::PulseMonitorRecorder() : d(std::make_unique<Private>()) {}

PulseMonitorRecorder::~PulseMonitorRecorder()
{
    close();
}

// Each of the three waits gets the full timeoutMs, so with 3000 a slow server can hold the caller
// for about 9 seconds. An earlier recording is closed first.
bool PulseMonitorRecorder::open(const QString &sinkName, int fragmentMs, int timeoutMs)
{
    close();
    d->loop.reset(pa_threaded_mainloop_new());
    if (!d->loop) {
        LOG_ERROR() << "PulseMonitorRecorder: main loop could not be created";
        return false;
    }
    pa_threaded_mainloop_set_name(d->loop.get(), "client-pa-record");
    d->context.reset(pa_context_new(pa_threaded_mainloop_get_api(d->loop.get()), "Kivrun capture"));
    if (!d->context ||
        pa_context_connect(d->context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(d->loop.get()) < 0) {
        LOG_WARN() << "PulseMonitorRecorder: connect failed for" << sinkName;
        d->reset();
        return false;
    }
    pa_threaded_mainloop_lock(d->loop.get());
    pa_context *ctx = d->context.get();
    // The condition also holds for a failed connection, which ends the wait early; the state check
    // afterwards separates the two.
    const bool ready = d->waitFor(
        [ctx] {
            const pa_context_state_t s = pa_context_get_state(ctx);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        timeoutMs);
    if (!ready || pa_context_get_state(ctx) != PA_CONTEXT_READY) {
        LOG_WARN() << "PulseMonitorRecorder: connect failed for" << sinkName << ":"
                   << pa_strerror(pa_context_errno(ctx));
        pa_threaded_mainloop_unlock(d->loop.get());
        d->reset();
        return false;
    }

    // The sink's own format and channel map, so nothing is remixed on the way.
    const QByteArray name = sinkName.toUtf8();
    // Cleared before the request, since a previous open() may have left them set.
    d->sinkLookupDone = false;
    d->haveSinkInfo = false;
    pa_operation *op = pa_context_get_sink_info_by_name(
        ctx, name.constData(),
        [](pa_context *, const pa_sink_info *i, int eol, void *u) {
            auto *p = static_cast<Private *>(u);
            // A known sink gives one call with its data and then an end call; an unknown name
            // gives only the latter.
            if (!eol && i) {
                p->spec = i->sample_spec;
                p->map = i->channel_map;
                p->monitorName = QByteArray(i->monitor_source_name);
                p->haveSinkInfo = true;
            } else {
                p->sinkLookupDone = true;
            }
        },
        d.get());
    if (op) {
        pa_operation_unref(op);
    }
    Private *p = d.get();
    d->waitFor([p] { return p->sinkLookupDone; }, timeoutMs);
    if (!d->haveSinkInfo) {
        LOG_WARN() << "PulseMonitorRecorder: no sink named" << sinkName;
        pa_threaded_mainloop_unlock(d->loop.get());
        d->reset();
        return false;
    }
    // Only the sample format is replaced, and the server converts to it; rate and channels stay
    // those of the sink.
    if (d->spec.format != PA_SAMPLE_S16LE && d->spec.format != PA_SAMPLE_FLOAT32LE) {
        d->spec.format = PA_SAMPLE_FLOAT32LE;
    }
    d->stream.reset(pa_stream_new(ctx, "system sound", &d->spec, &d->map));
    if (!d->stream) {
        LOG_WARN() << "PulseMonitorRecorder: stream could not be created:"
                   << pa_strerror(pa_context_errno(ctx));
        pa_threaded_mainloop_unlock(d->loop.get());
        d->reset();
        return false;
    }
    pa_buffer_attr attr;
    // The value -1 leaves a setting to the server. Of the fields here, tlength, prebuf and minreq
    // matter only for playback.
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // For 10 ms of stereo float at 48000 Hz this is 480 frames of 8 bytes, 3840 bytes.
    attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(fragmentMs) * 1000, &d->spec));
    pa_stream *stream = d->stream.get();
    pa_stream_set_read_callback(
        stream,
        [](pa_stream *, size_t, void *u) {
            auto *p = static_cast<Private *>(u);
            {
                // Setting the flag under the mutex keeps a wake-up from being lost between the
                // reader's check and its sleep.
                std::lock_guard<std::mutex> ready(p->readyMutex);
                p->dataReady = true;
            }
            p->readyCondition.notify_one();
        },
        d.get());
    // PA_STREAM_ADJUST_LATENCY lets the server tune the source's latency to the fragment size;
    // PA_STREAM_DONT_MOVE ties the stream to this monitor.
    if (pa_stream_connect_record(
            stream, d->monitorName.constData(), &attr,
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
        LOG_WARN() << "PulseMonitorRecorder: record failed on" << QString::fromUtf8(d->monitorName)
                   << ":" << pa_strerror(pa_context_errno(ctx));
        pa_threaded_mainloop_unlock(d->loop.get());
        d->reset();
        return false;
    }
    d->waitFor(
        [stream] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        },
        timeoutMs);
    const bool ok = pa_stream_get_state(stream) == PA_STREAM_READY;
    // Logged while the lock is still held because the error is read from the context; reset() has
    // to wait until the lock is released.
    if (!ok) {
        LOG_WARN() << "PulseMonitorRecorder: record stream not ready on"
                   << QString::fromUtf8(d->monitorName) << ":"
                   << pa_strerror(pa_context_errno(ctx));
    }
    pa_threaded_mainloop_unlock(d->loop.get());
    if (!ok) {
        d->reset();
        return false;
    }
    return true;
}

void PulseMonitorRecorder::close()
{
    d->reset();
}

int PulseMonitorRecorder::readAvailable(QByteArray &out)
{
    if (!d->stream) {
        return -1;
    }
    int total = 0;
    pa_threaded_mainloop_lock(d->loop.get());
    pa_stream *stream = d->stream.get();
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
        pa_threaded_mainloop_unlock(d->loop.get());
        return -1;
    }
    // Bounded: never more than what the server holds at this moment.
    for (int fragments = 0; fragments < 64 && pa_stream_readable_size(stream) > 0; ++fragments) {
        const void *data = nullptr;
        size_t bytes = 0;
        // Peeking shows the next fragment without consuming it. On an error the result is -1, yet
        // fragments appended before it stay in out.
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            total = -1;
            break;
        }
        // Nothing was handed out, so there is nothing to drop either.
        if (bytes == 0) {
            break;
        }
        if (data) {
            out.append(static_cast<const char *>(data), int(bytes));
        } else {
            // A hole in the stream: the server asks us to treat it as silence.
            out.append(QByteArray(int(bytes), '\0'));
        }
        total += int(bytes);
        // Moves on to the next fragment and invalidates data, so it has to follow the copy.
        pa_stream_drop(stream);
    }
    pa_threaded_mainloop_unlock(d->loop.get());
    return total;
}

bool PulseMonitorRecorder::waitReadable(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(d->readyMutex);
    // The flag makes data that arrived before this call count at once and filters out wake-ups
    // without data.
    const bool ready = d->readyCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                  [this] { return d->dataReady; });
    // Several fragments since the last call collapse into a single true, so the caller should
    // fetch all that is ready, not one fragment per wake-up.
    d->dataReady = false;
    return ready;
}

AudioSampleFormat PulseMonitorRecorder::sampleFormat() const
{
    return d->spec.format == PA_SAMPLE_S16LE ? AudioSampleFormat::Int16
                                             : AudioSampleFormat::Float32;
}

int PulseMonitorRecorder::sampleRateHz() const
{
    // 0 until an open() has found its sink; close() leaves the last value in place.
    return int(d->spec.rate);
}

int PulseMonitorRecorder::channels() const
{
    return d->spec.channels;
}

int PulseMonitorRecorder::bytesPerSample() const
{
    // Times channels() this gives the size of a frame: 8 bytes for stereo float.
    return sampleFormat() == AudioSampleFormat::Int16 ? 2 : 4;
}
