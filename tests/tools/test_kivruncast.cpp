// kivrun-cast as a process: its argument lines, the sentence and status of
// each way a connection fails, and what a receiver sees of a cast.

#include "core/castsettings.h"
#include "core/jsontext.h"
#include "session/mirrorpacket.h"
#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/pulsedaemon.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/testlocales.h"
#include "tests/tools/castfakes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kRunMs = 40000;
constexpr int kWaitMs = 20000;

bool haveDisplay()
{
    return !castDisplay().isEmpty();
}

struct CastProcess {
    QProcess process;
    QString error;  // standard error
    QString output; // standard output
    // What the caster starts with (the display added by start()).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    void start(const QStringList &arguments, bool display = true)
    {
        QProcessEnvironment env = environment;
        if (display) {
            // Qt on the X screen, as a user runs the tool.
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", castDisplay());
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

// A receiver port that takes no new connection: its listener has no room in
// its queue (filled by connections nobody accepts), so a further connection
// attempt hangs until it gives up.
class FullVideoPort
{
public:
    ~FullVideoPort()
    {
        for (int fd : m_fds) {
            ::close(fd);
        }
    }
    bool open(const QString &ip, uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (::inet_pton(AF_INET, ip.toLatin1().constData(), &address.sin_addr) != 1) {
            return false;
        }
        const int listener = socket(SOCK_STREAM);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 0) != 0) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            const int filler = socket(SOCK_STREAM | SOCK_NONBLOCK);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        ::usleep(100 * 1000); // the first filler is queued, the others wait
        return true;
    }

private:
    int socket(int type)
    {
        const int fd = ::socket(AF_INET, type, 0);
        m_fds.push_back(fd);
        return fd;
    }
    std::vector<int> m_fds;
};

// A receiver that asks for a cast, ready for its pointer datagrams (on the
// fixed pointer port) and its sound, with a sound server of its own playing
// into the cast.
struct PointerAndSoundReceiver {
    explicit PointerAndSoundReceiver(const QString &ip) : ip(ip), receiver(ip, {true, false})
    {
        receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
    }
    ::testing::AssertionResult start()
    {
        if (!sound.start({{"speakers", "Speakers"}})) {
            return ::testing::AssertionFailure() << "no sound server";
        }
        if (!receiver.start()) {
            return ::testing::AssertionFailure() << receiver.error().toStdString();
        }
        if (!audio.bind(ip) || !pointer.bind(ip, 51050)) {
            return ::testing::AssertionFailure() << "no sound or pointer port";
        }
        return ::testing::AssertionSuccess();
    }

    QString ip;
    PulseDaemon sound;
    FakeReceiverChannels receiver;
    FakeAudioReceiver audio;
    FakeAudioReceiver pointer;
};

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
                     "kivrun-cast: --seconds wants a whole number from 1 to 2147483647, got -5"},
        ArgumentCase{{"--seconds", "0", "127.0.0.216"},
                     2,
                     "kivrun-cast: --seconds wants a whole number from 1 to 2147483647, got 0"},
        ArgumentCase{
            {"--seconds", "2147483648", "127.0.0.216"},
            2,
            "kivrun-cast: --seconds wants a whole number from 1 to 2147483647, got 2147483648"},
        ArgumentCase{{"--bogus", "127.0.0.216"}, 2, "kivrun-cast: unknown option --bogus"},
        ArgumentCase{{}, 2, "kivrun-cast: no receiver address given (see --help)"},
        ArgumentCase{{"127.1"}, 2, "kivrun-cast: not an IPv4 address: 127.1"},
        ArgumentCase{{"127.0.0.216", "127.0.0.217"},
                     2,
                     "kivrun-cast: one receiver address only, got 127.0.0.217 as well"},
        ArgumentCase{{"--window", "zero", "127.0.0.216"},
                     2,
                     "kivrun-cast: --window wants an X window id of at most 32 bits (decimal or 0x "
                     "hex), got zero"},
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
    // The password file's content; with fromStdin it is standard input
    // instead ("--password-file -").
    const char *password = "wrong1\n";
    bool fromStdin = false;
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
        KIVRUN_SKIP_UNLESS_CI("no X display");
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
    file.write(c.password);
    file.close();

    CastProcess cast;
    if (c.fromStdin) {
        cast.process.setStandardInputFile(file.fileName());
    }
    cast.start({QString::fromLatin1(c.ip), "--password-file",
                c.fromStdin ? QStringLiteral("-") : file.fileName()});
    if (c.whileRunning) {
        c.whileRunning(receiver);
    }
    EXPECT_EQ(cast.finish(), c.status) << cast.error.toStdString();
    EXPECT_TRUE(cast.lastErrorLine().contains(QLatin1String(c.sentence)))
        << cast.error.toStdString();
    const QString log = castLogText();
    EXPECT_TRUE(log.contains(QLatin1String("kivrun-cast: ended:")));
    EXPECT_FALSE(log.contains(QLatin1String("wrong1"), Qt::CaseInsensitive))
        << "the password is never logged";
    if (c.status == 6 && QByteArray(c.password).trimmed().isEmpty()) {
        for (const FakeTextRequest &request : receiver.text.requests()) {
            EXPECT_NE(request.command, "CHECKPASSWORD") << "an empty password is not sent";
        }
    }
}

