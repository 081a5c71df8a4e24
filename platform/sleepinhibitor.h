#pragma once

#include <QDBusUnixFileDescriptor>
#include <QString>

// Keeps the machine from sleeping or going idle while it is held: a logind
// "sleep:idle" block inhibitor on the system bus. logind hands back a
// descriptor and drops the inhibitor once every copy of it is closed, so
// holding is keeping that descriptor open and releasing is closing it.
// Without a system bus or logind (containers, CI) acquire() does nothing
// beyond a Debug line. One thread at a time; any thread may own it.
class SleepInhibitor
{
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor &) = delete;
    SleepInhibitor &operator=(const SleepInhibitor &) = delete;

    // Takes the inhibitor with `why` as the reason logind shows. True when
    // held (also when it already was).
    bool acquire(const QString &why);
    // Closes the descriptor; nothing when none is held.
    void release();
    bool isHeld() const { return m_descriptor.isValid(); }

private:
    QDBusUnixFileDescriptor m_descriptor;
};
