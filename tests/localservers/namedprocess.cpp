/*
 * Starts a program as a child process, optionally with listening sockets it inherits, and tracks
 * it until it has been reaped. The child reports a failed step through a pipe that a successful
 * exec closes, so start() knows the outcome before it returns. After that waitForEnd() and kill()
 * share the pid and the ended flag, and the destructor kills a child still running.
 */
#include "tests/localservers/namedprocess.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Only async-signal-safe calls: the test process has threads.
[[noreturn]] void failChild(int pipeWrite, int code)
{
    // Saved first, because write may change errno.
    const int error = errno;
    const int message[2] = {code, error};
    (void)!write(pipeWrite, message, sizeof(message));
    // Skips the exit handlers and stdio buffers the child copied from the test process.
    _exit(127);
}

} // namespace

NamedProcess::~NamedProcess()
{
    kill();
}

// Linux takes a process's short name from the executed file, hence the copy. An existing file is
// reused as it is, so one name in a folder must stand for one program.
QString NamedProcess::copyOf(const QString &program, const QString &folder, const QString &name)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    if (!QFile::exists(path)) {
        QFile::copy(program, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup);
    }
    return path;
}

bool NamedProcess::start(const QString &path, const QStringList &arguments,
                         const QList<int> &listenPorts, bool ignoreTerminate)
{
    const QByteArray program = QFile::encodeName(path);
    std::vector<QByteArray> storage{program};
    for (const QString &argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    // The pointers lead into `storage`, which must stay unchanged until execv. Both are built
    // before the fork because allocating in the child is not async-signal-safe.
    std::vector<char *> argv;
    for (QByteArray &text : storage) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<int> ports(listenPorts.begin(), listenPorts.end());

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe2: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        m_error = QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(errno));
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        // The signal mask and ignored signals survive exec, so both are set here rather than
        // inherited from the calling thread.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGTERM, ignoreTerminate ? SIG_IGN : SIG_DFL);
        for (int port : ports) {
            // No SOCK_CLOEXEC, unlike the pipe: the socket has to stay open in the executed
            // program.
            const int listener = socket(AF_INET, SOCK_STREAM, 0);
            if (listener < 0) {
                failChild(report[1], 1);
            }
            const int on = 1;
            setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(port));
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
                failChild(report[1], 2);
            }
            if (listen(listener, 4) != 0) {
                failChild(report[1], 3);
            }
        }
        execv(argv[0], argv.data());
        failChild(report[1], 4);
    }
    close(report[1]);
    int message[2] = {0, 0};
    ssize_t got = -1;
    // Blocks until the child's write end closes. Zero bytes mean exec succeeded; a message means a
    // step failed.
    do {
        got = read(report[0], message, sizeof(message));
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    m_pid = pid;
    m_ended = false;
    m_endSignal = 0;
    if (got > 0) {
        static const char *const steps[] = {"", "socket", "bind", "listen", "exec"};
        // A port already in use arrives as step 2 and gives "bind: Address already in use".
        const int step = message[0] >= 1 && message[0] <= 4 ? message[0] : 0;
        m_error = QString::fromLatin1(steps[step]) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(std::strerror(message[1]));
        // Reaps the failed child, which is already exiting.
        waitForEnd(5000);
        return false;
    }
    return true;
}

bool NamedProcess::waitForEnd(int timeoutMs)
{
    // Once reaped, the pid may belong to another process, so it is not waited for again.
    if (m_pid <= 0 || m_ended) {
        return m_ended;
    }
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int status = 0;
        // WNOHANG keeps the call from blocking, so the timeout holds; a timeout of 0 still checks
        // once.
        const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
        if (reaped == m_pid) {
            m_ended = true;
            m_endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return true;
        }
        if (reaped < 0 && errno != EINTR) {
            return false;
        }
        if (timer.elapsed() >= timeoutMs) {
            return false;
        }
        QThread::msleep(5);
    }
}

// SIGKILL cannot be ignored, so this also ends a child started with ignoreTerminate.
void NamedProcess::kill()
{
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        waitForEnd(10000);
    }
}
