/*
 * Checks the receiver's text protocol from single frames up to whole exchanges. Command builders
 * are compared byte for byte with their wire form, the reply collector is fed replies cut at
 * different places, and the rest runs over a real socket to a fake receiver on loopback. In an
 * exchange a command is sent and the reply is read until its kind says it is complete, a NUL
 * arrives, the peer closes, the cap is passed or time runs out. Two further tests cover pointer
 * mapping and the thinning of touch moves.
 */
#include "connection/receivertextchannel.h"

#include "core/settingsfiles.h"
#include "core/tickclock.h"
#include "tests/support/faketextchannelreceiver.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace
{

using namespace ReceiverTextCommand;
using ReceiverTextChannel::ReplyKind;

// Holds a finished frame instead of a call. gtest evaluates the parameters while it initialises,
// so the builders run before the first test body and see the settings as they are at that moment.
struct FrameCase {
    const char *name;
    QByteArray actual;
    QByteArray expected;
};

class CommandFraming : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(CommandFraming, IsExactlyTheWireForm)
{
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

// Endings are part of the form: keyEvent() closes with a blank line, keyEventFromMenu() does not.
// Line breaks are taken out of a password because they would end its argument early. The pen
// colour is written as a signed 32-bit number: 0xffff0000 is 4294901760, minus 2^32 gives -65536.
// The "%1" in the goodbye name must come through untouched, so the name may not pass through
// another round of placeholder filling.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandFraming,
    ::testing::Values(
        FrameCase{"PasswordConfig", getPasswordConfig(), "GETPASSWORDCONFIG\r\novela\r\n\r\n"},
        FrameCase{"ServerInfo", getServerInfo(), "getServerInfo\r\n1\r\n\r\n"},
        FrameCase{"ServerInfoLocal", getServerInfo(true), "getServerInfo\r\n1\r\n\r\n"},
        FrameCase{"ListenedPort", getListenedPort(), "getListenedPort\r\n1\r\n\r\n"},
        FrameCase{"Check", checkPassword(QStringLiteral("abcdefgh")),
                  "CHECKPASSWORD\r\nabcdefgh\r\n\r\n"},
        FrameCase{"CheckNoLineBreaks", checkPassword(QStringLiteral("a\r\nb")),
                  "CHECKPASSWORD\r\nab\r\n\r\n"},
        // Latin-1 turns what it cannot hold into question marks; UTF-8 keeps it.
        FrameCase{"KeepAlive", keepAlive(QStringLiteral("PC \u4e2d")), "CHECKPASSWORD\r\nPC ?\r\n"},
        FrameCase{"Bye", sayByebye(QStringLiteral("PC \u4e2d %1")),
                  "sayByebye\r\nPC \xe4\xb8\xad %1\r\n2\r\n\r\n"},
        FrameCase{"Auth", auth(8080), "auth\r\nkvrn 8080 Ovela \r\n\r\n"},
        FrameCase{"Openfile",
                  openFile(QStringLiteral("my file-1.pdf"), QStringLiteral("application/pdf")),
                  "Openfile\r\nOpen /my%20file-1.pdf application/pdf \r\n"},
        FrameCase{"OpenfileUtf8", openFile(QStringLiteral("\u00e9~_.x"), QStringLiteral("t/p")),
                  "Openfile\r\nOpen /%C3%A9~_.x t/p \r\n"},
        FrameCase{"Key", keyEvent(24), "KEYEVENT\r\n24\r\n\r\n"},
        FrameCase{"KeyMenu", keyEventFromMenu(4), "KEYEVENT\r\n4\r\n"},
        FrameCase{"Touch", mirrorTouchEvent(Move, QPoint(640, 360)),
                  "MIRRORTOUCHEVENT\r\n2\r\n{640,360}\r\n"},
        FrameCase{"LongPress", touchLongPress(QPoint(1, 2)),
                  "SWICHEVENT\r\n1\r\n\r\nTOUCHLOGNPRESS\r\n{1,2}\r\n"},
        FrameCase{"Paint", paintMsg(Press, QPoint(3, 4)), "PAINT_MSG\r\n0 3 4\r\n\r\n"},
        FrameCase{"Pen", penStyle(0xffff0000u, 5), "PEN_STYLE\r\n-65536\r\n5\r\n\r\n"},
        FrameCase{"DrawOn", draw(1), "DRAW\r\n1\r\n\r\n"},
        FrameCase{"DrawOff", draw(0), "DRAW\r\n0\r\n\r\n"},
        FrameCase{"Clear", clear(), "CLEAR\r\ntrue\r\n\r\n"},
        // The length counts UTF-16 units: the emoji is two of them.
        FrameCase{"Content", content(QStringLiteral("h\u00e9\U0001F600")),
                  "CONTENT\r\n1\r\n4 h\xc3\xa9\xf0\x9f\x98\x80\r\n\r\n"},
        FrameCase{"TvStartV2", tvMirrorStart(true), "TVMirrorStartV2\r\n0\r\n"},
        FrameCase{"TvStart", tvMirrorStart(false), "TVMirrorStart\r\n0\r\n"},
        FrameCase{"TvStop", tvMirrorStop(), "TVMirrorStop\r\n0\r\n"}),
    [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

TEST(ReceiverTextCommand, AuthAccountWordComesFromTheSettings)
{
    SettingsFiles::writeSetting(QStringLiteral("auth_account_word"), QStringLiteral("abcd"));
    EXPECT_EQ(auth(1), QByteArray("auth\r\nabcd 1 Ovela \r\n\r\n"));
    // Settings outlast the test, so the word that the Auth frame above expects is put back.
    SettingsFiles::writeSetting(QStringLiteral("auth_account_word"), QStringLiteral("kvrn"));
}

TEST(ReceiverTextCommand, ReceiverSpaceMapping)
{
    const QRect view(0, 0, 641, 361); // inclusive extent 641 x 361
    // The point is rounded first and scaled after, in integers that truncate: 640.4 becomes 640,
    // and 640 * 1280 / 641 = 1278; 360.6 becomes 361, and 361 * 720 / 361 = 720.
    EXPECT_EQ(toReceiverSpace(QPointF(640.4, 360.6), view),
              QPoint(640 * 1280 / 641, 361 * 720 / 361));
    EXPECT_EQ(toReceiverSpace(QPointF(0, 0), view), QPoint(0, 0));
    EXPECT_EQ(toReceiverSpace(QPointF(320.5, 10), QRect(0, 0, 1280, 720)), QPoint(321, 10));
    // Points outside the view are not clamped, so negative coordinates come out as they are.
    EXPECT_EQ(toReceiverSpace(QPointF(-3, -3), QRect(0, 0, 1280, 720)), QPoint(-3, -3));
}

TEST(ReceiverTextCommand, TouchMovesAreThinnedTo16Ms)
{
    uint32_t now = 1000;
    // The clock reads the local variable by reference, so each change of now moves the time. It
    // must be reset before the test returns, or the source would refer to a variable that is gone.
    TickClock::setSource([&now] { return now; });
    TouchMoveThrottle throttle;
    EXPECT_TRUE(throttle.admit(Move));
    now += 10;
    EXPECT_FALSE(throttle.admit(Move));
    EXPECT_TRUE(throttle.admit(Press));
    EXPECT_TRUE(throttle.admit(Release));
    // The time is now 1016. The move passes because 16 ms are counted from the one sent at 1000;
    // neither the refused move at 1010 nor the press and release restarted the count.
    now += 6; // 16 ms after the last sent move
    EXPECT_TRUE(throttle.admit(Move));
    now += 15;
    EXPECT_FALSE(throttle.admit(Move));
    // Started at the first move: that move is the clock's start, not sent.
    TouchMoveThrottle fromFirst(TouchMoveThrottle::FirstMove::Dropped);
    // Dropped at 1031 but still starts the interval, so the move at 1047 is the first one sent.
    EXPECT_FALSE(fromFirst.admit(Move));
    now += 16;
    EXPECT_TRUE(fromFirst.admit(Move));
    TickClock::reset();
}

// Exchanges against the fake receiver on this test's own loopback address.
class TextChannelExchange : public ::testing::Test
{
protected:
    // Leaves the socket connected to a fake on the given address. A failed ASSERT ends only this
    // helper, not the test that called it.
    void startFake(const char *address)
    {
        fake =
            std::make_unique<FakeTextChannelReceiver>(QHostAddress(QString::fromLatin1(address)));
        ASSERT_TRUE(fake->start()) << fake->errorString().toStdString();
        ASSERT_TRUE(ReceiverTextChannel::connectTo(socket, fake->address(), 2000));
    }
    // One exchange: send, then read until the reply is complete for its kind or waitMs is over.
    // The keyword matters only for ReplyKind::Keyword.
    QString ask(const QByteArray &command, ReplyKind kind, const QString &keyword = QString(),
                int waitMs = 2000)
    {
        EXPECT_TRUE(ReceiverTextChannel::sendCommand(socket, command));
        return ReceiverTextChannel::readReply(socket, waitMs, kind, keyword);
    }

    // Declared before the socket, so it is destroyed after it: the client side closes while the
    // fake still exists.
    std::unique_ptr<FakeTextChannelReceiver> fake;
    QTcpSocket socket;
};

TEST_F(TextChannelExchange, SplitRepliesAreCompleted)
{
    startFake("127.0.0.60");
    // The keyword itself is cut in two, so searching each piece alone would not find it. The reply
    // keeps its line ending.
    fake->setPasswordConfigReply(FakeReply::split({"need pass", "word\r\n"}, 40));
    fake->setServerInfoReply(
        FakeReply::split({R"({"name":"Spl)", R"(it","feat)", R"(ure":"0"})"}, 40));
    EXPECT_EQ(ask(getPasswordConfig(), ReplyKind::Keyword, QStringLiteral("password")),
              QStringLiteral("need password\r\n"));
    EXPECT_EQ(ask(getServerInfo(), ReplyKind::JsonObject),
              QStringLiteral(R"({"name":"Split","feature":"0"})"));
    ASSERT_EQ(fake->requests().size(), 2);
    EXPECT_EQ(fake->receivedBytes(1),
              QByteArray("GETPASSWORDCONFIG\r\novela\r\n\r\ngetServerInfo\r\n1\r\n\r\n"));
}

TEST_F(TextChannelExchange, KeywordIsCaseSensitiveAndReplyStopsAtNul)
{
    startFake("127.0.0.61");
    // The explicit length of 15 (7 + 1 + 7) is needed: built from a plain C string, the array
    // would end at the NUL and the second word would not be sent.
    fake->setCheckPasswordReply(FakeReply::text(QByteArray("Success\0success", 15)));
    QElapsedTimer clock;
    clock.start();
    const QString reply =
        ask(checkPassword(QStringLiteral("x")), ReplyKind::Keyword, QStringLiteral("success"));
    EXPECT_EQ(reply, QStringLiteral("Success"));
    EXPECT_FALSE(reply.contains(QStringLiteral("success")));
    EXPECT_LT(clock.elapsed(), 1500); // the NUL ends the reply, no waiting for the time-out
}

TEST_F(TextChannelExchange, SilenceIsAnEmptyReplyAfterTheWait)
{
    startFake("127.0.0.62");
    fake->setSilent(true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(ask(getServerInfo(), ReplyKind::JsonObject, QString(), 300).isEmpty());
    // The lower bound is 10 ms short of the wait, to allow for timer rounding.
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST_F(TextChannelExchange, LateTailIsNotTakenForTheNextReply)
{
    startFake("127.0.0.63");
    // The keyword completes the first reply; its tail arrives afterwards.
    // A machine too busy to read before the tail is in reads both at once,
    // which is a whole reply too; the case is about a tail that comes late.
    fake->setPasswordConfigReply(FakeReply::split({"password", " required"}, 200));
    const QString first = ask(getPasswordConfig(), ReplyKind::Keyword, QStringLiteral("password"));
    EXPECT_TRUE(first == QLatin1String("password") || first == QLatin1String("password required"))
        << first.toStdString();
    ASSERT_TRUE(fake->waitForRequests(1, 1000));
    QElapsedTimer wait;
    wait.start();
    // Lets the tail reach the socket's buffer before the next command is sent. If both pieces were
    // already read together, nothing more comes and the loop gives up after a second.
    while (socket.bytesAvailable() == 0 && wait.elapsed() < 1000) {
        socket.waitForReadyRead(50);
    }
    // The exchange has to discard the waiting " required"; otherwise it would stand in front of
    // the JSON text.
    EXPECT_EQ(ask(getServerInfo(), ReplyKind::JsonObject),
              QStringLiteral(R"({"name":"Fake Receiver","feature":"0"})"));
}

// A reply within 64 KiB is read whole; one past it is refused as an empty
// reply, however it is written, and the next exchange starts clean.
TEST_F(TextChannelExchange, RepliesPastTheirCapAreRefused)
{
    startFake("127.0.0.67");
    // Builds a valid object of exactly the given size: the head is 23 bytes and the closing quote
    // and brace are 2, so size 100 gets 75 filler letters. The size must be at least 25.
    const auto serverInfo = [](int size) {
        const QByteArray head = R"({"feature":"0","name":")";
        return head + QByteArray(size - head.size() - 2, 'n') + "\"}";
    };
    // The third case passes the cap on blanks alone: 80000 bytes come before the object starts.
    // Padding therefore counts towards the 65536 even though the object after it is small and
    // valid.
    const struct {
        const char *name;
        FakeReply reply;
        bool refused;
    } cases[] = {
        {"at the cap", FakeReply::text(serverInfo(ReceiverTextChannel::kMaxReplyBytes)), false},
        {"one byte past", FakeReply::text(serverInfo(ReceiverTextChannel::kMaxReplyBytes + 1)),
         true},
        {"a flood in pieces",
         FakeReply::split({QByteArray(40000, ' '), QByteArray(40000, ' '), serverInfo(100)}, 20),
         true},
    };
    // The cases share one connection and the test does not reconnect, so what is left of a refused
    // reply must not leak into the exchange that follows.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fake->setServerInfoReply(c.reply);
        const QString reply = ask(getServerInfo(), ReplyKind::JsonObject);
        EXPECT_EQ(reply.isEmpty(), c.refused);
        if (!c.refused) {
            EXPECT_EQ(reply.size(), ReceiverTextChannel::kMaxReplyBytes);
        }
    }
    fake->setPasswordConfigReply(FakeReply::text("password"));
    EXPECT_EQ(ask(getPasswordConfig(), ReplyKind::Keyword, QStringLiteral("password")),
              QStringLiteral("password"));
}

TEST(ReceiverTextReply, CompleteByContentWhateverTheCut)
{
    using ReceiverTextChannel::ReplyCollector;
    // Each entry has a different end mark: the keyword, the closing brace, and a NUL that
    // completes a reply in which "password" does not occur.
    const struct {
        ReplyKind kind;
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {ReplyKind::Keyword, "need password\r\n", "need password\r\n"},
        {ReplyKind::JsonObject, R"({"name":"x","feature":"1"} )", R"({"name":"x","feature":"1"} )"},
        {ReplyKind::Keyword, QByteArray("succ\0ess", 8), "succ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        // Tries each split point, up to the whole reply in one piece. "need password" is complete
        // at cut 13, so its line ending is not appended then; at cut 12 the second piece is
        // needed.
        for (int cut = 1; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            ReplyCollector reply(c.kind, QStringLiteral("password"));
            reply.append(c.bytes.left(cut));
            if (!reply.isComplete()) {
                reply.append(c.bytes.mid(cut));
            }
            EXPECT_TRUE(reply.isComplete());
            // A reply that is whole early holds at least what decides it.
            EXPECT_TRUE(QString::fromLatin1(c.text).startsWith(reply.text().trimmed()));
        }
    }
}

TEST_F(TextChannelExchange, PeerCloseEndsTheReply)
{
    startFake("127.0.0.64");
    FakeReply reply = FakeReply::text("not json");
    // This text can never become a JSON object, so only the close can end the read before its 3000
    // ms are up. What had arrived by then is still returned.
    reply.closeAfter = true;
    fake->setServerInfoReply(reply);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ask(getServerInfo(), ReplyKind::JsonObject, QString(), 3000),
              QStringLiteral("not json"));
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(TextChannelExchange, FakeRecordsGoodbyeAndOneLineFormsByteForByte)
{
    startFake("127.0.0.98");
    // tvMirrorStop() has no closing blank line, unlike sayByebye(), so the fake is told that one
    // argument line follows the command. The next command is sent right behind it and must be
    // recorded as a request of its own.
    fake->setLineCount("TVMirrorStop", 1);
    EXPECT_TRUE(ReceiverTextChannel::sendCommand(socket, tvMirrorStop()));
    EXPECT_TRUE(ReceiverTextChannel::sendCommand(socket, sayByebye(QStringLiteral("My PC"))));
    ASSERT_TRUE(fake->waitForRequests(2, 2000));
    const QList<FakeTextRequest> requests = fake->requests();
    EXPECT_EQ(requests[0].raw, QByteArray("TVMirrorStop\r\n0\r\n"));
    EXPECT_EQ(requests[1].command, QByteArray("sayByebye"));
    EXPECT_EQ(requests[1].arguments, (QList<QByteArray>{"My PC", "2"}));
    // Neither gets an answer.
    EXPECT_TRUE(ReceiverTextChannel::readReply(socket, 200, ReplyKind::Any).isEmpty());
}

TEST(TextChannelConnect, RefusedConnectionFailsAtOnce)
{
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        ReceiverTextChannel::connectTo(socket, QHostAddress(QStringLiteral("127.0.0.99")), 2000));
    // Kept below the 2000 ms allowed for connecting, so that running out of time cannot pass for a
    // refusal.
    EXPECT_LT(clock.elapsed(), 1500);
}

} // namespace
