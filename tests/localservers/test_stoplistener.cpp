// The local stop listener on its fixed port, UDP 48700, inside the test
// process's own network namespace: datagrams from 127.0.0.1 reach the
// dual-stack any-address socket as "::ffff:127.0.0.1". Another machine on
// the link is a second namespace joined by a veth pair, which forges frames.

#include "core/tickclock.h"
#include "localservers/localcommunicationreceiver.h"
#include "localservers/localstopmessage.h"
#include "tests/localservers/localtestsupport.h"
#include "tests/support/forgedframes.h"
#include "tests/support/netnamespace.h"
#include "tests/support/peernamespace.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

const QString kNotAnObject = QStringLiteral("Json is Null");

// A UDP socket on the listener's port without SO_REUSEADDR: it binds only
// while nobody else holds the port, and then keeps others from sharing it.
// -1 when the bind fails.
int bindPortExclusively()
{
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(LocalCommunicationReceiver::kPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

class StopListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_tick += 86400000u;
        TickClock::setSource([] { return s_tick.load(); });
        log = CapturedLog::install(LogLevel::Debug);
        ASSERT_TRUE(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }
    void TearDown() override
    {
        log->stop();
        TickClock::reset();
    }

    // Each datagram comes a day after the one before, so that the channel's
    // budget for refused lines (the markers among them) is whole for it.
    void send(const QByteArray &datagram)
    {
        s_tick += 86400000u;
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost),
                                       LocalCommunicationReceiver::kPort),
                  datagram.size());
    }

    // Sends a datagram that only logs (a JSON array naming `marker`) and
    // waits for its line: everything sent before it has been handled.
    bool sendMarker(const QString &marker)
    {
        const QByteArray datagram = "[\"" + marker.toUtf8() + "\"]";
        send(datagram);
        return waitUntil([&] { return log->count(marker) > 0; });
    }

    // Datagrams sent before the socket is bound are lost: repeat a marker
    // until one of this call's is handled, however late its line comes on a
    // loaded machine; then one more, waited for, so that no marker is still
    // on its way when the test goes on (datagrams are handled in order).
    bool waitUntilListening()
    {
        const QString prefix = QStringLiteral("ready-%1-").arg(++m_listenCalls);
        bool listening = false;
        for (int i = 0; i < 200 && !listening; ++i) {
            send("[\"" + prefix.toUtf8() + QByteArray::number(i) + "\"]");
            listening = waitUntil([&] { return log->count(prefix) > 0; }, 50);
        }
        return (listening || waitUntil([&] { return log->count(prefix) > 0; })) &&
               sendMarker(prefix + QStringLiteral("last"));
    }

    std::shared_ptr<CapturedLog> log;
    QUdpSocket sender;
    int m_listenCalls = 0;
    // Static: the clock source is a plain function, read on the listener's
    // thread too.
    static std::atomic<uint32_t> s_tick;
};

std::atomic<uint32_t> StopListenerTest::s_tick{1000};

TEST_F(StopListenerTest, RaisesTheExitStepOncePerStopLine)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    LocalCommunicationReceiver receiver;
    QSignalSpy spy(&receiver, &LocalCommunicationReceiver::signalNotifyStatus);
    receiver.startReceive();
    ASSERT_TRUE(waitUntilListening());

    const struct {
        const char *name;
        QByteArray datagram;
        int raised;
        int infoLines;
        int errorLines;
        int notObjectLines;
    } cases[] = {
        {"one", R"({"stopRunning":"N"})", 1, 1, 0, 0},
        {"two lines", "{\"stopRunning\":\"N\"}\n{\"stopRunning\":\"N\"}", 2, 2, 0, 0},
        {"empty lines", "\n\n{\"stopRunning\":1}\n\n", 1, 1, 0, 0},
        {"null", R"({"stopRunning":null})", 0, 0, 0, 0},
        {"other key", R"({"other":1})", 0, 0, 0, 0},
        {"array", "[1]", 0, 0, 1, 1},
        {"not json", "stop now", 0, 0, 2, 0},
        {"bad line then good", "stop now\n{\"stopRunning\":\"N\"}", 1, 1, 2, 0},
        {"after a nul", QByteArray("{\"stopRunning\":\"N\"}\0{\"stopRunning\":\"N\"}", 39), 1, 1, 0,
         0},
        {"nul first", QByteArray("\0{\"stopRunning\":\"N\"}", 20), 0, 0, 0, 0},
    };
    int caseNumber = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spy.clear();
        log->clear();
        send(c.datagram);
        ASSERT_TRUE(sendMarker(QStringLiteral("end of case %1").arg(++caseNumber)));
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), c.raised);
        for (const QList<QVariant> &arguments : qAsConst(spy)) {
            EXPECT_EQ(arguments.at(0).toInt(), 38);
        }
        const QStringList lines = log->lines();
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^INFO "))).size(), c.infoLines)
            << lines.join(QLatin1Char('\n')).toStdString();
        // The marker's own line is one "Json is Null" error.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^ERROR"))).size(),
                  c.errorLines + 1);
        EXPECT_EQ(log->count(kNotAnObject), c.notObjectLines + 1);
    }
}