// Something on 8121 that answers each connection's first command and nothing
// after it: the password question gets its answer, the server information
// none.
FakeTextChannelReceiver::Handler firstCommandOnly()
{
    auto answered = std::make_shared<QSet<int>>();
    return [answered](const FakeTextRequest &request) -> std::optional<FakeReply> {
        if (answered->contains(request.connection)) {
            return FakeReply::none();
        }
        answered->insert(request.connection);
        return FakeReply::text("nopwd");
    };
}

FakeTextChannelReceiver::Handler serverInfoReply(const QByteArray &json)
{
    return [json](const FakeTextRequest &request) -> std::optional<FakeReply> {
        if (request.command == "getServerInfo") {
            return FakeReply::text(json);
        }
        return std::nullopt;
    };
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
                    "the receiver denied the cast request"},
        FailureCase{"OnlyTheFirstCommandAnswered",
                    "127.0.0.241",
                    {},
                    [](FakeReceiverChannels &r) { r.text.setHandler(firstCommandOnly()); },
                    nullptr,
                    5,
                    "answered, but not as a receiver"},
        FailureCase{"ServerInformationWithoutFeature",
                    "127.0.0.244",
                    {},
                    [](FakeReceiverChannels &r) {
                        r.text.setHandler(serverInfoReply(R"({"name":"Half"})"));
                    },
                    nullptr,
                    5,
                    "answered, but not as a receiver"},
        FailureCase{"UnknownCastMode",
                    "127.0.0.245",
                    {true, false},
                    [](FakeReceiverChannels &r) {
                        r.moderator.setClientInfoExtra(QJsonObject{{"castMode", 3}});
                    },
                    nullptr,
                    4,
                    "the receiver reported cast mode 3"},
        FailureCase{"EmptyPasswordFile",
                    "127.0.0.246",
                    {true, true},
                    [](FakeReceiverChannels &) {},
                    nullptr,
                    6,
                    "no password was given",
                    "\n"},
        FailureCase{"EmptyStandardInput",
                    "127.0.0.247",
                    {true, true},
                    [](FakeReceiverChannels &) {},
                    nullptr,
                    6,
                    "no password was given",
                    "",
                    true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// --- casts ------------------------------------------------------------------

class Casts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveDisplay()) {
            KIVRUN_SKIP_UNLESS_CI("no X display");
        }
        // No client name stored, as at a first start: a case that names the
        // client does not name the next case's.
        CastSettings::setClientName(QString());
    }
    void TearDown() override { CastSettings::setClientName(QString()); }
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
    // Has the moderator receiver ask for a cast, then starts it and the
    // session server behind it.
    static ::testing::AssertionResult
    startCastingReceiver(FakeReceiverChannels &receiver, FakeSessionReceiver &session,
                         const QString &ip,
                         const FakeSessionReceiver::Options &options = sessionOptions())
    {
        receiver.moderator.setClientInfoExtra(QJsonObject{{"castMode", 1}});
        if (!receiver.start()) {
            return ::testing::AssertionFailure() << receiver.error().toStdString();
        }
        if (!session.start(QHostAddress(ip), options)) {
            return ::testing::AssertionFailure() << "the session server did not start";
        }
        return ::testing::AssertionSuccess();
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
    FakeSessionReceiver session;
    ASSERT_TRUE(startCastingReceiver(receiver, session, ip));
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

// SIGTERM and SIGHUP (a closed terminal) during a cast end it as Ctrl-C
// does: the session's TEARDOWN, the moderator goodbye and status 0.
TEST_F(Casts, TermAndHangUpEndTheCastAsCtrlCDoes)
{
    const struct {
        int number;
        const char *name;
        const char *ip;
    } signals_[] = {{SIGTERM, "SIGTERM", "127.0.0.212"}, {SIGHUP, "SIGHUP", "127.0.0.213"}};
    for (const auto &s : signals_) {
        SCOPED_TRACE(s.name);
        const QString ip = QString::fromLatin1(s.ip);
        FakeSessionReceiver::Options options = sessionOptions();
        options.decode = false;
        FakeReceiverChannels receiver(ip, {true, false});
        FakeSessionReceiver session;
        ASSERT_TRUE(startCastingReceiver(receiver, session, ip, options));

        CastProcess cast;
        cast.start({ip});
        ASSERT_TRUE(FakeSessionReceiver::waitFor([&] { return countOf(session, VideoFrame) >= 1; },
                                                 kWaitMs));
        ::kill(pid_t(cast.process.processId()), s.number);
        EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
        EXPECT_EQ(cast.lastErrorLine(), QStringLiteral("kivrun-cast: stopped"));
        const auto requests = session.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, "TEARDOWN");
        EXPECT_TRUE(hasLine(receiver.moderator, "disconnect"));
    }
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
    FakeSessionReceiver session;
    ASSERT_TRUE(startCastingReceiver(receiver, session, ip));

    QFile::remove(castLogPath());
    CastProcess cast;
    cast.start({ip});
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return session.decodedFrames() >= 1; }, kWaitMs));
    session.sendStateText("STOP_MIRROR");
    session.closeControl();
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
    EXPECT_EQ(cast.lastErrorLine(), QStringLiteral("kivrun-cast: the receiver stopped the cast"));
    // The receiver's ordinary stop reads as one in the log, not as a fault.
    const QString log = castLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("The receiver closed the RTSP connection")));
    EXPECT_FALSE(log.contains(QStringLiteral("disconnected unexpectedly")));
    EXPECT_FALSE(log.contains(QStringLiteral("ended abnormally")));
}

