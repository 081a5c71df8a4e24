#include "core/exitcleanup.h"

#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace
{

struct Slot {
    std::atomic<bool> used{false};
    char path[ExitCleanup::kPathBytes] = {};
};

Slot s_slots[ExitCleanup::kSlots];
std::mutex s_registerMutex;
std::once_flag s_installed;

constexpr int kCaughtSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGILL, SIGFPE, SIGABRT};

void removeAndEnd(int signalNumber)
{
    ExitCleanup::removeRegisteredFiles();
    ExitCleanup::endWithDefaultAction(signalNumber);
}

void install()
{
    std::atexit(ExitCleanup::removeRegisteredFiles);
    for (int signalNumber : kCaughtSignals) {
        struct sigaction current {
        };
        if (sigaction(signalNumber, nullptr, &current) != 0 ||
            (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
            continue; // someone handles (or ignores) it already
        }
        struct sigaction action {
        };
        action.sa_handler = removeAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace

namespace ExitCleanup
{

int registerFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= kPathBytes) {
        return -1;
    }
    std::call_once(s_installed, install);
    std::lock_guard<std::mutex> lock(s_registerMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!s_slots[i].used.load(std::memory_order_acquire)) {
            std::memcpy(s_slots[i].path, native.constData(), size_t(native.size()) + 1);
            s_slots[i].used.store(true, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void unregisterFile(int slot)
{
    if (slot >= 0 && slot < kSlots) {
        s_slots[slot].used.store(false, std::memory_order_release);
    }
}

void removeRegisteredFiles()
{
    for (Slot &slot : s_slots) {
        if (slot.used.exchange(false, std::memory_order_acq_rel)) {
            ::unlink(slot.path);
        }
    }
}

} // namespace ExitCleanup

[[noreturn]] void ExitCleanup::endWithDefaultAction(int signalNumber)
{
    signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}
