// The real program and runtime folders that are not its own alone: without
// XDG_RUNTIME_DIR beside a shared folder others may write into, why it makes
// a private folder reaches its log file (the folder is chosen before the
// application object exists), and the private folder goes when the program
// ends; with an XDG_RUNTIME_DIR of another user's or open to all, it runs
// with a folder of its own, and nobody listening there gets a start's
// arguments. A single-instance gate file that cannot be held (a link, a FIFO,
// a folder in its place, a full folder) is said in its own words, and none
// holds the start up. Beside a running copy, a folder that is full, read-only,
// missing, another user's or too long for a socket never cuts that copy off:
// a second start is handed over and a third one still is.

#include "core/runtimedir.h"
#include "core/singleapplication.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/netnamespace.h"
#include "tests/support/openruntimefolder.h"
#include "tests/support/paramname.h"
#include "tests/support/skipunlessci.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <tuple>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString logText()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               "/Kivrun/Kivrun/Kivrun.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

TEST(RuntimeFolder, TheReasonReachesTheLogAndThePrivateFolderGoesAtTheEnd)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    OpenRuntimeFolder open;
    ASSERT_TRUE(open.make());
    const QString shared = open.path();
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  "/Kivrun/Kivrun/Kivrun.txt");

    DaemonProcess program;
    QProcessEnvironment environment = open.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KIVRUN_BINARY), QStringList());
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(waitFor([] { return logText().contains("Ovela Client Start by EXE"); }));

    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("has mode 0777, not 0700")) &&
                text.contains(QStringLiteral("runtime folder:")))
        << text.left(2000).toStdString();
    const QStringList privateFolders =
        QDir(open.tempPath())
            .entryList({QStringLiteral("kivrun-%1-*").arg(::getuid())}, QDir::Dirs);
    ASSERT_EQ(privateFolders.size(), 1);
    // The gate and the guard's socket lie there while the program runs.
    EXPECT_FALSE(QDir(open.tempFilePath(privateFolders.first())).isEmpty());

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(open.tempFilePath(privateFolders.first())));
    EXPECT_TRUE(QFileInfo(shared).isDir());
}

const QString kRunning = QStringLiteral("Ovela Client Start by EXE");
const QString kGateFailure = QStringLiteral("single-instance gate:");

QString logPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/Kivrun/Kivrun/Kivrun.txt";
}

// What a program that exits by itself ended with; -1000 when it did not end.
int statusOf(QProcess &program, int timeoutMs = 15000)
{
    if (!program.waitForFinished(timeoutMs)) {
        program.kill();
        program.waitForFinished();
        return -1000;
    }
    return program.exitCode();
}

void stop(QProcess &program)
{
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished();
        }
    }
}

// The program with XDG_RUNTIME_DIR naming `runtime`; with `mount`, in a mount
// namespace of its own with a fresh tmpfs of this user's over that folder,
// read-only or with no room for one more file. A child that cannot make it
// ends with kNoMount.
class Program : public DaemonProcess
{
public:
    enum class Mount { None, ReadOnly, Full };
    static constexpr int kNoMount = 125;

    Program(const QString &runtime, Mount mount = Mount::None)
        : m_folder(QFile::encodeName(runtime)), m_mount(mount),
          m_options(
              QStringLiteral("mode=0700,uid=%1,gid=%2%3")
                  .arg(::getuid())
                  .arg(::getgid())
                  .arg(mount == Mount::Full ? QStringLiteral(",nr_inodes=1,size=4k") : QString())
                  .toLatin1())
    {
        QProcessEnvironment environment = processEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        setProcessEnvironment(environment);
        setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    bool startWith(const QStringList &arguments)
    {
        start(QStringLiteral(KIVRUN_BINARY), arguments);
        return waitForStarted(5000);
    }
    // Runs in the mount namespace named (a /proc/<pid>/ns/mnt path) instead.
    void joinMountNamespace(const QString &path) { m_join = QFile::encodeName(path); }

protected:
    void setupChildProcess() override
    {
        DaemonProcess::setupChildProcess();
        if (!m_join.isEmpty()) {
            const int fd = ::open(m_join.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0) {
                ::_exit(kNoMount);
            }
            return;
        }
        if (m_mount == Mount::None) {
            return;
        }
        // Root, or the test's own user namespace, holds what this needs.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", m_folder.constData(), "tmpfs",
                    m_mount == Mount::ReadOnly ? MS_RDONLY : 0, m_options.constData()) != 0) {
            ::_exit(kNoMount);
        }
    }

