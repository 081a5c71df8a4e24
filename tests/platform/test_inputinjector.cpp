#include "platform/inputinjector.h"
#include "platform/inputkeytables.h"

#include "tests/support/testrunner.h"
#include "tests/support/xinputobserver.h"
#include "tests/support/xvfbserver.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>
// XInput's macro of the same name as our flag.
#undef Absolute

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

namespace
{

using Kind = XInputObserver::Kind;
constexpr int kWaitMs = 3000;

// A private server per test: the pointer and the keys are ours alone.
class InputInjectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_xvfb.start(1280, 800)) {
            KIVRUN_NO_PRIVATE_X();
        }
        ASSERT_TRUE(m_observer.open(m_xvfb.display()));
        m_injector = createXTestInputInjector(m_xvfb.display());
        ASSERT_TRUE(m_injector->isAvailable());
    }

    void click(uint32_t flags, int64_t x = 0, int64_t y = 0, int32_t wheel = 0)
    {
        MouseInput input;
        input.flags = flags;
        input.x = x;
        input.y = y;
        input.wheelDelta = wheel;
        m_injector->sendMouse(input);
    }

    void key(uint16_t virtualKey, uint16_t scan, uint32_t flags)
    {
        KeyboardInput input;
        input.virtualKey = virtualKey;
        input.scanCode = scan;
        input.flags = flags;
        m_injector->sendKeyboard(&input, 1);
    }

    // Scroll Lock pressed and released through the same injector (a key no
    // case uses): every event injected before it has been delivered once its
    // release arrives.
    std::vector<XInputObserver::Event> eventsUntilMarker()
    {
        key(0x91, 0, 0);
        key(0x91, 0, KeyFlag::KeyUp);
        const unsigned marker = m_observer.keycodeOf(XK_Scroll_Lock);
        std::vector<XInputObserver::Event> events = m_observer.collectUntil(
            [marker](const XInputObserver::Event &e) {
                return e.kind == Kind::KeyUp && e.detail == marker;
            },
            kWaitMs);
        EXPECT_FALSE(events.empty());
        // Drop the marker's press and release.
        std::vector<XInputObserver::Event> before;
        for (const auto &e : events) {
            if (!((e.kind == Kind::KeyDown || e.kind == Kind::KeyUp) && e.detail == marker)) {
                before.push_back(e);
            }
        }
        return before;
    }

    XvfbServer m_xvfb;
    XInputObserver m_observer;
    std::unique_ptr<InputInjector> m_injector;
};