// A --window id that no window has is refused before anything goes to the
// receiver, naming the id.
TEST_F(Casts, MissingWindowIsRefusedBeforeConnecting)
{
    const QString ip = QStringLiteral("127.0.0.248");
    FakeReceiverChannels receiver(ip, {true, false});
    FakeSessionReceiver session;
    ASSERT_TRUE(startCastingReceiver(receiver, session, ip));

    // In the server's own id range, where it makes no windows of its own.
    CastProcess cast;
    cast.start({QStringLiteral("--window"), QStringLiteral("0x1ffff0"), ip});
    EXPECT_EQ(cast.finish(), 2) << cast.error.toStdString();
    EXPECT_EQ(cast.lastErrorLine(),
              QStringLiteral("kivrun-cast: --window: there is no window 0x1ffff0 (2097136) on "
                             "this display"));
    EXPECT_TRUE(receiver.text.requests().empty()) << "nothing on the text channel";
    EXPECT_TRUE(receiver.moderator.lines().empty()) << "nothing to the moderator";
    EXPECT_TRUE(session.requests().empty()) << "no session";
}

// Every --seconds that the line accepts is kept: a short one ends the cast
// by itself, and long ones (beyond what one timer can wait) do not end it
// early.
TEST_F(Casts, SecondsAreKept)
{
    struct Case {
        const char *ip;
        const char *seconds;
        bool endsByItself;
    } cases[] = {{"127.0.0.249", "2", true},
                 {"127.0.0.250", "2147484", false},
                 {"127.0.0.251", "4294968", false},
                 {"127.0.0.252", "2147483647", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        const QString ip = QString::fromLatin1(c.ip);
        FakeSessionReceiver::Options options = sessionOptions();
        options.decode = false;
        FakeReceiverChannels receiver(ip, {true, false});
        FakeSessionReceiver session;
        ASSERT_TRUE(startCastingReceiver(receiver, session, ip, options));

        CastProcess cast;
        cast.start({QStringLiteral("--seconds"), QString::fromLatin1(c.seconds), ip});
        if (c.endsByItself) {
            // On a busy machine the first frame may come after the end.
            EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
            EXPECT_EQ(cast.lastErrorLine(), QStringLiteral("kivrun-cast: stopped after 2 seconds"));
            EXPECT_FALSE(session.requests().empty()) << "the cast ran";
            continue;
        }
        ASSERT_TRUE(FakeSessionReceiver::waitFor([&] { return countOf(session, VideoFrame) >= 1; },
                                                 kWaitMs));
        // Longer than the 2 s case takes, with frames still coming.
        EXPECT_FALSE(cast.process.waitForFinished(3000)) << "ended early";
        const int frames = countOf(session, VideoFrame);
        EXPECT_TRUE(FakeSessionReceiver::waitFor(
            [&] { return countOf(session, VideoFrame) > frames; }, kWaitMs));
        cast.interrupt();
        EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
        EXPECT_EQ(cast.lastErrorLine(), QStringLiteral("kivrun-cast: stopped"));
    }
}

// A receiver that drops the session closes its session connection without a
// word: the pointer and the sound stop with it, well before the next
// keep-alive (a second after the last) would have found the connection gone.
TEST_F(Casts, DroppedSessionStopsPointerAndSoundAtOnce)
{
    PointerAndSoundReceiver receiving(QStringLiteral("127.0.0.253"));
    ASSERT_TRUE(receiving.start());
    const QString &ip = receiving.ip;
    PulseDaemon &sound = receiving.sound;
    FakeAudioReceiver &audio = receiving.audio;
    FakeAudioReceiver &pointer = receiving.pointer;
    FakeSessionReceiver::Options options = sessionOptions();
    options.decode = false;
    options.portsReplyBody = FakePlist::portsReply(audio.port(), 0, 51050);
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), options));

    CastProcess cast;
    cast.start({ip});
    ASSERT_TRUE(sound.playTone(440.0, 0.3, 30000));
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&] { return !pointer.receive(1, 20).empty() && !audio.receive(1, 20).empty(); }, kWaitMs))
        << "pointer and sound datagrams while casting";
    // Just after a keep-alive, so that the next one is a second away.
    auto keepAlives = [&] {
        int count = 0;
        for (const auto &request : session.requests()) {
            count += request.method == "OPTIONS" ? 1 : 0;
        }
        return count;
    };
    const int before = keepAlives();
    ASSERT_TRUE(FakeSessionReceiver::waitFor([&] { return keepAlives() > before; }, kWaitMs));
    session.closeControl(); // after the keep-alive's reply
    QElapsedTimer sinceClose;
    sinceClose.start();
    // What was sent before the close.
    pointer.drain();
    audio.drain();
    qint64 lastPointer = -1;
    qint64 lastSound = -1;
    while (sinceClose.elapsed() < 2500) {
        if (!pointer.receive(64, 5).empty()) {
            lastPointer = sinceClose.elapsed();
        }
        if (!audio.receive(64, 5).empty()) {
            lastSound = sinceClose.elapsed();
        }
    }
    EXPECT_LT(lastPointer, 700) << "the pointer went on after the session was dropped";
    EXPECT_LT(lastSound, 700) << "the sound went on after the session was dropped";
    EXPECT_EQ(cast.finish(), 1) << cast.error.toStdString();
    EXPECT_EQ(cast.lastErrorLine(),
              QStringLiteral("kivrun-cast: the connection to the receiver was lost"));
    sound.stop();
}

