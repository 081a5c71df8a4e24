/*
 * Lets a test wait for something that the calling thread's own event loop must deliver.
 */
#pragma once

#include "core/logdestination.h"
#include "core/loghub.h"
#include "tests/support/capturedlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// Spins the event loop until pred holds or the time runs out.
inline bool spinUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) {
            // A last check, in case the condition came true since the loop tested it.
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
