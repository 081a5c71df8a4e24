// Starts real Kivrun processes in this test's private home and checks how
// copies hand over: forwarding, restart and recovery from a killed copy.

#include "tests/support/testenvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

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

std::unique_ptr<QProcess> startKivrun(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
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

} // namespace

TEST(Startup, SecondCopyForwardsAnAddressOrRestoreAndEndsWith255)
{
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

TEST(Startup, PinCodesNeverReachTheLog)
{
    auto primary = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    EXPECT_EQ(runForwardingCopy({"pin:918273", "127.0.0.2"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&pin:***&&127.0.0.2\""));
    EXPECT_FALSE(logText().contains("918273"));
    stop(*primary);
}

TEST(Startup, RestartEndsTheOldCopyAndTakesItsPlace)
{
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

TEST(Startup, ACopyKilledOutrightDoesNotBlockTheNextStart)
{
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
