// The local stop listener on its fixed port, UDP 48700, inside the test
// process's own network namespace: datagrams from 127.0.0.1 reach the
// dual-stack any-address socket as "::ffff:127.0.0.1".

#include "localservers/localconmunicationreceiver.h"
#include "localservers/localstopmessage.h"
#include "tests/localservers/localtestsupport.h"
#include "tests/support/netnamespace.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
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
    address.sin_port = htons(LocalConmunicationReceiver::kPort);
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
        log = CapturedLog::install(LogLevel::Debug);
        ASSERT_TRUE(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }

    void send(const QByteArray &datagram)
    {
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost),
                                       LocalConmunicationReceiver::kPort),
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
};

TEST_F(StopListenerTest, RaisesTheExitStepOncePerStopLine)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    LocalConmunicationReceiver receiver;
    QSignalSpy spy(&receiver, &LocalConmunicationReceiver::signalNotifyStatus);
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

    LocalConmunicationReceiver receiver;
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
    LocalConmunicationReceiver receiver;
    receiver.stop(); // never started: returns at once
    QSignalSpy spy(&receiver, &LocalConmunicationReceiver::signalNotifyStatus);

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

TEST(LocalConmunicationReceiverTest, HandleStopMessageRaisesTheExitStepWhateverTheMap)
{
    LocalConmunicationReceiver receiver;
    QSignalSpy spy(&receiver, &LocalConmunicationReceiver::signalNotifyStatus);
    receiver.handleStopMessage({});
    receiver.handleStopMessage({{QStringLiteral("stopRunning"), QVariant()}});
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 38);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 38);
}

} // namespace