// How a moderator receiver sends its cast mode and its safe mode: in the
// handshake answer, or after it together with its name, in one read or split
// over two, in either order, or as one object holding both.
struct SafeModeCase {
    const char *name;
    const char *ip;
    QJsonObject handshakeExtra; // members of the handshake answer
    QByteArray reports;         // sent after the handshake; empty: none
    int splitAt = 0;            // > 0: two writes, cut here
};

void PrintTo(const SafeModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SafeModeReports : public Casts, public ::testing::WithParamInterface<SafeModeCase>
{
};

const QByteArray kCastModeLine = R"({"castMode":1})"
                                 "\n";
const QByteArray kNameLine = R"({"deviceName":"Meeting Room"})"
                             "\n";
const QByteArray kSafeModeLine = R"({"safeMode":true})"
                                 "\n";

// Whatever the order, the session starts in safe mode: frames go out as 259.
TEST_P(SafeModeReports, ReachTheSession)
{
    const SafeModeCase &c = GetParam();
    const QString ip = QString::fromLatin1(c.ip);
    FakeReceiverChannels receiver(ip, {true, false});
    if (!c.handshakeExtra.isEmpty()) {
        receiver.moderator.setClientInfoExtra(c.handshakeExtra);
    }
    ASSERT_TRUE(receiver.start()) << receiver.error().toStdString();
    FakeSessionReceiver::Options options = sessionOptions();
    options.decode = false;
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), options));

    CastProcess cast;
    cast.start({ip});
    if (!c.reports.isEmpty()) {
        // The first heartbeat follows the handshake.
        ASSERT_TRUE(hasLine(receiver.moderator, "heartbeat"));
        if (c.splitAt > 0) {
            receiver.moderator.pushSplit(c.reports, c.splitAt, 30);
        } else {
            receiver.moderator.pushLine(c.reports);
        }
    }
    ASSERT_TRUE(FakeSessionReceiver::waitFor([&] { return countOf(session, VideoFrameSafe) >= 2; },
                                             kWaitMs))
        << "ordinary frames: " << countOf(session, VideoFrame);
    EXPECT_EQ(countOf(session, VideoFrame), 0);
    cast.interrupt();
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    KivrunCast, SafeModeReports,
    ::testing::Values(
        SafeModeCase{"InTheHandshakeAnswer",
                     "127.0.0.225",
                     QJsonObject{{"castMode", 1}, {"safeMode", true}},
                     {}},
        SafeModeCase{
            "OneReadCastModeFirst", "127.0.0.235", {}, kCastModeLine + kNameLine + kSafeModeLine},
        SafeModeCase{
            "OneReadSafeModeFirst", "127.0.0.236", {}, kSafeModeLine + kNameLine + kCastModeLine},
        SafeModeCase{"OneObject",
                     "127.0.0.237",
                     {},
                     R"({"castMode":1,"deviceName":"Meeting Room","safeMode":true})"
                     "\n"},
        SafeModeCase{"TwoReadsCastModeFirst",
                     "127.0.0.238",
                     {},
                     kCastModeLine + kNameLine + kSafeModeLine,
                     int(kCastModeLine.size())},
        SafeModeCase{"TwoReadsSafeModeFirst",
                     "127.0.0.239",
                     {},
                     kSafeModeLine + kNameLine + kCastModeLine,
                     int(kSafeModeLine.size())}),
    [](const ::testing::TestParamInfo<SafeModeCase> &info) {
        return std::string(info.param.name);
    });

