// kivrun-cast as a process: its argument lines, the sentence and status of
// each way a connection fails, and what a receiver sees of a cast.

#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/jsontext.h"
#include "session/mirrorpacket.h"
#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/tools/castfakes.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>

#include <pty.h>
#include <unistd.h>

namespace
{

constexpr int kRunMs = 40000;
constexpr int kWaitMs = 20000;

struct CastProcess {
    QProcess process;
    QString error;  // standard error
    QString output; // standard output

    void start(const QStringList &arguments, bool display = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display) {
            // Qt on the X screen, as a user runs the tool.
            env.insert("QT_QPA_PLATFORM", "xcb");
        } else {
            env.remove("DISPLAY");
        }
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KIVRUN_CAST_PATH), arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }
    // Ctrl-C, as a user stops the cast.
    void interrupt() { ::kill(pid_t(process.processId()), SIGINT); }
    int finish()
    {
        EXPECT_TRUE(process.waitForFinished(kRunMs));
        error = QString::fromLocal8Bit(process.readAllStandardError());
        output = QString::fromLocal8Bit(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QString firstErrorLine() const { return error.section(QLatin1Char('\n'), 0, 0); }
    QString lastErrorLine() const { return error.trimmed().section(QLatin1Char('\n'), -1); }
};

QString logText()
{
    QFile file(getAppDataPath() + QStringLiteral("/kivrun-cast.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool hasLine(const FakeModeratorServer &moderator, const char *key, int count = 1)
{
    return moderator.waitFor(
        [key, count](const QList<QByteArray> &lines) {
            int seen = 0;
            for (const QByteArray &line : lines) {
                seen += parseJsonDocument(line).object().contains(QLatin1String(key)) ? 1 : 0;
            }
            return seen >= count;
        },
        kWaitMs);
}

bool haveDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

} // namespace

// --- argument lines -------------------------------------------------------

struct ArgumentCase {
    QStringList arguments;
    int status;
    QString firstLine; // of standard error, or of standard output for --help
};

void PrintTo(const ArgumentCase &c, std::ostream *os)
{
    *os << "kivrun-cast " << c.arguments.join(QLatin1Char(' ')).toStdString();
}

class ArgumentLines : public ::testing::TestWithParam<ArgumentCase>
{
};

// All without a display: none of them needs one.
TEST_P(ArgumentLines, StatusAndFirstLine)
{
    const ArgumentCase &c = GetParam();
    CastProcess cast;
    cast.start(c.arguments, false);
    EXPECT_EQ(cast.finish(), c.status) << cast.error.toStdString();
    const QString first =
        c.status == 0 ? cast.output.section(QLatin1Char('\n'), 0, 0) : cast.firstErrorLine();
    EXPECT_EQ(first, c.firstLine) << cast.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    KivrunCast, ArgumentLines,
    ::testing::Values(
        ArgumentCase{{"--help"}, 0, "usage: kivrun-cast [options] <receiver-ip>"},
        ArgumentCase{{"-h", "--bogus"}, 0, "usage: kivrun-cast [options] <receiver-ip>"},
        ArgumentCase{{"--seconds", "-5", "127.0.0.216"},
                     2,
                     "kivrun-cast: --seconds wants a whole number above 0, got -5"},
        ArgumentCase{{"--bogus", "127.0.0.216"}, 2, "kivrun-cast: unknown option --bogus"},
        ArgumentCase{{}, 2, "kivrun-cast: no receiver address given (see --help)"},
        ArgumentCase{{"127.1"}, 2, "kivrun-cast: not an IPv4 address: 127.1"},
        ArgumentCase{{"127.0.0.216", "127.0.0.217"},
                     2,
                     "kivrun-cast: one receiver address only, got 127.0.0.217 as well"},
        ArgumentCase{{"--window", "zero", "127.0.0.216"},
                     2,
                     "kivrun-cast: --window wants an X window id (decimal or 0x hex), got zero"},
        ArgumentCase{{"127.0.0.216", "--password"}, 2, "kivrun-cast: --password wants a value"},
        ArgumentCase{{"--password", "A", "--password-file", "-", "127.0.0.216"},
                     2,
                     "kivrun-cast: --password and --password-file: give one of them"},
        ArgumentCase{{"--password-file", "/nonexistent/pw", "127.0.0.216"},
                     2,
                     "kivrun-cast: --password-file: cannot read /nonexistent/pw: No such file "
                     "or directory"},
        ArgumentCase{{"127.0.0.216"},
                     2,
                     "kivrun-cast: no X display to cast (set DISPLAY, or run under xvfb-run)"}));

// --- failed connections ---------------------------------------------------

struct FailureCase {
    const char *name;
    const char *ip;
    FakeReceiverChannels::Kind kind;
    std::function<void(FakeReceiverChannels &)> configure; // null: no receiver at all
    std::function<void(FakeReceiverChannels &)> whileRunning;
    int status;
    const char *sentence; // the last line of standard error contains it
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailedConnections : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(FailedConnections, SayWhatHappenedWithTheirOwnStatus)
{
    if (!haveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    const FailureCase &c = GetParam();
    FakeReceiverChannels receiver(QString::fromLatin1(c.ip), c.kind);
    if (c.configure) {
        c.configure(receiver);
        ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    }
    // The password comes from a file, the form the README recommends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("password"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("wrong1\n");
    file.close();

    CastProcess cast;
    cast.start({QString::fromLatin1(c.ip), "--password-file", file.fileName()});
    if (c.whileRunning) {
        c.whileRunning(receiver);
    }
    EXPECT_EQ(cast.finish(), c.status) << cast.error.toStdString();
    EXPECT_TRUE(cast.lastErrorLine().contains(QLatin1String(c.sentence)))
        << cast.error.toStdString();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("kivrun-cast: ended:")));
    EXPECT_FALSE(log.contains(QLatin1String("wrong1"), Qt::CaseInsensitive))
        << "the password is never logged";
}

INSTANTIATE_TEST_SUITE_P(
    KivrunCast, FailedConnections,
    ::testing::Values(
        FailureCase{"Refused", "127.0.0.216", {}, nullptr, nullptr, 3, "refused the connection"},
        FailureCase{"Silent",
                    "127.0.0.217",
                    {},
                    [](FakeReceiverChannels &r) { r.text.setSilent(true); },
                    nullptr,
                    4,
                    "the receiver did not answer the connection request"},
        FailureCase{"NotAReceiver",
                    "127.0.0.218",
                    {},
                    [](FakeReceiverChannels &r) {
                        r.text.setHandler([](const FakeTextRequest &) {
                            return FakeReply::text("HTTP/1.1 400 Bad Request\r\n\r\n");
                        });
                    },
                    nullptr,
                    5,
                    "answered, but not as a receiver"},
        FailureCase{"WrongPassword",
                    "127.0.0.219",
                    {true, true},
                    [](FakeReceiverChannels &r) { r.text.setAcceptedPasswords({"RIGHT1"}); },
                    nullptr,
                    6,
                    "the receiver refused the password"},
        FailureCase{"CastingDisabled",
                    "127.0.0.220",
                    {true, false},
                    [](FakeReceiverChannels &r) {
                        r.moderator.setClientInfoExtra(QJsonObject{{"castMode", 0}});
                    },
                    nullptr,
                    7,
                    "casting is switched off on the receiver"},
        FailureCase{"Denied",
                    "127.0.0.221",
                    {true, false},
                    [](FakeReceiverChannels &r) {
                        r.moderator.setClientInfoExtra(QJsonObject{{"castMode", 2}});
                    },
                    [](FakeReceiverChannels &r) {
                        ASSERT_TRUE(hasLine(r.moderator, "requestCast"));
                        r.moderator.pushLine(R"({"replyCastRequest":0})");
                    },
                    8,
                    "the receiver denied the cast request"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// --- casts ------------------------------------------------------------------

class Casts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveDisplay()) {
            GTEST_SKIP() << "no X display";
        }
    }
    // The receiver's session side, asking for 1280x720 at 15 frames a second
    // and naming the pointer port.
    static FakeSessionReceiver::Options sessionOptions()
    {
        FakeSessionReceiver::Options o;
        o.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "1280"},
                                                  {"casting_win_height", "720"},
                                                  {"Framerate", "15"},
                                                  {"feature", "1"}});
        o.portsReplyBody = FakePlist::portsReply(0, 0, 51050);
        return o;
    }
    static int countOf(const FakeSessionReceiver &session, uint16_t type)
    {
        int count = 0;
        for (const auto &packet : session.packets()) {
            count += packet.type == type ? 1 : 0;
        }
        return count;
    }
};

