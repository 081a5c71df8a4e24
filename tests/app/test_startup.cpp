// Starts real Kivrun processes in this test's private home and network
// namespace (the copies broadcast and dial the addresses they are given) and
// checks how copies hand over: forwarding, restart, recovery from a killed
// copy, a start while the running copy quits, and a start that another
// local user has prepared traps for; and that the window's close request
// ends the program cleanly.

#include "core/runtimedir.h"
#include "core/settingsfiles.h"
#include "core/singleapplication.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fullpipe.h"
#include "tests/support/netnamespace.h"
#include "tests/support/paramname.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testrunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

// Last: Xlib's macros clash with names in the headers above.
#include "tests/support/programwindow.h"

namespace
{

QString logPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/Kivrun/Kivrun/Kivrun.txt";
}

QString logText()
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

bool waitForLog(const QString &needle, int fromOccurrence = 1, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (logText().count(needle) >= fromOccurrence) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

QString s_display;

std::unique_ptr<QProcess> startKivrun(const QStringList &arguments, bool onScreen = false)
{
    // Gone with this test process, also when it crashes.
    auto process = std::make_unique<DaemonProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", onScreen ? "xcb" : "offscreen");
    if (onScreen) {
        environment.insert("DISPLAY", s_display);
    }
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(KIVRUN_BINARY), arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
}

// A copy that forwards its arguments: it must end by itself with status 255.
int runForwardingCopy(const QStringList &arguments)
{
    auto process = startKivrun(arguments);
    if (!process->waitForFinished(15000)) {
        process->kill();
        process->waitForFinished();
        return -1000;
    }
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2000;
}

// The running copy's window is shown and its loop runs: it takes a start's
// "restore" (the guard hands it over from the loop, once the window is up).
// Its own start (the receiver's key made on a busy machine) may hold the
// loop past a start's wait for the answer: such a start ends with 1 and is
// read later, and the next is sent.
::testing::AssertionResult windowTakesStarts()
{
    const int before = logText().count(QStringLiteral("the message: \"restore\""));
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    do {
        status = runForwardingCopy({});
    } while (status == 1 && waited.elapsed() < 60000);
    if (status != 255) {
        return ::testing::AssertionFailure()
               << "a start to restore the window ended with " << status;
    }
    if (!waitForLog(QStringLiteral("the message: \"restore\""), before + 1)) {
        return ::testing::AssertionFailure() << "the window did not take the start";
    }
    return ::testing::AssertionSuccess();
}

void stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

const QString kRunning = QStringLiteral("Ovela Client Start by EXE");

// The client's log lives in the process's private home: each case reads
// only what its own copies wrote.
class Startup : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(logPath()); }
};

} // namespace

TEST_F(Startup, SecondCopyForwardsAnAddressOrRestoreAndEndsWith255)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto primary = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));

    EXPECT_EQ(runForwardingCopy({"127.0.0.2"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&127.0.0.2\""));

    EXPECT_EQ(runForwardingCopy({"tvmirror", "10.0.0.7"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&tvmirror&&10.0.0.7\""));

    EXPECT_EQ(runForwardingCopy({"tvmirror"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"restore\""));

    EXPECT_EQ(logText().count(kRunning), 1);
    EXPECT_EQ(primary->state(), QProcess::Running);
    stop(*primary);
}

TEST_F(Startup, PinCodesNeverReachTheLog)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto primary = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    EXPECT_EQ(runForwardingCopy({"pin:918273", "127.0.0.2"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&pin:***&&127.0.0.2\""));
    EXPECT_FALSE(logText().contains("918273"));
    stop(*primary);
}

TEST_F(Startup, RestartEndsTheOldCopyAndTakesItsPlace)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto old = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));

    auto restarted = startKivrun({"--restart"});
    ASSERT_TRUE(old->waitForFinished(15000));
    EXPECT_EQ(old->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(old->exitCode(), 0);
    ASSERT_TRUE(waitForLog(kRunning, 2));
    EXPECT_EQ(restarted->state(), QProcess::Running);
    ASSERT_TRUE(waitForLog("this copy now holds the gates"));

    // A later start is forwarded to the restarted copy.
    EXPECT_EQ(runForwardingCopy({"127.0.0.3"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&127.0.0.3\""));
    EXPECT_EQ(logText().count(kRunning), 2);
    stop(*restarted);
}

TEST_F(Startup, ACopyKilledOutrightDoesNotBlockTheNextStart)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto first = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished(5000);

    auto second = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning, 2));
    EXPECT_EQ(logText().count("a.isPrimary  true"), 2);

    EXPECT_EQ(runForwardingCopy({}), 255);
    ASSERT_TRUE(waitForLog("the message: \"restore\""));
    stop(*second);
}

