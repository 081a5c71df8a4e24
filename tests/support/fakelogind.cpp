#include "tests/support/fakelogind.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <poll.h>
#include <unistd.h>

namespace
{
const QString kConnectionName = QStringLiteral("fake-logind");
}

// The pid plays no part: whichever process is asked about, the answer is the one session object
// that start() registers.
QDBusObjectPath FakeLogindManager::GetSessionByPID(uint pid)
{
    Q_UNUSED(pid)
    ++sessionQueries;
    return QDBusObjectPath(QString::fromLatin1(FakeLogindBus::kSessionPath));
}

FakeLogindManager::~FakeLogindManager()
{
    for (int fd : m_readEnds) {
        ::close(fd);
    }
}

QDBusUnixFileDescriptor FakeLogindManager::Inhibit(const QString &what, const QString &who,
                                                   const QString &why, const QString &mode)
{
    int ends[2];
    // On failure the caller gets an invalid descriptor and no inhibitor is recorded.
    if (::pipe(ends) != 0) {
        return QDBusUnixFileDescriptor();
    }
    // The descriptor object takes a copy of the write end; ours goes, so the
    // caller's is the last once the reply has been sent.
    QDBusUnixFileDescriptor handed(ends[1]);
    ::close(ends[1]);
    // Calls arrive on the bus thread while the test reads inhibitors(). Both lists grow under one
    // lock, so index i means the same inhibitor in each.
    QMutexLocker lock(&m_mutex);
    m_inhibitors << Inhibitor{what, who, why, mode, true};
    m_readEnds << ends[0];
    return handed;
}

QList<FakeLogindManager::Inhibitor> FakeLogindManager::inhibitors() const
{
    QMutexLocker lock(&m_mutex);
    // The open state is worked out on this copy at each call; the stored entries keep the value
    // they were created with.
    QList<Inhibitor> out = m_inhibitors;
    for (int i = 0; i < out.size(); ++i) {
        // The read end hangs up once every copy of the write end is closed.
        pollfd watched{m_readEnds.at(i), POLLIN, 0};
        // With a zero timeout, poll() returns 0 while a write end is open and silent, and 1 once
        // the last one is closed, so 0 means still held.
        out[i].open = ::poll(&watched, 1, 0) == 0;
    }
    return out;
}

FakeLogindBus::FakeLogindBus() = default;

FakeLogindBus::~FakeLogindBus()
{
    // Disconnecting first stops new calls; the thread then ends before the objects living on it
    // are deleted, and the daemon goes after its users.
    QDBusConnection::disconnectFromBus(kConnectionName);
    m_thread.quit();
    m_thread.wait(5000);
    m_manager.reset();
    m_session.reset();
    m_daemon.end(5000);
    // A variable that was set but empty is put back as such, not removed.
    if (m_hadAddress) {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress);
    } else {
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

bool FakeLogindBus::start()
{
    // Saved before the first early return, because the destructor restores the variable even when
    // start() failed.
    m_hadAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    m_previousAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    m_dir = std::make_unique<QTemporaryDir>();
    if (daemon.isEmpty() || !m_dir->isValid()) {
        return false;
    }
    const QString address = QStringLiteral("unix:path=") + m_dir->filePath(QStringLiteral("bus"));
    m_daemon.setProgram(daemon);
    // The session configuration lets an ordinary user own the login1 name, which the system one
    // would refuse. Without forking, the daemon stays the process that m_daemon controls.
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1"),
                           QStringLiteral("--address=") + address});
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        return false;
    }
    // The daemon prints its address once it listens, so a complete line means that clients can
    // connect. The wait is bounded to about five seconds.
    QElapsedTimer waited;
    waited.start();
    while (!m_daemon.canReadLine() && waited.elapsed() < 5000) {
        m_daemon.waitForReadyRead(100);
    }
    if (!m_daemon.canReadLine()) {
        return false;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

    m_thread.setObjectName(QStringLiteral("fake-logind"));
    m_thread.start();
    m_manager = std::make_unique<FakeLogindManager>();
    m_session = std::make_unique<FakeLogindSession>();
    QDBusConnection connection = QDBusConnection::connectToBus(address, kConnectionName);
    if (!connection.isConnected() ||
        !connection.registerService(QStringLiteral("org.freedesktop.login1"))) {
        return false;
    }
    connection.registerObject(QStringLiteral("/org/freedesktop/login1"), m_manager.get(),
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    connection.registerObject(QString::fromLatin1(kSessionPath), m_session.get(),
                              QDBusConnection::ExportAllSignals);
    // From here on calls are handled on m_thread. The move has to be made from the thread that
    // owns the objects, which is this one.
    m_manager->moveToThread(&m_thread);
    m_session->moveToThread(&m_thread);
    return true;
}

void FakeLogindBus::emitLock()
{
    // Runs the emission on the session's thread and returns without waiting for it, so a test must
    // wait for the effect. Needs a successful start().
    QMetaObject::invokeMethod(m_session.get(),
                              [session = m_session.get()] { emit session->Lock(); });
}

void FakeLogindBus::emitPrepareForSleep(bool start)
{
    // In logind's terms, true announces the coming sleep and false the wake-up after it.
    QMetaObject::invokeMethod(m_manager.get(), [manager = m_manager.get(), start] {
        emit manager->PrepareForSleep(start);
    });
}
