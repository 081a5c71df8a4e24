#pragma once

#include <QDBusConnection>
#include <QString>

// A private connection to the system bus under `name`, at the address
// DBUS_SYSTEM_BUS_ADDRESS names now (else the standard socket). libdbus reads
// that variable once per process for its own SystemBus connections, so a
// process that first found no bus would never find one later.
QDBusConnection connectToSystemBus(const QString &name);