// On a fresh home the client name is the default the main window gives; the
// pointer goes to a receiver with the moderator feature; Ctrl-C ends with
// TEARDOWN and the moderator goodbye.
TEST_F(Casts, ModeratorReceiverGetsTheCastThePointerAndTheGoodbye)
{
    const QString ip = QStringLiteral("127.0.0.222");
    FakeReceiverChannels receiver(ip, {true, false});
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), sessionOptions()));
    FakeAudioReceiver pointer;
    ASSERT_TRUE(pointer.bind(ip, 51050));

    CastProcess cast;
    cast.start({ip});
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return session.decodedFrames() >= 3; }, kWaitMs));
    EXPECT_FALSE(pointer.receive(1, 5000).empty()) << "pointer datagrams";
    cast.interrupt();
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
    EXPECT_EQ(cast.lastErrorLine(), QStringLiteral("kivrun-cast: stopped"));

    const auto requests = session.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "TEARDOWN");
    EXPECT_TRUE(hasLine(receiver.moderator, "disconnect"));
    const QString name = QHostInfo::localHostName().left(13);
    EXPECT_EQ(CastSettings::getClientName(), name);
    bool named = false;
    for (const QByteArray &line : receiver.moderator.lines()) {
        const QJsonObject object = parseJsonDocument(line).object();
        if (object.contains("reportClientInfo")) {
            named = true;
            EXPECT_EQ(object.value("clientName").toString(), name);
        }
    }
    EXPECT_TRUE(named);
    bool castingReported = false;
    for (const FakeHeartbeatRequest &request : receiver.heartbeat.requests()) {
        castingReported = castingReported || request.headers.value("Status") == "1";
    }
    EXPECT_TRUE(castingReported) << "the heartbeat carries the casting state";
}

