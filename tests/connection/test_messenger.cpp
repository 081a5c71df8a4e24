#include "connection/messenger.h"
#include "connection/moderatorlinereader.h"
#include "connection/receiverheard.h"
#include "connection/socketowner.h"
#include "core/mainwindowsettings.h"
#include "core/settingsfiles.h"
#include "core/socketchunks.h"
#include "core/tickclock.h"
#include "core/unaskedbyteslog.h"
#include "tests/connection/channeltestutil.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakechannelservers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "core/logdestination.h"
#include "core/loghub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

const QHostAddress kAddress(QStringLiteral("127.0.0.106"));

// One signalCmd as received: the code and its argument (none, short or text).
struct Cmd {
    short code;
    QVariant value;
    bool operator==(const Cmd &other) const { return code == other.code && value == other.value; }
};

std::ostream &operator<<(std::ostream &out, const Cmd &cmd)
{
    return out << "{" << cmd.code << ", " << cmd.value.toString().toStdString() << "}";
}

struct MessengerProbe : QObject {
    explicit MessengerProbe(Messenger *messenger)
    {
        connect(messenger, QOverload<short>::of(&Messenger::signalCmd), this, [this](short code) {
            cmds.push_back({code, QVariant()});
        });
        connect(messenger, QOverload<short, short>::of(&Messenger::signalCmd), this,
                [this](short code, short value) {
                    cmds.push_back({code, QVariant(int(value))});
                });
        connect(messenger, QOverload<short, QString>::of(&Messenger::signalCmd), this,
                [this](short code, QString value) {
                    cmds.push_back({code, QVariant(value)});
                });
        connect(messenger, &Messenger::signalHeartbeatRtt, this,
                [this](int rtt) { rtts.push_back(rtt); });
    }
    bool has(short code) const
    {
        for (const Cmd &cmd : cmds) {
            if (cmd.code == code) {
                return true;
            }
        }
        return false;
    }
    std::vector<Cmd> after(size_t from) const
    {
        return std::vector<Cmd>(cmds.begin() + long(std::min(from, cmds.size())), cmds.end());
    }
    std::vector<Cmd> cmds;
    std::vector<int> rtts;
};

// Waits, spinning the event loop (the Messenger lives on this thread), until
// pred holds for the lines the fake received.
bool waitLines(const FakeModeratorServer &server,
               const std::function<bool(const QList<QByteArray> &)> &pred, int timeoutMs)
{
    return waitUntil([&] { return pred(server.lines()); }, timeoutMs);
}

int countKey(const QList<QJsonObject> &objects, const char *key)
{
    int count = 0;
    for (const QJsonObject &object : objects) {
        count += object.contains(QLatin1String(key)) ? 1 : 0;
    }
    return count;
}

class MessengerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet("KIVRUN_TEST_LOG")) {
            LogHub::instance()->setLoggingLevel(LogLevel::Trace);
            LogHub::instance()->addDestination(
                std::make_shared<QsLogging::DebugOutputDestination>());
        }
        socketPortTool::instance()->resetPorts();
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk PC"));
        server = std::make_unique<FakeModeratorServer>(kAddress);
        ASSERT_TRUE(server->start());
        reportPort("57395", server->port());
    }
    void TearDown() override
    {
        probe.reset();
        messenger.reset();
        server->stop();
    }
    void make()
    {
        messenger = std::make_unique<Messenger>(QStringLiteral("127.0.0.106"));
        probe = std::make_unique<MessengerProbe>(messenger.get());
    }
    void handshake()
    {
        make();
        ASSERT_TRUE(waitUntil([&] { return probe->has(CmdHandshakeDone); }, 4000));
    }
    // Pushes a line and waits until it produced `count` more signals.
    std::vector<Cmd> push(const QByteArray &line, size_t count, int timeoutMs = 2000)
    {
        const size_t from = probe->cmds.size();
        server->pushLine(line);
        waitUntil([&] { return probe->cmds.size() >= from + count; }, timeoutMs);
        // Let anything unexpected arrive too.
        waitUntil([] { return false; }, 100);
        return probe->after(from);
    }

    // The receiver answers on another channel, five times a second.
    void heardElsewhere()
    {
        auto heard = std::make_shared<ReceiverHeard>();
        messenger->setHeard(heard);
        QObject::connect(&elsewhere, &QTimer::timeout, [heard] { heard->heard(); });
        elsewhere.start(200);
    }

    std::unique_ptr<FakeModeratorServer> server;
    std::unique_ptr<Messenger> messenger;
    std::unique_ptr<MessengerProbe> probe;
    QTimer elsewhere;
};

TEST_F(MessengerTest, HandshakeSendsClientInfoInIndentedFormThenHeartbeats)
{
    server->setClientInfoExtra(QJsonObject{{"complexNetworkSupport", 0}});
    server->setHeartbeatReplyDelayMs(25);
    handshake();
    ASSERT_TRUE(waitLines(
        *server, [](const QList<QByteArray> &lines) { return lines.size() >= 3; }, 4000));
    const QList<QByteArray> lines = server->lines();
    EXPECT_EQ(lines[0], QByteArray("{    \"clientName\": \"Desk PC\",    \"clientType\": 0,    "
                                   "\"reportClientInfo\": \"N\",    \"versionCode\": 121,    "
                                   "\"versionName\": \"4.6.1027\"}"));
    EXPECT_EQ(lines[1], QByteArray("{    \"heartbeat\": 0}"));
    EXPECT_EQ(lines[2], QByteArray("{    \"heartbeat\": 1}"));
    EXPECT_EQ(probe->cmds.front(), (Cmd{CmdHandshakeDone, QVariant()}));
    EXPECT_FALSE(MainWindowSettings::getComplexNetworkSupport());
    ASSERT_TRUE(waitUntil([&] { return !probe->rtts.empty(); }, 3000));
    EXPECT_GE(probe->rtts.front(), 20);
    EXPECT_LT(probe->rtts.front(), 1000);
}

