// The real Kivrun and the stop datagram, on a private X server in this
// test's own home and network namespace, beside another machine on the link
// (a second namespace joined by a veth pair): stop datagrams that it forges
// from the PC's own addresses leave the client running; one sent here to
// the loopback address ends it as its Quit does.

#include "core/settingsfiles.h"
#include "localservers/localcommunicationreceiver.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakereceiver.h"
#include "tests/support/forgedframes.h"
#include "tests/support/netnamespace.h"
#include "tests/support/peernamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace
{

QString s_display;
constexpr int kEndBoundMs = 10000;

QString logText()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               "/Kivrun/Kivrun/Kivrun.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void sendHere(const QByteArray &datagram, const char *destination = "127.0.0.1")
{
    QUdpSocket socket;
    socket.writeDatagram(datagram, QHostAddress(QString::fromLatin1(destination)),
                         LocalCommunicationReceiver::kPort);
}

// Starts the real program on the private X server with `arguments`, its
// errors on this process's standard error.
void startClient(DaemonProcess &client, const QStringList &arguments)
{
    QProcessEnvironment environment = client.processEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", s_display);
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(KIVRUN_BINARY), arguments);
}

// A JSON array naming `marker` logs one line in the client's log: once it is
// there, everything sent before it has been handled.
bool handled(const QString &marker, int timeoutMs)
{
    sendHere("[\"" + marker.toUtf8() + "\"]");
    return waitUntil([&] { return logText().contains(marker); }, timeoutMs);
}

} // namespace

TEST(StopDatagram, OnlyOneFromThisPcEndsTheClient)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    PeerNamespace peer;
    std::string reason;
    ASSERT_TRUE(peer.start({"10.72.0.1/24", "fd00:72::1/64", "fe80::72:1/64"},
                           {"10.72.0.2/24", "fd00:72::2/64", "fe80::72:2/64"}, &reason))
        << reason;
    const Frames::Mac here = Frames::macOf(PeerNamespace::kHere);
    Frames::Mac there{};
    peer.run([&] { there = Frames::macOf(PeerNamespace::kPeer); });

    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  "/Kivrun/Kivrun/Kivrun.txt");
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    DaemonProcess client;
    startClient(client, QStringList());
    ASSERT_TRUE(client.waitForStarted(5000));
    // Until the listener is up (its first datagrams may come too early).
    bool listening = false;
    for (int i = 0; i < 60 && !listening && client.state() == QProcess::Running; ++i) {
        listening = handled(QStringLiteral("listening-%1").arg(i), 500);
    }
    ASSERT_TRUE(listening) << "the stop listener never answered";

    const QByteArray stop = R"({"stopRunning":1})";
    const Frames::Mac allNodes{0x33, 0x33, 0, 0, 0, 1};
    const quint16 port = LocalCommunicationReceiver::kPort;
    const QList<QByteArray> forged = {
        Frames::datagram(here, there, "fd00:72::1", "fd00:72::1", port, stop),
        Frames::datagram(here, there, "::ffff:127.0.0.1", "fd00:72::1", port, stop),
        Frames::datagram(here, there, "fe80::72:1", "fe80::72:1", port, stop),
        Frames::datagram(allNodes, there, "fe80::72:1", "ff02::1", port, stop),
        Frames::datagram(allNodes, there, "fd00:72::1", "ff02::1", port, stop),
    };
    peer.run([&] { reason = Frames::send(PeerNamespace::kPeer, forged); });
    ASSERT_EQ(reason, std::string());
    ASSERT_TRUE(handled(QStringLiteral("after the forged ones"), kEndBoundMs));
    // A stop would be under way by now: the exit step is taken at once.
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(client.state(), QProcess::Running) << "a forged datagram ended the client";
    EXPECT_EQ(logText().count(QStringLiteral("Application exit requested")), 0);

    QElapsedTimer since;
    since.start();
    sendHere(stop);
    ASSERT_TRUE(waitUntil([&] { return client.state() == QProcess::NotRunning; }, kEndBoundMs))
        << "the stop from this PC did not end the client";
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_EQ(logText().count(QStringLiteral("Application exit requested")), 1);
}

