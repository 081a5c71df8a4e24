// Files and folders registered for removal go on every ending of the process
// that can be caught: exit() without their owner's destructor, and every
// signal whose default action ends the process, which still ends it as it
// would have; a broken pipe does not end it; a file that another copy wrote
// in the registered one's place stays. Each ending runs in a child process.

#include "core/exitcleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

TEST(ExitCleanup, RegisteredFilesGoOnExitAndOnCaughtSignals)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const struct {
        const char *name;
        int signalNumber; // 0: exit(7)
    } cases[] = {
        {"exit", 0},          {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},     {"SIGHUP", SIGHUP},
        {"SIGABRT", SIGABRT}, {"SIGSEGV", SIGSEGV}, {"SIGUSR1", SIGUSR1},   {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM}, {"SIGXCPU", SIGXCPU}, {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = temp.filePath(QString::fromLatin1(c.name));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString kept = path + QStringLiteral(".kept");
        {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Registered here, so the child only has to end.
        const int slot = ExitCleanup::registerFile(path);
        ASSERT_GE(slot, 0);
        const int keptSlot = ExitCleanup::registerFile(kept);
        ExitCleanup::unregisterFile(keptSlot);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (c.signalNumber == 0) {
                std::exit(7);
            }
            raise(c.signalNumber);
            _exit(99);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ExitCleanup::unregisterFile(slot);
        if (c.signalNumber == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalNumber) << status;
        }
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(QFile::exists(kept));
    }
}

// Runs `body` in a child process and gives its wait status.
int inChild(const std::function<void()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        body();
        _exit(99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

bool makeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A broken pipe fails the write with EPIPE; the process goes on, and its
// files still go when it ends.
TEST(ExitCleanup, ABrokenPipeDoesNotEndTheProcess)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString path = temp.filePath(QStringLiteral("token"));
    ASSERT_TRUE(makeFile(path));
    // As a process that never wrote to a socket has it; given back after.
    const sighandler_t before = signal(SIGPIPE, SIG_DFL);
    const int slot = ExitCleanup::registerFile(path);
    ASSERT_GE(slot, 0);
    const int status = inChild([] {
        int ends[2];
        if (pipe(ends) != 0) {
            _exit(98);
        }
        close(ends[0]);
        raise(SIGPIPE);
        const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
        std::exit(failed ? 7 : 97);
    });
    ExitCleanup::unregisterFile(slot);
    EXPECT_EQ(signal(SIGPIPE, before), SIG_IGN);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    EXPECT_FALSE(QFile::exists(path));
}

// Another copy replaced the file after we registered ours: its file stays,
// at exit and on a signal. Told by its content, also when the new file got
// the old one's inode number (removed, then made anew), or by the inode when
// no content was given (the new file renamed into place).
TEST(ExitCleanup, AFileAnotherCopyWroteInOurPlaceStays)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    for (const bool byContent : {true, false}) {
        for (const int signalNumber : {0, SIGTERM}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(byContent).arg(signalNumber).toStdString());
            const QString path = temp.filePath(QStringLiteral("token"));
            ASSERT_TRUE(makeFile(path, "ours"));
            const int slot =
                ExitCleanup::registerFile(path, byContent ? QByteArray("ours") : QByteArray());
            ASSERT_GE(slot, 0);
            if (byContent) {
                ASSERT_TRUE(QFile::remove(path));
                ASSERT_TRUE(makeFile(path, "theirs"));
            } else {
                ASSERT_TRUE(makeFile(path + QStringLiteral(".new"), "theirs"));
                ASSERT_EQ(::rename(qPrintable(path + QStringLiteral(".new")), qPrintable(path)), 0);
            }
            inChild([signalNumber] {
                if (signalNumber != 0) {
                    raise(signalNumber);
                }
                std::exit(0);
            });
            ExitCleanup::unregisterFile(slot);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("theirs"));
            file.remove();
        }
    }
    // The content given and still there: the file goes.
    const QString path = temp.filePath(QStringLiteral("kept-content"));
    ASSERT_TRUE(makeFile(path, "ours"));
    const int slot = ExitCleanup::registerFile(path, QByteArray("ours"));
    ASSERT_GE(slot, 0);
    inChild([] { std::exit(0); });
    ExitCleanup::unregisterFile(slot);
    EXPECT_FALSE(QFile::exists(path));
}

// A folder of the process's own goes with what it holds (an emptied
// sub-folder too), at exit and on a signal.
TEST(ExitCleanup, ARegisteredFolderGoesWithItsEntries)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    for (const int signalNumber : {0, SIGTERM, SIGUSR1}) {
        SCOPED_TRACE(signalNumber);
        const QString folder = temp.filePath(QStringLiteral("run-%1").arg(signalNumber));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/empty")));
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(makeFile(folder + QStringLiteral("/entry-with-a-longer-name-%1").arg(i)));
        }
        ASSERT_TRUE(QFile::link(temp.path(), folder + QStringLiteral("/link")));
        const int slot = ExitCleanup::registerFolder(folder);
        ASSERT_GE(slot, 0);
        const int status = inChild([signalNumber] {
            if (signalNumber != 0) {
                raise(signalNumber);
            }
            std::exit(0);
        });
        ExitCleanup::unregisterFolder(slot);
        if (signalNumber != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        }
        EXPECT_FALSE(QFileInfo::exists(folder));
        // The link was removed, not followed.
        EXPECT_TRUE(QFileInfo(temp.path()).isDir());
    }
}

} // namespace