TEST_F(StopListenerTest, LinesNameWhatWentWrong)
{
    const QStringList accepted = LocalStopMessage::handleDatagram("{\"a\":\nstop now\n[2]\n"
                                                                  R"({"stopRunning":"N"})");
    EXPECT_EQ(accepted, QStringList{QStringLiteral("stopRunning")});
    const QStringList lines = log->lines();
    ASSERT_EQ(lines.size(), 6) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("JsonParseError::")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("{\\\"a\\\":")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("JsonParseError::")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("stop now")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("Json is Null")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("[2]")));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("INFO ")));
    EXPECT_TRUE(lines[5].contains(QStringLiteral("LocalConmunicationReceiver::run")));
    EXPECT_TRUE(lines[5].contains(QStringLiteral("Message: ")));
    EXPECT_TRUE(lines[5].contains(QStringLiteral("stopRunning")));
}

// A program on this PC that floods the channel with lines it refuses: the
// burst of refused lines is written, the rest only counted, a count a
// minute, each line shown cut short; an accepted line still goes out.
TEST_F(StopListenerTest, AFloodOfRefusedLinesIsCountedAndCutShort)
{
    const int burst = LogSiteBudget::kBurst;
    const QByteArray longLine(5000, 'x');
    QByteArray flood;
    for (int i = 0; i < 1000; ++i) {
        flood += longLine + "\n[" + QByteArray::number(i) + "]\n";
    }
    // What an earlier case left counted is told first.
    LogSiteBudget::writeWaitingCounts(true);
    log->clear();
    EXPECT_TRUE(LocalStopMessage::handleDatagram(flood).isEmpty());
    const QStringList refused = log->matching(QString(), LogLevel::Error);
    ASSERT_EQ(refused.size(), burst);
    EXPECT_TRUE(refused[0].contains(QStringLiteral("JsonParseError::")));
    EXPECT_TRUE(refused[1].contains(QString(200, QLatin1Char('x')) +
                                    QStringLiteral("\" (cut short: 5000 characters)")))
        << refused[1].toStdString();
    EXPECT_FALSE(refused[1].contains(QString(201, QLatin1Char('x'))));
    EXPECT_TRUE(refused[2].contains(QStringLiteral("Json is Null \"[0]\"")));

    // The flood goes on: a minute later its count, not its lines.
    log->clear();
    s_tick += 60000;
    LocalStopMessage::handleDatagram(flood);
    const QStringList counted = log->lines();
    ASSERT_EQ(counted.size(), 1) << counted.join(QLatin1Char('\n')).toStdString();
    const QRegularExpression note(QStringLiteral(
        "^ERROR .* \\((\\d+) lines were left out at localstopmessage.cpp:\\d+ for the stop "
        "channel's refused lines\\)$"));
    const auto match = note.match(counted[0]);
    ASSERT_TRUE(match.hasMatch()) << counted[0].toStdString();
    EXPECT_EQ(match.captured(1).toInt(), 3000 - burst);

    // A stop request is not held back by the refused lines.
    log->clear();
    EXPECT_EQ(LocalStopMessage::handleDatagram(R"({"stopRunning":"N"})").size(), 1);
    EXPECT_EQ(log->count(QStringLiteral("Message: "), LogLevel::Info), 1);
    // The count still waiting is told here, not in the next case's lines.
    LogSiteBudget::writeWaitingCounts(true);
}

