// The control service's framing, token and dispatch against the harness
// program, with a Python client as the local program (controlframing.py).
// The test process sits in a network namespace of its own, and the harness
// it starts inherits it: the controller's discovery broadcasts stay there.

#include "controlservice/apimessagehandlers.h"
#include "tests/support/netnamespace.h"
#include "tests/support/openruntimefolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{

class Harness
{
public:
    bool start(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral(KIVRUN_CONTROL_HARNESS));
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < 20000) {
            m_process.waitForReadyRead(200);
            if (m_process.state() == QProcess::NotRunning) {
                return false;
            }
        }
        const QList<QByteArray> fields = m_process.readLine().trimmed().split(' ');
        if (fields.size() != 2) {
            return false;
        }
        port = QString::fromLatin1(fields[0]);
        tokenFile = QString::fromLocal8Bit(fields[1]);
        return true;
    }
    ~Harness()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Runs one case of the Python client; its output in `output`.
    bool runCase(const QString &name, QString *output)
    {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral("python3"),
                     {QStringLiteral(KIVRUN_FRAMING_CLIENT), port, tokenFile, name});
        // The harness's log is drained meanwhile: a full pipe would stop it.
        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        while (!finished && clock.elapsed() < 90000) {
            finished = client.state() == QProcess::NotRunning || client.waitForFinished(20);
            // Reads the harness's pipes, standard error included.
            m_process.waitForReadyRead(20);
            log();
        }
        *output = QString::fromUtf8(client.readAll());
        return finished && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }
    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    // The log once it holds the text (or after the wait).
    QString logWith(const QString &needle, int waitMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!log().contains(needle) && clock.elapsed() < waitMs) {
            m_process.waitForReadyRead(100);
        }
        return log();
    }
    QProcess &process() { return m_process; }

    QString port;
    QString tokenFile;

private:
    QProcess m_process;
    QString m_log;
};

class ControlHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!NetNamespace::isPrivate()) {
            if (NetNamespace::mustSucceed()) {
                FAIL() << "no network namespace: " << NetNamespace::failureReason().toStdString();
            }
            GTEST_SKIP() << "no network namespace: " << NetNamespace::failureReason().toStdString();
        }
        ASSERT_TRUE(m_harness.start()) << m_harness.log().toStdString();
    }
    Harness m_harness;
};

