// Text typed on the receiver reaches the program that has the focus on this
// PC as it was typed: the real Kivrun window and kivrun-cast cast the whole
// desktop of a private X server, a fake receiver sends 200 characters of
// mixed text (both cases, digits, punctuation, spaces, letters outside the
// keyboard layout and outside Latin-1) as text input, at a typist's pace and
// as fast as it can, and an xterm or a GTK entry field that holds the focus
// must read back exactly that text. Under no window manager and under
// metacity with compositing (its main enters a network namespace of its
// own, where the fakes bind their loopback addresses). A second table types
// under each state a person leaves the PC's keyboard in (Caps Lock, a held
// Shift, a second layout active, a layout with a third level) into an xterm,
// a GTK and a Qt entry field, and counts the keymap changes on the way.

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

#include <gtest/gtest.h>

// XTest needs Xlib's Bool, which the window header takes away.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/typedtextprogram.h"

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
enum class Target { Xterm, GtkEntry, QtEntry };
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

class TypedTextFixture : public ::testing::Test, protected RealClient
{
protected:
    TypedTextFixture() : RealClient("127.0.0.2") {}
    void SetUp() override
    {
        ASSERT_FALSE(s_display.isEmpty());
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
        SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), QStringLiteral("0"));
        SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), 1);
        m_x.reset(XOpenDisplay(s_display.toLocal8Bit().constData()));
        ASSERT_TRUE(m_x);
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

    QString typed() const { return m_target.typed(); }

    void startTarget(Target target)
    {
        const TypedTextProgram::Kind kind = target == Target::Xterm ? TypedTextProgram::Kind::Xterm
                                            : target == Target::QtEntry
                                                ? TypedTextProgram::Kind::Qt
                                                : TypedTextProgram::Kind::Gtk;
        ASSERT_TRUE(
            m_target.start(m_x.get(), s_display, kind, "typed-text", {"-geometry", "80x10+40+40"}))
            << "the program to type into did not show (xterm and python3-gi must be installed)";
    }

    // The target gets the keyboard focus, as a click on it would give it.
    void focusTarget()
    {
        Display *display = m_x.get();
        const Window window = m_target.window();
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

    // Once the program has read as much as `text` (and a moment more:
    // nothing beyond it may follow), what it read is `text`, character for
    // character.
    void expectRead(const QString &text)
    {
        waitUntil([&] { return typed().size() >= text.size(); }, kWaitMs);
        waitUntil([] { return false; }, 300);
        const QString got = typed();
        EXPECT_EQ(got.toStdString(), text.toStdString());
        if (got != text) {
            int wrong = 0;
            const QVector<uint> read = got.toUcs4();
            const QVector<uint> points = text.toUcs4();
            for (int i = 0; i < qMin(read.size(), points.size()); ++i) {
                wrong += read[i] != points[i] ? 1 : 0;
            }
            std::cerr << wrong << " of " << points.size() << " characters wrong, " << read.size()
                      << " read\n";
        }
    }

    // Sends the text as the receiver's character messages, at a typist's
    // pace or all at once.
    void sendText(FakeInputReceiver *input, const QVector<uint> &points, Pace pace)
    {
        if (pace == Pace::Flat) {
            QByteArray all;
            for (uint point : points) {
                all += characterMessages(point);
            }
            ASSERT_TRUE(input->send(all));
            return;
        }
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

    std::unique_ptr<Display, DisplayCloser> m_x;
    PrivateWindowManager m_manager;
    TypedTextProgram m_target;
    std::unique_ptr<DaemonProcess> m_cast;
    FakeSessionReceiver m_castSession;
    std::unique_ptr<FakeInputReceiver> m_castInput;
};

class TypedText : public TypedTextFixture, public ::testing::WithParamInterface<TypedCase>
{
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
    ASSERT_NO_FATAL_FAILURE(sendText(input, points, c.pace));
    expectRead(text);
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

// A state the person left the PC's keyboard in, and text typed on the
// receiver: first what the layout gives in that state (its own keys, the
// keymap untouched), then text that mixes it with characters the layout
// lacks there, so that the layout's own keys follow remapped ones.
struct PcKeyboard {
    const char *name;
    const char *layouts;
    int group;
    bool capsLock;
    bool shiftHeld;
    const char *given;
    const char *mixed;
    int outside;        // distinct characters of `mixed` that the layout lacks
    const char *ownKey; // what the person's own A key types in that state
};

const PcKeyboard kPcKeyboards[] = {
    {"CapsLock", "us", 0, true, false,
     "The Quick brown FOX jumps over 13 lazy dogs; {x} = 'ok'? ~`!@#$%^&*()_+|",
     "Caf\xc3\xa9 \xc3\x89t\xc3\xa9 \xd0\xb6\xd0\x96 \xe2\x82\xac"
     "5 \xe4\xb8\xad the END",
     6, "A"},
    {"ShiftHeld", "us", 0, false, true, "THE QUICK BROWN FOX: !@#$%^&*()_+{}|<>?~\"",
     "The quick FOX, 42 BOXES \xc3\xa9\xd0\xb6", 12, "A"},
    {"Russian", "us,ru", 1, false, false,
     "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb6\xd0\xb5 "
     "\xd0\xb5\xd1\x89\xd1\x91 \xd1\x8d\xd1\x82\xd0\xb8\xd1\x85 "
     "\xd0\xbc\xd1\x8f\xd0\xb3\xd0\xba\xd0\xb8\xd1\x85 "
     "\xd1\x84\xd1\x80\xd0\xb0\xd0\xbd\xd1\x86\xd1\x83\xd0\xb7\xd1\x81\xd0\xba\xd0\xb8\xd1\x85 "
     "\xd0\xb1\xd1\x83\xd0\xbb\xd0\xbe\xd0\xba, \xd0\xb4\xd0\xb0 "
     "\xd0\xb2\xd1\x8b\xd0\xbf\xd0\xb5\xd0\xb9 \xd1\x87\xd0\xb0\xd1\x8e. "
     "\xd0\x81\xd0\x96 \xe2\x84\x96 42!",
     "\xd0\xad\xd1\x82\xd0\xbe Kivrun: \xd0\xb5\xd1\x89\xd1\x91 \xc3\xa9 \xd0\xb8 "
     "\xe2\x82\xac \xd0\xb4\xd0\xb0.",
     8, "\xd1\x84"},
    {"Greek", "us,gr", 1, false, false,
     "\xce\xa4\xce\x91\xce\xa7\xce\x99\xce\xa3\xce\xa4\xce\x97 "
     "\xce\xb1\xce\xbb\xcf\x89\xcf\x80\xce\xb7\xce\xbe "
     "\xce\xb2\xce\xb1\xcf\x86\xce\xb7\xcf\x82 "
     "\xcf\x88\xce\xb7\xce\xbc\xce\xb5\xce\xbd\xce\xb7 \xce\xb3\xce\xb7, "
     "\xce\xb4\xcf\x81\xce\xb1\xcf\x83\xce\xba\xce\xb5\xce\xbb\xce\xb9\xce\xb6\xce\xb5\xce\xb9 "
     "\xcf\x85\xcf\x80\xce\xb5\xcf\x81 \xce\xbd\xcf\x89\xce\xb8\xcf\x81\xce\xbf\xcf\x85 "
     "\xce\xba\xcf\x85\xce\xbd\xce\xbf\xcf\x82. 42",
     "\xce\x9a\xce\xb1\xce\xbb\xce\xae \xce\xbc\xce\xad\xcf\x81\xce\xb1, "
     "Kivrun \xe2\x82\xac",
     9, "\xce\xb1"},
    {"German", "de", 0, false, false,
     "Zw\xc3\xb6lf Boxk\xc3\xa4mpfer jagen Viktor quer \xc3\xbc"
     "ber den gro\xc3\x9f"
     "en "
     "Sylter Deich. \xc3\x84\xc3\x96\xc3\x9c @\xe2\x82\xac{[]}\\~| 42?",
     "Gr\xc3\xbc\xc3\x9f"
     "e an \xd0\x96\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x83 und "
     "\xe4\xb8\xad\xe6\x96\x87 ^ OK",
     7, "a"},
};

struct KeyboardRow {
    const PcKeyboard *state;
    Target target;
    Pace pace;
};

const char *targetName(Target target)
{
    switch (target) {
    case Target::Xterm:
        return "Xterm";
    case Target::GtkEntry:
        return "Gtk";
    case Target::QtEntry:
        return "Qt";
    }
    return "";
}

std::string rowName(const KeyboardRow &row)
{
    return std::string(row.state->name) + targetName(row.target) +
           (row.pace == Pace::Typist ? "Typist" : "");
}

void PrintTo(const KeyboardRow &row, std::ostream *os)
{
    *os << rowName(row);
}

std::vector<KeyboardRow> keyboardRows()
{
    std::vector<KeyboardRow> rows;
    for (const PcKeyboard &state : kPcKeyboards) {
        for (Target target : {Target::Xterm, Target::GtkEntry, Target::QtEntry}) {
            for (Pace pace : {Pace::Typist, Pace::Flat}) {
                rows.push_back({&state, target, pace});
            }
        }
    }
    return rows;
}

class TypedUnderKeyboardState : public TypedTextFixture,
                                public ::testing::WithParamInterface<KeyboardRow>
{
protected:
    void TearDown() override
    {
        TypedTextFixture::TearDown();
        // The next case finds the keyboard as the server started it.
        std::unique_ptr<Display, DisplayCloser> display(
            XOpenDisplay(s_display.toLocal8Bit().constData()));
        if (!display) {
            return;
        }
        if (m_shiftDown) {
            XTestFakeKeyEvent(display.get(), m_shiftDown, False, CurrentTime);
        }
        KeyboardState::lockCapsLock(display.get(), false);
        KeyboardState::lockGroup(display.get(), 0);
        KeyboardState::setLayout(s_display, QStringLiteral("us"));
    }

    unsigned m_shiftDown = 0;
};

// Whatever state the person left the keyboard in, an xterm, a GTK and a Qt
// entry field read the text as typed, at a typist's pace and as fast as the
// receiver sends; the layout's own characters never touch the keymap; after
// the cast the person's own keys type what the layout gives.
TEST_P(TypedUnderKeyboardState, ArrivesAsTypedAndTheLayoutsOwnCharactersLeaveTheKeymap)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const KeyboardRow &row = GetParam();
    const PcKeyboard &state = *row.state;
    QString why;
    ASSERT_TRUE(m_manager.start(PrivateWindowManager::Kind::Bare, &why)) << why.toStdString();
    Display *display = m_x.get();
    ASSERT_TRUE(KeyboardState::setLayout(s_display, QString::fromLatin1(state.layouts)));
    KeyboardState::lockGroup(display, state.group);
    KeyboardState::lockCapsLock(display, state.capsLock);
    if (state.shiftHeld) {
        m_shiftDown = XKeysymToKeycode(display, XK_Shift_L);
        XTestFakeKeyEvent(display, m_shiftDown, True, CurrentTime);
        XSync(display, False);
    }
    ASSERT_NO_FATAL_FAILURE(startTarget(row.target));
    const int spares = spareKeycodes(display);
    FakeInputReceiver *input = startCaster(Caster::Cast);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(input, nullptr) << "the caster never cast or never connected its remote input";
    ASSERT_NO_FATAL_FAILURE(focusTarget());
    KeymapChangeCounter changes;
    ASSERT_TRUE(changes.open(s_display));

    const QString given = QString::fromUtf8(state.given);
    ASSERT_NO_FATAL_FAILURE(sendText(input, given.toUcs4(), row.pace));
    expectRead(given);
    EXPECT_EQ(changes.changes(), 0) << "the layout's own characters remapped a key";

    const QString mixed = QString::fromUtf8(state.mixed);
    ASSERT_NO_FATAL_FAILURE(sendText(input, mixed.toUcs4(), row.pace));
    expectRead(given + mixed);
    // A remap a character the layout lacks, one more for a spare's first
    // use (its repeat goes off) and for a lower-case letter under Caps Lock.
    EXPECT_LE(changes.changes(), 3 * state.outside);

    EXPECT_TRUE(interrupt(m_cast.get()));
    EXPECT_EQ(spareKeycodes(display), spares);
    const unsigned ownKey = XKeysymToKeycode(display, XK_a);
    XTestFakeKeyEvent(display, ownKey, True, CurrentTime);
    XTestFakeKeyEvent(display, ownKey, False, CurrentTime);
    XSync(display, False);
    expectRead(given + mixed + QString::fromUtf8(state.ownKey));
}

INSTANTIATE_TEST_SUITE_P(ThroughTheProgram, TypedUnderKeyboardState,
                         ::testing::ValuesIn(keyboardRows()),
                         [](const ::testing::TestParamInfo<KeyboardRow> &info) {
                             return rowName(info.param);
                         });

} // namespace

int main(int argc, char **argv)
{
    NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
