// The service queries against a private bus daemon on which a small fake of
// systemd's manager answers LoadUnit and the units' properties.

#include "platform/qtservicecontroller.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/skipunlessci.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{

// Checks what QtServiceController reports for each unit state by serving those states over real
// D-Bus calls. FakeSystemBus starts a daemon on a given socket, then registers one FakeManager and
// a FakeUnit per state, all handled on its own thread. A query first reaches LoadUnit, which maps
// a unit name to an object path, and the state is then read from the FakeUnit at that path. The
// test queries once before the daemon exists, then starts it on the same socket path and goes
// through a table of names. The manager's call counter finally shows how many queries arrived.
class FakeUnit : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Unit")
    Q_PROPERTY(QString LoadState READ loadState)
    Q_PROPERTY(QString ActiveState READ activeState)
public:
    FakeUnit(const QString &loadState, const QString &activeState)
        : m_loadState(loadState), m_activeState(activeState)
    {
    }
    QString loadState() const { return m_loadState; }
    QString activeState() const { return m_activeState; }

private:
    QString m_loadState;
    QString m_activeState;
};

class FakeManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    // Filled in start() before the manager changes threads; afterwards only LoadUnit reads it, so
    // it needs no lock.
    QMap<QString, QString> paths; // unit name -> object path
    // Atomic because LoadUnit increments it on the bus thread while the test reads it from its
    // own.
    std::atomic<int> loadUnitCalls{0};

public slots:
    QDBusObjectPath LoadUnit(const QString &name)
    {
        // Counted before the name is looked at, so refused and unknown names count too.
        ++loadUnitCalls;
        if (name == QLatin1String("denied.service")) {
            // The error is the whole reply: sendErrorReply marks the call as answered, so the
            // empty path returned below is not sent.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not for you"));
            return QDBusObjectPath();
        }
        // systemd answers every valid name; unknown ones are "not-found".
        return QDBusObjectPath(
            paths.value(name, QStringLiteral("/org/freedesktop/systemd1/unit/missing")));
    }
};

// A private bus daemon and the fake systemd on a thread of its own (the
// queries block the test's thread while they wait for the answer).
class FakeSystemBus
{
public:
    // Returns true only once the daemon accepts connections and all objects are registered, so the
    // caller may query straight away.
    bool start(const QString &socketPath)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            return false;
        }
        m_address = QStringLiteral("unix:path=") + socketPath;
        m_daemon.setProgram(daemon);
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1"),
                               QStringLiteral("--address=") + m_address});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000)) {
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        // The daemon prints its address once it is listening, so a full line on its output is the
        // sign that clients can connect. The wait runs in 100 ms slices for about 5 seconds.
        while (!m_daemon.canReadLine() && waited.elapsed() < 5000) {
            m_daemon.waitForReadyRead(100);
        }
        if (!m_daemon.canReadLine()) {
            return false;
        }

        m_thread.start();
        m_manager = std::make_unique<FakeManager>();
        struct Row {
            const char *name;
            const char *loadState;
            const char *activeState;
        } rows[] = {
            {"stopped.service", "loaded", "inactive"},
            {"failed.service", "loaded", "failed"},
            {"running.service", "loaded", "active"},
            {"starting.service", "loaded", "activating"},
            {"stopping.service", "loaded", "deactivating"},
            {"reloading.service", "loaded", "reloading"},
            {"masked.service", "masked", "inactive"},
        };
        QDBusConnection connection =
            QDBusConnection::connectToBus(m_address, QStringLiteral("fake"));
        if (!connection.isConnected() ||
            !connection.registerService(QStringLiteral("org.freedesktop.systemd1"))) {
            return false;
        }
        connection.registerObject(QStringLiteral("/org/freedesktop/systemd1"), m_manager.get(),
                                  QDBusConnection::ExportAllSlots);
        // Each unit is registered from the thread that created it and then moved, since a QObject
        // can only be pushed to another thread from the one it lives in. Qt then runs its property
        // reads in m_thread's event loop.
        auto addUnit = [&](const QString &path, const char *loadState, const char *activeState) {
            m_units.push_back(std::make_unique<FakeUnit>(QString::fromLatin1(loadState),
                                                         QString::fromLatin1(activeState)));
            connection.registerObject(path, m_units.back().get(),
                                      QDBusConnection::ExportAllProperties);
            m_units.back()->moveToThread(&m_thread);
        };
        addUnit(QStringLiteral("/org/freedesktop/systemd1/unit/missing"), "not-found", "inactive");
        int index = 0;
        for (const Row &row : rows) {
            // Paths follow row order: stopped.service gets u0 and masked.service, the seventh row,
            // gets u6.
            const QString path = QStringLiteral("/org/freedesktop/systemd1/unit/u%1").arg(index++);
            m_manager->paths.insert(QString::fromLatin1(row.name), path);
            addUnit(path, row.loadState, row.activeState);
        }
        m_manager->moveToThread(&m_thread);
        return true;
    }

    // The thread must stop before the manager and units are deleted, as they live on it and could
    // still be handling a call. This also works after a start() that failed early: the thread
    // never ran and the pointers are empty.
    ~FakeSystemBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
        m_thread.quit();
        m_thread.wait(5000);
        m_manager.reset();
        m_units.clear();
        m_daemon.end(5000);
    }

    // Needs a start() that got as far as creating the manager.
    int loadUnitCalls() const { return m_manager->loadUnitCalls; }

private:
    QString m_address;
    DaemonProcess m_daemon;
    QThread m_thread;
    std::unique_ptr<FakeManager> m_manager;
    std::vector<std::unique_ptr<FakeUnit>> m_units;
};

} // namespace

// Without a bus every query answers false; once the bus is there the next
// query connects: nothing from the failed attempt is kept.
TEST(QtServiceControllerTest, AnswersFromSystemdAndRetriesAfterNoBus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socket = dir.filePath(QStringLiteral("system_bus_socket"));
    // Set before the first controller is made, so that even the failing queries look for this
    // socket and not the machine's own system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", (QStringLiteral("unix:path=") + socket).toUtf8());

    EXPECT_FALSE(QtServiceController(QStringLiteral("running")).isInstalled());
    EXPECT_FALSE(QtServiceController(QStringLiteral("running")).isRunning());

    FakeSystemBus bus;
    if (!bus.start(socket)) {
        KIVRUN_SKIP_UNLESS_CI("dbus-daemon is not available");
    }

    // Installed holds for any load state but "not-found", so a masked unit counts. Running also
    // covers the transitional states activating, deactivating and reloading. Names work with or
    // without the ".service" suffix.
    struct Case {
        const char *name;
        bool installed;
        bool running;
    } cases[] = {
        {"VSystemRemoteService", false, false}, // no such unit
        {"stopped", true, false},
        {"failed", true, false},
        {"running", true, true},
        {"running.service", true, true},
        {"starting", true, true},
        {"stopping", true, true},
        {"reloading", true, true},
        {"masked", true, false},
        {"denied", false, false}, // the query is refused
        {"", false, false},
    };
    for (int round = 0; round < 3; ++round) { // many queries in a row stay right
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const QtServiceController controller(QString::fromLatin1(c.name));
            EXPECT_EQ(controller.isInstalled(), c.installed);
            EXPECT_EQ(controller.isRunning(), c.running);
        }
    }
    // Three rounds, two queries per controller, and ten of the eleven names give 60 calls. The
    // empty name must be answered without asking the manager, and each other query must call
    // LoadUnit exactly once.
    EXPECT_EQ(bus.loadUnitCalls(), 3 * 2 * 10);
}

#include "test_servicecontroller.moc"
