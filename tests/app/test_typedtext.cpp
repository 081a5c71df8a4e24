// Text typed on the receiver reaches the program that has the focus on this
// PC as it was typed: the real Kivrun window and kivrun-cast cast the whole
// desktop of a private X server, a fake receiver sends 200 characters of
// mixed text (both cases, digits, punctuation, spaces, letters outside the
// keyboard layout and outside Latin-1) as text input, at a typist's pace and
// as fast as it can, and an xterm or a GTK entry field that holds the focus
// must read back exactly that text. Under no window manager and under
// metacity with compositing (its main enters a network namespace of its
// own, where the fakes bind their loopback addresses).

#include "core/settingsfiles.h"
#include "tests/app/realclient.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/xinputobserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/programwindow.h"

#include <csignal>
#include <iostream>
#include <memory>

namespace
{

QString s_display;
constexpr int kWaitMs = 30000;
// A brisk typist in a burst.
constexpr int kTypistPerSecond = 15;

enum class Caster { Window, Cast };
enum class Target { Xterm, GtkEntry };
enum class Pace { Typist, Flat };

enum class Outside {
    // Fewer distinct characters outside the layout than a keymap has spare
    // key codes (19 on the default one): none is borrowed twice.
    WithinSpares,
    // More: borrowed codes are given other characters on the way, each once
    // quiet for long enough, so the text waits for that.
    BeyondSpares,
};

struct TypedCase {
    const char *name;
    Caster caster;
    Target target;
    PrivateWindowManager::Kind manager;
    Pace pace;
    Outside outside;
    int characters;
    int from = 0; // where in the mixed text it starts
};

void PrintTo(const TypedCase &c, std::ostream *os)
{
    *os << c.name;
}

// Mixed text of `count` characters (code points) from the character `from`
// on: the layout's letters in both cases, digits, punctuation with and
// without Shift, spaces, Latin-1 letters the layout lacks, Cyrillic, CJK, an
// emoji.
QString mixedText(Outside outside, int count, int from)
{
    const char *const within =
        "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! "
        "0123456789 ~`!@#$%^&*()-_=+[]{};:'\",.<>/?\\| \xc3\xa9\xc3\x9f\xc3\xa4\xc3\xb1\xc3\x86 "
        "\xd0\xb6\xd0\x96\xd1\x8a \xe4\xb8\xad\xe6\x96\x87 \xe2\x82\xac \xf0\x9f\x98\x80 "
        "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb6\xd0\xb5 \xd0\xb5\xd1\x89\xd1\x91 "
        "Zwei Boxkampfer jagen Eva quer durch Sylt. 42 + 17 = 59?";
    const char *const beyond =
        "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! "
        "0123456789 ~`!@#$%^&*()-_=+[]{};:'\",.<>/?\\| "
        "\xc3\xa9\xc3\x9f\xc3\xa4\xc3\xb1\xc3\x86 "
        "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb6\xd0\xb5 \xd0\xb5\xd1\x89\xd1\x91 "
        "\xd1\x8d\xd1\x82\xd0\xb8\xd1\x85 \xd0\xbc\xd1\x8f\xd0\xb3\xd0\xba\xd0\xb8\xd1\x85 "
        "\xd1\x84\xd1\x80\xd0\xb0\xd0\xbd\xd1\x86\xd1\x83\xd0\xb7\xd1\x81\xd0\xba\xd0\xb8\xd1\x85 "
        "\xd0\xb1\xd1\x83\xd0\xbb\xd0\xbe\xd0\xba, \xd0\xb4\xd0\xb0 "
        "\xd0\xb2\xd1\x8b\xd0\xbf\xd0\xb5\xd0\xb9 \xd1\x87\xd0\xb0\xd1\x8e "
        "\xe4\xb8\xad\xe6\x96\x87 \xe2\x82\xac \xf0\x9f\x98\x80 "
        "Zwei Boxkampfer jagen Eva quer durch Sylt.";
    const QVector<uint> points =
        QString::fromUtf8(outside == Outside::WithinSpares ? within : beyond).toUcs4();
    QVector<uint> cut;
    for (int i = from; cut.size() < count; ++i) {
        cut.append(points[i % points.size()]);
    }
    return QString::fromUcs4(cut.constData(), cut.size());
}

// The receiver's type-3 messages of one character (two for a surrogate pair).
QByteArray characterMessages(uint codePoint)
{
    const QString text = QString::fromUcs4(&codePoint, 1);
    QByteArray bytes;
    for (const QChar unit : text) {
        bytes += FakeInputReceiver::codeMessage(3, true, unit.unicode());
    }
    return bytes;
}

// SIGINT, as a person's Ctrl+C or the desktop's logout ends it; true once it
// ended normally.
bool interrupt(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning) {
        return false;
    }
    ::kill(pid_t(process->processId()), SIGINT);
    return process->waitForFinished(kWaitMs) && process->exitStatus() == QProcess::NormalExit;
}