// A start just as the running copy quits (here by SIGTERM, a few moments
// apart): it never hands its address to the copy that is ending, where it
// was lost; it waits for that copy to end and runs by itself with it. Only
// where the running copy read the start before it read its quit (a busy
// window, the two at once) did that copy take it, and the start ended as
// one that hands its arguments over does.
TEST_F(Startup, AStartWhileTheRunningCopyQuitsRunsByItself)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QString handed = QStringLiteral("the message: \"startArg&&127.0.0.2\"");
    const QString quits = QStringLiteral("SIGTERM received: the client quits");
    for (const int delayMs : {0, 40, 80, 120, 160, 200, 250}) {
        SCOPED_TRACE(delayMs);
        QFile::remove(logPath());
        auto first = startKivrun({});
        ASSERT_TRUE(waitForLog(kRunning));
        // Its window up and taking starts, so that the signal meets a
        // running window.
        ASSERT_TRUE(windowTakesStarts());
        ::kill(pid_t(first->processId()), SIGTERM);
        QThread::msleep(ulong(delayMs));
        auto second = startKivrun({QStringLiteral("127.0.0.2")});
        ASSERT_TRUE(first->waitForFinished(10000));
        EXPECT_EQ(first->exitCode(), 0);
        const QString log = logText();
        if (log.contains(handed)) {
            EXPECT_LT(log.indexOf(handed), log.indexOf(quits))
                << "the copy that was ending took the start";
            EXPECT_TRUE(second->waitForFinished(5000));
            EXPECT_EQ(second->exitCode(), 255);
            continue;
        }
        // Up by itself, with its own argument, and not ended.
        EXPECT_TRUE(waitForLog(kRunning, 2)) << "the second start did not come up";
        EXPECT_TRUE(waitForLog(" i:: 1  arg:: \"127.0.0.2\""));
        EXPECT_EQ(second->state(), QProcess::Running)
            << "status " << second->exitCode() << " after " << delayMs << " ms";
        stop(*second);
    }
}

// A start whose arguments the running copy never takes (stopped, it ends
// without reading them): the start says so and, once that copy is gone,
// runs by itself with its own argument. It ended as if they had been
// handed over, and they were lost without a word.
TEST_F(Startup, AStartTheRunningCopyNeverTakesRunsByItself)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto first = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    ::kill(pid_t(first->processId()), SIGSTOP);
    auto second = startKivrun({QStringLiteral("127.0.0.2")});
    const bool handing = waitForLog(QStringLiteral("ScreenMain already start..."));
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(handing) << "the second start did not find the first running";
    first->waitForFinished(5000);
    EXPECT_TRUE(
        waitForLog(QStringLiteral("the running copy of the client did not take this start's")));
    EXPECT_TRUE(waitForLog(kRunning, 2)) << "the second start did not come up";
    EXPECT_TRUE(waitForLog(" i:: 1  arg:: \"127.0.0.2\""));
    EXPECT_EQ(second->state(), QProcess::Running) << "status " << second->exitCode();
    stop(*second);
}

