// How the real Kivrun ends, on a private X server in this test's own home
// and network namespace against fake receivers on 127.0.0.2: SIGTERM, SIGINT
// and SIGHUP during a cast end it as its Quit does (the receiver told,
// status 0, the runtime folder clean, one log line), and a quit while a
// receiver drips its log archive ends the process at once, not when the
// download would.

#include "core/settingsfiles.h"
#include "core/singleapplication.h"
#include "tests/app/realclient.h"
#include "tests/app/stopdatagram.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace
{

QString s_display;
const char kReceiverIp[] = "127.0.0.2";
// Generous: the client itself keeps to three seconds at most.
constexpr int kEndBoundMs = 10000;

// The runtime files a running client holds: the single-instance gate and
// its guard's socket.
QStringList runtimeFiles()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QStringList held;
    for (const QString &name :
         {QStringLiteral("com.ovela.pc.lock"), SingleApplication::instanceKeyName()}) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + name)) {
            held << name;
        }
    }
    return held;
}

// A receiver's log service that answers at once with a declared length and
// then sends one byte every 200 ms: a download that would take days.
class DrippingLogService : public QTcpServer
{
public:
    int requests() const { return m_requests; }
    // The bytes of the archive sent so far.
    int dripped() const { return m_dripped; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto *drip = new QTimer(socket);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, drip] {
            m_head += socket->readAll();
            if (!drip->isActive() && m_head.contains("\r\n\r\n")) {
                ++m_requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n");
                drip->start(200);
            }
        });
        connect(drip, &QTimer::timeout, socket, [this, socket] {
            socket->write("z");
            socket->flush();
            ++m_dripped;
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    QByteArray m_head;
    int m_requests = 0;
    int m_dripped = 0;
};

class QuitSignalsTest : public ::testing::Test, protected RealClient
{
protected:
    QuitSignalsTest() : RealClient(kReceiverIp) {}
    void SetUp() override { prepareRealClient(); }
    void TearDown() override { endAll(); }

    void startClient(const QStringList &arguments, const QString &script = QString())
    {
        QProcessEnvironment environment;
        if (!script.isEmpty()) {
            environment.insert("LD_PRELOAD", QStringLiteral(KIVRUN_CLIENT_SCRIPT));
            environment.insert("KIVRUN_TEST_SCRIPT", script);
            environment.insert("KIVRUN_TEST_SCRIPT_GATE", gatePath());
        }
        ASSERT_NO_FATAL_FAILURE(startRealClient(s_display, arguments, environment));
    }
    // The file that lets the preloaded presses begin.
    static QString gatePath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               "/script-gate";
    }
    // Waits, handling this thread's events (the fakes that live here),
    // until the client has ended; its time from `since`, or -1.
    qint64 waitForEnd(const QElapsedTimer &since)
    {
        if (!waitUntil([this] { return client->state() == QProcess::NotRunning; }, kEndBoundMs)) {
            return -1;
        }
        return since.elapsed();
    }
    void expectEndedAsQuit()
    {
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
        EXPECT_TRUE(runtimeFiles().isEmpty()) << runtimeFiles().join(' ').toStdString();
        EXPECT_EQ(logText().count(QStringLiteral("Application exit requested")), 1);
        EXPECT_EQ(logText().count(QStringLiteral("did not end within")), 0);
    }
};

} // namespace

// Each signal during a cast: the cast ends with its TEARDOWN and the
// connection with its goodbye on the moderator channel, the process ends
// with 0 well within its bound, the runtime files are gone and the log
// says once which signal ended it.
TEST_F(QuitSignalsTest, ASignalDuringACastEndsTheClientAsQuitDoes)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    const struct {
        int number;
        const char *name;
    } signals_[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto &s : signals_) {
        SCOPED_TRACE(s.name);
        const FakeSessionReceiver::Options live = liveSessionOptions();
        ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
        ASSERT_TRUE(session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), live));
        startClient({QString::fromLatin1(kReceiverIp), QStringLiteral("sharescreen")});
        ASSERT_NO_FATAL_FAILURE(waitForCast());
        EXPECT_FALSE(runtimeFiles().isEmpty());

        QElapsedTimer since;
        since.start();
        ASSERT_EQ(::kill(pid_t(client->processId()), s.number), 0);
        const qint64 tookMs = waitForEnd(since);
        ASSERT_GE(tookMs, 0) << "still running " << kEndBoundMs << " ms after the signal";
        std::cout << "[ figure   ] " << s.name << " to the end: " << tookMs << " ms\n";
        expectEndedAsQuit();
        EXPECT_EQ(logText().count(QString::fromLatin1(s.name) + " received: the client quits"), 1);
        EXPECT_TRUE(heardTeardown());
        EXPECT_TRUE(receiver.moderator().waitForLineContaining("\"disconnect\"", 5000));

        endAll();
        QFile::remove(logPath());
    }
}

// Logs asked for in the settings panel while the receiver sends its archive
// a byte at a time, then the quit (by the stop datagram, or SIGTERM): the
// process is gone at once, as without a download; before, it stayed until
// the download ended.
TEST_F(QuitSignalsTest, AQuitDuringADrippingLogDownloadEndsTheProcess)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    for (const char *quit : {"stop datagram", "SIGTERM"}) {
        SCOPED_TRACE(quit);
        DrippingLogService logService;
        ASSERT_TRUE(logService.listen(QHostAddress(QString::fromLatin1(kReceiverIp)), 8000));
        ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
        QFile::remove(gatePath());
        startClient({QString::fromLatin1(kReceiverIp)}, QStringLiteral("open-logs"));
        ASSERT_NO_FATAL_FAILURE(waitForConnection());
        {
            QFile gate(gatePath());
            ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(waitUntil([&] { return logService.requests() == 1; }, 30000))
            << "the logs row was not pressed, or asked nothing";
        // Some drips in, the download is truly under way.
        ASSERT_TRUE(waitUntil([&] { return logService.dripped() >= 3; }));
        ASSERT_EQ(client->state(), QProcess::Running);

        QElapsedTimer since;
        since.start();
        if (qstrcmp(quit, "SIGTERM") == 0) {
            ASSERT_EQ(::kill(pid_t(client->processId()), SIGTERM), 0);
        } else {
            ASSERT_EQ(sendStopDatagram(), qint64(19));
        }
        const qint64 tookMs = waitForEnd(since);
        ASSERT_GE(tookMs, 0) << "still running " << kEndBoundMs << " ms after the quit";
        std::cout << "[ figure   ] " << quit << " to the end during a download: " << tookMs
                  << " ms\n";
        expectEndedAsQuit();
        EXPECT_EQ(logText().count(QStringLiteral("logfile download cancelled: the client is "
                                                 "quitting")),
                  1);

        client.reset();
        receiver.stop();
        QFile::remove(logPath());
    }
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