// Stopping the video can take seconds: here its connection is still being
// made (the receiver's video port takes no new connection) when the cast is
// stopped. From TEARDOWN on, no pointer or sound datagram reaches the
// receiver.
TEST_F(Casts, NothingReachesTheReceiverAfterItsSessionEnded)
{
    PointerAndSoundReceiver receiving(QStringLiteral("127.0.0.242"));
    ASSERT_TRUE(receiving.start());
    const QString &ip = receiving.ip;
    PulseDaemon &sound = receiving.sound;
    FakeAudioReceiver &audio = receiving.audio;
    FakeAudioReceiver &pointer = receiving.pointer;
    FullVideoPort video;
    ASSERT_TRUE(video.open(ip, 51030));
    FakeSessionReceiver::Options options = sessionOptions();
    options.listenVideo = false;
    options.portsReplyBody = FakePlist::portsReply(audio.port(), 0, 51050);
    FakeSessionReceiver session;
    ASSERT_TRUE(session.start(QHostAddress(ip), options));

    CastProcess cast;
    cast.start({ip});
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return session.requests().size() >= 2; }, kWaitMs));
    ASSERT_TRUE(sound.playTone(440.0, 0.3, 8000));
    // The video connection gives up 3 s after the first SETUP: stop before.
    // The pointer runs at once, the sound soon after.
    bool pointerSeen = false;
    bool soundSeen = false;
    QElapsedTimer window;
    window.start();
    while (!(pointerSeen && soundSeen) && window.elapsed() < 2500) {
        pointerSeen = pointerSeen || !pointer.receive(1, 20).empty();
        soundSeen = soundSeen || !audio.receive(1, 20).empty();
    }
    ASSERT_TRUE(pointerSeen) << "pointer datagrams";
    // Silence after the end proves nothing of a sound that never came.
    ASSERT_TRUE(soundSeen) << "no sound datagram before the stop";
    cast.interrupt();
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&] {
            const auto requests = session.requests();
            return !requests.empty() && requests.back().method == "TEARDOWN";
        },
        kWaitMs));
    pointer.drain();
    audio.drain();
    EXPECT_TRUE(pointer.receive(1, 1500).empty()) << "pointer datagram after the session ended";
    EXPECT_TRUE(audio.receive(1, 100).empty()) << "sound datagram after the session ended";
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
    sound.stop();
}