TEST_F(InputInjectorTest, AbsoluteMovesLandOnThePixelAndAreClampedToTheWholeScreen)
{
    struct Case {
        int64_t x, y;
        QPoint expected;
    } cases[] = {
        {640, 400, {640, 400}},
        {0, 0, {0, 0}},
        {1279, 799, {1279, 799}},
        {1280, 800, {1279, 799}},
        {-5, 900, {0, 799}},
        // Far outside 32 bits: still clamped, never wrapped.
        {int64_t(1) << 40, -(int64_t(1) << 40), {1279, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        click(MouseFlag::Absolute | MouseFlag::Move, c.x, c.y);
        eventsUntilMarker();
        EXPECT_EQ(m_observer.pointer(), c.expected);
    }
}

TEST_F(InputInjectorTest, ButtonsPressAndReleaseInOrderAndWithoutMoveStayWhereThePointerIs)
{
    click(MouseFlag::Absolute | MouseFlag::Move, 300, 200);
    struct Case {
        uint32_t flags;
        std::vector<std::pair<Kind, unsigned>> expected;
    } cases[] = {
        {MouseFlag::LeftDown, {{Kind::ButtonDown, 1}}},
        {MouseFlag::LeftUp, {{Kind::ButtonUp, 1}}},
        {MouseFlag::LeftDown | MouseFlag::LeftUp, {{Kind::ButtonDown, 1}, {Kind::ButtonUp, 1}}},
        {MouseFlag::RightDown | MouseFlag::RightUp, {{Kind::ButtonDown, 3}, {Kind::ButtonUp, 3}}},
        {MouseFlag::MiddleDown | MouseFlag::MiddleUp, {{Kind::ButtonDown, 2}, {Kind::ButtonUp, 2}}},
        {0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // x and y without the move flag are not a position.
        click(MouseFlag::Absolute | c.flags, 900, 700);
        const auto events = eventsUntilMarker();
        ASSERT_EQ(events.size(), c.expected.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, c.expected[i].first);
            EXPECT_EQ(events[i].detail, c.expected[i].second);
            EXPECT_EQ(events[i].root, QPoint(300, 200));
        }
    }
    EXPECT_EQ(m_observer.pointer(), QPoint(300, 200));
}

TEST_F(InputInjectorTest, WheelUnitsBecomeNotchesAndTheRemainderIsKept)
{
    struct Case {
        int32_t delta;
        unsigned button;
        size_t clicks;
    } cases[] = {
        {120, 4, 1}, {-240, 5, 2}, {60, 4, 0},   {60, 4, 1}, // 60 + 60 is one notch
        {125, 4, 1}, {115, 4, 1},                            // 5 left over, then 120
        {100, 4, 0}, {-100, 5, 0},                           // a turn drops what was left
        {-20, 5, 1}, {0, 4, 0},    {-600, 5, 5},             // -100 - 20 is one notch
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delta);
        click(MouseFlag::Absolute | MouseFlag::Wheel, 0, 0, c.delta);
        const auto events = eventsUntilMarker();
        ASSERT_EQ(events.size(), 2 * c.clicks);
        for (const auto &e : events) {
            EXPECT_EQ(e.detail, c.button);
        }
    }
}

TEST_F(InputInjectorTest, VirtualKeysPressTheKeyOfTheirKeysym)
{
    struct Case {
        uint16_t virtualKey;
        bool extended;
        uint32_t keysym;
    } cases[] = {
        {0x41, false, XK_a},
        {0x25, true, XK_Left},
        {0x25, false, XK_KP_Left},
        {0x0D, false, XK_Return},
        {0x0D, true, XK_KP_Enter},
        {0x11, true, XK_Control_R},
        {0x11, false, XK_Control_L},
        {0x2E, true, XK_Delete},
        {0x70, false, XK_F1},
        {0xA1, false, XK_Shift_R},
        // Not on this layout's first level: typed through a borrowed key.
        {0x66, false, XK_KP_6},
        {0x86, false, XK_F23},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.virtualKey << " ext " << c.extended);
        key(c.virtualKey, 0, c.extended ? KeyFlag::ExtendedKey : 0);
        key(c.virtualKey, 0, (c.extended ? KeyFlag::ExtendedKey : 0) | KeyFlag::KeyUp);
        const auto events = eventsUntilMarker();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, Kind::KeyDown);
        EXPECT_EQ(events[1].kind, Kind::KeyUp);
        EXPECT_EQ(events[0].keysym, c.keysym);
    }
    // A virtual key without any keysym injects nothing.
    key(0xFF, 0, 0);
    EXPECT_TRUE(eventsUntilMarker().empty());
}

// The key events of typed characters without the Shift that goes around a
// character of the layout's second level.
std::vector<XInputObserver::Event> withoutShift(const std::vector<XInputObserver::Event> &events)
{
    std::vector<XInputObserver::Event> result;
    for (const XInputObserver::Event &e : events) {
        if (e.keysym != XK_Shift_L) {
            result.push_back(e);
        }
    }
    return result;
}

void typeUnits(InputInjector *injector, const std::vector<uint16_t> &units)
{
    for (uint16_t unit : units) {
        KeyboardInput pair[2];
        pair[0].scanCode = unit;
        pair[0].flags = KeyFlag::Unicode;
        pair[1].scanCode = unit;
        pair[1].flags = KeyFlag::Unicode | KeyFlag::KeyUp;
        injector->sendKeyboard(pair, 2);
    }
}