private:
    QByteArray m_folder;
    Mount m_mount;
    QByteArray m_options;
    QByteArray m_join;
};

// A fresh tmpfs of this user's over a folder, read-only or with no room left
// for a single byte (files, locks and sockets can still be made: they need
// no data), in a mount namespace that a sleeping holder keeps for the
// programs of one case to share.
class SharedMount : public DaemonProcess
{
public:
    SharedMount(const QString &folder, bool readOnly)
        : m_folder(QFile::encodeName(folder)), m_filler(m_folder + "/filler"), m_readOnly(readOnly),
          m_options(QStringLiteral("mode=0700,uid=%1,gid=%2,size=64k")
                        .arg(::getuid())
                        .arg(::getgid())
                        .toLatin1())
    {
    }
    // False when no such mount can be made here.
    bool make()
    {
        start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("600")});
        if (!waitForStarted(5000)) {
            return false;
        }
        // Past the mount once the holder runs its own program.
        return waitFor([this] {
                   QFile comm(QStringLiteral("/proc/%1/comm").arg(processId()));
                   return state() == QProcess::NotRunning ||
                          (comm.open(QIODevice::ReadOnly) && comm.readAll() == "sleep\n");
               }) &&
               state() == QProcess::Running;
    }
    QString namespacePath() const { return QStringLiteral("/proc/%1/ns/mnt").arg(processId()); }
    // A path as the programs that share the mount see it.
    QString seen(const QString &path) const
    {
        return QStringLiteral("/proc/%1/root").arg(processId()) + path;
    }

protected:
    void setupChildProcess() override
    {
        DaemonProcess::setupChildProcess();
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", m_folder.constData(), "tmpfs", m_readOnly ? MS_RDONLY : 0,
                    m_options.constData()) != 0) {
            ::_exit(Program::kNoMount);
        }
        if (!m_readOnly) {
            static char page[4096];
            const int fd = ::open(m_filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            while (fd >= 0 && ::write(fd, page, sizeof(page)) > 0) {
            }
        }
    }

private:
    QByteArray m_folder;
    QByteArray m_filler;
    bool m_readOnly;
    QByteArray m_options;
};

// A folder of the test's own for XDG_RUNTIME_DIR, made as a case wants it.
class RuntimeCase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        QFile::remove(logPath());
        runtime = m_temp.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkdir(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    }
    void TearDown() override
    {
        // What a case handed to another user or closed comes back first.
        ::chown(QFile::encodeName(runtime).constData(), ::getuid(), ::getgid());
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        QFile::setPermissions(gateFile(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QString gateFile() const { return runtime + QStringLiteral("/com.ovela.pc.lock"); }

    QString runtime;

private:
    QTemporaryDir m_temp;
};

struct ForeignFolder {
    const char *name;
    // Makes the folder so; false when it cannot be made here.
    bool (*make)(const QString &folder);
    const char *reason;
};

void PrintTo(const ForeignFolder &folder, std::ostream *out)
{
    *out << folder.name;
}

class XdgFolderNotOurs : public RuntimeCase, public ::testing::WithParamInterface<ForeignFolder>
{
};

// Someone else listening where the guard's socket would lie (another user
// in a folder open to all, or the user the folder belongs to) never hears
// of a start: the client keeps its sockets and gate in a folder of its own,
// says so, and a second start reaches the running copy there.
TEST_P(XdgFolderNotOurs, TheClientStartsWithAFolderOfItsOwnAndNobodyElseGetsItsArguments)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const ForeignFolder &folder = GetParam();
    QLocalServer listener;
    listener.setSocketOptions(QLocalServer::WorldAccessOption);
    ASSERT_TRUE(listener.listen(runtime + QLatin1Char('/') + SingleApplication::instanceKeyName()))
        << listener.errorString().toStdString();
    if (!folder.make(runtime)) {
        KIVRUN_SKIP_UNLESS_CI(folder.name << ": needs root");
    }

    Program first(runtime);
    ASSERT_TRUE(first.startWith({}));
    ASSERT_TRUE(waitFor([] { return logText().contains(kRunning); })) << "not up";
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("runtime folder: XDG_RUNTIME_DIR")) &&
                log.contains(QLatin1String(folder.reason)))
        << log.left(3000).toStdString();

    Program second(runtime);
    ASSERT_TRUE(second.startWith(
        {QStringLiteral("startArg"), QStringLiteral("127.0.0.9"), QStringLiteral("pin:4711")}));
    EXPECT_EQ(statusOf(second), 255);
    EXPECT_TRUE(waitFor([] {
        return logText().contains(QStringLiteral("the message: \"startArg&&startArg&&127.0.0.9"));
    }));
    EXPECT_FALSE(listener.hasPendingConnections() || listener.waitForNewConnection(0))
        << "a start went to whoever listens in " << folder.name;
    EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{SingleApplication::instanceKeyName()})
        << "the client left something in " << folder.name;
    EXPECT_EQ(first.state(), QProcess::Running);
    stop(first);
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeFolder, XdgFolderNotOurs,
    ::testing::Values(ForeignFolder{"open to all",
                                    [](const QString &folder) {
                                        return ::chmod(QFile::encodeName(folder).constData(),
                                                       0777) == 0;
                                    },
                                    "has mode 0777, not 0700"},
                      // As `su` without "-" leaves it: root's folder for an ordinary user,
                      // as root another user's.
                      ForeignFolder{"another user's",
                                    [](const QString &folder) {
                                        return ::chown(QFile::encodeName(folder).constData(), 65534,
                                                       65534) == 0;
                                    },
                                    "belongs to user 65534"}),
    [](const ::testing::TestParamInfo<ForeignFolder> &info) {
        return paramName(info.index, info.param.name);
    });