TEST_F(MessengerTest, SecondClientInfoReplyStoresTheSettingButIsNoNewHandshake)
{
    handshake();
    const int heartbeats = countKey(server->objects(), "heartbeat");
    const auto cmds = push("{\"replyClientInfo\":\"N\",\"complexNetworkSupport\":1}", 1, 500);
    EXPECT_TRUE(cmds.empty());
    EXPECT_LE(countKey(server->objects(), "heartbeat"), heartbeats + 1);
    // The handshake's answer wrote the setting a moment ago: the change is
    // written once the few seconds between two writes are over.
    EXPECT_TRUE(waitUntil([] { return MainWindowSettings::getComplexNetworkSupport(); }, 5000));
}

TEST_F(MessengerTest, KeysAreHandledInTableOrderNotLineOrder)
{
    handshake();
    EXPECT_EQ(push("{\"disconnectClient\":1,\"mirrorMode\":2,\"castMode\":1}", 3),
              (std::vector<Cmd>{{CmdCastMode, 1}, {CmdMirrorMode, 2}, {CmdDisconnectClient, {}}}));
}

struct KeyCase {
    const char *line;
    std::vector<Cmd> expected;
};

TEST_F(MessengerTest, ReceiverReportsMapToTheirCodes)
{
    handshake();
    const std::vector<KeyCase> cases = {
        {"{\"castMode\":3}", {{CmdCastMode, 3}}},
        {"{\"castMode\":3}", {}}, // unchanged: no second report
        {"{\"multiScreen\":1}", {{CmdMultiScreen, 1}}},
        {"{\"castState\":0}", {{CmdCastState, 0}}},
        {"{\"hardCodeState\":1}", {{CmdHardCodeState, 1}}},
        {"{\"isProVersion\":1}", {{CmdIsProVersion, 1}}},
        {"{\"replyCastRequest\":1}", {{CmdReplyCastRequest, 1}}},
        {"{\"replySafeModeCastRequest\":2}", {{CmdReplySafeModeCastRequest, 2}}},
        {"{\"inviteCast\":5}", {{CmdInviteCast, QStringLiteral("5")}}},
        {"{\"cancelCastInvite\":\"N\"}", {{CmdCancelCastInvite, {}}}},
        {"{\"deviceName\":\"Hall TV\"}", {{CmdDeviceName, QStringLiteral("Hall TV")}}},
        {"{\"deviceName\":\"Hall TV\"}", {}},
        {"{\"rotation\":360}", {{CmdRotation, 360}}},
        {"{\"rotation\":361}", {}},
        {"{\"rotation\":-90}", {}},
        {"{\"supportMirror\":1}", {{CmdSupportMirror, 1}}},
        {"{\"supportMirror\":2}", {}},
        {"{\"supportDualScreen\":0}", {{CmdSupportDualScreen, 0}}},
        {"{\"safeMode\":true}", {{CmdSafeMode, 1}}},
        {"{\"safeMode\":false}", {{CmdSafeMode, 0}}},
        {"{\"replyExitFullscreen\":\"N\"}", {{CmdReplyExitFullscreen, {}}}},
        {"{\"requestShareFile\":\"report.pdf\"}",
         {{CmdRequestShareFile, QStringLiteral("report.pdf")}}},
        {"{\"exclusiveDeviceIp\":\"10.0.0.9\"}",
         {{CmdExclusiveDeviceIp, QStringLiteral("10.0.0.9")}}},
        {"{\"unknownKey\":1}", {}},
        {"[1,2,3]", {}},
        {"not json", {}},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(push(c.line, c.expected.size(), c.expected.empty() ? 150 : 2000), c.expected);
    }
}

