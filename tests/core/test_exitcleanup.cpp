// Files registered for removal go on every ending of the process that can be
// caught: exit() without their owner's destructor, and signals, which still
// end the process as they would have. Each ending runs in a child process.

#include "core/exitcleanup.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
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
        {"exit", 0},        {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},
        {"SIGHUP", SIGHUP}, {"SIGABRT", SIGABRT}, {"SIGSEGV", SIGSEGV},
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

} // namespace
