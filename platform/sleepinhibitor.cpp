#include "platform/sleepinhibitor.h"

#include "core/loghub.h"
#include "platform/systembus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

#include <atomic>

namespace
{
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
// A session start waits for this call: a bus that hangs must not hold it long.
constexpr int kCallTimeoutMs = 1000;

std::atomic<int> s_connectionCount{0};
} // namespace

SleepInhibitor::~SleepInhibitor()
{
    release();
}

bool SleepInhibitor::acquire(const QString &why)
{
    if (isHeld()) {
        return true;
    }
    // A private connection of this call alone: it reads the bus address now
    // and can be made and dropped on whichever thread holds the inhibitor.
    const QString name = QStringLiteral("kivrun-inhibit-%1").arg(++s_connectionCount);
    bool held = false;
    {
        QDBusConnection bus = connectToSystemBus(name);
        if (!bus.isConnected()) {
            LOG_DEBUG() << "no system bus: sleep is not inhibited" << bus.lastError().message();
        } else {
            QDBusMessage call = QDBusMessage::createMethodCall(
                kService, kManagerPath, kManagerInterface, QStringLiteral("Inhibit"));
            call << QStringLiteral("sleep:idle") << QStringLiteral("Kivrun") << why
                 << QStringLiteral("block");
            const QDBusReply<QDBusUnixFileDescriptor> reply =
                bus.call(call, QDBus::Block, kCallTimeoutMs);
            if (!reply.isValid() || !reply.value().isValid()) {
                LOG_DEBUG() << "no logind inhibitor: sleep is not inhibited"
                            << reply.error().message();
            } else {
                m_descriptor = reply.value();
                held = true;
            }
        }
    }
    // The descriptor stays valid without the connection.
    QDBusConnection::disconnectFromBus(name);
    return held;
}

void SleepInhibitor::release()
{
    // The reset closes our copy; logind lets go once the last one is closed.
    m_descriptor = QDBusUnixFileDescriptor();
}
