#pragma once

#include <QProcess>
#include <QProcessEnvironment>

#include <sys/types.h>

// A daemon or helper program that a test starts (a sound server, a bus, a
// player, a fake): it gets an environment of its own and never outlives the
// test process, also when that one crashes.
//
// The environment is the test's own without DISPLAY and with the session bus
// switched off (DBUS_SESSION_BUS_ADDRESS=disabled:): with a display and no
// bus address, libdbus would autolaunch one session bus on the test's X
// server, which every process on that server would then share (parallel
// tests would meet there). A caller that needs either sets it again.
//
// The child is killed when the thread that started it ends (the kernel's
// parent-death signal), so start it from the thread that owns the object.
class DaemonProcess : public QProcess
{
public:
    explicit DaemonProcess(QObject *parent = nullptr);
    ~DaemonProcess() override;
    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;

    // Kills the child if it still runs and waits for it.
    void end(int waitMs = 3000);

    static QProcessEnvironment privateEnvironment();
    // For a child forked by hand, between fork() and exec(), with the pid the
    // parent had before the fork: asks for the parent-death signal (only
    // async-signal-safe calls; the environment is the caller's to pass).
    static void prepareForkedChild(pid_t parent);

protected:
    void setupChildProcess() override;

private:
    pid_t m_parent;
};
