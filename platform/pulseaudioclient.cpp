/*
 * Wraps PulseAudio's asynchronous API in blocking calls. connect() starts a main loop with a
 * thread of its own; after that a request takes the loop's lock, starts an operation and sleeps in
 * waitOperation() until a callback on that thread has stored the answer and signalled. The answer
 * lands in a local of the waiting caller, whose address travels as userdata. watchSink() also sets
 * up reports that come later: a change event leads to a query for the sink, and the reply goes to
 * the stored callback, which has a mutex of its own.
 */
#include "platform/pulseaudioclient.h"

#include "core/loghub.h"
#include "platform/pulsehandles.h"

#include <QElapsedTimer>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{

// Waits for an operation to finish while holding the main loop's lock.
bool waitOperation(pa_threaded_mainloop *loop, pa_operation *op)
{
    // PulseAudio returns no operation when the request could not be issued, for instance on a
    // broken connection.
    if (!op) {
        return false;
    }
    // The wait gives up the lock while it sleeps and takes it back before returning. The state is
    // tested again each time because the wake-up may have been meant for something else, such as a
    // change of the connection state.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop);
    }
    // True means only that the operation is over. A cancelled one ends here too, without its
    // callback having run, so callers fill their result with a failure value beforehand.
    pa_operation_unref(op);
    return true;
}

// Makes a copy that outlives the callback: PulseAudio's structure and its strings are valid only
// while the callback runs.
AudioSinkInfo toSinkInfo(const pa_sink_info *i)
{
    AudioSinkInfo s;
    s.index = i->index;
    s.name = QString::fromUtf8(i->name);
    s.description = QString::fromUtf8(i->description ? i->description : "");
    s.monitorSource = QString::fromUtf8(i->monitor_source_name ? i->monitor_source_name : "");
    s.muted = i->mute != 0;
    // The loudest channel relative to PA_VOLUME_NORM (65536): a raw volume of 32768 gives 0.5, and
    // an amplified sink gives more than 1.0.
    s.level = float(double(pa_cvolume_max(&i->volume)) / double(PA_VOLUME_NORM));
    s.channels = i->sample_spec.channels;
    s.sampleRateHz = int(i->sample_spec.rate);
    return s;
}

} // namespace

struct PulseAudioClient::Private {
    PulseMainloopPtr loop;
    // Declared after the loop so that it is destroyed before it; the context works through the
    // loop's API.
    PulseContextPtr context;
    // Guards watchCallback and watchIndex, which watchSink() writes on the caller's thread and the
    // notification thread reads.
    std::mutex watchMutex;
    SinkCallback watchCallback;
    uint32_t watchIndex = PA_INVALID_INDEX;

    // Holds the main loop's lock for a scope. It is for threads other than the loop's own:
    // callbacks already run with the lock held and must not take it.
    struct Lock {
        explicit Lock(pa_threaded_mainloop *l) : loop(l) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        pa_threaded_mainloop *loop;
    };

    static void signalLoop(void *userdata)
    {
        pa_threaded_mainloop_signal(static_cast<Private *>(userdata)->loop.get(), 0);
    }
    // Shared by the requests that answer with a plain yes or no. The value is stored before the
    // signal, so the woken caller finds it in its pair.
    static void successCallback(pa_context *, int success, void *userdata)
    {
        auto *p = static_cast<std::pair<Private *, int> *>(userdata);
        p->second = success;
        signalLoop(p->first);
    }
    bool ready() const
    {
        return context && pa_context_get_state(context.get()) == PA_CONTEXT_READY;
    }
    static void subscribeCallback(pa_context *c, pa_subscription_event_type_t type, uint32_t index,
                                  void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        // The event type packs the kind of object and the kind of change into one value, so each
        // part is masked out. Sinks that appear or disappear are ignored.
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK ||
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(self->watchMutex);
            // The subscription covers all sinks of the server; the index picks out the watched
            // one.
            if (!self->watchCallback || index != self->watchIndex) {
                return;
            }
        }
        // Already on the notification thread: ask for the new state and
        // report it when it arrives, without waiting here.
        pa_operation *op = pa_context_get_sink_info_by_index(c, index, &watchInfoCallback, self);
        // This drops only our reference; the query goes on and still calls back.
        if (op) {
            pa_operation_unref(op);
        }
    }
    static void watchInfoCallback(pa_context *, const pa_sink_info *i, int eol, void *userdata)
    {
        // The reply comes as one call with the sink and a further call that marks the end or an
        // error.
        if (eol || !i) {
            return;
        }
        auto *self = static_cast<Private *>(userdata);
        std::lock_guard<std::mutex> lock(self->watchMutex);
        // The index is compared again because the watch may have moved to another sink since the
        // query. The callback runs with the mutex held, so once watchSink() has replaced it, the
        // previous one is no longer running.
        if (self->watchCallback && i->index == self->watchIndex) {
            self->watchCallback(toSinkInfo(i));
        }
    }
};

PulseAudioClient::PulseAudioClient() : d(std::make_unique<Private>()) {}

