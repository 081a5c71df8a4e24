// The control service's framing, token and dispatch against the harness
// program, with a Python client as the local program (controlframing.py).
// The test process sits in a network namespace of its own, and the harness
// it starts inherits it: the controller's discovery broadcasts stay there.

#include "localservers/controlservice/apimessagehandlers.h"
#include "tests/support/netnamespace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Runs the control service as a child process and lets a Python client talk to it, one named case
// at a time. Harness::start() learns the port and the token file's path from the first line the
// child prints; runCase() hands both to the client, whose exit code is the verdict. The fixture
// holds its own Harness, so a test begins with a fresh child, and that child is killed with the
// fixture if it still runs. port and tokenFile are empty until start() has succeeded.
class Harness
{
public:
    bool start()
    {
        m_process.setProgram(QStringLiteral(KIVRUN_CONTROL_HARNESS));
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        // Short waits in a loop notice a child that dies before it prints, instead of sitting out
        // the full 20 seconds.
        while (!m_process.canReadLine() && clock.elapsed() < 20000) {
            m_process.waitForReadyRead(200);
            if (m_process.state() == QProcess::NotRunning) {
                return false;
            }
        }
        const QList<QByteArray> fields = m_process.readLine().trimmed().split(' ');
        // The line must be exactly "port path": an empty line gives one field and a path with a
        // blank gives three, and both count as a failed start.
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
        const bool finished = client.waitForFinished(60000);
        *output = QString::fromUtf8(client.readAll());
        // A client that hangs past the minute or crashes fails the case too; the output read so
        // far is handed back either way.
        return finished && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }
    QString log()
    {
        // Reading drains the process's buffer, so the text is gathered in m_log; otherwise a
        // second call would lose what the first returned.
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    // The log once it holds the text (or after the wait).
    QString logWith(const QString &needle, int waitMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!log().contains(needle) && clock.elapsed() < waitMs) {
            // The wait also lets QProcess collect standard error, as no event loop runs here. It
            // watches standard output, so the 100 ms bound is what brings the loop back to look at
            // the log.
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
        // FAIL and GTEST_SKIP both return from SetUp, and gtest then leaves out the test body, so
        // no harness starts outside a private namespace.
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

TEST_P(ControlFraming, PeerSeesWhatThePartPromises)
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
                             // The case's name becomes the end of the test's name, so it may hold
                             // only letters, digits and underscores.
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
    // fromHex skips characters that are not hex digits and toHex writes lower case, so only a
    // token of lower-case hex digits survives the round trip.
    EXPECT_EQ(QByteArray::fromHex(token).toHex(), token);

    QString output;
    EXPECT_TRUE(m_harness.runCase(QStringLiteral("garbage"), &output)) << output.toStdString();
    // Waiting for the message of the garbage case first gives the check for the token's absence a
    // log with something in it.
    const QString log = m_harness.logWith(QStringLiteral("Json is Null"));
    EXPECT_TRUE(log.contains(QStringLiteral("JsonParseError::"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Json is Null")));
    EXPECT_FALSE(log.contains(QString::fromLatin1(token)));
}

TEST_F(ControlHarness, StopRunningEndsTheProgramWithZeroAndRemovesTheToken)
{
    QString output;
    EXPECT_TRUE(m_harness.runCase(QStringLiteral("stop_running"), &output)) << output.toStdString();
    // The exit status and code mean something only once the process has ended, hence the ASSERT.
    ASSERT_TRUE(m_harness.process().waitForFinished(15000));
    EXPECT_EQ(m_harness.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_harness.process().exitCode(), 0) << m_harness.log().toStdString();
    EXPECT_FALSE(QFile::exists(m_harness.tokenFile));
}

} // namespace

int main(int argc, char **argv)
{
    return NetNamespace::runTests(argc, argv);
}