// A running copy that is busy (stopped here) and does not answer in time:
// the start says so and ends with 1, without taking the copy's place, and
// the copy still takes the arguments once it runs again. The start counted
// them as handed over without an answer (255), also where no copy ever
// took them.
TEST_F(Startup, ABusyRunningCopyIsToldOfAndStillGetsTheArguments)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto first = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    ASSERT_TRUE(windowTakesStarts());
    ::kill(pid_t(first->processId()), SIGSTOP);
    const int status = runForwardingCopy({"127.0.0.2"});
    ::kill(pid_t(first->processId()), SIGCONT);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(logText().contains(
        QStringLiteral("holds the single-instance gate and does not answer: this copy does not "
                       "start (that copy may still read")));
    EXPECT_TRUE(waitForLog("the message: \"startArg&&127.0.0.2\""));
    EXPECT_EQ(logText().count(kRunning), 1);
    EXPECT_TRUE(windowTakesStarts());
    stop(*first);
}

namespace
{

// More starts at once than the running copy's socket queues (60 against a
// queue of 50, the copy held still until more are under way): each
// start is either taken (255, and its address reaches the running copy) or
// says that the copy does not answer (1); none runs a copy of its own, and
// the running copy keeps its socket and takes the next start. Starts whose
// connection met the full queue took the socket away: some ended with 255
// and their address was never taken, and every later start ended with 1.
// Held still until every start has ended, the copy answers none: each start
// is told so at once, whether its arguments wait in the queue or the queue
// was full (a full queue taken for nobody listening had those starts wait
// for the gate's holder, and end without saying that it may still read
// them).
void burstOfStarts(bool heldThroughout)
{
    auto first = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    ASSERT_TRUE(windowTakesStarts());

    constexpr int kStarts = 60;
    const pid_t running = pid_t(first->processId());
    ::kill(running, SIGSTOP);
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 1; i <= kStarts; ++i) {
        starts.push_back(startKivrun({QStringLiteral("127.0.1.%1").arg(i)}));
    }
    // Each start says which role its guard took just before it connects:
    // held still until more are under way than the queue holds.
    constexpr int kQueue = 50;
    const bool underWay = waitForLog(QStringLiteral("a.isPrimary "), kQueue + 3, 60000);
    if (!heldThroughout) {
        QThread::msleep(300);
        ::kill(running, SIGCONT);
    }
    if (!underWay) {
        ::kill(running, SIGCONT);
    }
    ASSERT_TRUE(underWay);
    int toldSo = 0;
    for (int i = 1; i <= kStarts; ++i) {
        SCOPED_TRACE(i);
        QProcess &start = *starts[size_t(i - 1)];
        if (!start.waitForFinished(60000)) {
            ADD_FAILURE() << "the start did not end";
            stop(start);
            continue;
        }
        if (start.exitCode() == 255) {
            EXPECT_FALSE(heldThroughout) << "taken by a copy held still";
            EXPECT_TRUE(waitForLog(QStringLiteral("the message: \"startArg&&127.0.1.%1\"").arg(i)))
                << "handed over, but never taken";
        } else {
            EXPECT_EQ(start.exitCode(), 1);
            ++toldSo;
        }
    }
    if (heldThroughout) {
        ::kill(running, SIGCONT);
        EXPECT_EQ(logText().count(QStringLiteral("(that copy may still read this start's "
                                                 "arguments later)")),
                  kStarts);
    }
    EXPECT_EQ(logText().count(QStringLiteral("holds the single-instance gate and does not answer")),
              toldSo);
    EXPECT_EQ(logText().count(kRunning), 1) << "a start ran a copy of its own";
    EXPECT_TRUE(QFileInfo::exists(SingleApplication::serverName()));
    EXPECT_TRUE(windowTakesStarts());
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

} // namespace

// One burst after the other: sixty starts at once load the machine.
TEST_F(Startup, ABurstOfStartsIsEachTakenOrToldSo)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    {
        SCOPED_TRACE("the copy goes on while the starts come");
        burstOfStarts(false);
    }
    QFile::remove(logPath());
    {
        SCOPED_TRACE("the copy held still until every start ended");
        burstOfStarts(true);
    }
}