PulseAudioClient::~PulseAudioClient()
{
    // Stopping ends the loop's thread, so no callback can reach this object while its parts go.
    // The context is released next, while the loop it uses still exists.
    if (d->loop) {
        pa_threaded_mainloop_stop(d->loop.get());
    }
    d->context.reset();
    d->loop.reset();
}

bool PulseAudioClient::connect(int timeoutMs)
{
    if (d->ready()) {
        return true;
    }
    d->context.reset();
    d->loop.reset(pa_threaded_mainloop_new());
    if (!d->loop) {
        LOG_ERROR() << "PulseAudio main loop could not be created";
        return false;
    }
    pa_threaded_mainloop_set_name(d->loop.get(), "client-pulseaudio");
    pa_context *ctx = pa_context_new(pa_threaded_mainloop_get_api(d->loop.get()), "Kivrun");
    if (!ctx) {
        LOG_ERROR() << "PulseAudio context could not be created";
        d->loop.reset();
        return false;
    }
    d->context.reset(ctx);
    // It stays installed after connecting: when the connection drops later, it wakes a
    // waitOperation() that would otherwise sleep on.
    pa_context_set_state_callback(
        ctx, [](pa_context *, void *u) { Private::signalLoop(u); }, d.get());
    // PA_CONTEXT_NOAUTOSPAWN keeps the library from starting a server when none is running.
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        LOG_WARN() << "PulseAudio connect failed:" << pa_strerror(pa_context_errno(ctx));
        d->context.reset();
        d->loop.reset();
        return false;
    }
    if (pa_threaded_mainloop_start(d->loop.get()) < 0) {
        LOG_ERROR() << "PulseAudio main loop could not be started";
        d->context.reset();
        d->loop.reset();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    pa_context_state_t state;
    {
        // The lock must be gone before the stop below: stopping waits for the loop's thread, and
        // that thread needs the lock to finish.
        Private::Lock lock(d->loop.get());
        for (;;) {
            state = pa_context_get_state(ctx);
            // Leaves on success, on a failed or ended connection, or when the time is up. A
            // connection still being set up at the time-out counts as failed in the check after
            // the loop.
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state) ||
                timer.elapsed() >= timeoutMs) {
                break;
            }
            // The state callback wakes us; a short unlock keeps the time-out honest.
            pa_threaded_mainloop_unlock(d->loop.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pa_threaded_mainloop_lock(d->loop.get());
        }
    }
    if (state != PA_CONTEXT_READY) {
        LOG_WARN() << "PulseAudio connect failed:" << pa_strerror(pa_context_errno(ctx));
        pa_threaded_mainloop_stop(d->loop.get());
        d->context.reset();
        d->loop.reset();
        return false;
    }
    pa_context_set_subscribe_callback(ctx, &Private::subscribeCallback, d.get());
    return true;
}

bool PulseAudioClient::isConnected() const
{
    return d->ready();
}

std::vector<AudioSinkInfo> PulseAudioClient::sinks()
{
    std::vector<AudioSinkInfo> result;
    if (!d->ready()) {
        return result;
    }
    struct Collect {
        Private *p;
        std::vector<AudioSinkInfo> *out;
    } collect{d.get(), &result};
    Private::Lock lock(d->loop.get());
    waitOperation(d->loop.get(), pa_context_get_sink_info_list(
                                     d->context.get(),
                                     [](pa_context *, const pa_sink_info *i, int eol, void *u) {
                                         auto *c = static_cast<Collect *>(u);
                                         // One call comes per sink, then one without a sink for
                                         // the end or an error. Only that last call signals, so
                                         // the caller wakes to the complete list.
                                         if (!eol && i) {
                                             c->out->push_back(toSinkInfo(i));
                                         } else {
                                             Private::signalLoop(c->p);
                                         }
                                     },
                                     &collect));
    return result;
}

std::optional<AudioSinkInfo> PulseAudioClient::sinkByName(const QString &name)
{
    // Fetches the whole list and takes the first exact match. Without a connection the list is
    // empty, which reads as not found.
    for (const AudioSinkInfo &s : sinks()) {
        if (s.name == name) {
            return s;
        }
    }
    return std::nullopt;
}

QString PulseAudioClient::defaultSinkName()
{
    if (!d->ready()) {
        return {};
    }
    struct Collect {
        Private *p;
        QString name;
    } collect{d.get(), {}};
    Private::Lock lock(d->loop.get());
    waitOperation(d->loop.get(), pa_context_get_server_info(
                                     d->context.get(),
                                     [](pa_context *, const pa_server_info *i, void *u) {
                                         auto *c = static_cast<Collect *>(u);
                                         // The server may have no default sink; the name then
                                         // stays empty. The reply is a single call without an end
                                         // mark, so it signals at once.
                                         if (i && i->default_sink_name) {
                                             c->name = QString::fromUtf8(i->default_sink_name);
                                         }
                                         Private::signalLoop(c->p);
                                     },
                                     &collect));
    return collect.name;
}

