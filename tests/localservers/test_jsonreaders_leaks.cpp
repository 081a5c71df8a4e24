// Runs under LeakSanitizer (see stoplistener.cmake): the process fails at
// exit when a reader of outside JSON leaked on repeated keys. Qt 5.15's own
// parser leaks the earlier value of a repeated key when it is an array or an
// object; any local program could grow the client that way with stop
// datagrams, and a changed settings file with the connection statistics.

#include "core/settingsfiles.h"
#include "discovery/deviceconnectstats.h"
#include "localservers/localcommunicationreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testenvironment.h"
#include "tests/support/waituntil.h"

#include <QCoreApplication>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace
{

// {"stopRunning":[0,1,2,...],"stopRunning":"N"}: about 60 kB, the array
// replaced by the second value.
QByteArray repeatedKeyDatagram()
{
    QByteArray list;
    for (int i = 0; list.size() < 60000; ++i) {
        list += QByteArray::number(i) + ',';
    }
    list.chop(1);
    return "{\"stopRunning\":[" + list + "],\"stopRunning\":\"N\"}";
}

TEST(JsonReadersLeaks, StopDatagramsWithRepeatedKeysOverUdp)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    LocalCommunicationReceiver receiver;
    int raised = 0;
    QObject context;
    QObject::connect(&receiver, &LocalCommunicationReceiver::signalNotifyStatus, &context,
                     [&raised](int) { ++raised; });
    receiver.startReceive();
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray datagram = repeatedKeyDatagram();
    // One at a time: a 60 kB datagram fills the listener's buffer, and the
    // listener's socket may not be bound yet when the first goes out.
    for (int attempt = 0; raised < 20 && attempt < 200; ++attempt) {
        const int before = raised;
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost),
                                       LocalCommunicationReceiver::kPort),
                  datagram.size());
        waitUntil([&] { return raised > before; }, 500);
    }
    receiver.stop();
    EXPECT_GE(raised, 20);
}

TEST(JsonReadersLeaks, ConnectionStatisticsWithRepeatedKeysFromTheSettingsFile)
{
    SettingsFiles::writeKivrun(
        QStringLiteral("/other/deviceConnectStats"),
        QStringLiteral(R"([{"ip":"10.0.0.1","name":["a",{"b":[1]}],"name":"Board",)"
                       R"("successCount":{"n":[1]},"successCount":2,"lastSuccessMs":5}])"));
    for (int i = 0; i < 20; ++i) {
        const DeviceConnectStatTable table = DeviceConnectStats::readFile();
        ASSERT_EQ(table.size(), 1);
        EXPECT_EQ(table.value(QStringLiteral("10.0.0.1")).name, QStringLiteral("Board"));
        EXPECT_EQ(table.value(QStringLiteral("10.0.0.1")).successCount, 2);
    }
}

} // namespace

// No QApplication: its platform plugin keeps objects that LeakSanitizer
// would report at exit.
int main(int argc, char **argv)
{
    NetNamespace::enter();
    TestEnvironment::setUpPrivateHome();
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    TestEnvironment::tearDownPrivateHome();
    return result;
}