// A receiver in a loop: the same event again and again, or a report that
// flips between two values with every line. Each costs a signal, not one a
// line; a report a few a second at most, its last value winning.
TEST_F(MessengerTest, RepeatedEventsAndAlternatingReportsAreActedOnAFewTimesTheLastValueWinning)
{
    handshake();
    struct FloodCase {
        const char *name;
        QByteArray first;
        QByteArray second; // empty: the first line repeated
        short code;
        QVariant last; // the value the last signal carries
        bool event;    // an event: exactly one signal
    };
    const FloodCase cases[] = {
        {"invitation",
         R"({"inviteCast":"Room 57"})",
         {},
         CmdInviteCast,
         QStringLiteral("Room 57"),
         true},
        {"file offer",
         R"({"requestShareFile":"http://127.0.0.1/a.txt"})",
         {},
         CmdRequestShareFile,
         QStringLiteral("http://127.0.0.1/a.txt"),
         true},
        {"cast-request answer", R"({"replyCastRequest":1})", {}, CmdReplyCastRequest, 1, true},
        {"safe-mode request answer",
         R"({"replySafeModeCastRequest":0})",
         {},
         CmdReplySafeModeCastRequest,
         0,
         true},
        {"disconnect", R"({"disconnectClient":1})", {}, CmdDisconnectClient, QVariant(), true},
        {"invitation withdrawn",
         R"({"cancelCastInvite":"N"})",
         {},
         CmdCancelCastInvite,
         QVariant(),
         true},
        {"full screen left",
         R"({"replyExitFullscreen":"N"})",
         {},
         CmdReplyExitFullscreen,
         QVariant(),
         true},
        {"device name", R"({"deviceName":"Room A"})", R"({"deviceName":"Room B"})", CmdDeviceName,
         QStringLiteral("Room B"), false},
        {"mirror control", R"({"mirrorControl":0})", R"({"mirrorControl":1})", CmdMirrorControl, 1,
         false},
        {"safe mode", R"({"safeMode":true})", R"({"safeMode":false})", CmdSafeMode, 0, false},
        {"cast mode", R"({"castMode":1})", R"({"castMode":2})", CmdCastMode, 2, false},
        {"mirror mode", R"({"mirrorMode":1})", R"({"mirrorMode":0})", CmdMirrorMode, 0, false},
        {"rotation", R"({"rotation":90})", R"({"rotation":180})", CmdRotation, 180, false},
        {"exclusive address", R"({"exclusiveDeviceIp":"10.0.0.1"})",
         R"({"exclusiveDeviceIp":"10.0.0.2"})", CmdExclusiveDeviceIp, QStringLiteral("10.0.0.2"),
         false},
    };
    constexpr int kLines = 1000;
    for (const FloodCase &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray burst;
        for (int i = 0; i < kLines; ++i) {
            burst += (c.second.isEmpty() || i % 2 == 0 ? c.first : c.second) + '\n';
        }
        const size_t from = probe->cmds.size();
        QElapsedTimer clock;
        clock.start();
        server->pushLine(burst);
        auto ofCodeSignals = [&] {
            std::vector<Cmd> ofCode;
            for (const Cmd &cmd : probe->after(from)) {
                if (cmd.code == c.code) {
                    ofCode.push_back(cmd);
                }
            }
            return ofCode;
        };
        // Every line handled, and what waited acted on.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto got = ofCodeSignals();
                return messenger->waitingLines() == 0 && !got.empty() && got.back().value == c.last;
            },
            5000));
        waitUntil([] { return false; }, ReportPacer::kReportIntervalMs + 50);
        const qint64 tookMs = clock.elapsed();
        const auto got = ofCodeSignals();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().value, c.last);
        if (c.event) {
            EXPECT_EQ(got.size(), 1u);
        } else {
            EXPECT_LE(got.size(), size_t(2 + tookMs / ReportPacer::kReportIntervalMs))
                << "in " << tookMs << " ms";
        }
    }
    // An event after a pause is a new one.
    waitUntil([] { return false; }, ReportPacer::kEventRepeatMs);
    EXPECT_EQ(push(R"({"inviteCast":"Room 57"})", 1),
              (std::vector<Cmd>{{CmdInviteCast, QStringLiteral("Room 57")}}));
}

// An answer that flips its support flag with every line rewrites the
// settings file every few seconds at most, and the last value is kept once
// the connection ends.
TEST_F(MessengerTest, AnAlternatingSupportFlagWritesTheSettingsFileAtMostEveryFewSeconds)
{
    SettingsFiles::writeSetting(QStringLiteral("complex_network_support"), 1);
    server->setClientInfoExtra(QJsonObject{{QStringLiteral("complexNetworkSupport"), 1}});
    handshake();
    QByteArray burst;
    for (int i = 0; i < 4000; ++i) {
        burst += QByteArray(R"({"replyClientInfo":1,"complexNetworkSupport":)") +
                 (i % 2 == 0 ? "0" : "1") + "}\n";
    }
    burst += R"({"replyClientInfo":1,"complexNetworkSupport":0})"
             "\n";
    const quint64 writesBefore = SettingsFiles::settingWrites();
    QElapsedTimer clock;
    clock.start();
    server->pushLine(burst);
    ASSERT_TRUE(waitUntil([&] { return messenger->waitingLines() == 0; }, 5000));
    waitUntil([] { return false; }, 300);
    probe.reset();
    messenger.reset();
    const qint64 tookMs = clock.elapsed();
    const quint64 writes = SettingsFiles::settingWrites() - writesBefore;
    EXPECT_GE(writes, 1u);
    EXPECT_LE(writes, quint64(2 + tookMs / 3000)) << "in " << tookMs << " ms";
    EXPECT_FALSE(MainWindowSettings::getComplexNetworkSupport()) << "the last value was kept";
    SettingsFiles::writeSetting(QStringLiteral("complex_network_support"), 1);
}

// A session about to send its SETUP asks for the safe mode as received: a
// change waiting for its pace is acted on at once.
TEST_F(MessengerTest, SettlingActsOnASafeModeThatWaitsForItsPace)
{
    handshake();
    server->pushLine("{\"safeMode\":true}\n{\"safeMode\":false}\n");
    ASSERT_TRUE(
        waitUntil([&] { return probe->has(CmdSafeMode) && messenger->waitingLines() == 0; }, 3000));
    messenger->settleReports();
    std::vector<Cmd> safe;
    for (const Cmd &cmd : probe->cmds) {
        if (cmd.code == CmdSafeMode) {
            safe.push_back(cmd);
        }
    }
    EXPECT_EQ(safe, (std::vector<Cmd>{{CmdSafeMode, 1}, {CmdSafeMode, 0}}));
}

TEST_F(MessengerTest, InformationRequestIsAnsweredAutomatically)
{
    handshake();
    server->pushLine("{\"reportInfo\":\"N\"}");
    EXPECT_TRUE(waitLines(
        *server,
        [](const QList<QByteArray> &lines) { return lines.contains("{    \"replyInfo\": \"N\"}"); },
        3000));
}

