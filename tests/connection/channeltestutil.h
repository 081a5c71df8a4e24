#pragma once

#include "connection/socketporttool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <functional>

// Spins the event loop until pred holds or the time runs out.
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Points one slot of the port table at a test server, as a port report does.
inline void reportPort(const char *service, int port)
{
    socketPortTool::instance()->pausePortJson(
        QStringLiteral("{\"hasChanged\":true,\"ports\":{\"%1\":%2}}")
            .arg(QLatin1String(service))
            .arg(port));
}
