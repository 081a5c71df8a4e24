// The real program without XDG_RUNTIME_DIR beside a shared runtime folder
// that is not its own alone: why it makes a private folder reaches its log
// file (the folder is chosen before the application object exists), and the
// private folder goes when the program ends.

#include "tests/support/daemonprocess.h"
#include "tests/support/netnamespace.h"
#include "tests/support/openruntimefolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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

} // namespace