class TypedText : public ::testing::TestWithParam<TypedCase>, protected RealClient
{
protected:
    TypedText() : RealClient("127.0.0.2") {}
    void SetUp() override
    {
        ASSERT_FALSE(s_display.isEmpty());
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
        SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), QStringLiteral("0"));
        SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), 1);
        m_x.reset(XOpenDisplay(s_display.toLocal8Bit().constData()));
        ASSERT_TRUE(m_x);
        ASSERT_TRUE(m_out.isValid());
    }
    void TearDown() override
    {
        if (m_cast) {
            m_cast->end();
        }
        m_cast.reset();
        m_castSession.stop();
        endAll();
        m_target.end();
        m_manager.stop();
        m_x.reset();
    }

    QString outPath() const { return m_out.filePath(QStringLiteral("typed.txt")); }
    QString typed() const
    {
        QFile file(outPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void startTarget(Target target)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", s_display);
        environment.insert("LC_ALL", "C.UTF-8");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        environment.insert("NO_AT_BRIDGE", "1");
        environment.insert("GTK_IM_MODULE", "gtk-im-context-simple");
        environment.remove("XMODIFIERS");
        m_target.setProcessEnvironment(environment);
        m_target.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString script = QStringLiteral(KIVRUN_TYPED_TEXT_SCRIPT);
        if (target == Target::Xterm) {
            m_target.start(QStringLiteral("xterm"),
                           {"-u8", "-title", "typed-text", "-geometry", "80x10+40+40", "-e",
                            "/usr/bin/python3", script, "tty", outPath()});
        } else {
            m_target.start(QStringLiteral("/usr/bin/python3"), {script, "gtk", outPath()});
        }
        ASSERT_TRUE(m_target.waitForStarted(5000)) << "xterm and python3-gi must be installed";
        ASSERT_TRUE(waitUntil(
            [this] {
                return QFile::exists(outPath()) &&
                       findShownTitled(m_x.get(), DefaultRootWindow(m_x.get()), "typed-text") != 0;
            },
            kWaitMs))
            << "the program to type into did not show";
    }

    // The target gets the keyboard focus, as a click on it would give it.
    void focusTarget()
    {
        Display *display = m_x.get();
        const Window window = findShownTitled(display, DefaultRootWindow(display), "typed-text");
        ASSERT_NE(window, 0u);
        XRaiseWindow(display, topLevelOf(display, window));
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // a pager: the user's own choice
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(waitUntil(
            [&] {
                Window focus = 0;
                int revert = 0;
                XGetInputFocus(display, &focus, &revert);
                return focus == window || topLevelOf(display, focus) == topLevelOf(display, window);
            },
            kWaitMs))
            << "the program to type into never got the focus";
    }

    // The caster casting the desktop with its remote-input connection up.
    FakeInputReceiver *startCaster(Caster caster)
    {
        if (caster == Caster::Window) {
            FakeReceiver::Options options;
            options.input = true;
            EXPECT_TRUE(receiver.start(options)) << receiver.errorString().toStdString();
            EXPECT_TRUE(
                session.start(QHostAddress(QStringLiteral("127.0.0.2")), liveSessionOptions()));
            startRealClient(s_display,
                            {QStringLiteral("127.0.0.2"), QStringLiteral("sharescreen")});
            waitForCast();
            if (HasFatalFailure() || !receiver.input()->waitForClient(kWaitMs)) {
                return nullptr;
            }
            return receiver.input();
        }
        const QHostAddress address(QStringLiteral("127.0.0.3"));
        EXPECT_TRUE(m_castSession.start(address, liveSessionOptions()));
        m_castInput = std::make_unique<FakeInputReceiver>();
        if (!m_castInput->listen(address, 52020)) {
            return nullptr;
        }
        m_cast = std::make_unique<DaemonProcess>();
        QProcessEnvironment environment = m_cast->processEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", s_display);
        m_cast->setProcessEnvironment(environment);
        m_cast->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_cast->start(QStringLiteral(KIVRUN_CAST_PATH),
                      {QStringLiteral("--direct"), address.toString()});
        if (!m_cast->waitForStarted(5000) || !m_castInput->waitForClient(kWaitMs) ||
            !waitUntil([this] { return m_castSession.decodedFrames() > 0; }, kWaitMs)) {
            return nullptr;
        }
        return m_castInput.get();
    }

    std::unique_ptr<Display, DisplayCloser> m_x;
    QTemporaryDir m_out;
    PrivateWindowManager m_manager;
    DaemonProcess m_target;
    std::unique_ptr<DaemonProcess> m_cast;
    FakeSessionReceiver m_castSession;
    std::unique_ptr<FakeInputReceiver> m_castInput;
};