TEST_F(MessengerTest, CastAndInvitationRequestsGoOutAsTheirLines)
{
    handshake();
    messenger->sendRequestCast();
    messenger->sendRequestFullScreenMsg();
    messenger->sendRequestTVMirrorMsg();
    messenger->senCancelRequestMsg();
    messenger->sendCancelFullScreenMsg();
    messenger->sendInviteCastAllowMsg();
    messenger->sendInviteCastDenyMsg();
    messenger->sendInviteCastTimeoutMsg();
    messenger->sendReplyShareFile(2);
    messenger->sendShareFileState(1);
    messenger->sendDisconnect();
    const QList<QByteArray> expected = {
        "{    \"requestCast\": 7}",
        "{    \"requestCast\": 8}",
        "{    \"requestCast\": 9}",
        "{    \"cancelCastRequest\": \"N\"}",
        "{    \"exitFullscreen\": \"N\"}",
        "{    \"replayInviteCast\": 1,    \"replyCastInvite\": 1}",
        "{    \"replayInviteCast\": 1,    \"replyCastInvite\": 0}",
        "{    \"replayInviteCast\": 1,    \"replyCastInvite\": 2}",
        "{    \"replyShareFile\": 2}",
        "{    \"shareFileStatus\": 1}",
        "{    \"disconnect\": \"N\"}",
    };
    auto ours = [&expected](const QList<QByteArray> &lines) {
        QList<QByteArray> result;
        for (const QByteArray &line : lines) {
            if (!line.contains("heartbeat") && !line.contains("reportClientInfo")) {
                result.append(line);
            }
        }
        return result;
    };
    ASSERT_TRUE(waitLines(
        *server,
        [&](const QList<QByteArray> &lines) { return ours(lines).size() >= expected.size(); },
        3000));
    EXPECT_EQ(ours(server->lines()), expected);

    EXPECT_EQ(push("{\"replyCastRequest\":1}", 1), (std::vector<Cmd>{{CmdReplyCastRequest, 1}}));
}

TEST_F(MessengerTest, LineSplitAcrossTwoWritesIsParsedWhole)
{
    handshake();
    const size_t from = probe->cmds.size();
    // Cut inside the two bytes of "ü"; the second write also holds a whole line.
    server->pushSplit("{\"castMode\":4,\"deviceName\":\"Küche\"}\n{\"castState\":1}\n", 30, 150);
    ASSERT_TRUE(waitUntil([&] { return probe->cmds.size() >= from + 3; }, 3000));
    EXPECT_EQ(probe->after(from), (std::vector<Cmd>{{CmdCastMode, 4},
                                                    {CmdDeviceName, QString::fromUtf8("Küche")},
                                                    {CmdCastState, 1}}));
}

// Two objects in one write without a line feed: each is handled once, in
// order, wherever the receiver's writes are cut.
TEST_F(MessengerTest, ObjectsWithoutLineFeedsAreEachTakenOnceWhateverTheCut)
{
    handshake();
    const int cuts[] = {0, 1, 13, 14, 15, 20};
    for (int round = 0; round < int(std::size(cuts)); ++round) {
        SCOPED_TRACE(cuts[round]);
        const QByteArray value = QByteArray::number(round + 1);
        const QByteArray bytes = "{\"castMode\":" + value + "}{\"castState\":" + value + "}";
        const size_t from = probe->cmds.size();
        server->pushSplit(bytes, cuts[round], 50);
        ASSERT_TRUE(waitUntil([&] { return probe->cmds.size() >= from + 2; }, 3000));
        waitUntil([] { return false; }, 80);
        EXPECT_EQ(probe->after(from),
                  (std::vector<Cmd>{{CmdCastMode, round + 1}, {CmdCastState, round + 1}}));
    }
}