TEST(LocalStopMessage, LocalSendersAreLoopbackAndOwnAddresses)
{
    const QList<QHostAddress> own = {QHostAddress(QStringLiteral("192.168.7.5")),
                                     QHostAddress(QStringLiteral("2001:db8::5"))};
    const struct {
        const char *sender;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:127.8.9.10", true},
        {"::1", true},
        {"192.168.7.5", true},
        {"::ffff:192.168.7.5", true},
        {"2001:db8::5", true},
        {"192.0.2.1", false},
        {"::ffff:192.0.2.1", false},
        {"192.168.7.6", false},
        {"2001:db8::6", false},
        {"0.0.0.0", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sender);
        EXPECT_EQ(LocalStopMessage::isLocalSender(QHostAddress(QString::fromLatin1(c.sender)), own),
                  c.local);
    }
    // Our own addresses as the socket reports them, v4-mapped.
    const QHostAddress mapped(QStringLiteral("::ffff:192.168.7.5"));
    EXPECT_TRUE(
        LocalStopMessage::isLocalSender(QHostAddress(QStringLiteral("192.168.7.5")), {mapped}));
}

TEST_F(StopListenerTest, PortHeldWithoutSharingIsLoggedOnce)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const int holder = bindPortExclusively();
    ASSERT_GE(holder, 0);

    LocalCommunicationReceiver receiver;
    receiver.startReceive();
    EXPECT_TRUE(waitUntil([&] { return log->count(QStringLiteral("cannot bind UDP port")) > 0; }));
    // A few polls later the loop still runs, silently.
    QThread::msleep(350);
    EXPECT_EQ(log->count(QStringLiteral("cannot bind UDP port")), 1);
    EXPECT_TRUE(log->matching(QStringLiteral("cannot bind")).first().startsWith("ERROR"));
    EXPECT_TRUE(receiver.isRunning());
    receiver.stop();
    EXPECT_TRUE(receiver.isFinished());
    close(holder);
}

TEST_F(StopListenerTest, StopEndsTheThreadAndAStartListensAgain)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    LocalCommunicationReceiver receiver;
    receiver.stop(); // never started: returns at once
    QSignalSpy spy(&receiver, &LocalCommunicationReceiver::signalNotifyStatus);

    receiver.startReceive();
    ASSERT_TRUE(waitUntilListening());
    receiver.stop();
    EXPECT_TRUE(receiver.isFinished());

    // The port is let go: even a program that does not share it binds it.
    const int other = bindPortExclusively();
    EXPECT_GE(other, 0);
    close(other);

    receiver.startReceive();
    ASSERT_TRUE(waitUntilListening());
    send(R"({"stopRunning":"N"})");
    EXPECT_TRUE(spy.wait(LocalTestSupport::kWaitMs));
    EXPECT_EQ(spy.count(), 1);
    receiver.stop();
    EXPECT_TRUE(receiver.isFinished());
}

