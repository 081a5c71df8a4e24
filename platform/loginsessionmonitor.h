#pragma once

#include <QObject>
#include <QString>

// Tells when the user's session is locked or the machine is about to sleep,
// from logind on the system bus: the Lock signal of this process's session
// (found with GetSessionByPID) and the manager's PrepareForSleep(true).
// GUI thread: create, start() and receive the signals there.
class LoginSessionMonitor : public QObject
{
    Q_OBJECT
public:
    explicit LoginSessionMonitor(QObject *parent = nullptr);
    ~LoginSessionMonitor() override;

    // Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) and
    // subscribes. False, with one log line, when there is no bus or no logind
    // (containers, CI); the monitor then stays silent.
    bool start();
    bool isWatching() const { return m_watching; }
    // The session object path, empty when logind did not name one.
    QString sessionPath() const { return m_sessionPath; }

signals:
    void sessionLocked();
    void aboutToSleep();

private slots:
    void onLock();
    void onPrepareForSleep(bool starting);

private:
    QString m_connectionName;
    QString m_sessionPath;
    bool m_watching = false;
};