struct GateFileCase {
    const char *name;
    // Prepares the runtime folder; false when it cannot be made here.
    std::function<bool(const QString &gateFile)> make;
    Program::Mount mount;
    // The reason logged, for the runtime folder given; empty: the gate is
    // held as usual.
    std::function<QString(const QString &runtime)> reason;
};

void PrintTo(const GateFileCase &c, std::ostream *out)
{
    *out << c.name;
}

class GateFileFailures : public RuntimeCase, public ::testing::WithParamInterface<GateFileCase>
{
};

// Each way the gate's file cannot be held: the start comes up (nothing waits
// in open(), and nothing reads as a copy that holds it) with its own reason
// in the log, and where the guard's socket can be made a second start still
// hands its arguments to the running copy. Every case ended the start with
// "holds the single-instance gate and does not answer", and a FIFO held it in
// open() for good.
TEST_P(GateFileFailures, EachIsSaidAndNoneHoldsTheStart)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const GateFileCase &c = GetParam();
    ASSERT_TRUE(c.make(gateFile())) << "cannot make " << c.name;

    Program first(runtime, c.mount);
    ASSERT_TRUE(first.startWith({}));
    const bool up = waitFor(
        [&first] { return logText().contains(kRunning) || first.state() == QProcess::NotRunning; });
    if (first.state() == QProcess::NotRunning && first.exitCode() == Program::kNoMount) {
        KIVRUN_SKIP_UNLESS_CI("no mount namespace of the test's own for " << c.name);
    }
    ASSERT_TRUE(up && logText().contains(kRunning))
        << "not up; running: " << (first.state() == QProcess::Running) << ", status "
        << first.exitCode();
    const QString log = logText();
    EXPECT_FALSE(log.contains(QStringLiteral("holds the single-instance gate")));
    const QString reason = c.reason(runtime);
    if (reason.isEmpty()) {
        EXPECT_FALSE(log.contains(kGateFailure)) << log.left(3000).toStdString();
    } else {
        EXPECT_EQ(
            log.count(kGateFailure + QLatin1Char(' ') + gateFile() + QLatin1Char(' ') + reason), 1)
            << log.left(3000).toStdString();
    }

    if (c.mount == Program::Mount::None) {
        Program second(runtime);
        ASSERT_TRUE(second.startWith({QStringLiteral("127.0.0.2")}));
        EXPECT_EQ(statusOf(second), 255);
        EXPECT_TRUE(waitFor([] {
            return logText().contains(QStringLiteral("the message: \"startArg&&127.0.0.2\""));
        }));
        EXPECT_EQ(logText().count(kRunning), 1);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    stop(first);
}

bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeFolder, GateFileFailures,
    ::testing::Values(
        // Left so by a copy that died while it wrote it: held as any other.
        GateFileCase{"an empty file", makeFile, Program::Mount::None,
                     [](const QString &) { return QString(); }},
        GateFileCase{"a symbolic link",
                     [](const QString &path) {
                         return makeFile(path + QStringLiteral(".target")) &&
                                QFile::link(path + QStringLiteral(".target"), path);
                     },
                     Program::Mount::None,
                     [](const QString &) {
                         return QStringLiteral("is a symbolic link, not a file of its own");
                     }},
        GateFileCase{
            "a FIFO",
            [](const QString &path) {
                return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
            },
            Program::Mount::None,
            [](const QString &) { return QStringLiteral("is a FIFO, not a file of its own"); }},
        GateFileCase{
            "a folder", [](const QString &path) { return QDir().mkdir(path); },
            Program::Mount::None,
            [](const QString &) { return QStringLiteral("is a folder, not a file of its own"); }},
        // Root reads it all the same.
        GateFileCase{
            "an unreadable file",
            [](const QString &path) { return makeFile(path) && QFile::setPermissions(path, {}); },
            Program::Mount::None,
            [](const QString &) {
                return ::geteuid() == 0 ? QString()
                                        : QStringLiteral("cannot be opened (Permission "
                                                         "denied)");
            }},
        // Not used at all: the gate lies in a folder of the client's own.
        GateFileCase{"a read-only folder", [](const QString &) { return true; },
                     Program::Mount::ReadOnly, [](const QString &) { return QString(); }},
        GateFileCase{
            "a full folder", [](const QString &) { return true; }, Program::Mount::Full,
            [](const QString &runtime) {
                return QStringLiteral("cannot be made: the folder %1 is full").arg(runtime);
            }}),
    [](const ::testing::TestParamInfo<GateFileCase> &info) {
        return paramName(info.index, info.param.name);
    });

// What a runtime folder is made for a case, and what the first copy says of it.
struct StartFolder {
    const char *name;
    enum Kind { Full, ReadOnly, Missing, AnotherUsers, TooLong } kind;
    // Said once by the first copy; empty: the folder is used without a word.
    const char *said;
};

struct SecondStart {
    const char *name;
    QStringList arguments;
    // What the running copy logs on taking it.
    QString taken;
};

void PrintTo(const std::tuple<StartFolder, SecondStart> &c, std::ostream *out)
{
    *out << std::get<0>(c).name << " / " << std::get<1>(c).name;
}

class StartsBesideARunningCopy
    : public RuntimeCase,
      public ::testing::WithParamInterface<std::tuple<StartFolder, SecondStart>>
{
protected:
    // A copy in this case's runtime folder (and mount).
    std::unique_ptr<Program> program(const QStringList &arguments)
    {
        auto copy = std::make_unique<Program>(xdg);
        if (mount) {
            copy->joinMountNamespace(mount->namespacePath());
        }
        EXPECT_TRUE(copy->startWith(arguments));
        return copy;
    }
    // A start that the running copy must take: it ends with 255 and the
    // copy logs `taken` once more.
    ::testing::AssertionResult taken(const QStringList &arguments, const QString &taken,
                                     int *statusSeen = nullptr)
    {
        const int before = logText().count(taken);
        auto copy = program(arguments);
        const int status = statusOf(*copy);
        if (statusSeen) {
            *statusSeen = status;
        }
        if (status != 255) {
            return ::testing::AssertionFailure() << "the start ended with " << status;
        }
        if (!waitFor([&] { return logText().count(taken) > before; })) {
            return ::testing::AssertionFailure() << "ended with 255, but was not taken";
        }
        return ::testing::AssertionSuccess();
    }

    QString xdg;
    std::unique_ptr<SharedMount> mount;
};