TEST(ModeratorLineReader, PiecesAreTheSameHoweverTheTextIsCut)
{
    const struct {
        const char *text;
        std::vector<const char *> pieces;
    } cases[] = {
        {"{\"castMode\":1}{\"castState\":1}", {"{\"castMode\":1}", "{\"castState\":1}"}},
        {"{\"a\":1}\r\n\r\n{\"b\":{\"c\":[1,{}]}}\n", {"{\"a\":1}", "{\"b\":{\"c\":[1,{}]}}"}},
        {"{\"s\":\"}{\\\"\\\\\"}", {"{\"s\":\"}{\\\"\\\\\"}"}},
        {"{\"a\":1}}\n", {"{\"a\":1}", "}"}},
        {"not json\n{\"a\":2}", {"not json", "{\"a\":2}"}},
        {"{\"broken\":\n{\"a\":3}\n", {"{\"broken\":", "{\"a\":3}"}},
        {"[{\"a\":1}]\n", {"[{\"a\":1}]"}},
        {"{\"open\":", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        QStringList expected;
        for (const char *piece : c.pieces) {
            expected << QString::fromUtf8(piece);
        }
        ModeratorLineReader whole;
        EXPECT_EQ(whole.take(text), expected);
        for (int cut = 1; cut < text.size(); ++cut) {
            SCOPED_TRACE(cut);
            ModeratorLineReader reader;
            QStringList pieces = reader.take(text.left(cut));
            pieces += reader.take(text.mid(cut));
            EXPECT_EQ(pieces, expected);
        }
    }
}

TEST(ModeratorLineReader, EndlessLineIsDroppedUpToItsEnd)
{
    ModeratorLineReader reader;
    const QString chunk(64 * 1024, QLatin1Char('x'));
    QStringList pieces = reader.take(QStringLiteral("{\"a\":\""));
    for (int i = 0; i < 17; ++i) {
        pieces += reader.take(chunk);
    }
    pieces += reader.take(QStringLiteral("tail\"}\n{\"castMode\":2}"));
    EXPECT_EQ(reader.droppedCount(), 1);
    EXPECT_EQ(pieces, QStringList{QStringLiteral("{\"castMode\":2}")});
}

// A piece of exactly the bound is handed on, one character more is dropped
// with the rest of its line, whether an object's closing brace or a line
// feed ends it.
TEST(ModeratorLineReader, ThePieceBoundHoldsToTheCharacter)
{
    const int bound = ModeratorLineReader::kMaxPieceChars;
    const auto object = [](int chars) {
        const QString open = QStringLiteral("{\"a\":\"");
        const QString close = QStringLiteral("\"}");
        return open + QString(chars - open.size() - close.size(), QLatin1Char('o')) + close;
    };
    const QString after = QStringLiteral("{\"b\":1}");
    const struct {
        const char *name;
        QString piece;
        QString end;
        bool kept;
        bool afterKept;
    } cases[] = {
        {"object of the bound", object(bound), QString(), true, true},
        {"object one past the bound", object(bound + 1), QString(), false, false},
        {"object of the bound, line feed", object(bound), QStringLiteral("\n"), true, true},
        {"object one past the bound, line feed", object(bound + 1), QStringLiteral("\n"), false,
         true},
        {"text of the bound", QString(bound, QLatin1Char('t')), QStringLiteral("\n"), true, true},
        {"text one past the bound", QString(bound + 1, QLatin1Char('t')), QStringLiteral("\n"),
         false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ModeratorLineReader reader;
        QStringList expected;
        if (c.kept) {
            expected << c.piece;
        }
        if (c.afterKept) {
            expected << after;
        }
        EXPECT_EQ(reader.take(c.piece + c.end + after), expected);
        EXPECT_EQ(reader.droppedCount(), c.kept ? 0 : 1);
    }
}

// The framer reads a chunk by its length: a NUL inside a line ended the
// text there, and the lines behind it were lost for a whole chunk but not
// for one cut at the NUL.
TEST(ModeratorLineReader, TheFramerKeepsWhatFollowsANul)
{
    static const char kText[] = "{\"name\":\"a\0b\"}\n\0\n{\"castMode\":3}\n";
    static const char kFirst[] = "{\"name\":\"a\0b\"}";
    const QByteArray text(kText, sizeof kText - 1);
    const QList<QByteArray> expected{QByteArray(kFirst, sizeof kFirst - 1), QByteArray(1, '\0'),
                                     QByteArray("{\"castMode\":3}")};
    for (int cut = 0; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        ModeratorLineFramer framer;
        QList<QByteArray> messages;
        framer.cut(text.left(cut), &messages);
        framer.cut(text.mid(cut), &messages);
        EXPECT_EQ(messages, expected);
    }
}

// Lines that are not JSON, an endless line and heartbeat answers that no
// heartbeat asked for, thousands in one burst: the log shows a few of each,
// cut short, and counts the rest; what follows is still handled.
TEST_F(MessengerTest, WhatTheReceiverSendsUnaskedIsLoggedAFewLinesASecond)
{
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Trace);
    handshake();
    QByteArray burst;
    for (int i = 0; i < 3000; ++i) {
        burst += "not json " + QByteArray(300, 'n') + "\n";
        burst += "{\"replyHeartbeat\":" + QByteArray::number(900000 + i) + "}\n";
    }
    burst += QByteArray(ModeratorLineReader::kMaxPieceChars + 10, 'z') + "\n";
    const size_t from = probe->cmds.size();
    server->pushLine(burst + "{\"castMode\":6}");
    ASSERT_TRUE(waitUntil([&] { return probe->has(CmdCastMode); }, 10000));
    EXPECT_EQ(probe->after(from), (std::vector<Cmd>{{CmdCastMode, 6}}));

    const struct {
        const char *start;
        LogLevel level;
    } kinds[] = {{"Failed to parse state message JSON: \"", LogLevel::Warn},
                 {"Moderator channel: message too long", LogLevel::Warn},
                 {"Heartbeat response received, unasked:", LogLevel::Debug}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.start);
        const QStringList lines = log->matching(QString::fromLatin1(kind.start), kind.level);
        EXPECT_GE(lines.size(), 1);
        // Three a second; the burst may straddle a second or two.
        EXPECT_LE(lines.size(), 3 * UnaskedBytesLog::kLinesPerSecond);
        for (const QString &line : lines) {
            EXPECT_LE(line.size(), UnaskedBytesLog::kShownBytes + 200) << line.toStdString();
        }
    }
    for (const QString &line : log->matching(QStringLiteral("Heartbeat response received: seq"))) {
        EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("seq=\\W*9\\d{5}"))))
            << line.toStdString();
    }
    // The rest is counted with the next line that may go out, or at the end.
    messenger.reset();
    EXPECT_GE(log->count(QStringLiteral("not shown:")), 1);
}

