#pragma once

#include "connection/socketporttool.h"
#include "tests/support/waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <functional>

// Points one slot of the port table at a test server, as a port report does.
inline void reportPort(const char *service, int port)
{
    socketPortTool::instance()->pausePortJson(
        QStringLiteral("{\"hasChanged\":true,\"ports\":{\"%1\":%2}}")
            .arg(QLatin1String(service))
            .arg(port));
}
