/*
 * Launches xcompmgr as a child process and reports success only once a compositing manager is
 * detected.
 */
#include "tests/support/privatecompositor.h"

#include "platform/desktopcomposition.h"

#include <QTest>

namespace
{
constexpr int kWaitMs = 10000;
}

bool PrivateCompositor::start(QString *why)
{
    QProcessEnvironment env = DaemonProcess::privateEnvironment();
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral("xcompmgr"), QStringList());
    if (!m_process.waitForStarted(kWaitMs)) {
        *why = QStringLiteral("xcompmgr could not be started");
        return false;
    }
    // A started process may not hold the selection yet; this wait has its own limit, so both waits
    // together can take about 20 s.
    if (!QTest::qWaitFor([] { return DesktopComposition::hasCompositingManager(); }, kWaitMs)) {
        *why = QStringLiteral("xcompmgr did not take the compositing selection");
        return false;
    }
    return true;
}

void PrivateCompositor::stop()
{
    m_process.end(kWaitMs);
}