// What a client reads is the character sent, whether the layout has it (its
// own key, Shift added where needed, no remapping) or not (a borrowed key).
TEST_F(InputInjectorTest, UnicodeUnitsAndSurrogatePairsTypeTheirCharacter)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> units;
        uint32_t keysym; // 0: nothing typed
        bool ownKey;     // through the layout's key, which keeps its keysym
    } cases[] = {
        {"lower case", {0x61}, XK_a, true},
        {"upper case through Shift", {0x41}, XK_A, true},
        {"digit", {0x37}, XK_7, true},
        {"shifted punctuation", {0x7E}, XK_asciitilde, true},
        {"space", {0x20}, XK_space, true},
        {"Latin-1 outside the layout", {0xE9}, XK_eacute, false},
        {"euro sign", {0x20AC}, 0x10020AC, false},
        {"CJK", {0x4E2D}, 0x1004E2D, false},
        {"U+1F600 from its two halves", {0xD83D, 0xDE00}, 0x101F600, false},
        {"a low half alone", {0xDE00}, 0, false},
        {"a high half never completed", {0xD83D, 0x42}, XK_B, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        typeUnits(m_injector.get(), c.units);
        const auto events = withoutShift(eventsUntilMarker());
        if (c.keysym == 0) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, Kind::KeyDown);
        EXPECT_EQ(events[0].typed, c.keysym);
        EXPECT_EQ(events[1].kind, Kind::KeyUp);
        EXPECT_EQ(events[1].detail, events[0].detail);
        if (c.ownKey) {
            EXPECT_EQ(events[0].keysym, m_observer.keysymOf(events[0].detail));
            EXPECT_EQ(m_observer.keycodeOf(events[0].keysym), events[0].detail)
                << "typed through a borrowed key";
        }
    }
}

// A receiver that holds Shift down and types a lower-case letter still gets
// that letter: the layout's key would give the upper case, so a borrowed key
// types it.
TEST_F(InputInjectorTest, HeldShiftDoesNotChangeTheCharacter)
{
    key(0x10, 0, 0); // Shift down
    typeUnits(m_injector.get(), {0x61, 0x41});
    key(0x10, 0, KeyFlag::KeyUp);
    const auto events = withoutShift(eventsUntilMarker());
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].typed, uint32_t(XK_a));
    EXPECT_EQ(events[2].typed, uint32_t(XK_A));
}

// The key events of typed characters without the modifier keys pressed
// around them.
std::vector<XInputObserver::Event>
withoutModifiers(const std::vector<XInputObserver::Event> &events)
{
    std::vector<XInputObserver::Event> result;
    for (const XInputObserver::Event &e : events) {
        if (!IsModifierKey(KeySym(e.keysym))) {
            result.push_back(e);
        }
    }
    return result;
}

std::vector<uint16_t> utf16(const QString &text)
{
    std::vector<uint16_t> units;
    for (const QChar unit : text) {
        units.push_back(unit.unicode());
    }
    return units;
}

// A state of the keyboard that the person left the PC in, and text typed on
// the receiver: what the layout gives (typed through its own keys, the keymap
// untouched) and what it lacks (through borrowed codes).
struct KeyboardCase {
    const char *name;
    const char *layouts;
    int group;
    bool capsLock;
    bool shiftHeld;
    const char *given;   // UTF-8
    const char *outside; // UTF-8
};

void PrintTo(const KeyboardCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeysUnderKeyboardState : public InputInjectorTest,
                               public ::testing::WithParamInterface<KeyboardCase>
{
protected:
    // Types text and returns what a program read, character by character,
    // from the key events (Xlib's lookup, Caps Lock applied). A key that
    // types nothing (the one that makes our device the keyboard's) is no
    // character.
    QString typeAndRead(const QString &text)
    {
        typeUnits(m_injector.get(), utf16(text));
        const auto events = withoutModifiers(eventsUntilMarker());
        QVector<uint> read;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].kind == Kind::KeyDown && events[i].typed != NoSymbol) {
                read.append(xkb_keysym_to_utf32(events[i].typed));
                // Each character's key comes up before the next goes down.
                EXPECT_TRUE(i + 1 < events.size() && events[i + 1].kind == Kind::KeyUp &&
                            events[i + 1].detail == events[i].detail)
                    << "character " << read.size();
            }
        }
        return QString::fromUcs4(read.constData(), read.size());
    }
};

