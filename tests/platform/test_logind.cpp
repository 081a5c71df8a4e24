// The lock and suspend notices and the sleep inhibitor of logind: a private
// bus daemon with a fake login1 manager and session, and no bus at all.

#include "platform/loginsessionmonitor.h"
#include "platform/sleepinhibitor.h"

#include "tests/support/daemonprocess.h"
#include "tests/support/fakelogind.h"
#include "tests/support/skipunlessci.h"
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
        KIVRUN_SKIP_UNLESS_CI("dbus-daemon is not available");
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

TEST(SleepInhibitor, HoldsLogindsDescriptorUntilReleased)
{
    FakeLogindBus bus;
    if (!bus.start()) {
        KIVRUN_SKIP_UNLESS_CI("dbus-daemon is not available");
    }
    {
        SleepInhibitor inhibitor;
        ASSERT_TRUE(inhibitor.acquire(QStringLiteral("Casting")));
        EXPECT_TRUE(inhibitor.acquire(QStringLiteral("again"))); // already held: no second call
        ASSERT_EQ(bus.inhibitors().size(), 1);
        const FakeLogindManager::Inhibitor held = bus.inhibitors().first();
        EXPECT_EQ(held.what, QStringLiteral("sleep:idle"));
        EXPECT_EQ(held.who, QStringLiteral("Kivrun"));
        EXPECT_EQ(held.why, QStringLiteral("Casting"));
        EXPECT_EQ(held.mode, QStringLiteral("block"));
        EXPECT_TRUE(held.open);
        inhibitor.release();
        EXPECT_FALSE(inhibitor.isHeld());
        // The fake sees the close as a hang-up of its end, once every copy of
        // the descriptor (also any the bus library still held) is gone.
        EXPECT_TRUE(waitUntil([&] { return !bus.inhibitors().first().open; }, 5000));

        // Taken again after a release; the destructor lets it go as well.
        ASSERT_TRUE(inhibitor.acquire(QStringLiteral("Casting")));
        ASSERT_EQ(bus.inhibitors().size(), 2);
        EXPECT_TRUE(bus.inhibitors().at(1).open);
    }
    EXPECT_TRUE(waitUntil([&] { return !bus.inhibitors().at(1).open; }, 5000));
}

TEST(SleepInhibitor, WithoutABusOrLogindNothingIsHeld)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            (QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("none"))).toUtf8());
    SleepInhibitor noBus;
    EXPECT_FALSE(noBus.acquire(QStringLiteral("Casting")));
    EXPECT_FALSE(noBus.isHeld());
    noBus.release(); // harmless
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");

    // A bus without logind: the call fails and nothing is held.
    DaemonProcess daemon;
    const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1"), QStringLiteral("--address=") + address});
    if (!daemon.waitForStarted(5000)) {
        KIVRUN_SKIP_UNLESS_CI("dbus-daemon is not available");
    }
    ASSERT_TRUE(waitUntil([&] { return daemon.canReadLine() || daemon.waitForReadyRead(50); }));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    SleepInhibitor noLogind;
    EXPECT_FALSE(noLogind.acquire(QStringLiteral("Casting")));
    EXPECT_FALSE(noLogind.isHeld());
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    daemon.end(5000);
}
