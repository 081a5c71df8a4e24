// What the real Kivrun prints at start-up on its private X server, in this
// test's private home and network namespace: Qt's warnings about a timer
// started with a negative interval, a style property it does not know and
// slots that by-name connection finds no sender for are noise a person
// running the client from a terminal should not see.

#include "tests/support/daemonprocess.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace
{

QString s_display;

QString logText()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               "/Kivrun/Kivrun/Kivrun.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Everything the client wrote to its standard error from its start until
// some seconds past the welcome page, while it shows on the private server.
QString startUpOutput()
{
    auto process = std::make_unique<DaemonProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", s_display);
    environment.remove("QT_LOGGING_RULES");
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(KIVRUN_BINARY), QStringList());
    EXPECT_TRUE(process->waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    while (!logText().contains("Ovela Client Start by EXE") && waited.elapsed() < 15000) {
        QThread::msleep(50);
    }
    EXPECT_TRUE(logText().contains("Ovela Client Start by EXE"));
    // The welcome page's three seconds, the first network checks and the
    // start-up one-shots.
    QThread::msleep(4500);
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
    return QString::fromLocal8Bit(process->readAll());
}

} // namespace

TEST(StartupMessages, NoTimerStylePropertyOrByNameConnectionWarnings)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  "/Kivrun/Kivrun/Kivrun.txt");
    const QString output = startUpOutput();
    SCOPED_TRACE(output.toStdString());
    for (const char *noise :
         {"Timers cannot have negative intervals", "Unknown property", "connectSlotsByName"}) {
        EXPECT_FALSE(output.contains(QLatin1String(noise))) << noise;
    }
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