bool PulseAudioClient::setDefaultSink(const QString &name)
{
    if (!d->ready()) {
        return false;
    }
    const QByteArray utf8 = name.toUtf8();
    Private::Lock lock(d->loop.get());
    // Starts at 0, so a refusal by the server and an operation cancelled before its callback both
    // read as false.
    std::pair<Private *, int> result{d.get(), 0};
    if (!waitOperation(d->loop.get(),
                       pa_context_set_default_sink(d->context.get(), utf8.constData(),
                                                   &Private::successCallback, &result))) {
        return false;
    }
    return result.second != 0;
}

bool PulseAudioClient::setSinkMute(const QString &name, bool muted)
{
    if (!d->ready()) {
        return false;
    }
    const QByteArray utf8 = name.toUtf8();
    Private::Lock lock(d->loop.get());
    std::pair<Private *, int> result{d.get(), 0};
    if (!waitOperation(d->loop.get(), pa_context_set_sink_mute_by_name(
                                          d->context.get(), utf8.constData(), muted ? 1 : 0,
                                          &Private::successCallback, &result))) {
        return false;
    }
    return result.second != 0;
}

bool PulseAudioClient::setSinkLevel(const QString &name, float level)
{
    // The lookup supplies the channel count, since a volume needs one value per channel. It takes
    // and releases the loop's lock itself, and also covers the case of no connection.
    const std::optional<AudioSinkInfo> sink = sinkByName(name);
    if (!sink) {
        return false;
    }
    pa_cvolume volume;
    // Negative levels become 0, while levels above 1.0 pass through as amplification. Adding 0.5
    // rounds to the nearest step: 0.3 gives 19660.8, which is stored as 19661.
    const double clamped = std::max(0.0, double(level));
    pa_cvolume_set(&volume, uint8_t(sink->channels),
                   pa_volume_t(clamped * double(PA_VOLUME_NORM) + 0.5));
    const QByteArray utf8 = name.toUtf8();
    Private::Lock lock(d->loop.get());
    std::pair<Private *, int> result{d.get(), 0};
    if (!waitOperation(d->loop.get(), pa_context_set_sink_volume_by_name(
                                          d->context.get(), utf8.constData(), &volume,
                                          &Private::successCallback, &result))) {
        return false;
    }
    return result.second != 0;
}

int PulseAudioClient::loadModule(const QString &name, const QString &arguments)
{
    if (!d->ready()) {
        return -1;
    }
    const QByteArray n = name.toUtf8();
    const QByteArray a = arguments.toUtf8();
    // PA_INVALID_INDEX is also what the server's failure reply carries, so one test below covers a
    // refusal, a request not issued and a cancelled one.
    std::pair<Private *, uint32_t> result{d.get(), PA_INVALID_INDEX};
    Private::Lock lock(d->loop.get());
    waitOperation(d->loop.get(), pa_context_load_module(
                                     d->context.get(), n.constData(), a.constData(),
                                     [](pa_context *, uint32_t index, void *u) {
                                         auto *r = static_cast<std::pair<Private *, uint32_t> *>(u);
                                         r->second = index;
                                         Private::signalLoop(r->first);
                                     },
                                     &result));
    if (result.second == PA_INVALID_INDEX) {
        LOG_WARN() << "PulseAudio load module failed:" << name
                   << pa_strerror(pa_context_errno(d->context.get()));
        return -1;
    }
    return int(result.second);
}

bool PulseAudioClient::unloadModule(uint32_t index)
{
    if (!d->ready()) {
        return false;
    }
    Private::Lock lock(d->loop.get());
    std::pair<Private *, int> result{d.get(), 0};
    if (!waitOperation(d->loop.get(),
                       pa_context_unload_module(d->context.get(), index, &Private::successCallback,
                                                &result))) {
        return false;
    }
    return result.second != 0;
}

bool PulseAudioClient::watchSink(uint32_t sinkIndex, SinkCallback callback)
{
    if (!d->ready()) {
        return false;
    }
    // Must be read before the move below, which leaves the callback in an unspecified state.
    const bool watching = bool(callback);
    {
        // Released before the loop's lock is taken. The notification thread takes this mutex while
        // it holds the loop's lock, so holding both here in the opposite order could block the two
        // threads for good.
        std::lock_guard<std::mutex> lock(d->watchMutex);
        d->watchCallback = std::move(callback);
        d->watchIndex = watching ? sinkIndex : PA_INVALID_INDEX;
    }
    Private::Lock lock(d->loop.get());
    std::pair<Private *, int> result{d.get(), 0};
    // The empty mask ends the subscription, so the server sends no more events.
    const pa_subscription_mask_t mask =
        watching ? PA_SUBSCRIPTION_MASK_SINK : PA_SUBSCRIPTION_MASK_NULL;
    if (!waitOperation(d->loop.get(), pa_context_subscribe(d->context.get(), mask,
                                                           &Private::successCallback, &result))) {
        return false;
    }
    return result.second != 0;
}
