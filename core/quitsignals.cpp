/*
 * Carries a quit signal from the handler to the event loop through one process-wide pipe:
 * onQuitSignal() writes the number as a byte, and readPipe() reads it back and emits it. The
 * constructor makes the pipe once, claims s_listening, empties the pipe and only then installs the
 * handlers. The destructor goes the other way and leaves the pipe open for the next object.
 */
#include "core/quitsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace
{

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Made once and kept for the process: a handler that runs while an object
// goes must never write into a descriptor closed and reused meanwhile.
int s_pipe[2] = {-1, -1};
std::once_flag s_pipeMade;
std::atomic<bool> s_listening{false};
struct sigaction s_previous[sizeof kQuitSignals / sizeof kQuitSignals[0]];

void onQuitSignal(int signalNumber)
{
    // write() may change errno while the interrupted code is about to read its own.
    const int savedErrno = errno;
    const int fd = s_pipe[1];
    if (fd >= 0) {
        // A full pipe already holds a request: dropping this one loses
        // nothing.
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    std::call_once(s_pipeMade, [] {
        if (::pipe2(s_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            s_pipe[0] = s_pipe[1] = -1;
        }
    });
    // A second object finds the flag already set and stays without a notifier, which is how its
    // destructor knows to leave the handlers and the flag alone.
    if (s_pipe[0] < 0 || s_listening.exchange(true)) {
        return;
    }
    m_readFd = s_pipe[0];
    // What an earlier object left unread is no request of this one.
    unsigned char stale[64];
    while (::read(m_readFd, stale, sizeof stale) > 0) {
    }
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);

    struct sigaction action {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kQuitSignals) {
        // Blocks all three while the handler runs for one of them.
        sigaddset(&action.sa_mask, signalNumber);
    }
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kQuitSignals / sizeof kQuitSignals[0]; ++i) {
        sigaction(kQuitSignals[i], &action, &s_previous[i]);
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier) {
        return;
    }
    for (size_t i = 0; i < sizeof kQuitSignals / sizeof kQuitSignals[0]; ++i) {
        // Before s_listening is released: otherwise a new object could save this handler as the
        // previous one.
        sigaction(kQuitSignals[i], &s_previous[i], nullptr);
    }
    delete m_notifier;
    m_notifier = nullptr;
    s_listening.store(false);
}

QString QuitSignals::signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void QuitSignals::readPipe()
{
    unsigned char bytes[16];
    const ssize_t count = ::read(m_readFd, bytes, sizeof bytes);
    // A failed read gives -1, so nothing is emitted.
    for (ssize_t i = 0; i < count; ++i) {
        emit quitRequested(int(bytes[i]));
    }
}