// Whatever the layout, Caps Lock or a held Shift, the character that arrives
// is the one sent; the layout's own characters never touch the keymap, and
// the person's keyboard state is as it was.
TEST_P(KeysUnderKeyboardState, EveryCharacterArrivesAsSentAndTheLayoutsOwnWithoutARemap)
{
    const KeyboardCase &c = GetParam();
    m_injector.reset();
    ASSERT_TRUE(KeyboardState::setLayout(m_xvfb.display(), QString::fromLatin1(c.layouts)));
    Display *display = m_observer.display();
    KeyboardState::lockGroup(display, c.group);
    KeyboardState::lockCapsLock(display, c.capsLock);
    const unsigned shift = XKeysymToKeycode(display, XK_Shift_L);
    if (c.shiftHeld) {
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    }
    XSync(display, False);
    XkbStateRec before{};
    XkbGetState(display, XkbUseCoreKbd, &before);
    XKeyboardState repeatBefore{};
    XGetKeyboardControl(display, &repeatBefore);
    const int spares = spareKeycodes(display);
    KeymapChangeCounter changes;
    ASSERT_TRUE(changes.open(m_xvfb.display()));
    m_injector = createXTestInputInjector(m_xvfb.display());

    const QString given = QString::fromUtf8(c.given);
    EXPECT_EQ(typeAndRead(given), given);
    EXPECT_EQ(changes.changes(), 0) << "the layout's own characters remapped a key";

    const QString outside = QString::fromUtf8(c.outside);
    EXPECT_EQ(typeAndRead(outside), outside);
    // A character the layout lacks costs a remap, the first use of a spare
    // one more (its repeat is switched off), a lower-case letter under Caps
    // Lock one more again.
    EXPECT_GT(changes.changes(), 0);
    EXPECT_LE(changes.changes(), 3 * outside.toUcs4().size());

    m_injector.reset();
    if (c.shiftHeld) {
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    }
    XSync(display, False);
    XkbStateRec after{};
    XkbGetState(display, XkbUseCoreKbd, &after);
    EXPECT_EQ(after.locked_mods, before.locked_mods);
    EXPECT_EQ(after.latched_mods, before.latched_mods);
    EXPECT_EQ(after.locked_group, before.locked_group);
    EXPECT_EQ(spareKeycodes(display), spares);
    XKeyboardState repeatAfter{};
    XGetKeyboardControl(display, &repeatAfter);
    EXPECT_EQ(QByteArray(repeatAfter.auto_repeats, 32), QByteArray(repeatBefore.auto_repeats, 32));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeysUnderKeyboardState,
    ::testing::Values(
        KeyboardCase{"CapsLock", "us", 0, true, false,
                     "The Quick brown FOX jumps over 13 lazy dogs; {x} = 'ok'? ~`!@#$%^&*()_+|",
                     "\xc3\xa9\xc3\x89\xd0\xb6\xd0\x96\xe2\x82\xac\xe4\xb8\xad"},
        KeyboardCase{"ShiftHeld", "us", 0, false, true,
                     "THE QUICK BROWN FOX: !@#$%^&*()_+{}|<>?~\"",
                     "The quick fox, 42 a\xc3\xa9\xd0\xb6"},
        KeyboardCase{"CapsLockAndShiftHeld", "us", 0, true, true,
                     "the quick brown fox: !@#$%^&*()_+{}|<>?~\"", "THE 42 \xc3\x89\xc3\xa9"},
        KeyboardCase{"Russian", "us,ru", 1, false, false,
                     "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb6\xd0\xb5 "
                     "\xd0\xb5\xd1\x89\xd1\x91 \xd1\x8d\xd1\x82\xd0\xb8\xd1\x85 "
                     "\xd0\x81\xd0\x96\xd0\x98\xd0\x9a\xd0\x9e\xd0\x92, "
                     "\xd0\xb4\xd0\xb0. \xe2\x84\x96 42!",
                     "ab\xc3\xa9\xe2\x82\xac"},
        KeyboardCase{"RussianUnderCapsLock", "us,ru", 1, true, false,
                     "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\x96\xd0\x95 "
                     "\xd0\xb5\xd1\x89\xd1\x91.",
                     "aB"},
        KeyboardCase{"Greek", "us,gr", 1, false, false,
                     "\xce\xa4\xce\x91\xce\xa7\xce\x99\xce\xa3\xce\xa4\xce\x97 "
                     "\xce\xb1\xce\xbb\xcf\x89\xcf\x80\xce\xb7\xce\xbe "
                     "\xce\xb2\xce\xb1\xcf\x86\xce\xb7\xcf\x82 "
                     "\xcf\x88\xce\xb7\xce\xbc\xce\xb5\xce\xbd\xce\xb7 "
                     "\xce\xb3\xce\xb7, 42.",
                     "\xce\xac\xce\x86"
                     "a"},
        KeyboardCase{"German", "de", 0, false, false,
                     "Zw\xc3\xb6lf Boxk\xc3\xa4mpfer jagen \xc3\x9c\xc3\x84\xc3\x96 "
                     "\xc3\x9f; @\xe2\x82\xac{[]}\\~| 42?",
                     "\xd0\xb6^\xe4\xb8\xad"}),
    [](const ::testing::TestParamInfo<KeyboardCase> &info) {
        return std::string(info.param.name);
    });

