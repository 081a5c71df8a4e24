#include "tests/support/xvfbserver.h"

#include "tests/support/daemonprocess.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateXServer::~PrivateXServer()
{
    stop();
}

namespace
{
bool pathExists(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Whether the display's lock file names `pid`: two servers started at once on
// one number both see its socket appear, but only the one that won the lock
// is named there.
bool holdsLock(const std::string &lockPath, pid_t pid)
{
    const int fd = open(lockPath.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    return n > 0 && std::atol(text) == long(pid);
}

// Where the next search starts. A process never gets a number back that one
// of its earlier servers had: connections that follow $DISPLAY by name (the
// client keeps one for the process's life) would take a new server under an
// old name for the old one, gone with its test, and the process would end on
// the first request.
constexpr int kFirstNumber = 20;
constexpr int kLastNumber = 999;
int s_nextNumber = kFirstNumber;
} // namespace

// The display is chosen by the lock files in /tmp, not by -displayfd: that
// option also turns the lock off and picks the first display whose socket is
// free in this network namespace only, so servers started in other namespaces
// (many tests run in their own) would take the same number and replace each
// other's /tmp/.X11-unix socket, through which clients in a namespace connect.
bool XvfbServer::start(int width, int height, int depth, int timeoutMs)
{
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    return startServer(
        [&screen](const std::string &display) {
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", "-noreset", "+extension", "RANDR", static_cast<char *>(nullptr));
        },
        timeoutMs);
}

bool PrivateXServer::startServer(const std::function<void(const std::string &)> &execInChild,
                                 int timeoutMs)
{
    stop();
    QElapsedTimer timer;
    timer.start();
    for (int tried = 0; tried <= kLastNumber - kFirstNumber && timer.elapsed() < timeoutMs;
         ++tried) {
        const int number = s_nextNumber;
        s_nextNumber = number >= kLastNumber ? kFirstNumber : number + 1;
        const std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lockPath = "/tmp/.X" + std::to_string(number) + "-lock";
        if (pathExists(lockPath) || pathExists(socketPath)) {
            continue;
        }
        const std::string display = ":" + std::to_string(number);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            return false;
        }
        if (pid == 0) {
            // Gone with the test process, also when that one crashes.
            DaemonProcess::prepareForkedChild(parent);
            const int devNull = open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                dup2(devNull, STDOUT_FILENO);
                dup2(devNull, STDERR_FILENO);
            }
            execInChild(display);
            _exit(127);
        }
        m_pid = pid;
        while (timer.elapsed() < timeoutMs) {
            int status = 0;
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid) {
                m_pid = -1;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
                    return false; // no server program to run
                }
                break; // another server took this number first
            }
            if (pathExists(socketPath) && holdsLock(lockPath, pid)) {
                m_display = QString::fromStdString(display);
                return true;
            }
            usleep(10 * 1000);
        }
        if (m_pid > 0) {
            stop();
        }
    }
    stop();
    return false;
}

void PrivateXServer::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // A server that does not go on SIGTERM within a few seconds is
        // killed: the stop of a test's fixture never waits without a bound.
        constexpr int kTermWaitMs = 5000;
        int status = 0;
        QElapsedTimer waited;
        waited.start();
        pid_t gone = 0;
        while ((gone = waitpid(m_pid, &status, WNOHANG)) == 0 && waited.elapsed() < kTermWaitMs) {
            usleep(10 * 1000);
        }
        if (gone == 0) {
            std::fprintf(stderr, "X server %s (pid %d) did not end on SIGTERM; killed\n",
                         qPrintable(m_display), int(m_pid));
            kill(m_pid, SIGKILL);
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
    }
    m_display.clear();
}