// Another machine on the link forges stop datagrams from the PC's own
// addresses: its IPv6 address, "::ffff:127.0.0.1", its link-local address
// as both ends, to the all-nodes group, and over IPv4 from the loopback
// and from its own address with the kernel told to take local sources.
// The kernel hands each to an ordinary socket on the next port (the probe
// shows it), and the listener raises nothing; what this PC sends to a
// loopback address still stops the client.
TEST_F(StopListenerTest, ForgedDatagramsFromTheLinkAreRefusedLocalOnesTaken)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    PeerNamespace peer;
    std::string reason;
    ASSERT_TRUE(peer.start({"10.71.0.1/24", "fd00:71::1/64", "fe80::71:1/64"},
                           {"10.71.0.2/24", "fd00:71::2/64", "fe80::71:2/64"}, &reason))
        << reason;
    {
        // Local sources from the wire, which Linux refuses by default.
        std::ofstream acceptLocal(std::string("/proc/sys/net/ipv4/conf/") + PeerNamespace::kHere +
                                  "/accept_local");
        acceptLocal << "1\n";
    }
    const Frames::Mac here = Frames::macOf(PeerNamespace::kHere);
    const Frames::Mac allNodes{0x33, 0x33, 0, 0, 0, 1};
    Frames::Mac there{};
    peer.run([&] { there = Frames::macOf(PeerNamespace::kPeer); });

    constexpr quint16 kProbePort = LocalCommunicationReceiver::kPort + 1;
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::Any, kProbePort));

    LocalCommunicationReceiver receiver;
    QSignalSpy spy(&receiver, &LocalCommunicationReceiver::signalNotifyStatus);
    receiver.startReceive();
    ASSERT_TRUE(waitUntilListening());

    const QByteArray stop = R"({"stopRunning":1})";
    const struct {
        const char *name;
        const Frames::Mac *to;
        const char *source;
        const char *destination;
        // Some kernels drop multicast from one of their own addresses.
        bool mayBeDropped;
    } cases[] = {
        {"own IPv6 address", &here, "fd00:71::1", "fd00:71::1", false},
        {"v4-mapped loopback", &here, "::ffff:127.0.0.1", "fd00:71::1", false},
        {"own link-local address both ends", &here, "fe80::71:1", "fe80::71:1", false},
        {"own IPv6 address to all nodes", &allNodes, "fd00:71::1", "ff02::1", true},
        {"own link-local address to all nodes", &allNodes, "fe80::71:1", "ff02::1", true},
        {"own IPv4 address, local sources taken", &here, "10.71.0.1", "10.71.0.1", false},
    };
    int caseNumber = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spy.clear();
        const QByteArray probeText = QByteArray("probe ") + c.name;
        const QList<QByteArray> frames = {
            Frames::datagram(*c.to, there, c.source, c.destination,
                             LocalCommunicationReceiver::kPort, stop),
            Frames::datagram(*c.to, there, c.source, c.destination, kProbePort, probeText)};
        peer.run([&] { reason = Frames::send(PeerNamespace::kPeer, frames); });
        ASSERT_EQ(reason, std::string());
        // The kernel delivered the frame to this PC's sockets.
        QByteArray probed;
        const bool delivered = waitUntil(
            [&] {
                while (probe.hasPendingDatagrams()) {
                    probed = probe.receiveDatagram().data();
                }
                return probed == probeText;
            },
            c.mayBeDropped ? 1000 : kWaitUntilMs);
        EXPECT_TRUE(delivered || c.mayBeDropped) << "the probe got nothing";
        ASSERT_TRUE(sendMarker(QStringLiteral("end of forged case %1").arg(++caseNumber)));
        QCoreApplication::processEvents();
        EXPECT_EQ(spy.count(), 0);
    }
    // Also dropped by the kernel itself: a loopback source from the wire.
    spy.clear();
    peer.run([&] {
        reason = Frames::send(PeerNamespace::kPeer,
                              {Frames::datagram(here, there, "127.0.0.1", "10.71.0.1",
                                                LocalCommunicationReceiver::kPort, stop)});
    });
    ASSERT_EQ(reason, std::string());
    ASSERT_TRUE(sendMarker(QStringLiteral("end of the loopback source")));
    EXPECT_EQ(spy.count(), 0);

    for (const char *destination : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(destination);
        spy.clear();
        QUdpSocket local;
        ASSERT_EQ(local.writeDatagram(stop, QHostAddress(QString::fromLatin1(destination)),
                                      LocalCommunicationReceiver::kPort),
                  stop.size());
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return spy.count() == 1;
        }));
    }
    // Sent here to the PC's address on the link, a datagram comes in, as
    // the kernel tells it, through that link's interface, as a forged one
    // does: it is refused too.
    spy.clear();
    QUdpSocket local;
    ASSERT_EQ(local.writeDatagram(stop, QHostAddress(QStringLiteral("10.71.0.1")),
                                  LocalCommunicationReceiver::kPort),
              stop.size());
    ASSERT_TRUE(sendMarker(QStringLiteral("end of the own address")));
    EXPECT_EQ(spy.count(), 0);
    receiver.stop();
}

TEST(LocalCommunicationReceiverTest, HandleStopMessageRaisesTheExitStepWhateverTheMap)
{
    LocalCommunicationReceiver receiver;
    QSignalSpy spy(&receiver, &LocalCommunicationReceiver::signalNotifyStatus);
    receiver.handleStopMessage({});
    receiver.handleStopMessage({{QStringLiteral("stopRunning"), QVariant()}});
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 38);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 38);
}

} // namespace