// The block the copies share gone under a running copy (removed by hand, or
// never made by a copy that could not): a start still finds that copy on its
// socket and hands its arguments over, instead of taking the socket from it.
TEST_F(Startup, AStartFindsTheRunningCopyWithoutItsBlock)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto first = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    ASSERT_TRUE(QFile::remove(userRuntimeDir() + QLatin1Char('/') +
                              SingleApplication::instanceKeyName() + QStringLiteral(".block")));
    EXPECT_EQ(runForwardingCopy({"127.0.0.2"}), 255);
    EXPECT_TRUE(waitForLog("the message: \"startArg&&127.0.0.2\""));
    EXPECT_EQ(runForwardingCopy({"127.0.0.3"}), 255);
    EXPECT_TRUE(waitForLog("the message: \"startArg&&127.0.0.3\""));
    stop(*first);
}

// A quit signal while the window is still being made, the moment the start
// is logged: the client ends as its Quit ends it, with 0, once the window is
// there; the signal's default action ended it on the spot.
TEST_F(Startup, ASignalWhileTheWindowIsMadeQuitsAsQuitDoes)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto first = startKivrun({});
    QElapsedTimer waited;
    waited.start();
    while (!logText().contains(kRunning) && waited.elapsed() < 15000) {
        QThread::usleep(500);
    }
    ASSERT_TRUE(logText().contains(kRunning));
    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(logText().contains("SIGTERM received: the client quits"));
}

namespace
{

// A program whose standard error is the given pipe end.
class ProcessWithStandardError : public DaemonProcess
{
public:
    explicit ProcessWithStandardError(int fd) : m_fd(fd) {}

protected:
    void setupChildProcess() override
    {
        DaemonProcess::setupChildProcess();
        ::dup2(m_fd, STDERR_FILENO);
    }

private:
    int m_fd;
};

} // namespace

// Standard error a pipe that nobody reads, full from the start (a closed
// terminal, a stopped reader), and Qt warnings on the window's thread, a
// few hundred a second: Qt's messages go out through the logger's echo,
// which drops what does not fit, so the window keeps running and quits on
// SIGTERM in time; Qt's own output waited there for good. Its messages stay
// out of the log file.
TEST_F(Startup, QtWarningsIntoAFullStandardErrorNeverHoldTheWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    int ends[2] = {-1, -1};
    ASSERT_TRUE(openFullPipe(ends));

    ProcessWithStandardError client(ends[1]);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LD_PRELOAD", QStringLiteral(KIVRUN_CLIENT_SCRIPT));
    environment.insert("KIVRUN_TEST_SCRIPT", "qt-warnings");
    const QString pastAPipe =
        TestEnvironment::privateRoot() + QStringLiteral("/warnings-past-a-pipe");
    QFile::remove(pastAPipe);
    environment.insert("KIVRUN_TEST_SCRIPT_GATE", pastAPipe);
    client.setProcessEnvironment(environment);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(QStringLiteral(KIVRUN_BINARY), QStringList());
    ASSERT_TRUE(client.waitForStarted(5000));
    ::close(ends[1]);
    EXPECT_TRUE(waitForLog(kRunning));
    // Some hundreds of warnings, far more than the pipe could take: the
    // window's thread goes on past them.
    QElapsedTimer warning;
    warning.start();
    while (!QFileInfo::exists(pastAPipe) && warning.elapsed() < 15000) {
        QThread::msleep(50);
    }
    ASSERT_TRUE(QFileInfo::exists(pastAPipe)) << "the window's thread stopped at a warning";
    ASSERT_EQ(client.state(), QProcess::Running);

    QElapsedTimer since;
    since.start();
    ::kill(pid_t(client.processId()), SIGTERM);
    const bool ended = client.waitForFinished(8000);
    ::close(ends[0]);
    ASSERT_TRUE(ended) << "the window did not take SIGTERM: held by a warning";
    EXPECT_LT(since.elapsed(), 5000);
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_TRUE(logText().contains("SIGTERM received: the client quits"));
    EXPECT_FALSE(logText().contains("client script warning"));
}