// Well-formed reports repeated thousands of times: each value is acted on
// once (one signal, one INFO line, the setting read and written once), the
// repeats go to the bounded log, and what follows is still handled.
TEST_F(MessengerTest, RepeatedReportsAreActedOnOnce)
{
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Trace);
    MainWindowSettings::setComplexNetworkSupport(0);
    handshake();
    const size_t from = probe->cmds.size();
    QByteArray burst;
    for (int i = 0; i < 5000; ++i) {
        burst += "{\"replyClientInfo\":1,\"complexNetworkSupport\":1}\n";
        burst += "{\"safeMode\":true}\n{\"rotation\":90}\n{\"supportMirror\":1}\n";
    }
    server->pushLine(burst + "{\"castMode\":6}");
    ASSERT_TRUE(waitUntil([&] { return probe->has(CmdCastMode); }, 10000));
    EXPECT_EQ(probe->after(from),
              (std::vector<Cmd>{
                  {CmdSafeMode, 1}, {CmdRotation, 90}, {CmdSupportMirror, 1}, {CmdCastMode, 6}}));
    EXPECT_TRUE(waitUntil([] { return MainWindowSettings::getComplexNetworkSupport(); }, 5000));
    // The handshake's answer said nothing of it (disabled), the burst enabled it.
    EXPECT_EQ(log->count(QStringLiteral("Receiver complex network support"), LogLevel::Info), 2);
    const int repeats = log->count(QStringLiteral("Moderator channel, not acted on:"));
    EXPECT_GE(repeats, 1);
    EXPECT_LE(repeats, 3 * UnaskedBytesLog::kLinesPerSecond);
    log->stop();
}

// A quit at any moment of the connection's making (the worker making its
// socket, connecting, just connected, the handshake on its way) ends the
// channel at once and leaves no worker behind.
TEST_F(MessengerTest, EndsAtAnyMomentOfItsConnection)
{
    for (int delayMs = 0; delayMs < 30; delayMs += 2) {
        SCOPED_TRACE(delayMs);
        make();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < delayMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QElapsedTimer ending;
        ending.start();
        probe.reset();
        messenger.reset();
        EXPECT_LE(ending.elapsed(), 3000);
    }
    // The fake saw connections come and go; the last one is closed.
    EXPECT_GE(server->connectionCount(), 1);
}

TEST_F(MessengerTest, MirrorControlIgnoreWindowCountsTwoReports)
{
    handshake();
    messenger->disableMirrorControlSecends(); // no value yet: no effect
    EXPECT_EQ(push("{\"mirrorControl\":1}", 1), (std::vector<Cmd>{{CmdMirrorControl, 1}}));
    messenger->disableMirrorControlSecends();
    EXPECT_TRUE(push("{\"mirrorControl\":0}", 1, 300).empty());
    EXPECT_TRUE(push("{\"mirrorControl\":2}", 1, 300).empty());
    EXPECT_EQ(push("{\"mirrorControl\":0}", 1), (std::vector<Cmd>{{CmdMirrorControl, 0}}));
}

TEST_F(MessengerTest, DroppedConnectionReconnectsAndRepeatsTheHandshakeQuietly)
{
    handshake();
    server->dropConnections();
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() >= 2; }, 6000));
    ASSERT_TRUE(waitLines(
        *server,
        [](const QList<QByteArray> &lines) {
            int infos = 0;
            for (const QByteArray &line : lines) {
                infos += line.contains("reportClientInfo") ? 1 : 0;
            }
            return infos >= 2;
        },
        4000));
    // Heartbeats go on over the new connection and are answered.
    const size_t rtts = probe->rtts.size();
    ASSERT_TRUE(waitUntil([&] { return probe->rtts.size() > rtts; }, 4000));
    int handshakes = 0;
    for (const Cmd &cmd : probe->cmds) {
        handshakes += cmd.code == CmdHandshakeDone ? 1 : 0;
    }
    EXPECT_EQ(handshakes, 1);
    EXPECT_FALSE(probe->has(CmdHandshakeTimeout));
}

TEST_F(MessengerTest, UnansweredHandshakeIsRetriedThenTimesOutAfterNineSeconds)
{
    server->setAnswerClientInfo(false);
    QElapsedTimer timer;
    timer.start();
    make();
    ASSERT_TRUE(waitUntil([&] { return probe->has(CmdHandshakeTimeout); }, 12000));
    EXPECT_GE(timer.elapsed(), 8900);
    EXPECT_EQ(countKey(server->objects(), "reportClientInfo"), 3);
    EXPECT_EQ(countKey(server->objects(), "heartbeat"), 0);
    EXPECT_FALSE(probe->has(CmdHandshakeDone));
}

TEST_F(MessengerTest, UnansweredHeartbeatsRaiseTimeoutAtTheTwelfth)
{
    server->setAnswerHeartbeat(false);
    handshake();
    ASSERT_TRUE(waitUntil([&] { return probe->has(CmdHeartbeatTimeout); }, 15000));
    // The heartbeat that raised it is the twelfth one sent (sequence 11).
    ASSERT_TRUE(waitLines(
        *server,
        [](const QList<QByteArray> &lines) { return lines.contains("{    \"heartbeat\": 11}"); },
        2000));
    const QList<QJsonObject> objects = server->objects();
    EXPECT_EQ(countKey(objects, "heartbeat"), 12);
    messenger->addTimeOutCount();
    const size_t from = probe->cmds.size();
    // The fifth heartbeat after the raise is the next to time out.
    waitUntil([&] { return probe->cmds.size() > from; }, 7000);
    ASSERT_EQ(probe->cmds.size(), from + 1);
    // The fake server records on its own thread; the line may land just after the command.
    ASSERT_TRUE(waitLines(
        *server,
        [](const QList<QByteArray> &lines) { return lines.contains("{    \"heartbeat\": 16}"); },
        2000));
    EXPECT_EQ(countKey(server->objects(), "heartbeat"), 17);
}