// A receiver without the moderator feature draws no pointer of its own: none
// is sent to it. Its heartbeat stop ends the cast normally, and the goodbye
// goes out on its text channel.
TEST_F(Casts, LegacyReceiverGetsNoPointerAndItsStopEndsTheCast)
{
    const QString ip = QStringLiteral("127.0.0.223");
    CastSettings::setClientName(QStringLiteral("Caster"));
    FakeReceiverChannels receiver(ip, {false, false});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), sessionOptions()));
    FakeAudioReceiver pointer;
    ASSERT_TRUE(pointer.bind(ip, 51050));

    CastProcess cast;
    cast.start({ip});
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return session.decodedFrames() >= 3; }, kWaitMs));
    receiver.heartbeat.pushCommand(769);
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
    EXPECT_EQ(cast.lastErrorLine(), QStringLiteral("kivrun-cast: the receiver stopped the cast"));
    EXPECT_TRUE(pointer.receive(1, 100).empty()) << "no pointer datagram";
    int goodbyes = 0;
    for (const FakeTextRequest &request : receiver.text.requests()) {
        if (request.command == "sayByebye") {
            ++goodbyes;
            EXPECT_EQ(request.raw, QByteArray("sayByebye\r\nCaster\r\n2\r\n\r\n"));
        }
    }
    EXPECT_EQ(goodbyes, 1);
}

// The receiver's user stops the cast there: STOP_MIRROR, then the receiver
// closes. The same status and sentence as a stop through the heartbeat.
TEST_F(Casts, StopMirrorEndsLikeTheHeartbeatStop)
{
    const QString ip = QStringLiteral("127.0.0.224");
    FakeReceiverChannels receiver(ip, {true, false});
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), sessionOptions()));

    CastProcess cast;
    cast.start({ip});
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return session.decodedFrames() >= 1; }, kWaitMs));
    session.sendStateText("STOP_MIRROR");
    session.closeControl();
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
    EXPECT_EQ(cast.lastErrorLine(), QStringLiteral("kivrun-cast: the receiver stopped the cast"));
}

// The receiver's safe-mode report reaches the session: frames go out as 259.
TEST_F(Casts, SafeModeReceiverGetsSafeFrames)
{
    const QString ip = QStringLiteral("127.0.0.225");
    FakeReceiverChannels receiver(ip, {true, false});
    receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}, {"safeMode", true}});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    FakeSessionReceiver::Options options = sessionOptions();
    options.decode = false;
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), options));

    CastProcess cast;
    cast.start({ip});
    ASSERT_TRUE(FakeSessionReceiver::waitFor([&] { return countOf(session, VideoFrameSafe) >= 2; },
                                             kWaitMs));
    EXPECT_EQ(countOf(session, VideoFrame), 0);
    cast.interrupt();
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
}

// A moderator receiver that has not said its cast mode gets no session.
TEST_F(Casts, NoSessionBeforeTheCastModeIsReported)
{
    const QString ip = QStringLiteral("127.0.0.226");
    FakeReceiverChannels receiver(ip, {true, false});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), sessionOptions()));

    CastProcess cast;
    cast.start({ip});
    // The channel's heartbeat runs once a second after the handshake.
    ASSERT_TRUE(hasLine(receiver.moderator, "heartbeat", 3));
    EXPECT_TRUE(session.requests().empty()) << "no SETUP before the cast mode";
    receiver.moderator.pushLine(R"({"castMode":1})");
    EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return !session.requests().empty(); }, kWaitMs));
    cast.interrupt();
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
}

// Without a password option, a terminal on standard input is asked; what is
// typed goes out in upper case.
TEST(KivrunCastPrompt, AsksOnATerminal)
{
    if (!haveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    FakeReceiverChannels receiver(QStringLiteral("127.0.0.211"), {false, true});
    receiver.text.setAcceptedPasswords({"RIGHT1"});
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();

    CastProcess cast;
    cast.process.setStandardInputFile(terminal);
    cast.start({QStringLiteral("127.0.0.211")});
    // Typed ahead: the terminal keeps it until the tool reads.
    ASSERT_EQ(::write(master, "abc\n", 4), 4);
    EXPECT_EQ(cast.finish(), 6) << cast.error.toStdString();
    EXPECT_TRUE(cast.error.contains(QLatin1String("Password for Fake Receiver: ")))
        << cast.error.toStdString();
    bool sent = false;
    for (const FakeTextRequest &request : receiver.text.requests()) {
        sent = sent || request.raw.startsWith("CHECKPASSWORD\r\nABC\r\n");
    }
    EXPECT_TRUE(sent);
    ::close(slave);
    ::close(master);
}