namespace
{

// --- a start that another local user has prepared for ------------------------

constexpr uid_t kOtherUser = 65534; // nobody
constexpr gid_t kOtherGroup = 65534;

// Whether this process may make files of the other user: root, and that
// user mapped where it runs (a user namespace that maps root alone, as a
// network namespace is made without CAP_SYS_ADMIN, has no such user).
bool canActAsOtherUser()
{
    if (::geteuid() != 0) {
        return false;
    }
    QByteArray path = "/tmp/kivrun-other-user-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        return false;
    }
    const bool done = ::fchown(fd, kOtherUser, kOtherGroup) == 0;
    ::close(fd);
    ::unlink(path.constData());
    return done;
}

// What a program started as another user sees: that user's own home,
// runtime folder and a temporary folder shared by all (mode 1777, as /tmp),
// all below one folder that everyone may pass, and the program itself staged
// there: the build may lie where that user cannot enter (a clone in a 0700
// home). The program loads nothing else of the build.
class UserTree
{
public:
    explicit UserTree(uid_t uid) : m_uid(uid) {}
    ~UserTree()
    {
        if (!m_base.isEmpty()) {
            QDir(m_base).removeRecursively();
        }
    }
    UserTree(const UserTree &) = delete;
    UserTree &operator=(const UserTree &) = delete;

    ::testing::AssertionResult make()
    {
        QByteArray pattern = "/tmp/kivrun-users-XXXXXX";
        if (!::mkdtemp(pattern.data()) || ::chmod(pattern.constData(), 0755) != 0) {
            return ::testing::AssertionFailure() << "no base folder";
        }
        m_base = QString::fromLocal8Bit(pattern);
        if (!QFile::copy(QStringLiteral(KIVRUN_BINARY), program()) ||
            ::chmod(QFile::encodeName(program()).constData(), 0755) != 0) {
            return ::testing::AssertionFailure()
                   << "cannot stage the program in " << pattern.constData();
        }
        for (const char *name : {"home", "run", "tmp"}) {
            const QByteArray path = QFile::encodeName(m_base + QLatin1Char('/') + name);
            const bool shared = qstrcmp(name, "tmp") == 0;
            if (::mkdir(path.constData(), 0700) != 0 ||
                ::chmod(path.constData(), shared ? 01777 : 0700) != 0 ||
                (!shared && m_uid != ::geteuid() &&
                 ::chown(path.constData(), m_uid, kOtherGroup) != 0)) {
                return ::testing::AssertionFailure() << "cannot make " << path.constData();
            }
        }
        return ::testing::AssertionSuccess();
    }
    QString runtime() const { return m_base + QStringLiteral("/run"); }
    QString program() const { return m_base + QStringLiteral("/Kivrun"); }
    QString temp() const { return m_base + QStringLiteral("/tmp"); }
    QString logText() const
    {
        QFile file(m_base + QStringLiteral("/home/.local/share/Kivrun/Kivrun/Kivrun.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitForLog(const QString &needle, int timeoutMs = 15000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!logText().contains(needle)) {
            if (timer.elapsed() > timeoutMs) {
                return false;
            }
            QThread::msleep(50);
        }
        return true;
    }
    std::unique_ptr<QProcess> start(const QStringList &arguments) const;

private:
    uid_t m_uid;
    QString m_base;
};

// A program run as another user (as root only; the same user otherwise).
class ProcessAs : public DaemonProcess
{
public:
    explicit ProcessAs(uid_t uid) : m_uid(uid) {}

protected:
    void setupChildProcess() override
    {
        if (m_uid != ::geteuid() &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) ||
             ::setresuid(m_uid, m_uid, m_uid) != 0)) {
            ::_exit(126);
        }
        // After the change of user, which clears the parent-death signal.
        DaemonProcess::setupChildProcess();
    }