// A client that reads its events late translates each key by the keymap it
// finds when it gets to it: every character must still be the one sent,
// also when the text holds more distinct characters outside the layout than
// the keymap has spare key codes. The reader here translates each event two
// seconds after it arrived, as a busy client does.
TEST_F(InputInjectorTest, ALateReaderGetsEveryCharacterAlsoBeyondTheSpareKeys)
{
    const int spares = spareKeycodes(m_observer.display());
    ASSERT_GT(spares, 0);
    // Cyrillic and CJK letters, none on the layout, each once, then the
    // first ones again.
    std::vector<uint16_t> units;
    for (int i = 0; i < spares + 4; ++i) {
        units.push_back(uint16_t(i < 64 ? 0x0410 + i : 0x4E00 + i));
    }
    units.insert(units.end(), units.begin(), units.begin() + 4);
    const unsigned marker = m_observer.keycodeOf(XK_Scroll_Lock);
    std::thread typist([&] {
        typeUnits(m_injector.get(), units);
        key(0x91, 0, 0);
        key(0x91, 0, KeyFlag::KeyUp);
    });
    using Clock = std::chrono::steady_clock;
    const auto lag = std::chrono::milliseconds(2000);
    std::deque<std::pair<XInputObserver::Event, Clock::time_point>> unread;
    std::vector<uint32_t> typed;
    bool markerSeen = false;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(120);
    while ((!markerSeen || !unread.empty()) && Clock::now() < giveUp) {
        while (!unread.empty() && unread.front().second + lag <= Clock::now()) {
            const XInputObserver::Event &e = unread.front().first;
            if (e.kind == Kind::KeyDown && e.keysym != XK_Shift_L) {
                typed.push_back(m_observer.typedKeysym(e.detail, e.state));
            }
            unread.pop_front();
        }
        XInputObserver::Event event;
        if (!markerSeen && m_observer.next(&event, 20)) {
            if (event.detail == marker) {
                markerSeen = event.kind == Kind::KeyUp;
            } else {
                unread.emplace_back(event, Clock::now());
            }
        } else if (markerSeen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    typist.join();
    ASSERT_TRUE(markerSeen);
    ASSERT_EQ(typed.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(typed[i], 0x1000000u | units[i]);
    }
}

// At a session's end a wait for a borrowed code ends at once: what it was
// for is dropped, what the layout or a free code types still goes.
TEST_F(InputInjectorTest, AStopEndsTheWaitForABorrowedKey)
{
    const int spares = spareKeycodes(m_observer.display());
    std::vector<uint16_t> units;
    for (int i = 0; i < spares + 3; ++i) {
        units.push_back(uint16_t(0x0410 + i));
    }
    units.push_back(0x61);
    m_injector->stopWaiting();
    typeUnits(m_injector.get(), units);
    const auto events = withoutShift(eventsUntilMarker());
    ASSERT_EQ(events.size(), 2u * size_t(spares + 1));
    for (int i = 0; i < spares; ++i) {
        EXPECT_EQ(events[2 * size_t(i)].typed, 0x1000000u | units[size_t(i)]);
    }
    EXPECT_EQ(events.back().typed, uint32_t(XK_a));
}

bool repeats(Display *display, unsigned keycode)
{
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    return (state.auto_repeats[keycode / 8] >> (keycode % 8)) & 1;
}

// A borrowed key does not repeat (the receiver sends its own repeats); the
// next session finds the spare key codes free again, repeating as before.
TEST_F(InputInjectorTest, BorrowedKeysGoBackToTheLayoutWhenTheInjectorEnds)
{
    typeUnits(m_injector.get(), {0x20AC});
    const auto events = eventsUntilMarker();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].typed, 0x10020ACu);
    EXPECT_FALSE(repeats(m_observer.display(), events[0].detail));
    m_injector.reset();
    EXPECT_EQ(m_observer.keysymOf(events[0].detail), 0u);
    EXPECT_TRUE(repeats(m_observer.display(), events[0].detail));
}

