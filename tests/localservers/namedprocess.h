#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A child of the test that runs a copy of a small program under a name of
// the test's choice (a copy of sleep named "OvelaPro.exe", say), optionally
// holding TCP listeners (bound and listening before the program starts, so
// the program inherits them) and optionally ignoring SIGTERM.
//
// The destructor kills a child that still runs and reaps it.
class NamedProcess
{
public:
    NamedProcess() = default;
    ~NamedProcess();
    NamedProcess(const NamedProcess &) = delete;
    NamedProcess &operator=(const NamedProcess &) = delete;

    // A copy of `program` named `name` in `folder` (made once); its path.
    static QString copyOf(const QString &program, const QString &folder, const QString &name);

    // Starts `path` with `arguments`; true once the program runs (its
    // listeners listen then). False with the reason in error().
    bool start(const QString &path, const QStringList &arguments,
               const QList<int> &listenPorts = {}, bool ignoreTerminate = false);

    pid_t pid() const { return m_pid; }
    QString error() const { return m_error; }

    // True once the child has ended (and is reaped); waits at most timeoutMs.
    bool waitForEnd(int timeoutMs);
    bool hasEnded() { return waitForEnd(0); }
    // The signal that ended the child; 0 while it runs or when it exited.
    int endSignal() const { return m_endSignal; }
    // SIGKILL, then reaps.
    void kill();

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_endSignal = 0;
    QString m_error;
};