TEST_P(TypedText, ReachesTheFocusedProgramCharacterForCharacter)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const TypedCase &c = GetParam();
    QString why;
    ASSERT_TRUE(m_manager.start(c.manager, &why)) << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(startTarget(c.target));
    const int spares = spareKeycodes(m_x.get());
    FakeInputReceiver *input = startCaster(c.caster);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(input, nullptr) << "the caster never cast or never connected its remote input";
    ASSERT_NO_FATAL_FAILURE(focusTarget());

    const QString text = mixedText(c.outside, c.characters, c.from);
    const QVector<uint> points = text.toUcs4();
    if (c.pace == Pace::Flat) {
        QByteArray all;
        for (uint point : points) {
            all += characterMessages(point);
        }
        ASSERT_TRUE(input->send(all));
    } else {
        // From a thread of the fake's own, on the clock: the fakes' work on
        // this thread would stretch the pace.
        QList<QByteArray> pieces;
        qint64 total = 0;
        for (uint point : points) {
            pieces << characterMessages(point);
            total += pieces.last().size();
        }
        input->sendAtPace(pieces, kTypistPerSecond);
        ASSERT_TRUE(waitUntil([&] { return input->floodedBytes() == total; },
                              kWaitMs + points.size() * 1000 / kTypistPerSecond))
            << "the caster went after " << input->floodedBytes() / 8 << " of " << total / 8
            << " messages";
        input->stopFlood();
    }
    waitUntil([&] { return typed().size() >= text.size(); }, kWaitMs);
    // A moment more: nothing beyond the text may follow.
    waitUntil([] { return false; }, 300);
    const QString got = typed();
    EXPECT_EQ(got.toStdString(), text.toStdString());
    if (got != text) {
        int wrong = 0;
        const QVector<uint> read = got.toUcs4();
        for (int i = 0; i < qMin(read.size(), points.size()); ++i) {
            wrong += read[i] != points[i] ? 1 : 0;
        }
        std::cerr << wrong << " of " << points.size() << " characters wrong, " << read.size()
                  << " read\n";
    }
    // The caster ends on time and gives the borrowed key codes back.
    EXPECT_TRUE(interrupt(c.caster == Caster::Cast ? m_cast.get() : client.get()));
    EXPECT_EQ(spareKeycodes(m_x.get()), spares);
}

using Kind = PrivateWindowManager::Kind;

INSTANTIATE_TEST_SUITE_P(
    ThroughTheProgram, TypedText,
    ::testing::Values(TypedCase{"CastXtermMetacityTypist", Caster::Cast, Target::Xterm,
                                Kind::Metacity, Pace::Typist, Outside::WithinSpares, 200},
                      TypedCase{"CastGtkNoManagerTypist", Caster::Cast, Target::GtkEntry,
                                Kind::Bare, Pace::Typist, Outside::WithinSpares, 200},
                      TypedCase{"CastXtermNoManager", Caster::Cast, Target::Xterm, Kind::Bare,
                                Pace::Flat, Outside::WithinSpares, 200},
                      TypedCase{"CastXtermMetacity", Caster::Cast, Target::Xterm, Kind::Metacity,
                                Pace::Flat, Outside::BeyondSpares, 200},
                      TypedCase{"CastGtkNoManager", Caster::Cast, Target::GtkEntry, Kind::Bare,
                                Pace::Flat, Outside::WithinSpares, 200},
                      TypedCase{"CastGtkMetacity", Caster::Cast, Target::GtkEntry, Kind::Metacity,
                                Pace::Flat, Outside::BeyondSpares, 200},
                      // Should the namespace's wired adapter not be made, the window's
                      // cast ends when its network check calls the network lost (some
                      // 9 s after its start): its rows type what fits before, no text
                      // that waits for borrowed codes, and its typist row from the
                      // punctuation on through the letters outside the layout.
                      TypedCase{"WindowGtkMetacityTypist", Caster::Window, Target::GtkEntry,
                                Kind::Metacity, Pace::Typist, Outside::WithinSpares, 26, 121},
                      TypedCase{"WindowXtermNoManager", Caster::Window, Target::Xterm, Kind::Bare,
                                Pace::Flat, Outside::WithinSpares, 200},
                      TypedCase{"WindowXtermMetacity", Caster::Window, Target::Xterm,
                                Kind::Metacity, Pace::Flat, Outside::WithinSpares, 200},
                      TypedCase{"WindowGtkNoManager", Caster::Window, Target::GtkEntry, Kind::Bare,
                                Pace::Flat, Outside::WithinSpares, 200},
                      TypedCase{"WindowGtkMetacity", Caster::Window, Target::GtkEntry,
                                Kind::Metacity, Pace::Flat, Outside::WithinSpares, 200}),
    [](const ::testing::TestParamInfo<TypedCase> &info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char **argv)
{
    NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