// The window connected to a receiver whose moderator channel floods it at
// loopback speed, with bytes that never end a line, lines that are not JSON
// or well-formed lines repeated: its memory stays within a few tens of megabytes of its own, its
// log keeps the run's start, and the stop datagram (the close button's exit
// step) ends it on time.
TEST(StopDatagram, EndsTheWindowOnTimeWhateverTheReceiverSends)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    const struct {
        const char *name;
        QByteArray pattern;
    } floods[] = {
        {"unended bytes", QByteArray(4096, 'x')},
        {"not JSON", "not json at all\n"},
        // Well-formed lines the window knows, repeated as fast as taken.
        {"handshake answers", "{\"replyClientInfo\":1,\"complexNetworkSupport\":1}\n"},
        {"safe mode", "{\"safeMode\":true}\n"},
        {"mirror control in turn", "{\"mirrorControl\":1}\n{\"mirrorControl\":0}\n"},
        {"unasked heartbeat answers", "{\"replyHeartbeat\":\"1\"}\n"},
    };
    for (const auto &flood : floods) {
        SCOPED_TRACE(flood.name);
        const QString logPath =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            "/Kivrun/Kivrun/Kivrun.txt";
        QFile::remove(logPath);
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
        FakeReceiver receiver(QStringLiteral("127.0.0.2"));
        ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
        DaemonProcess client;
        startClient(client, {QStringLiteral("127.0.0.2")});
        ASSERT_TRUE(client.waitForStarted(5000));
        ASSERT_TRUE(waitUntil(
            [&] {
                return receiver.moderator().lines().size() > 1 ||
                       client.state() != QProcess::Running;
            },
            20000));
        ASSERT_EQ(client.state(), QProcess::Running);
        bool listening = false;
        for (int i = 0; i < 60 && !listening; ++i) {
            listening = handled(QStringLiteral("flood-listening-%1").arg(i), 500);
        }
        ASSERT_TRUE(listening);
        const QString firstLine = logText().section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(firstLine.isEmpty());

        const qint64 pid = client.processId();
        const qint64 before = residentKiB(pid);
        qint64 peak = before;
        QElapsedTimer flooding;
        flooding.start();
        // Bounded, so that a client without its own bound cannot take the
        // machine's memory.
        receiver.moderator().flood(flood.pattern, qint64(768) << 20);
        while (flooding.elapsed() < 3000 && client.state() == QProcess::Running) {
            peak = qMax(peak, residentKiB(pid));
            QThread::msleep(20);
        }
        ASSERT_EQ(client.state(), QProcess::Running);
        QElapsedTimer since;
        since.start();
        sendHere(R"({"stopRunning":"N"})");
        while (client.state() == QProcess::Running && since.elapsed() < kEndBoundMs) {
            peak = qMax(peak, residentKiB(pid));
            client.waitForFinished(20);
        }
        const qint64 tookMs = since.elapsed();
        receiver.moderator().stopFlood();
        ASSERT_EQ(client.state(), QProcess::NotRunning) << "still running";
        std::cout << "[ figure   ] " << flood.name << ": memory " << before << " KiB before, peak "
                  << peak << " KiB; ended " << tookMs << " ms after the stop\n";
        EXPECT_EQ(client.exitCode(), 0);
        // Generous: the client keeps to a second.
        EXPECT_LE(tookMs, 5000);
        EXPECT_LE(peak - before, 48 * 1024);
        const QString log = logText();
        EXPECT_TRUE(log.startsWith(firstLine)) << "the run's start was pushed out";
        EXPECT_LE(log.size(), 2 * 1024 * 1024);
        EXPECT_EQ(log.count(QStringLiteral("Application exit requested")), 1);
    }
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
