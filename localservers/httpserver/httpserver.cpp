/*
 * Creates and ends the file server's context and gives other threads access to its options.
 * mg_start fills the options, opens two event descriptors and hands the context to the listener
 * thread; mg_stop signals that thread, waits for it and frees the context. Options are read and
 * replaced under one lock per option, and readers get a copy that later changes cannot touch.
 */
#include "localservers/httpserver/httpserver.h"

#include "localservers/httpserver/httpcontext.h"
#include "localservers/httpserver/httplog.h"
#include "localservers/httpserver/httpoptions.h"
#include "localservers/httpserver/httpworkers.h"
#include "localservers/httpserver/sharedpath.h"

#include "platform/processpaths.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace
{

void signalEventfd(int fd)
{
    const uint64_t one = 1;
    if (write(fd, &one, sizeof(one)) < 0) {
        // The counter is already set: the readers are awake.
    }
}

void closeEventfds(mg_context *ctx)
{
    for (int *fd : {&ctx->wake_fd, &ctx->stop_fd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

} // namespace

std::optional<std::string> option_value(mg_context *ctx, int index)
{
    std::lock_guard<std::mutex> lock(ctx->option_locks[index]);
    return ctx->options[index];
}

mg_context *mg_start()
{
    std::unique_ptr<mg_context> ctx;
    try {
        ctx = std::make_unique<mg_context>();
    } catch (const std::bad_alloc &) {
        cry(nullptr, nullptr, "%s", "mg_start: cannot allocate context");
        return nullptr;
    }
    for (const OptionRow *row = option_table(); row->name != nullptr; ++row) {
        if (row->defaultValue != nullptr) {
            ctx->options[row->index] = std::string(row->defaultValue);
        }
    }
    // A second pass, so that a setter finds the table defaults of the other options already
    // stored. No option lock is taken because the listener thread has not started yet.
    for (const OptionRow *row = option_table(); row->name != nullptr; ++row) {
        if (ctx->options[row->index] && row->setter != nullptr) {
            row->setter(ctx.get(), ctx->options[row->index]->c_str());
        }
    }
    if (!ctx->options[OPT_ROOT]) {
        ctx->options[OPT_ROOT] = executableDirectory().toStdString();
    }

    ctx->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ctx->stop_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ctx->wake_fd < 0 || ctx->stop_fd < 0) {
        cry(ctx.get(), nullptr, "%s: eventfd: %s", "mg_start", strerror(errno));
        closeEventfds(ctx.get());
        return nullptr;
    }
    // Comes last because the listener polls both descriptors as soon as it runs.
    try {
        ctx->listener = std::thread(listener_thread, ctx.get());
    } catch (const std::system_error &error) {
        cry(ctx.get(), nullptr, "Cannot start thread: %d", error.code().value());
        closeEventfds(ctx.get());
        return nullptr;
    }
    return ctx.release();
}

int mg_set_option(mg_context *ctx, const char *name, const char *value)
{
    const OptionRow *row = find_option(name);
    if (row == nullptr) {
        cry(ctx, nullptr, "%s: No such option: [%s]", "mg_set_option", name ? name : "(null)");
        return -1;
    }
    int result = 1;
    {
        // The lock spans both the setter and the store. A setter must not call option_value for
        // its own option: std::mutex is not recursive, and the thread would block itself.
        std::lock_guard<std::mutex> lock(ctx->option_locks[row->index]);
        if (row->setter != nullptr) {
            result = row->setter(ctx, value);
        }
        ctx->options[row->index] =
            value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    if (result == 0) {
        cry(ctx, nullptr, "%s(%s): failure", "mg_set_option", name);
    }
    return result;
}

std::optional<std::string> mg_get_option(mg_context *ctx, const char *name)
{
    const OptionRow *row = find_option(name);
    if (row == nullptr) {
        return std::nullopt;
    }
    return option_value(ctx, row->index);
}

void mg_set_shared_path(const char *path)
{
    SharedPath::set(path);
}

void mg_set_request_head_time(mg_context *ctx, int milliseconds)
{
    ctx->head_time_ms.store(milliseconds);
}

void mg_stop(mg_context *ctx)
{
    if (ctx == nullptr) {
        return;
    }
    {
        // Changing the flag under the mutex keeps a worker from testing it, missing the
        // notification and then sleeping until its idle deadline.
        std::lock_guard<std::mutex> lock(ctx->thr_mutex);
        ctx->stop_flag.store(1);
        ctx->empty_cond.notify_all();
        ctx->full_cond.notify_all();
    }
    // The listener never reads stop_fd, so it stays readable and ends each later poll at once.
    signalEventfd(ctx->stop_fd);
    // The listener joins the workers before it ends, so no server thread uses the context or its
    // descriptors after this.
    ctx->listener.join();
    closeEventfds(ctx);
    delete ctx;
}
