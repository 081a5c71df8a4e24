/*
 * Runs whole connection attempts against fake receivers on loopback addresses and checks both the
 * signals that come out and the bytes that go in. A typical test scripts a fake, starts an
 * attempt, waits for the finish signal and then reads the spies. On one connection an attempt
 * sends the password question, or CHECKPASSWORD for a code or PIN, then asks for server info, and
 * for ports if the feature word calls for it. The helper, the port table and the adapter table
 * outlive a single test, so the fixture resets them around each one.
 */
#include "connection/connectserverhelper.h"

#include "connection/socketporttool.h"
#include "core/mainwindowsettings.h"
#include "platform/hardinfomanager.h"
#include "tests/support/faketextchannelreceiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace
{

// Each test's fake receiver binds TCP 8121 on its own loopback address.
// Letter codes below decode to 127.0.0.65 and .66; PINs land on .70 and .71.
class Coordinator : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so the spies start at zero although the helper
    // they watch is shared.
    Coordinator()
        : helper(ConnectServerHelper::instance()),
          device(helper, &ConnectServerHelper::connect_device_signal),
          serverError(helper, &ConnectServerHelper::signalGetServerInforError),
          ipError(helper, &ConnectServerHelper::signalIPError),
          connecting(helper, &ConnectServerHelper::connecttingSignal),
          finished(helper, &ConnectServerHelper::connectFinishSignal),
          limit(helper, &ConnectServerHelper::connectLimitSignal)
    {
    }

    void SetUp() override
    {
        // Five failures left over from an earlier test would make typed text end in
        // connectLimitSignal instead of an attempt.
        helper->resetConnectFailedCount();
        socketPortTool::instance()->resetPorts();
    }

    // The order matters: the attempt is cancelled first and pumped to its end while the fakes
    // still exist, since they are destroyed after this. An attempt still running would also make
    // the next test's request be refused.
    void TearDown() override
    {
        helper->cancelConnectEvent();
        waitUntilIdle();
        HardInfoManager::resetAdapterTableSource();
    }

    // The fakes are held by pointer, so a returned reference stays valid when the vector grows.
    // The check is an EXPECT because gtest's ASSERT macros can be used only in functions that
    // return void.
    FakeTextChannelReceiver &startFake(const char *address)
    {
        fakes.push_back(
            std::make_unique<FakeTextChannelReceiver>(QHostAddress(QString::fromLatin1(address))));
        EXPECT_TRUE(fakes.back()->start()) << fakes.back()->errorString().toStdString();
        return *fakes.back();
    }

    // The count is looked at first because bad text emits the finish signal before the call
    // returns, and QSignalSpy::wait() reacts only to a new one. A test that makes a second attempt
    // after a finished one must clear the spy first, or this returns on the old signal. A time-out
    // leaves only this helper, which is why callers assert device.count() before they take a row.
    void waitForFinish(int timeoutMs = 8000)
    {
        ASSERT_TRUE(finished.count() > 0 || finished.wait(timeoutMs));
        // Nothing else may follow the finish signal.
        QCoreApplication::processEvents();
    }

    // Keeps this thread's events running while it polls, so that whatever is queued to it can
    // still arrive. Returns false if the helper is still busy when time runs out.
    bool waitUntilIdle(int timeoutMs = 6000)
    {
        QElapsedTimer clock;
        clock.start();
        while (helper->isBusy() && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !helper->isBusy();
    }

    // Replaces the machine's adapters with one record per address, in list order, so that PIN
    // candidates do not depend on where the test runs. The list is captured by value because the
    // source is called after this function has returned. An empty list gives an empty table, not a
    // missing one. TearDown() puts the real source back.
    static void useLocalAddresses(const QStringList &addresses)
    {
        HardInfoManager::setAdapterTableSource([addresses]() -> std::optional<AdapterTable> {
            AdapterTable table;
            int index = 0;
            for (const QString &address : addresses) {
                AdapterRecord record;
                record.name = QStringLiteral("eth%1").arg(index++);
                record.description = QStringLiteral("Ethernet adapter");
                record.type = 6;
                record.address = address;
                record.gateway = QStringLiteral("127.0.0.254");
                table.push_back(record);
            }
            return table;
        });
    }

    // Command words in order of the recorded requests, across all connections of the fake.
    static QByteArrayList commandsOf(const FakeTextChannelReceiver &fake)
    {
        QByteArrayList commands;
        for (const FakeTextRequest &request : fake.requests()) {
            commands.append(request.command);
        }
        return commands;
    }

    // Must stay ahead of the spies: members are initialised in declaration order, and the spies
    // attach to this pointer.
    ConnectServerHelper *helper;
    QSignalSpy device;
    QSignalSpy serverError;
    QSignalSpy ipError;
    QSignalSpy connecting;
    QSignalSpy finished;
    QSignalSpy limit;
    std::vector<std::unique_ptr<FakeTextChannelReceiver>> fakes;
};

TEST_F(Coordinator, TypedAddressReportsTheReceiver)
{
    auto &fake = startFake("127.0.0.80");
    // The feature word is hexadecimal: 300300 sets bits 21, 20, 9 and 8, which the arguments below
    // reflect. The escaped quotes in the name are there to show that they are dropped, giving
    // "Room A".
    fake.setServerInfo(R"({"name":"Room \"A\"","feature":"300300","productType":"KreldaZAD E2V",
                         "complexNetworkSupport":1,"tvMirrorCrossNetworkMode":0})");
    // Starts from the opposite value, so the check after the attempt proves that the setting was
    // taken from the server info.
    MainWindowSettings::setComplexNetworkSupport(0);
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.80"));
    waitForFinish();

    ASSERT_EQ(device.count(), 1);
    const QList<QVariant> args = device.takeFirst();
    ASSERT_EQ(args.size(), 11);
    EXPECT_EQ(args[0].toString(), QStringLiteral("127.0.0.80"));
    EXPECT_TRUE(args[1].toBool()); // bit 20: moderator
    EXPECT_EQ(args[2].toString(), QStringLiteral("Room A"));
    EXPECT_FALSE(args[3].toBool()); // bit 6 clear: no password
    EXPECT_TRUE(args[4].toBool());  // typed by the user
    EXPECT_TRUE(args[5].toBool());  // bit 21
    EXPECT_TRUE(args[6].toBool());  // bit 8
    EXPECT_EQ(args[7].toString(), QString());
    EXPECT_FALSE(args[8].toBool()); // not a launch command
    EXPECT_TRUE(args[9].toBool());  // bit 9
    EXPECT_EQ(args[10].toInt(), 1);
    EXPECT_EQ(connecting.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(serverError.count(), 0);

    // Without bit 28 the port report is never asked for.
    EXPECT_EQ(commandsOf(fake), (QByteArrayList{"GETPASSWORDCONFIG", "getServerInfo"}));
    // Connections are numbered from 1. Both questions travel over the same one, with nothing sent
    // between them.
    EXPECT_EQ(fake.receivedBytes(1),
              QByteArray("GETPASSWORDCONFIG\r\novela\r\n\r\ngetServerInfo\r\n1\r\n\r\n"));
    EXPECT_EQ(fake.connectionCount(), 1);
    EXPECT_TRUE(MainWindowSettings::getComplexNetworkSupport());
    EXPECT_FALSE(MainWindowSettings::isTvMirrorCrossNetworkMode());
    // With no port report the table keeps its default.
    EXPECT_EQ(socketPortTool::instance()->heartbeatPort(), 51060);
}

TEST_F(Coordinator, DeviceListRowWithPasswordFeature)
{
    auto &fake = startFake("127.0.0.81");
    // Read as hexadecimal, "40" is bit 6 alone. Read as decimal it would be bits 5 and 3, and the
    // password flag below would be false.
    fake.setServerInfo(R"({"name":"B","feature":"40","lite":1})");
    helper->on_clicked_connect_device(QStringLiteral("127.0.0.81"), QStringLiteral("B"),
                                      QStringLiteral("sn"));
    waitForFinish();
    ASSERT_EQ(device.count(), 1);
    const QList<QVariant> args = device.takeFirst();
    EXPECT_TRUE(args[3].toBool());  // havePassword from bit 6
    EXPECT_FALSE(args[4].toBool()); // a list row is not typed
    EXPECT_FALSE(args[1].toBool());
    EXPECT_FALSE(args[9].toBool());
    // The last argument is 2 for this answer with "lite":1, against 1 in the test above and -1
    // when no server info came at all.
    EXPECT_EQ(args[10].toInt(), 2);
    EXPECT_FALSE(helper->lastFoundWithoutServerInfo());
}

TEST_F(Coordinator, EmptyServerInfoAfterPasswordAnswerIsAnUnknownDevice)
{
    auto &fake = startFake("127.0.0.82");
    // This answer is what makes the host count as a receiver. With neither question answered the
    // attempt ends in an error, as SilentHostIsNotAReceiver shows.
    fake.setPasswordConfigReply(FakeReply::text("password"));
    fake.setServerInfoReply(FakeReply::none());
    helper->startConnectByCmd(QStringLiteral("127.0.0.82"), QStringLiteral("last"));
    waitForFinish();
    ASSERT_EQ(device.count(), 1);
    const QList<QVariant> args = device.takeFirst();
    EXPECT_EQ(args[2].toString(), QStringLiteral("unknow device"));
    EXPECT_TRUE(args[3].toBool()); // from the password answer
    EXPECT_FALSE(args[1].toBool());
    // Without a feature word the arguments otherwise taken from bits 8 and 9 are reported as true,
    // while the moderator flag stays false.
    EXPECT_TRUE(args[6].toBool());
    EXPECT_TRUE(args[8].toBool()); // launch command
    EXPECT_TRUE(args[9].toBool());
    EXPECT_EQ(args[10].toInt(), -1);
    EXPECT_EQ(serverError.count(), 0);
    EXPECT_TRUE(helper->lastFoundWithoutServerInfo());
}

TEST_F(Coordinator, PortReportMovesTheChannels)
{
    // Two free ports, found by binding port 0 and reading the port back.
    QTcpServer probeA;
    // Both probes listen at the same time, so the system cannot hand out one port twice, and the
    // two checks below can tell the channels apart.
    QTcpServer probeB;
    ASSERT_TRUE(probeA.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(probeB.listen(QHostAddress::LocalHost, 0));
    const quint16 heartbeat = probeA.serverPort();
    const quint16 moderator = probeB.serverPort();
    probeA.close();
    probeB.close();

    auto &fake = startFake("127.0.0.83");
    // 10100000 sets bit 28, which makes the attempt ask for the port report, and bit 20.
    fake.setServerInfo(R"({"name":"C","feature":"10100000"})");
    // The cut falls right after the first port number, so the reader has to wait for the closing
    // braces. One port is sent as a number and the other as a string; both forms must be
    // understood.
    fake.setPortReportReply(FakeReply::split(
        {QByteArray(R"({"hasChanged":true,"ports":{"51060":)") + QByteArray::number(heartbeat),
         QByteArray(R"(,"57395":")") + QByteArray::number(moderator) + R"("}})"},
        30));
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.83"));
    waitForFinish();
    ASSERT_EQ(device.count(), 1);
    EXPECT_EQ(commandsOf(fake),
              (QByteArrayList{"GETPASSWORDCONFIG", "getServerInfo", "getListenedPort"}));
    auto *ports = socketPortTool::instance();
    EXPECT_EQ(ports->heartbeatPort(), heartbeat);
    EXPECT_EQ(ports->moderatorPort(), moderator);
    // A slot that the report does not mention keeps its default.
    EXPECT_EQ(ports->videoPort(), 51030);

    // The next attempt starts from the defaults again.
    device.clear();
    finished.clear();
    // With bit 28 clear no new report comes in, so default ports afterwards can only be the work
    // of the reset at the start of the attempt.
    fake.setServerInfo(R"({"name":"C","feature":"0"})");
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.83"));
    waitForFinish();
    EXPECT_EQ(ports->heartbeatPort(), 51060);
    EXPECT_EQ(ports->moderatorPort(), 57395);
}

TEST_F(Coordinator, FiveFailuresRefuseTypedTextButNotLaunchCommands)
{
    auto &fake = startFake("127.0.0.84");
    for (int i = 0; i < 5; ++i) {
        helper->setConnectFailedCountAdd();
    }
    ASSERT_EQ(helper->connectFailedCount(), 5);
    // Marks the table with a value that a port reset would wipe out, to show that a refused
    // request stops before that reset.
    socketPortTool::instance()->pausePortJson(
        QStringLiteral(R"({"hasChanged":true,"ports":{"51030":40000}})"));

    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.84"));
    helper->on_clicked_connect_device(QStringLiteral("127.0.0.84"), QString(), QString());
    // The limit is checked before the text is parsed: this counts as a third refusal and raises no
    // signalIPError.
    helper->on_btn_enter_clicked(QStringLiteral("not an address"));
    EXPECT_EQ(limit.count(), 3);
    EXPECT_EQ(connecting.count(), 0);
    EXPECT_EQ(ipError.count(), 0);
    EXPECT_FALSE(helper->isBusy());
    EXPECT_EQ(socketPortTool::instance()->videoPort(), 40000); // untouched

    // A launch command gets through although the count still stands at five.
    helper->startConnectByCmd(QStringLiteral("127.0.0.84"), QStringLiteral("last"));
    waitForFinish();
    EXPECT_EQ(device.count(), 1);
    EXPECT_EQ(fake.connectionCount(), 1);

    helper->resetConnectFailedCount();
    finished.clear();
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.84"));
    waitForFinish();
    // The device spy was not cleared, so this is the launch command's result plus the new one.
    EXPECT_EQ(device.count(), 2);
}

TEST_F(Coordinator, CancelStopsQuietlyAndANewAttemptCanStart)
{
    auto &fake = startFake("127.0.0.85");
    fake.setSilent(true);
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.85"));
    // Waits until the first question has arrived, so that the cancel hits an attempt in the middle
    // of its wait and not one that has yet to connect.
    ASSERT_TRUE(fake.waitForRequests(1, 3000));
    helper->cancelConnectEvent();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_LT(clock.elapsed(), 1000); // well within one wait
    // One more round of events, so that a signal still in the queue would be counted by the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(device.count(), 0);
    EXPECT_EQ(serverError.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(commandsOf(fake), QByteArrayList{"GETPASSWORDCONFIG"});

    fake.setSilent(false);
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.85"));
    waitForFinish();
    EXPECT_EQ(device.count(), 1);
}

TEST_F(Coordinator, RequestWhileRunningIsRefusedWithoutTouchingTheAttempt)
{
    auto &fake = startFake("127.0.0.86");
    // Holding back the first answer keeps the attempt busy while the other requests are made.
    fake.setPasswordConfigReply(FakeReply::none());
    fake.setServerInfo(R"({"name":"D","feature":"0"})");
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.86"));
    ASSERT_TRUE(fake.waitForRequests(1, 3000));
    ASSERT_TRUE(helper->isBusy());
    // What the running attempt would have learnt from a port report.
    socketPortTool::instance()->pausePortJson(
        QStringLiteral(R"({"hasChanged":true,"ports":{"51040":41000}})"));

    // Nothing listens on this address. What counts is that neither call emits connecttingSignal
    // again or resets the ports, so 41000 survives.
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.87"));
    helper->startConnectByCmd(QStringLiteral("127.0.0.87"), QString());
    helper->cancelConnectEvent(); // cancels the running attempt only
    EXPECT_EQ(connecting.count(), 1);
    EXPECT_EQ(socketPortTool::instance()->rtspPort(), 41000);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(device.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(fake.connectionCount(), 1);
}

// The connection is accepted but neither question is answered. That yields one error and one
// finish signal, after the reads have timed out.
TEST_F(Coordinator, SilentHostIsNotAReceiver)
{
    auto &fake = startFake("127.0.0.88");
    fake.setSilent(true);
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.88"));
    waitForFinish();
    EXPECT_EQ(device.count(), 0);
    EXPECT_EQ(serverError.count(), 1);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(Coordinator, SplitServerInfoIsCompleted)
{
    auto &fake = startFake("127.0.0.89");
    // The cuts fall inside the name and inside the key "feature", so no piece can be parsed alone.
    // The feature word 100 is bit 8, checked as args[6].
    fake.setServerInfoReply(
        FakeReply::split({R"({"name":"Spl)", R"(it Room","fea)", R"(ture":"100"})"}, 40));
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.89"));
    waitForFinish();
    ASSERT_EQ(device.count(), 1);
    const QList<QVariant> args = device.takeFirst();
    EXPECT_EQ(args[2].toString(), QStringLiteral("Split Room"));
    EXPECT_TRUE(args[6].toBool());
}

TEST_F(Coordinator, UnusableServerInfo)
{
    auto &fake = startFake("127.0.0.90");
    // The object is never closed, so the text cannot be completed into JSON.
    fake.setServerInfo("{not json");
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.90"));
    waitForFinish();
    EXPECT_EQ(device.count(), 0);
    EXPECT_EQ(serverError.count(), 1); // reported, not ended silently

    // A JSON object without "feature" ends with the finish signal alone.
    finished.clear();
    fake.setServerInfo(R"({"name":"E","lite":1})");
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.90"));
    waitForFinish();
    EXPECT_EQ(device.count(), 0);
    // Still the error of the first attempt, since this spy was not cleared.
    EXPECT_EQ(serverError.count(), 1);
}

TEST_F(Coordinator, UnreachableAddressAndBadText)
{
    helper->on_btn_enter_clicked(QStringLiteral("127.0.0.91")); // nothing listens there
    waitForFinish();
    EXPECT_EQ(serverError.count(), 1);
    EXPECT_EQ(device.count(), 0);

    finished.clear();
    connecting.clear();
    // No waiting is needed here: bad text is dealt with inside the call. Each of the four texts
    // emits the connecting, address error and finish signals once, the empty one included.
    for (const char *text : {"x127.0.0.91", "127.1", "1234567", ""}) {
        helper->on_btn_enter_clicked(QString::fromLatin1(text));
    }
    EXPECT_EQ(ipError.count(), 4);
    EXPECT_EQ(finished.count(), 4);
    EXPECT_EQ(connecting.count(), 4);
    EXPECT_FALSE(helper->isBusy());
}

TEST_F(Coordinator, LetterCodeIsCheckedAsTyped)
{
    auto &fake = startFake("127.0.0.65"); // the address that ABTHDVHM names
    // Decoding ignores case, but the code must be sent exactly as typed; an upper-case version
    // would not match this entry.
    fake.setAcceptedPasswords({QStringLiteral("abthdvhm")});
    // Bit 6 is set on purpose: the password flag must still be false, because the code has already
    // been accepted as the password.
    fake.setServerInfo(R"({"name":"F","feature":"40"})");
    helper->on_btn_enter_clicked(QStringLiteral("abthdvhm"));
    waitForFinish();
    ASSERT_EQ(device.count(), 1);
    const QList<QVariant> args = device.takeFirst();
    EXPECT_EQ(args[0].toString(), QStringLiteral("127.0.0.65"));
    EXPECT_FALSE(args[3].toBool()); // never a password after a code
    EXPECT_FALSE(args[4].toBool());
    EXPECT_EQ(args[7].toString(), QStringLiteral("abthdvhm"));
    EXPECT_EQ(fake.receivedBytes(1),
              QByteArray("CHECKPASSWORD\r\nabthdvhm\r\n\r\ngetServerInfo\r\n1\r\n\r\n"));
}

TEST_F(Coordinator, RefusedLetterCodeIsAnError)
{
    // The last letter is one lower than in ABTHDVHM. The value is subtracted from the offset, so
    // the address is one higher: .66 instead of .65.
    auto &fake = startFake("127.0.0.66");                   // ABTHDVHL
    fake.setCheckPasswordReply(FakeReply::text("Success")); // the test is case-sensitive
    helper->on_btn_enter_clicked(QStringLiteral("ABTHDVHL"));
    waitForFinish();
    EXPECT_EQ(device.count(), 0);
    EXPECT_EQ(serverError.count(), 1);
    // After a refusal the server info is not asked for.
    EXPECT_EQ(commandsOf(fake), QByteArrayList{"CHECKPASSWORD"});
}

TEST_F(Coordinator, PinIsTriedInTheLocalNetwork)
{
    useLocalAddresses({QStringLiteral("127.0.0.5")});
    auto &fake = startFake("127.0.0.70"); // PIN 999929 names x.x.0.70
    fake.setAcceptedPasswords({QStringLiteral("999929")});
    fake.setServerInfo(R"({"name":"G","feature":"200"})");
    helper->on_btn_enter_clicked(QStringLiteral("999929"));
    waitForFinish();
    ASSERT_EQ(device.count(), 1);
    const QList<QVariant> args = device.takeFirst();
    EXPECT_EQ(args[0].toString(), QStringLiteral("127.0.0.70"));
    EXPECT_FALSE(args[3].toBool());
    EXPECT_EQ(args[7].toString(), QStringLiteral("999929"));
    EXPECT_TRUE(args[9].toBool());
    EXPECT_EQ(fake.receivedBytes(1),
              QByteArray("CHECKPASSWORD\r\n999929\r\n\r\ngetServerInfo\r\n1\r\n\r\n"));
}

TEST_F(Coordinator, RefusedPinCandidateIsClosedBeforeTheNext)
{
    // Candidates: 127.0.0.71, 127.0.0.1 (nothing of ours listens there), 127.0.0.71 again.
    useLocalAddresses({QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.9")});
    auto &fake = startFake("127.0.0.71"); // PIN 999928
    // The handler is stored in the fake it looks at, so the pointer is valid for as long as the
    // handler can be called.
    FakeTextChannelReceiver *fakePtr = &fake;
    fake.setHandler([fakePtr](const FakeTextRequest &request) -> std::optional<FakeReply> {
        if (request.command != "CHECKPASSWORD") {
            // No value means that the fake gives its usual answer, which is how getServerInfo
            // succeeds here.
            return std::nullopt;
        }
        // The first connection is refused; when the second one comes the
        // first must already be closed.
        if (request.connection == 1 || fakePtr->closedConnectionCount() < 1) {
            return FakeReply::text("failed");
        }
        return FakeReply::text("success");
    });
    helper->on_btn_enter_clicked(QStringLiteral("999928"));
    waitForFinish();
    ASSERT_EQ(device.count(), 1);
    EXPECT_EQ(device.takeFirst()[0].toString(), QStringLiteral("127.0.0.71"));
    // One connection per listing of the address: the first refused, the second accepted.
    EXPECT_EQ(fake.connectionCount(), 2);
    EXPECT_EQ(fake.receivedBytes(1), QByteArray("CHECKPASSWORD\r\n999928\r\n\r\n"));
}

TEST_F(Coordinator, PinWithoutLocalNetworksFailsAtOnce)
{
    useLocalAddresses({});
    helper->on_btn_enter_clicked(QStringLiteral("999929"));
    // With no adapters there are no candidates to wait for, so a much shorter limit is enough.
    waitForFinish(2000);
    EXPECT_EQ(serverError.count(), 1);
    EXPECT_EQ(device.count(), 0);
}

TEST_F(Coordinator, CancelDuringPinProbesNoFurtherCandidate)
{
    useLocalAddresses({QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.9")});
    auto &fake = startFake("127.0.0.72"); // PIN 999927
    fake.setCheckPasswordReply(FakeReply::none());
    helper->on_btn_enter_clicked(QStringLiteral("999927"));
    ASSERT_TRUE(fake.waitForRequests(1, 3000));
    helper->cancelConnectEvent();
    ASSERT_TRUE(waitUntilIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.connectionCount(), 1);
    EXPECT_EQ(serverError.count(), 0);
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