TEST_F(InputInjectorTest, ScanCodesNameKeysByTheirPlace)
{
    struct Case {
        uint16_t scan;
        uint32_t keysym; // 0: nothing
    } cases[] = {
        {0x1E, XK_a},       {0x1C, XK_Return}, {0x01, XK_Escape}, {0x39, XK_space}, {0x3B, XK_F1},
        {0x2A, XK_Shift_L}, {0x00, 0},         {0x80, 0},         {0xFFF, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scan);
        key(0, c.scan, KeyFlag::ScanCode);
        key(0, c.scan, KeyFlag::ScanCode | KeyFlag::KeyUp);
        const auto events = eventsUntilMarker();
        if (c.keysym == 0) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].keysym, c.keysym);
    }
}

TEST_F(InputInjectorTest, TheFirstTouchContactDrivesButtonOne)
{
    TouchContact first;
    first.pointerType = 2;
    first.pointerId = 0;
    TouchContact second = first;
    second.pointerId = 1;

    auto inject = [&](uint32_t flags0, QPoint p0, uint32_t flags1, QPoint p1, int count) {
        TouchContact contacts[2] = {first, second};
        contacts[0].pointerFlags = flags0;
        contacts[0].x = p0.x();
        contacts[0].y = p0.y();
        contacts[1].pointerFlags = flags1;
        contacts[1].x = p1.x();
        contacts[1].y = p1.y();
        EXPECT_TRUE(m_injector->injectTouch(contacts, count));
    };
    const uint32_t down = TouchFlag::Down | TouchFlag::InRange | TouchFlag::InContact;
    const uint32_t update = TouchFlag::Update | TouchFlag::InRange | TouchFlag::InContact;

    // An up while nothing is down releases nothing.
    inject(TouchFlag::Up, {0, 0}, 0, {}, 1);
    EXPECT_TRUE(eventsUntilMarker().empty());

    inject(down, {100, 120}, 0, {}, 1);
    auto events = eventsUntilMarker();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::ButtonDown);
    EXPECT_EQ(events[0].detail, 1u);
    EXPECT_EQ(events[0].root, QPoint(100, 120));

    // The second finger moves nothing; the first one drags.
    inject(update, {100, 120}, down, {700, 700}, 2);
    inject(update, {250, 300}, update, {720, 720}, 2);
    EXPECT_TRUE(eventsUntilMarker().empty());
    EXPECT_EQ(m_observer.pointer(), QPoint(250, 300));

    inject(TouchFlag::Up, {250, 300}, TouchFlag::Up, {720, 720}, 2);
    events = eventsUntilMarker();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::ButtonUp);
    EXPECT_EQ(events[0].root, QPoint(250, 300));

    // An update without a finger down does not move the pointer.
    inject(update, {10, 10}, 0, {}, 1);
    eventsUntilMarker();
    EXPECT_EQ(m_observer.pointer(), QPoint(250, 300));
}

TEST_F(InputInjectorTest, TheOnScreenKeyboardWindowIsFoundByClassAndAskedToClose)
{
    EXPECT_FALSE(m_injector->isOnScreenKeyboardWindowOpen());
    EXPECT_FALSE(m_injector->closeOnScreenKeyboardWindow());

    const unsigned long other = m_observer.createClassWindow("xterm", "XTerm");
    EXPECT_FALSE(m_injector->isOnScreenKeyboardWindowOpen());
    const unsigned long keyboard = m_observer.createClassWindow("onboard", "Onboard");
    EXPECT_TRUE(m_injector->isOnScreenKeyboardWindowOpen());
    EXPECT_TRUE(m_injector->closeOnScreenKeyboardWindow());
    const auto events = m_observer.collectUntil(
        [](const XInputObserver::Event &e) { return e.kind == Kind::Message; }, kWaitMs);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::Message);
    EXPECT_EQ(events.back().message, QString("WM_DELETE_WINDOW"));

    m_observer.destroyWindow(keyboard);
    m_observer.destroyWindow(other);
    EXPECT_FALSE(m_injector->isOnScreenKeyboardWindowOpen());
}