// The channel falls silent while another of the receiver's channels keeps
// hearing it (its path came back, this connection waits on TCP): after 9 s
// the connection is made again, before the heartbeat's time-out, which the
// fresh connection's heartbeats then count afresh.
TEST_F(MessengerTest, ASilentChannelIsMadeAgainWhileTheReceiverAnswersElsewhere)
{
    server->setAnswerHeartbeat(false);
    make();
    heardElsewhere();
    ASSERT_TRUE(waitUntil([&] { return probe->has(CmdHandshakeDone); }, 4000));
    QElapsedTimer silent;
    silent.start();
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() >= 2; }, 15000))
        << "the silent connection was kept";
    const qint64 remadeMs = silent.elapsed();
    EXPECT_GE(remadeMs, 8000);
    EXPECT_FALSE(probe->has(CmdHeartbeatTimeout)) << "timed out while the receiver answered";
    // Answered on the new connection: nothing times out.
    server->setAnswerHeartbeat(true);
    waitUntil([] { return false; }, 4000);
    EXPECT_FALSE(probe->has(CmdHeartbeatTimeout));
    EXPECT_EQ(server->connectionCount(), 2);
}

// A line whose handling holds the thread for longer than the silence rule (a
// question put to the person inside it) leaves the channel behind, not
// silent: the connection is kept, and what waited is read once it returns.
TEST_F(MessengerTest, AChannelWhoseLineIsStillBeingHandledIsNotSilent)
{
    make();
    heardElsewhere();
    bool held = false;
    bool answered = false;
    QObject::connect(messenger.get(), QOverload<short, QString>::of(&Messenger::signalCmd),
                     probe.get(), [&](short code, QString) {
                         if (code != CmdRequestShareFile || held) {
                             return;
                         }
                         held = true;
                         QEventLoop asking;
                         QTimer::singleShot(10500, &asking, &QEventLoop::quit);
                         asking.exec();
                         answered = true;
                     });
    ASSERT_TRUE(waitUntil([&] { return probe->has(CmdHandshakeDone); }, 4000));
    server->pushLine("{\"requestShareFile\":\"http://127.0.0.106:1/a.txt\"}");
    ASSERT_TRUE(waitUntil([&] { return answered; }, 15000));
    // The heartbeat answers that waited meanwhile are read, and more follow.
    const size_t rtts = probe->rtts.size();
    ASSERT_TRUE(waitUntil([&] { return probe->rtts.size() >= rtts + 2; }, 5000));
    EXPECT_EQ(server->connectionCount(), 1) << "a busy channel was taken for a silent one";
}

// A heartbeat that left late moves the next one: each leaves a second after
// the previous one on the tick clock (injected here, and wrapping), however
// the timer fires.
TEST_F(MessengerTest, EachHeartbeatLeavesASecondAfterThePreviousOne)
{
    auto tick = std::make_shared<std::atomic<uint32_t>>(0xFFFFFF00u);
    TickClock::setSource([tick] { return tick->load(); });
    handshake();
    const auto sent = [this] { return countKey(server->objects(), "heartbeat"); };
    ASSERT_TRUE(waitUntil([&] { return sent() == 1; }, 2000));
    // The window's thread was held up: the second leaves 1500 ms after the first.
    *tick += 1500;
    ASSERT_TRUE(waitUntil([&] { return sent() == 2; }, 4000));
    // The old schedule would send the third now, 500 ms after the second. The
    // timer fires meanwhile (a second after the send) and finds it not due.
    *tick += 500;
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(sent(), 2);
    *tick += 500;
    EXPECT_TRUE(waitUntil([&] { return sent() == 3; }, 4000));
    TickClock::reset();
}

// ---- the socket worker on its own ----

// Takes each chunk at once, as the Messenger does, unless told to hold them.
struct OwnerProbe : QObject {
    explicit OwnerProbe(SocketOwner *owner, bool takes = true)
    {
        connect(
            owner, &SocketOwner::receCmd, this,
            [this, owner, takes](QString text, qint64) {
                texts.append(text);
                if (takes) {
                    owner->chunkTaken();
                }
            },
            Qt::QueuedConnection);
        connect(
            owner, &SocketOwner::socketConnectSignal, this, [this] { ++connects; },
            Qt::QueuedConnection);
    }
    QStringList texts;
    int connects = 0;
};

