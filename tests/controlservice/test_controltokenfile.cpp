// The control service's token file against the harness program: it goes on
// every signal whose default action ends the program, a broken pipe leaves
// the program running, and one copy's end never removes the token file that
// a second copy wrote in the same runtime folder.

#include "tests/support/netnamespace.h"
#include "tests/support/openruntimefolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

// One harness process: "<port> <token file>" on its first line.
class TokenHarness
{
public:
    bool start(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral(KIVRUN_CONTROL_HARNESS));
        // Its log is not read here: it goes where the test's does.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < 20000 &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
        }
        const QList<QByteArray> fields = m_process.readLine().trimmed().split(' ');
        if (fields.size() != 2) {
            return false;
        }
        port = quint16(fields[0].toUInt());
        tokenFile = QString::fromLocal8Bit(fields[1]);
        token = fileText();
        return !token.isEmpty();
    }
    ~TokenHarness()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QByteArray fileText() const
    {
        QFile file(tokenFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }
    bool signal(int signalNumber)
    {
        return ::kill(pid_t(m_process.processId()), signalNumber) == 0;
    }
    // Ends the service as its controller does: token, then stopRunning.
    bool stopRunning()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000)) {
            return false;
        }
        socket.write("{\"token\":\"" + token + "\"}\n{\"stopRunning\":1}\n");
        socket.waitForBytesWritten(5000);
        return m_process.waitForFinished(15000);
    }
    QProcess &process() { return m_process; }

    quint16 port = 0;
    QString tokenFile;
    QByteArray token;

private:
    QProcess m_process;
};

TEST(ControlTokenFile, GoesOnEverySignalThatEndsTheProgram)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (const int signalNumber : {SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT, SIGRTMIN}) {
        SCOPED_TRACE(signalNumber);
        TokenHarness harness;
        ASSERT_TRUE(harness.start());
        ASSERT_TRUE(QFile::exists(harness.tokenFile));
        ASSERT_TRUE(harness.signal(signalNumber));
        ASSERT_TRUE(harness.process().waitForFinished(10000));
        EXPECT_EQ(harness.process().exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(QFile::exists(harness.tokenFile));
    }
}

// SIGPIPE is ignored: a broken pipe fails the write instead of ending the
// program with its token file left behind.
TEST(ControlTokenFile, ABrokenPipeLeavesTheProgramRunning)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    TokenHarness harness;
    ASSERT_TRUE(harness.start());
    ASSERT_TRUE(harness.signal(SIGPIPE));
    EXPECT_FALSE(harness.process().waitForFinished(500));
    EXPECT_EQ(harness.process().state(), QProcess::Running);
    EXPECT_EQ(harness.fileText(), harness.token);
    ASSERT_TRUE(harness.stopRunning());
    EXPECT_EQ(harness.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(harness.tokenFile));
}

// A second copy in the same runtime folder writes its own token in the
// first one's place; the first copy's end, normal or by a signal, leaves it.
TEST(ControlTokenFile, OneCopysEndLeavesTheTokenFileOfAnother)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "stopRunning");
        TokenHarness first;
        ASSERT_TRUE(first.start());
        TokenHarness second;
        ASSERT_TRUE(second.start());
        ASSERT_EQ(second.tokenFile, first.tokenFile);
        ASSERT_NE(second.token, first.token);
        ASSERT_EQ(first.fileText(), second.token);
        if (bySignal) {
            ASSERT_TRUE(first.signal(SIGTERM));
            ASSERT_TRUE(first.process().waitForFinished(10000));
        } else {
            ASSERT_TRUE(first.stopRunning());
            EXPECT_EQ(first.process().exitCode(), 0);
        }
        EXPECT_EQ(second.fileText(), second.token);
        ASSERT_TRUE(second.stopRunning());
        EXPECT_FALSE(QFile::exists(second.tokenFile));
    }
}

// Without XDG_RUNTIME_DIR beside a shared folder that others may write, the
// program's private runtime folder goes with it, at a normal end and by a
// signal.
TEST(ControlTokenFile, ThePrivateRuntimeFolderGoesWithTheProgram)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "stopRunning");
        OpenRuntimeFolder open;
        ASSERT_TRUE(open.make());
        const QString shared = open.path();
        const QProcessEnvironment environment = open.environment();
        TokenHarness harness;
        ASSERT_TRUE(harness.start(environment));
        const QString folder = QFileInfo(harness.tokenFile).path();
        ASSERT_TRUE(folder.startsWith(shared + QLatin1Char('-'))) << qPrintable(folder);
        if (bySignal) {
            ASSERT_TRUE(harness.signal(SIGTERM));
            ASSERT_TRUE(harness.process().waitForFinished(10000));
        } else {
            ASSERT_TRUE(harness.stopRunning());
            EXPECT_EQ(harness.process().exitCode(), 0);
        }
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(QFileInfo(shared).isDir());
    }
}

} // namespace
