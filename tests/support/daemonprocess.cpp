/*
 * Starts helper programs with a private environment and ties their life to the test: the
 * destructor kills a running child, and the kernel does so if the test dies first.
 */
#include "tests/support/daemonprocess.h"

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

// The pid is taken here because setupChildProcess() runs after the fork, where getpid() would give
// the child's own.
DaemonProcess::DaemonProcess(QObject *parent) : QProcess(parent), m_parent(::getpid())
{
    setProcessEnvironment(privateEnvironment());
}

DaemonProcess::~DaemonProcess()
{
    end();
}

void DaemonProcess::end(int waitMs)
{
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(waitMs);
    }
}

QProcessEnvironment DaemonProcess::privateEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    return env;
}

void DaemonProcess::prepareForkedChild(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the signal was asked for (0: the
    // parent sits outside the child's process namespace).
    const pid_t now = ::getppid();
    if (now != parent && now != 0) {
        ::_exit(127);
    }
}

void DaemonProcess::setupChildProcess()
{
    prepareForkedChild(m_parent);
}