private:
    uid_t m_uid;
};

std::unique_ptr<QProcess> UserTree::start(const QStringList &arguments) const
{
    auto process = std::make_unique<ProcessAs>(m_uid);
    QProcessEnvironment environment = process->processEnvironment();
    environment.remove(QStringLiteral("KIVRUN_TEST_ROOT"));
    const QString home = m_base + QStringLiteral("/home");
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    environment.insert("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    environment.insert("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    environment.insert("XDG_RUNTIME_DIR", runtime());
    environment.insert("TMPDIR", temp());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(home);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program(), arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
}

// The names of the System V objects a guard in that runtime folder would
// key to: Qt keys its shared memory and the memory's lock semaphore to key
// files of predictable names in the shared temporary folder, named after
// the text of the key (the guard's instance key and its runtime folder, and
// a variant number where that key was taken).
QString qtKeyFile(const QString &temp, const char *prefix, const QString &key)
{
    QString name = QString::fromLatin1(prefix);
    for (const QChar c : key) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            name += c;
        }
    }
    name += QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QDir::cleanPath(temp) + QLatin1Char('/') + name;
}

QStringList guardKeyTexts(const QString &runtimeFolder)
{
    const QString base =
        SingleApplication::instanceKeyName() + QLatin1Char('-') +
        QString::fromLatin1(QCryptographicHash::hash(QDir::cleanPath(runtimeFolder).toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(12));
    QStringList keys{base};
    for (int variant = 1; variant < 8; ++variant) {
        keys << base + QLatin1Char('-') + QString::number(variant);
    }
    return keys;
}

// Key files, segments and semaphores that one user made before another's
// start; all removed when this goes.
class IpcTraps
{
public:
    ~IpcTraps()
    {
        for (const int id : m_segments) {
            ::shmctl(id, IPC_RMID, nullptr);
        }
        // A taker waiting on its semaphore wakes with EIDRM and ends.
        for (const int id : m_semaphores) {
            ::semctl(id, 0, IPC_RMID);
        }
        for (std::thread &taker : m_takers) {
            taker.join();
        }
        for (const QByteArray &path : m_files) {
            ::unlink(path.constData());
        }
    }
    // Behind each key a segment that only its maker may use.
    ::testing::AssertionResult segments(const QString &temp, const QStringList &keys)
    {
        for (const QString &key : keys) {
            const key_t id = keyOf(qtKeyFile(temp, "qipc_sharedmemory_", key));
            const int segment = id == -1 ? -1 : ::shmget(id, 8, IPC_CREAT | IPC_EXCL | 0600);
            if (segment < 0) {
                return ::testing::AssertionFailure() << "segment: " << std::strerror(errno);
            }
            m_segments.push_back(segment);
        }
        return ::testing::AssertionSuccess();
    }
    // Behind each key a lock semaphore that anyone may use, taken, and a
    // taker that waits on it: whoever sets it free again (Qt does as it
    // makes a block) loses it to the taker at once.
    ::testing::AssertionResult heldLocks(const QString &temp, const QStringList &keys)
    {
        for (const QString &key : keys) {
            const key_t id = keyOf(qtKeyFile(temp, "qipc_systemsem_", key));
            const int semaphore = id == -1 ? -1 : ::semget(id, 1, IPC_CREAT | IPC_EXCL | 0666);
            if (semaphore < 0 || ::semctl(semaphore, 0, SETVAL, 0) != 0) {
                return ::testing::AssertionFailure() << "semaphore: " << std::strerror(errno);
            }
            m_semaphores.push_back(semaphore);
            m_takers.emplace_back([semaphore] {
                sembuf take{0, -1, 0};
                while (::semop(semaphore, &take, 1) == 0 || errno == EINTR) {
                }
            });
        }
        return ::testing::AssertionSuccess();
    }

private:
    key_t keyOf(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) {
            return -1;
        }
        ::close(fd);
        m_files.push_back(name);
        return ::ftok(name.constData(), 'Q');
    }

    std::vector<int> m_segments;
    std::vector<int> m_semaphores;
    std::vector<std::thread> m_takers;
    std::vector<QByteArray> m_files;
};

} // namespace

