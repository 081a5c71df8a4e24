// The lock and suspend notices from logind: a private bus daemon with a fake
// login1 manager and session, and no bus at all.

#include "platform/loginsessionmonitor.h"

#include "tests/support/fakelogind.h"
#include "tests/support/waituntil.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LoginSessionMonitor, WithoutABusItStaysSilent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            (QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("none"))).toUtf8());
    LoginSessionMonitor monitor;
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(monitor.isWatching());
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(LoginSessionMonitor, ReportsTheSessionLockAndTheStartOfASleepOnly)
{
    FakeLogindBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    LoginSessionMonitor monitor;
    ASSERT_TRUE(monitor.start());
    EXPECT_EQ(monitor.sessionPath(), QString::fromLatin1(FakeLogindBus::kSessionPath));
    EXPECT_EQ(bus.sessionQueries(), 1);

    QSignalSpy locked(&monitor, &LoginSessionMonitor::sessionLocked);
    QSignalSpy sleeping(&monitor, &LoginSessionMonitor::aboutToSleep);
    // The subscription may reach the bus after start() returned: send until
    // one lock arrives.
    ASSERT_TRUE(waitUntil([&] {
        if (locked.isEmpty()) {
            bus.emitLock();
        }
        return !locked.isEmpty();
    }));

    bus.emitPrepareForSleep(false); // a resume
    bus.emitPrepareForSleep(true);
    ASSERT_TRUE(waitUntil([&] { return !sleeping.isEmpty(); }));
    bus.emitLock();
    ASSERT_TRUE(waitUntil([&] { return locked.size() >= 2; }));
    EXPECT_EQ(sleeping.size(), 1);
}