// Whatever the runtime folder does, the running copy keeps its socket and
// takes later starts. On a full folder (the shared block's first write
// failed) a second start took the running copy's socket away and ended with
// 1, as did every start after it; on a read-only one every start ran a copy
// of its own; below one too long for a socket no socket was made, nothing
// said, and each later start waited and ended with 1.
TEST_P(StartsBesideARunningCopy, AreHandedOverAndTheCopyKeepsItsSocket)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const StartFolder &folder = std::get<0>(GetParam());
    const SecondStart &second = std::get<1>(GetParam());
    xdg = runtime;
    QString socketFolder = QDir::tempPath() + QStringLiteral("/kivrun-%1").arg(::getuid());
    switch (folder.kind) {
    case StartFolder::Full:
    case StartFolder::ReadOnly:
        mount = std::make_unique<SharedMount>(runtime, folder.kind == StartFolder::ReadOnly);
        if (!mount->make()) {
            KIVRUN_SKIP_UNLESS_CI("no mount namespace of the test's own for " << folder.name);
        }
        if (folder.kind == StartFolder::Full) {
            socketFolder = mount->seen(runtime);
        }
        break;
    case StartFolder::Missing:
        xdg = runtime + QStringLiteral("/missing");
        socketFolder = xdg;
        break;
    case StartFolder::AnotherUsers:
        if (::chown(QFile::encodeName(runtime).constData(), 65534, 65534) != 0) {
            KIVRUN_SKIP_UNLESS_CI(folder.name << ": needs root");
        }
        break;
    case StartFolder::TooLong:
        // 132 bytes: no socket path of 108 bytes fits below it.
        xdg = runtime + QStringLiteral("/long");
        xdg += QString(132 - xdg.size(), QLatin1Char('x'));
        if (QFile::encodeName(socketFolder).size() > RuntimeDir::longestFolderBytes()) {
            socketFolder = QStringLiteral("/tmp/kivrun-%1").arg(::getuid());
        }
        break;
    }
    const QString socket = socketFolder + QLatin1Char('/') + SingleApplication::instanceKeyName();

    auto first = program({});
    ASSERT_TRUE(waitFor([] { return logText().contains(kRunning); })) << "not up";
    const QString said = QLatin1String(folder.said);
    EXPECT_EQ(logText().count(said.isEmpty() ? QStringLiteral("runtime folder:") : said),
              said.isEmpty() ? 0 : 1)
        << logText().left(3000).toStdString();
    // Its window up: until then a start is told that it does not answer.
    ::testing::AssertionResult up = ::testing::AssertionFailure();
    int status = 1;
    for (int attempt = 0; attempt < 10 && !up && status == 1; ++attempt) {
        up = taken({}, QStringLiteral("the message: \"restore\""), &status);
    }
    ASSERT_TRUE(up) << "the running copy takes no starts";

    EXPECT_TRUE(taken(second.arguments, second.taken));
    struct stat info {
    };
    EXPECT_TRUE(::stat(QFile::encodeName(socket).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        << "the running copy's socket is gone: " << socket.toStdString();
    EXPECT_TRUE(taken({QStringLiteral("127.0.0.10")},
                      QStringLiteral("the message: \"startArg&&127.0.0.10\"")));
    EXPECT_EQ(logText().count(kRunning), 1) << "a start ran a copy of its own";
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
    if (mount) {
        mount->end();
    }
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeFolder, StartsBesideARunningCopy,
    ::testing::Combine(
        ::testing::Values(StartFolder{"full", StartFolder::Full,
                                      "the shared block cannot be written (cannot write "},
                          StartFolder{"read-only", StartFolder::ReadOnly, "\"is read-only\""},
                          // Made, as the desktop's other programs make it.
                          StartFolder{"missing", StartFolder::Missing, ""},
                          StartFolder{"another user's", StartFolder::AnotherUsers,
                                      "belongs to user 65534"},
                          StartFolder{"too long for a socket", StartFolder::TooLong,
                                      "is too long for a local socket (132 bytes"}),
        ::testing::Values(
            SecondStart{"address and PIN",
                        {QStringLiteral("127.0.0.9"), QStringLiteral("pin:4711")},
                        QStringLiteral("the message: \"startArg&&127.0.0.9&&pin:***\"")},
            SecondStart{"restore", {}, QStringLiteral("the message: \"restore\"")})),
    [](const ::testing::TestParamInfo<std::tuple<StartFolder, SecondStart>> &info) {
        return paramName(info.index, std::string(std::get<0>(info.param).name) + " " +
                                         std::get<1>(info.param).name);
    });

} // namespace
