#pragma once

#include <QString>

// Looks at one named system service; never installs, starts or stops it.
// Services are systemd units on the system bus: the name is taken as
// "<name>.service" unless it already carries a unit suffix.
//
// Each query is synchronous (at most kCallTimeoutMs per bus call), opens its
// own bus connection and closes it before it returns, so a controller keeps
// no handle and a failed connection is simply tried again by the next query.
// Every failure answers false: no bus, no systemd, no such unit, a refused
// query. Nothing is logged. A controller belongs to one thread; controllers
// on different threads may query at the same time.
class QtServiceController
{
public:
    explicit QtServiceController(const QString &name);
    virtual ~QtServiceController();

    // True when the unit is known to systemd (its unit file was found).
    bool isInstalled() const;
    // True unless the unit is stopped (inactive or failed): starting,
    // stopping, reloading and running all count as running.
    bool isRunning() const;

    static constexpr int kCallTimeoutMs = 2000;

private:
    QString m_serviceName;
};