TEST_F(InputInjectorTest, AnAbsentOnScreenKeyboardIsReportedAndNothingRunsInstead)
{
    QTemporaryDir emptyPath;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    EXPECT_FALSE(m_injector->startOnScreenKeyboard());
    qputenv("PATH", savedPath);
    EXPECT_FALSE(m_injector->isOnScreenKeyboardRunning());
}

TEST(InputInjectorWithoutServer, ReportsItselfUnavailableAndIgnoresInput)
{
    std::unique_ptr<InputInjector> injector = createXTestInputInjector(":9871");
    EXPECT_FALSE(injector->isAvailable());
    MouseInput move;
    move.flags = MouseFlag::Absolute | MouseFlag::Move | MouseFlag::LeftDown;
    injector->sendMouse(move);
    KeyboardInput input;
    input.virtualKey = 0x41;
    injector->sendKeyboard(&input, 1);
    TouchContact contact;
    EXPECT_FALSE(injector->injectTouch(&contact, 1));
    EXPECT_FALSE(injector->isOnScreenKeyboardWindowOpen());
    EXPECT_TRUE(injector->screenRect().isEmpty());
}

TEST(InputKeyTables, VirtualKeysHonourTheExtendedFlag)
{
    struct Case {
        uint16_t virtualKey;
        bool extended;
        uint32_t keysym;
    } cases[] = {
        {0x24, true, XK_Home},
        {0x24, false, XK_KP_Home},
        {0x21, true, XK_Prior},
        {0x22, false, XK_KP_Next},
        {0x2D, true, XK_Insert},
        {0x2D, false, XK_KP_Insert},
        {0x0C, false, XK_KP_Begin},
        {0x0C, true, XK_Clear},
        {0x0D, true, XK_KP_Enter},
        {0x12, true, XK_Alt_R},
        {0x12, false, XK_Alt_L},
        {0x30, false, XK_0},
        {0x5A, false, XK_z},
        {0x69, false, XK_KP_9},
        {0x87, false, XK_F24},
        {0x5B, true, XK_Super_L},
        {0xBA, false, XK_semicolon},
        {0xDE, false, XK_apostrophe},
        {0x41, true, XK_a}, // the flag means nothing to a key without a twin
        {0x00, false, 0},
        {0x88, false, 0},
        {0xFF, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.virtualKey << " ext " << c.extended);
        EXPECT_EQ(InputKeyTables::keysymForVirtualKey(c.virtualKey, c.extended), c.keysym);
    }
}

TEST(InputKeyTables, CodePointsBecomeLatinOrUnicodeKeysyms)
{
    EXPECT_EQ(InputKeyTables::keysymForCodePoint('a'), uint32_t(XK_a));
    EXPECT_EQ(InputKeyTables::keysymForCodePoint(0xFF), uint32_t(XK_ydiaeresis));
    EXPECT_EQ(InputKeyTables::keysymForCodePoint(0x100), 0x1000100u);
    EXPECT_EQ(InputKeyTables::keysymForCodePoint(0x10FFFF), 0x110FFFFu);
    EXPECT_EQ(InputKeyTables::keysymForCodePoint('\r'), uint32_t(XK_Return));
    EXPECT_EQ(InputKeyTables::keysymForCodePoint(0x01), 0u);
    EXPECT_EQ(InputKeyTables::keysymForCodePoint(0x85), 0u);
    EXPECT_EQ(InputKeyTables::keysymForCodePoint(0xD800), 0u);
    EXPECT_EQ(InputKeyTables::keysymForCodePoint(0x110000), 0u);
    EXPECT_EQ(QByteArray(InputKeyTables::xkbKeyNameForScanCode(0x1E)), QByteArray("AC01"));
    EXPECT_EQ(InputKeyTables::xkbKeyNameForScanCode(0x54), nullptr);
    EXPECT_EQ(InputKeyTables::xkbKeyNameForScanCode(0x1000), nullptr);
}

} // namespace
