#pragma once

#include "tests/support/daemonprocess.h"

#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class QTemporaryDir;

// The few calls of logind the client makes, on a bus of its own.
class FakeLogindManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // One Inhibit call as it arrived, and whether the caller still holds the
    // descriptor it got (logind's own test: the other end of its pipe).
    struct Inhibitor {
        QString what;
        QString who;
        QString why;
        QString mode;
        bool open = false;
    };

    ~FakeLogindManager() override;
    std::atomic<int> sessionQueries{0};
    // Any thread.
    QList<Inhibitor> inhibitors() const;

public slots:
    QDBusObjectPath GetSessionByPID(uint pid);
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode);

signals:
    void PrepareForSleep(bool start);

private:
    mutable QMutex m_mutex;
    QList<Inhibitor> m_inhibitors;
    QList<int> m_readEnds; // one a call, closed with the fake
};

class FakeLogindSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
signals:
    void Lock();
    void Unlock();
};

// A private bus daemon with the fake logind on a thread of its own, pointed
// to by DBUS_SYSTEM_BUS_ADDRESS while it runs (the variable is restored
// after). start() is false when dbus-daemon is missing.
class FakeLogindBus
{
public:
    static constexpr const char *kSessionPath = "/org/freedesktop/login1/session/_31";

    FakeLogindBus();
    ~FakeLogindBus();

    bool start();
    // Emitted from the fake's own thread.
    void emitLock();
    void emitPrepareForSleep(bool start);
    int sessionQueries() const { return m_manager ? m_manager->sessionQueries.load() : 0; }
    QList<FakeLogindManager::Inhibitor> inhibitors() const
    {
        return m_manager ? m_manager->inhibitors() : QList<FakeLogindManager::Inhibitor>();
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_previousAddress;
    bool m_hadAddress = false;
    DaemonProcess m_daemon;
    QThread m_thread;
    std::unique_ptr<FakeLogindManager> m_manager;
    std::unique_ptr<FakeLogindSession> m_session;
};
