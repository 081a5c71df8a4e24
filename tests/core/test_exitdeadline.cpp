// The bound on the program's end: a quit that hangs after its deadline was
// armed still ends the process, with status 0, its last step run and its
// registered files removed. In a child process, which hangs for good.

#include "core/exitcleanup.h"
#include "core/exitdeadline.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

TEST(ExitDeadline, AQuitThatHangsEndsWithZeroItsLastStepRunAndItsFilesGone)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString registered = temp.filePath(QStringLiteral("runtime-file"));
    const QString lastStep = temp.filePath(QStringLiteral("last-step"));
    {
        QFile file(registered);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ExitCleanup::registerFile(registered);
        ExitDeadline::enable(200, [lastStep] {
            QFile file(lastStep);
            file.open(QIODevice::WriteOnly);
        });
        ExitDeadline::arm();
        ExitDeadline::arm(); // the first deadline stays
        // A quit that never comes back; past the bound, the case fails.
        sleep(30);
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(QFile::exists(lastStep));
    EXPECT_FALSE(QFile::exists(registered));
}

} // namespace
