/*
 * Reads the bus address at each call; the default serves only an unset variable.
 */
#include "platform/systembus.h"

QDBusConnection connectToSystemBus(const QString &name)
{
    const QString address = qEnvironmentVariable(
        "DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("unix:path=/var/run/dbus/system_bus_socket"));
    return QDBusConnection::connectToBus(address, name);
}
