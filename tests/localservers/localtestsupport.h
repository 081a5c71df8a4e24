#pragma once

#include "core/logdestination.h"
#include "core/loghub.h"
#include "tests/support/capturedlog.h"
#include "tests/support/waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

// What the port check, stop listener and control service tests share: a
// bounded wait that keeps the event loop turning, and the log lines.
namespace LocalTestSupport
{

constexpr int kWaitMs = 15000;

} // namespace LocalTestSupport