class ControlFraming : public ControlHarness, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(ControlFraming, PeerSeesWhatTheServiceAnswers)
{
    QString output;
    EXPECT_TRUE(m_harness.runCase(QString::fromLatin1(GetParam()), &output))
        << output.toStdString() << "\nharness log:\n"
        << m_harness.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlFraming,
                         ::testing::Values("no_token", "wrong_token", "token_split", "two_writes",
                                           "no_newline", "two_in_one", "nul", "garbage",
                                           "long_line", "order", "null_values", "two_connections",
                                           "peer_gone"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

TEST_F(ControlHarness, TokenFileIsOwnerOnlyAndNeverLogged)
{
    const QFileInfo info(m_harness.tokenFile);
    EXPECT_EQ(info.fileName(), QString::fromLatin1(ApiMessageHandlers::kTokenFileName));
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    QFile file(m_harness.tokenFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray token = file.readAll().trimmed();
    EXPECT_EQ(token.size(), 32);
    EXPECT_EQ(QByteArray::fromHex(token).toHex(), token);

    QString output;
    EXPECT_TRUE(m_harness.runCase(QStringLiteral("garbage"), &output)) << output.toStdString();
    const QString log = m_harness.logWith(QStringLiteral("Json is Null"));
    EXPECT_TRUE(log.contains(QStringLiteral("JsonParseError::"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Json is Null")));
    EXPECT_FALSE(log.contains(QString::fromLatin1(token)));
}

TEST_F(ControlHarness, StopRunningEndsTheProgramWithZeroAndRemovesTheToken)
{
    QString output;
    EXPECT_TRUE(m_harness.runCase(QStringLiteral("stop_running"), &output)) << output.toStdString();
    // The client's run may have seen the program end already.
    ASSERT_TRUE(m_harness.process().state() == QProcess::NotRunning ||
                m_harness.process().waitForFinished(15000));
    EXPECT_EQ(m_harness.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_harness.process().exitCode(), 0) << m_harness.log().toStdString();
    EXPECT_FALSE(QFile::exists(m_harness.tokenFile));
}

// The harness's open descriptors, as /proc lists them.
int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

TEST_F(ControlHarness, SilentLocalPeersNeverPushOutTheControllerAndAllGoAtTenSeconds)
{
    QString output;
    EXPECT_TRUE(m_harness.runCase(QStringLiteral("silent_peers_keep_controller"), &output))
        << output.toStdString() << "\nharness log:\n"
        << m_harness.log().toStdString();
}

// Bursts of 300 connections, dropped at once or left silent: once the last
// is closed the harness holds the descriptors it held before.
TEST_F(ControlHarness, BurstsOfConnectionsLeaveNoDescriptorBehind)
{
    const qint64 pid = m_harness.process().processId();
    // One admitted round first, so that what the first peer sets up is
    // part of the count before.
    QString output;
    ASSERT_TRUE(m_harness.runCase(QStringLiteral("two_writes"), &output)) << output.toStdString();
    QElapsedTimer settle;
    settle.start();
    int before = openDescriptors(pid);
    while (settle.elapsed() < 3000) {
        m_harness.process().waitForReadyRead(200);
        m_harness.log();
        before = qMin(before, openDescriptors(pid));
    }
    ASSERT_GT(before, 0);
    EXPECT_TRUE(m_harness.runCase(QStringLiteral("bursts"), &output))
        << output.toStdString() << "\nharness log:\n"
        << m_harness.log().right(4000).toStdString();
    // Ended handlers are reclaimed while their sockets are already closed.
    QElapsedTimer clock;
    clock.start();
    int after = openDescriptors(pid);
    while (after > before && clock.elapsed() < 15000) {
        m_harness.process().waitForReadyRead(200); // keeps its standard error drained
        m_harness.log();
        after = openDescriptors(pid);
    }
    EXPECT_EQ(after, before);
}

// The token file goes when a signal ends the program, as when the service
// ends it.
TEST(ControlHarnessEnd, TheTokenFileGoesWhenASignalEndsTheProgram)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        Harness harness;
        ASSERT_TRUE(harness.start()) << harness.log().toStdString();
        ASSERT_TRUE(QFile::exists(harness.tokenFile));
        ASSERT_EQ(::kill(pid_t(harness.process().processId()), signalNumber), 0);
        ASSERT_TRUE(harness.process().waitForFinished(10000));
        EXPECT_EQ(harness.process().exitStatus(), QProcess::CrashExit);
        EXPECT_FALSE(QFile::exists(harness.tokenFile));
    }
}

// Without XDG_RUNTIME_DIR, a shared runtime folder that anyone may write
// into (another user made it first) does not get the token: the program
// makes a private folder of its own.
TEST(ControlHarnessEnd, TheTokenNeverGoesIntoARuntimeFolderOthersMayWrite)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    OpenRuntimeFolder open;
    ASSERT_TRUE(open.make());
    const QString shared = open.path();
    const QProcessEnvironment environment = open.environment();
    Harness harness;
    ASSERT_TRUE(harness.start(environment)) << harness.log().toStdString();
    const QFileInfo token(harness.tokenFile);
    EXPECT_TRUE(token.exists());
    EXPECT_NE(token.path(), shared);
    EXPECT_TRUE(token.path().startsWith(shared + QLatin1Char('-'))) << qPrintable(token.path());
    EXPECT_EQ(QFileInfo(token.path()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                   QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_TRUE(QDir(shared).isEmpty());
    EXPECT_TRUE(harness.logWith(QStringLiteral("has mode 0777"))
                    .contains(QStringLiteral("runtime folder:")));
}

} // namespace