// An HEVC cast under the person's locale, set as a desktop session sets it:
// the receiver decodes it, the encoder's start logs no rejected option (x265
// reads its numbers in the C library's locale: "0.5" is no number under a
// decimal comma), and every log line's time stamp is in ASCII digits.
struct LocaleCase {
    const char *name;
    const char *variable; // nullptr: no locale at all
    const char *locale;
};

void PrintTo(const LocaleCase &c, std::ostream *os)
{
    *os << c.name;
}

class HevcCasts : public Casts, public ::testing::WithParamInterface<LocaleCase>
{
};

TEST_P(HevcCasts, LogNoRejectedOptionAndAsciiTimes)
{
    const LocaleCase &c = GetParam();
    CastProcess cast;
    for (const char *variable : {"LANG", "LANGUAGE", "LC_ALL", "LC_NUMERIC", "LC_TIME"}) {
        cast.environment.remove(QString::fromLatin1(variable));
    }
    if (c.variable) {
        QString why;
        if (!TestLocales::addTo(&cast.environment, QString::fromLatin1(c.variable),
                                QString::fromLatin1(c.locale), &why)) {
            KIVRUN_SKIP_UNLESS_CI(why.toStdString());
        }
    }
    const QString ip = QStringLiteral("127.0.0.243");
    FakeSessionReceiver::Options options = sessionOptions();
    options.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "1280"},
                                                    {"casting_win_height", "720"},
                                                    {"Framerate", "15"},
                                                    {"feature", "1"},
                                                    {"format", "video:h265"}});
    FakeReceiverChannels receiver(ip, {true, false});
    FakeSessionReceiver session;
    ASSERT_TRUE(startCastingReceiver(receiver, session, ip, options));

    const int logBefore = castLogText().size();
    cast.start({ip});
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return session.decodedFrames() >= 2; }, kWaitMs));
    cast.interrupt();
    EXPECT_EQ(cast.finish(), 0) << cast.error.toStdString();
    EXPECT_EQ(session.decodeErrors(), 0);
    const QString log = castLogText().mid(logBefore);
    EXPECT_TRUE(log.contains(QLatin1String("X265Encoder create"))) << "an HEVC cast";
    EXPECT_FALSE(log.contains(QLatin1String("rejected"))) << log.toStdString();
    const QRegularExpression stamped(
        QStringLiteral("^(TRACE|DEBUG|INFO |WARN |ERROR|FATAL) "
                       "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "));
    // A line that begins with a level is a line of its own; what a logged
    // text's own line feeds carry on is not.
    const QRegularExpression level(QStringLiteral("^(TRACE|DEBUG|INFO |WARN |ERROR|FATAL) "));
    int lines = 0;
    for (const QString &line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (level.match(line).hasMatch()) {
            ++lines;
            EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
        }
    }
    EXPECT_GE(lines, 5);
}

INSTANTIATE_TEST_SUITE_P(KivrunCast, HevcCasts,
                         ::testing::Values(LocaleCase{"NoLocale", nullptr, nullptr},
                                           LocaleCase{"GermanNumbers", "LC_NUMERIC", "de_DE.UTF-8"},
                                           LocaleCase{"ArabicNumbers", "LC_NUMERIC", "ar_EG.UTF-8"},
                                           LocaleCase{"ArabicEverything", "LC_ALL", "ar_EG.UTF-8"},
                                           LocaleCase{"TurkishSession", "LANG", "tr_TR.UTF-8"}),
                         [](const ::testing::TestParamInfo<LocaleCase> &info) {
                             return std::string(info.param.name);
                         });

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
        KIVRUN_SKIP_UNLESS_CI("no X display");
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