// Another local user makes, before our start, what the guard's names
// predict: segments we may not use behind every key variant (which ended
// the start with status 1), or lock semaphores held at zero by a process
// that takes each one back as soon as it is set free (on which the start
// waited for good, before any window). The guard is built on the
// user's own runtime folder alone: the start comes up by itself within a
// few seconds, and a second start of the same user hands its arguments
// over. As root the client runs as nobody (65534) and root makes the traps;
// an ordinary user can make only its own, which holds the lock case; the
// segments case needs two users and skips without root.
struct SecondUserTrap {
    const char *name;
    bool segments; // else lock semaphores held at zero
};

void PrintTo(const SecondUserTrap &trap, std::ostream *out)
{
    *out << trap.name;
}

class SecondUserTraps : public Startup, public ::testing::WithParamInterface<SecondUserTrap>
{
};

TEST_P(SecondUserTraps, ASecondUsersTrapsNeitherEndNorHoldTheStart)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const SecondUserTrap &trap = GetParam();
    const bool root = canActAsOtherUser();
    if (trap.segments && !root) {
        KIVRUN_SKIP_UNLESS_CI("segments it may not use: two users need root");
    }
    UserTree tree(root ? kOtherUser : ::geteuid());
    ASSERT_TRUE(tree.make());
    IpcTraps traps;
    const QStringList keys = guardKeyTexts(tree.runtime());
    ASSERT_TRUE(trap.segments ? traps.segments(tree.temp(), keys)
                              : traps.heldLocks(tree.temp(), keys));

    QElapsedTimer since;
    since.start();
    auto client = tree.start({});
    ASSERT_TRUE(tree.waitForLog(kRunning, 10000))
        << "not up after 10 s; running: " << (client->state() == QProcess::Running) << ", status "
        << client->exitCode();
    EXPECT_LT(since.elapsed(), 5000);
    EXPECT_EQ(client->state(), QProcess::Running);
    EXPECT_EQ(tree.logText().count("a.isPrimary  true"), 1);

    auto second = tree.start({QStringLiteral("127.0.0.2")});
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 255);
    EXPECT_TRUE(tree.waitForLog("the message: \"startArg&&127.0.0.2\""));
    EXPECT_EQ(tree.logText().count(kRunning), 1);
    stop(*client);
}

INSTANTIATE_TEST_SUITE_P(Startup, SecondUserTraps,
                         ::testing::Values(SecondUserTrap{"segments it may not use", true},
                                           SecondUserTrap{"lock semaphores held at zero", false}),
                         [](const ::testing::TestParamInfo<SecondUserTrap> &info) {
                             return paramName(info.index, info.param.name);
                         });

// The window manager's close request on the real window ends the program with
// 0 within 5 s; the threads the window never deletes do not crash the exit.
TEST_F(Startup, ACloseRequestEndsTheProgramWithZero)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    // A named PC: a fresh one asks for a name in a modal dialog, which holds
    // the window's close request back.
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    auto process = startKivrun({}, true);
    ASSERT_TRUE(waitForLog(kRunning));
    std::unique_ptr<Display, DisplayCloser> display(
        XOpenDisplay(s_display.toLocal8Bit().constData()));
    ASSERT_NE(display, nullptr);
    Window window = 0;
    QElapsedTimer waited;
    waited.start();
    while (window == 0 && waited.elapsed() < 15000) {
        window = findWindowNamed(display.get(), DefaultRootWindow(display.get()), "Kivrun");
        QThread::msleep(50);
    }
    ASSERT_NE(window, 0u);
    // Let start-up's one-shots pass, so that the exit meets every worker.
    QThread::msleep(3500);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XFlush(display.get());

    ASSERT_TRUE(process->waitForFinished(5000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_TRUE(logText().contains("Application exit requested"));
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
