/*
 * Answers whether a systemd unit is installed or running by asking the service manager over D-Bus.
 * Both queries go through unitProperty(), which opens its own connection, has the manager load the
 * unit to learn its object path, then reads one property of that object. A failure on the way
 * becomes an empty text, which both queries turn into false.
 */
#include "platform/qtservicecontroller.h"

#include "platform/systembus.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>

#include <optional>

namespace
{

const char kSystemdService[] = "org.freedesktop.systemd1";
const char kSystemdPath[] = "/org/freedesktop/systemd1";
const char kManagerInterface[] = "org.freedesktop.systemd1.Manager";
const char kUnitInterface[] = "org.freedesktop.systemd1.Unit";

// Qt keeps D-Bus connections under process-wide names, so queries running at once need different
// ones; the atomic step gives each its own number without a lock.
QAtomicInteger<quint64> s_connectionCounter;

// "cups" becomes "cups.service" and "cups.socket" stays as it is; a dot alone is no suffix, so
// "my.app" becomes "my.app.service".
QString unitNameFor(const QString &serviceName)
{
    static const char *const kSuffixes[] = {".service", ".socket", ".target", ".device",
                                            ".mount",   ".timer",  ".path",   ".scope"};
    for (const char *suffix : kSuffixes) {
        if (serviceName.endsWith(QLatin1String(suffix))) {
            return serviceName;
        }
    }
    return serviceName + QStringLiteral(".service");
}

// One private system-bus connection for the span of one query.
class BusConnection
{
public:
    BusConnection()
        : m_name(QStringLiteral("kivrun-service-query-%1")
                     .arg(s_connectionCounter.fetchAndAddOrdered(1))),
          m_connection(connectToSystemBus(m_name))
    {
    }
    ~BusConnection() { QDBusConnection::disconnectFromBus(m_name); }
    BusConnection(const BusConnection &) = delete;
    BusConnection &operator=(const BusConnection &) = delete;

    bool isConnected() const { return m_connection.isConnected(); }

    std::optional<QList<QVariant>> call(const QString &path, const QString &interface,
                                        const QString &method, const QList<QVariant> &arguments)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QLatin1String(kSystemdService), path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply =
            m_connection.call(message, QDBus::Block, QtServiceController::kCallTimeoutMs);
        // An error or a timeout also comes back as a message, so the type must be checked; nullopt
        // keeps a failure apart from a reply without arguments.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return std::nullopt;
        }
        return reply.arguments();
    }

private:
    // Has to stay declared before m_connection, whose initializer reads it.
    QString m_name;
    QDBusConnection m_connection;
};

// The unit's property, or an empty text when anything fails.
QString unitProperty(const QString &serviceName, const char *property)
{
    if (serviceName.isEmpty()) {
        return QString();
    }
    // Being local, it closes on each return below. The two blocking calls may wait kCallTimeoutMs
    // each, about 4 s together.
    BusConnection bus;
    if (!bus.isConnected()) {
        return QString();
    }
    // LoadUnit also answers for units that are not loaded yet; a name that no
    // unit file bears comes back with the load state "not-found".
    const auto unit = bus.call(QLatin1String(kSystemdPath), QLatin1String(kManagerInterface),
                               QStringLiteral("LoadUnit"), {unitNameFor(serviceName)});
    if (!unit || unit->size() != 1 || !unit->at(0).canConvert<QDBusObjectPath>()) {
        return QString();
    }
    const QString path = unit->at(0).value<QDBusObjectPath>().path();
    const auto value =
        bus.call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QLatin1String(kUnitInterface), QLatin1String(property)});
    if (!value || value->size() != 1) {
        return QString();
    }
    // Get wraps the property in a D-Bus variant, hence the two steps of unwrapping.
    return value->at(0).value<QDBusVariant>().variant().toString();
}

} // namespace

QtServiceController::QtServiceController(const QString &name) : m_serviceName(name) {}

QtServiceController::~QtServiceController() = default;

bool QtServiceController::isInstalled() const
{
    // The empty text needs its own test: it differs from the three names and would otherwise count
    // as installed.
    const QString state = unitProperty(m_serviceName, "LoadState");
    return !state.isEmpty() && state != QLatin1String("not-found") &&
           state != QLatin1String("stub") && state != QLatin1String("error");
}

bool QtServiceController::isRunning() const
{
    const QString state = unitProperty(m_serviceName, "ActiveState");
    return !state.isEmpty() && state != QLatin1String("inactive") &&
           state != QLatin1String("failed");
}
