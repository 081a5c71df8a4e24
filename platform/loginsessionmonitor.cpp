/*
 * Turns two logind signals on the system bus into Qt signals. start() opens a connection under the
 * name made in the constructor, asks the manager for the session of this process, and subscribes
 * to PrepareForSleep on the manager and Lock on that session. The slots then pass the news on, and
 * the destructor closes the connection by the same name.
 */
#include "platform/loginsessionmonitor.h"

#include "core/loghub.h"
#include "platform/systembus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <atomic>
#include <unistd.h>

namespace
{
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
constexpr int kCallTimeoutMs = 3000;

// QtDBus looks connections up by name, so the number keeps two monitors in one process from
// sharing a connection; the first gets "kivrun-logind-1".
std::atomic<int> s_connectionCount{0};
} // namespace

LoginSessionMonitor::LoginSessionMonitor(QObject *parent)
    : QObject(parent), m_connectionName(QStringLiteral("kivrun-logind-%1").arg(++s_connectionCount))
{
}

LoginSessionMonitor::~LoginSessionMonitor()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool LoginSessionMonitor::start()
{
    // A second call after success must not subscribe again, or each signal would arrive twice.
    if (m_watching) {
        return true;
    }
    // A private connection reads the bus address now, not when the process
    // first touched the system bus.
    QDBusConnection bus = connectToSystemBus(m_connectionName);
    if (!bus.isConnected()) {
        LOG_INFO() << "no system bus: session lock and suspend are not watched"
                   << bus.lastError().message();
        return false;
    }
    QDBusInterface manager(kService, kManagerPath, kManagerInterface, bus);
    // The call below blocks the calling thread, so a logind that does not answer holds it for at
    // most 3 seconds.
    manager.setTimeout(kCallTimeoutMs);
    // The method takes an unsigned 32-bit argument; QtDBus derives the wire type from the C++
    // type, hence the cast of the pid.
    const QDBusReply<QDBusObjectPath> session =
        manager.call(QStringLiteral("GetSessionByPID"), quint32(getpid()));
    if (!session.isValid()) {
        LOG_INFO() << "no logind session: session lock and suspend are not watched"
                   << session.error().message();
        return false;
    }
    m_sessionPath = session.value().path();
    // The bus applies subscriptions in order: once a Lock arrives, the sleep
    // notice is subscribed as well.
    bus.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
    bus.connect(kService, m_sessionPath, kSessionInterface, QStringLiteral("Lock"), this,
                SLOT(onLock()));
    // Set only after both subscriptions are requested, so the early returns above leave
    // isWatching() false.
    m_watching = true;
    return true;
}

void LoginSessionMonitor::onLock()
{
    emit sessionLocked();
}

void LoginSessionMonitor::onPrepareForSleep(bool starting)
{
    // false comes on resume.
    if (starting) {
        emit aboutToSleep();
    }
}