TEST(SocketOwner, QueuedLinesGoOutInOrderAndAStopDrainsTheQueue)
{
    socketPortTool::instance()->resetPorts();
    const QHostAddress address(QStringLiteral("127.0.0.107"));
    QTcpServer server;
    ASSERT_TRUE(server.listen(address, 0));
    reportPort("57395", server.serverPort());

    SocketOwner owner(QStringLiteral("127.0.0.107"));
    OwnerProbe probe(&owner);
    owner.write("first\nline\n"); // queued before the connection is up
    owner.startThread();
    ASSERT_TRUE(server.waitForNewConnection(4000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    owner.write("second");
    owner.write("third");
    owner.stopThread();

    QByteArray received;
    waitUntil(
        [&] {
            peer->waitForReadyRead(20);
            received += peer->readAll();
            return peer->state() != QAbstractSocket::ConnectedState;
        },
        3000);
    received += peer->readAll();
    EXPECT_EQ(received, QByteArray("firstline\nsecond\nthird\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.connects, 1);
}

// A receiver that writes far more than its reader takes: the worker hands
// over at most kChunksInFlight chunks of at most a chunk's size, the rest
// waits in the kernel (the receiver cannot write it all), lines still go
// out meanwhile, and every byte comes once the reader takes the chunks.
TEST(SocketOwner, ReadsInBoundedChunksAsTheReaderTakesThem)
{
    socketPortTool::instance()->resetPorts();
    const QHostAddress address(QStringLiteral("127.0.0.107"));
    QTcpServer server;
    ASSERT_TRUE(server.listen(address, 0));
    reportPort("57395", server.serverPort());

    SocketOwner owner(QStringLiteral("127.0.0.107"));
    OwnerProbe probe(&owner, false);
    owner.startThread();
    ASSERT_TRUE(server.waitForNewConnection(4000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    constexpr int kTotal = 64 * 1024 * 1024;
    const QByteArray flood(kTotal, 'x');
    peer->write(flood);

    // The reader holds what it got: nothing more comes, whatever waits.
    ASSERT_TRUE(waitUntil([&] {
        peer->waitForBytesWritten(10);
        return probe.texts.size() == SocketOwner::kChunksInFlight;
    }));
    for (int i = 0; i < 20; ++i) {
        peer->waitForBytesWritten(10);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(probe.texts.size(), SocketOwner::kChunksInFlight);
    for (const QString &text : qAsConst(probe.texts)) {
        EXPECT_LE(text.size(), SocketChunks::kChunkBytes);
    }
    EXPECT_GT(peer->bytesToWrite(), kTotal / 2) << "the caster took in what it did not read";

    // The channel still writes while its reader is busy.
    owner.write("beat");
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        peer->waitForReadyRead(10);
        received += peer->readAll();
        return received.contains("beat\n");
    }));

    // Taken chunk by chunk, every byte comes, in order.
    qint64 got = 0;
    int taken = 0;
    bool allX = true;
    EXPECT_TRUE(waitUntil(
        [&] {
            peer->waitForBytesWritten(1);
            QCoreApplication::processEvents();
            for (; taken < probe.texts.size(); ++taken) {
                got += probe.texts[taken].size();
                allX =
                    allX && probe.texts[taken].count(QLatin1Char('x')) == probe.texts[taken].size();
                owner.chunkTaken();
            }
            return got == kTotal;
        },
        60000))
        << got << " of " << kTotal;
    EXPECT_TRUE(allX);
    owner.stopThread();
}

// A receiver that takes nothing while the client stops (its network is
// gone): what it gets ends on a line's end, or the connection is reset;
// never a line cut off by a close, which the receiver would read as a
// broken line.
TEST(SocketOwner, AStopOnAPathThatTakesNothingNeverEndsInsideALine)
{
    socketPortTool::instance()->resetPorts();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    const int small = 4096;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.107", &address.sin_addr);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    reportPort("57395", ntohs(address.sin_port));

    SocketOwner owner(QStringLiteral("127.0.0.107"));
    owner.startThread();
    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 4000), 1) << "no connection";
    const int peer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(peer, 0);
    // Far more than the kernel's buffers on both sides hold.
    const QByteArray line(256 * 1024, 'x');
    for (int i = 0; i < 64; ++i) {
        owner.write(line);
    }
    QElapsedTimer stopping;
    stopping.start();
    owner.stopThread();
    const qint64 stopMs = stopping.elapsed();

    // The receiver reads again: all that came, then how it ended.
    QByteArray received;
    bool reset = false;
    bool ended = false;
    char buffer[65536];
    while (!ended) {
        pollfd readable{peer, POLLIN, 0};
        if (::poll(&readable, 1, 3000) != 1) {
            break;
        }
        const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
        if (got > 0) {
            received.append(buffer, int(got));
        } else {
            ended = true;
            reset = got < 0 && errno == ECONNRESET;
        }
    }
    ::close(peer);
    ASSERT_TRUE(ended) << "the connection never ended";
    EXPECT_TRUE(reset || received.endsWith('\n'))
        << "closed after " << received.size() << " bytes, inside a line";
    EXPECT_LT(stopMs, 2000) << "the stop waited on the path";
}

TEST(SocketOwner, ReceivedTextStopsAtNulAndReconnectsAfterDrop)
{
    socketPortTool::instance()->resetPorts();
    const QHostAddress address(QStringLiteral("127.0.0.107"));
    QTcpServer server;
    ASSERT_TRUE(server.listen(address, 0));
    reportPort("57395", server.serverPort());

    SocketOwner owner(QStringLiteral("127.0.0.107"));
    OwnerProbe probe(&owner);
    owner.startThread();
    ASSERT_TRUE(server.waitForNewConnection(4000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    peer->write(QByteArray("{\"a\":1}\n\0tail", 13));
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return !probe.texts.isEmpty(); }, 3000));
    EXPECT_EQ(probe.texts.first(), QStringLiteral("{\"a\":1}\n"));

    // The receiver goes away; the next line due is dropped and a new
    // connection is made.
    peer->abort();
    peer.reset();
    QThread::msleep(100);
    owner.write("lost");
    ASSERT_TRUE(server.waitForNewConnection(4000));
    std::unique_ptr<QTcpSocket> second(server.nextPendingConnection());
    ASSERT_TRUE(waitUntil([&] { return probe.connects >= 2; }, 3000));
    owner.write("fresh");
    QByteArray received;
    waitUntil(
        [&] {
            second->waitForReadyRead(20);
            received += second->readAll();
            return received.contains("fresh\n");
        },
        3000);
    EXPECT_EQ(received, QByteArray("fresh\n"));
    owner.stopThread();
}

} // namespace
