#include "core/exitdeadline.h"

#include "core/exitcleanup.h"
#include "core/loghub.h"
#include "core/threadname.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace
{

// Set once by main before any quit, read by the watchdog; never destroyed,
// so the watchdog never meets a static torn down by the process's end.
struct Settings {
    int ms = 0;
    std::function<void()> lastStep;
};
std::atomic<Settings *> s_settings{nullptr};
std::atomic<bool> s_armed{false};

} // namespace

void ExitDeadline::enable(int ms, std::function<void()> lastStep)
{
    auto *settings = new Settings{ms, std::move(lastStep)};
    delete s_settings.exchange(settings);
}

void ExitDeadline::arm()
{
    Settings *settings = s_settings.load();
    if (!settings || s_armed.exchange(true)) {
        return;
    }
    std::thread([settings] {
        nameCurrentThread("kv-exitdeadline");
        std::this_thread::sleep_for(std::chrono::milliseconds(settings->ms));
        LOG_WARN() << "the client did not end within" << settings->ms
                   << "ms of its quit; it ends now";
        if (settings->lastStep) {
            settings->lastStep();
        }
        ExitCleanup::removeRegisteredFiles();
        ::_exit(0);
    }).detach();
}
