// Hotkeys on a real X server: key presses come from XTest on a connection of
// the test's own, as another program's would.

#include "platform/qxtglobalshortcut.h"
#include "platform/qxtglobalshortcut_p.h"
#include "tests/support/capturedlog.h"
#include "tests/support/testrunner.h"
#include "tests/support/xtestclient.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace
{

// The warnings logged since the last clear(), each as its message alone.
std::shared_ptr<CapturedLog> &s_log()
{
    static std::shared_ptr<CapturedLog> log = CapturedLog::install();
    return log;
}

QStringList warnings()
{
    return s_log()->messages(LogLevel::Warn);
}

using OtherClient = XTestClient;

// Counts the key presses that reach native filters installed before ours.
class PressCounter : public QAbstractNativeEventFilter
{
public:
    int presses = 0;
    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type == "xcb_generic_event_t" &&
            (static_cast<xcb_generic_event_t *>(message)->response_type & ~0x80) == XCB_KEY_PRESS) {
            ++presses;
        }
        return false;
    }
};

class HotkeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_log()->clear();
        ASSERT_TRUE(m_other.isOpen());
    }

    OtherClient m_other;
};

} // namespace

TEST(HotkeyMappingTest, KeysModifiersAndIdentifiers)
{
    using P = QxtGlobalShortcutPrivate;
    struct Case {
        int key;
        quint32 virtualKey;
    } keys[] = {
        {Qt::Key_Escape, 0x1B},    {Qt::Key_Backtab, 0x09},   {Qt::Key_Enter, 0x0D},
        {Qt::Key_SysReq, 0x2C},    {Qt::Key_Print, 0x2A},     {Qt::Key_F1, 0x70},
        {Qt::Key_F24, 0x87},       {Qt::Key_Asterisk, 0x6A},  {Qt::Key_Comma, 0x6C},
        {Qt::Key_Slash, 0x6F},     {Qt::Key_0, 0x30},         {Qt::Key_Z, 0x5A},
        {Qt::Key_MediaPlay, 0xB3}, {Qt::Key_MediaNext, 0xB0}, {Qt::Key_Period, 0},
        {Qt::Key_Exclam, 0},       {Qt::Key_F25, 0},          {0, 0},
    };
    for (const Case &c : keys) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(P::toVirtualKey(c.key), c.virtualKey);
    }
    EXPECT_EQ(P::toHotKeyModifiers(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                   Qt::MetaModifier),
              15u);
    const quint32 ctrlAlt = P::toHotKeyModifiers(Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(ctrlAlt, 3u);
    EXPECT_EQ(P::hotKeyId(P::toVirtualKey(Qt::Key_M), ctrlAlt), 0x4Eu);
    EXPECT_EQ(P::hotKeyId(0x41, P::kModAlt), P::hotKeyId(0x42, P::kModControl));
}

TEST_F(HotkeyTest, PressAnywhereActivatesAlsoWithLocksOn)
{
    PressCounter counter;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&counter);
    QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Alt+M")));
    QSignalSpy activated(&shortcut, &QxtGlobalShortcut::activated);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();

    m_other.chord({XK_Control_L, XK_Alt_L}, XK_m);
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.count(), 1);
    // Our filter passed the press on.
    EXPECT_GE(counter.presses, 1);

    m_other.tap(XK_Caps_Lock);
    m_other.chord({XK_Control_L, XK_Alt_L}, XK_m);
    EXPECT_TRUE(activated.wait(5000));
    m_other.tap(XK_Caps_Lock);
    m_other.tap(XK_Num_Lock);
    m_other.chord({XK_Control_L, XK_Alt_L}, XK_m);
    EXPECT_TRUE(activated.wait(5000));
    m_other.tap(XK_Num_Lock);
    EXPECT_EQ(activated.count(), 3);
    QAbstractEventDispatcher::instance()->removeNativeEventFilter(&counter);
}

TEST_F(HotkeyTest, DisabledKeepsTheGrabAndEmitsNothing)
{
    QxtGlobalShortcut muted(QKeySequence(QStringLiteral("Ctrl+Shift+U")));
    QxtGlobalShortcut marker(QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    QSignalSpy mutedSpy(&muted, &QxtGlobalShortcut::activated);
    QSignalSpy markerSpy(&marker, &QxtGlobalShortcut::activated);
    muted.setDisabled();
    EXPECT_FALSE(muted.isEnabled());

    m_other.chord({XK_Control_L, XK_Shift_L}, XK_u);
    m_other.chord({XK_Control_L, XK_Shift_L}, XK_i); // arrives after the first press
    ASSERT_TRUE(markerSpy.wait(5000));
    EXPECT_EQ(mutedSpy.count(), 0);

    // Still reserved: another client cannot take it.
    {
        bool refused = false;
        static bool *s_refused;
        s_refused = &refused;
        XSetErrorHandler([](Display *, XErrorEvent *e) {
            *s_refused = e->error_code == BadAccess;
            return 0;
        });
        XGrabKey(m_other.display(), m_other.code(XK_u), ControlMask | ShiftMask,
                 DefaultRootWindow(m_other.display()), True, GrabModeAsync, GrabModeAsync);
        XSync(m_other.display(), False);
        EXPECT_TRUE(refused);
        XSetErrorHandler(nullptr);
    }

    muted.setEnabled(true);
    m_other.chord({XK_Control_L, XK_Shift_L}, XK_u);
    EXPECT_TRUE(mutedSpy.wait(5000));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(HotkeyTest, AGrabHeldElsewhereIsRefusedWithTheWarnings)
{
    XGrabKey(m_other.display(), m_other.code(XK_F5), ControlMask | ShiftMask,
             DefaultRootWindow(m_other.display()), True, GrabModeAsync, GrabModeAsync);
    XSync(m_other.display(), False);
    {
        QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F5")));
        EXPECT_EQ(warnings(), QStringList{QStringLiteral(
                                  "QxtGlobalShortcut failed to register: Ctrl+Shift+F5")});
        EXPECT_EQ(shortcut.shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F5")));
    }
    EXPECT_EQ(warnings().size(), 2);
    EXPECT_EQ(warnings().value(1),
              QStringLiteral("QxtGlobalShortcut failed to unregister: Ctrl+Shift+F5"));
    XUngrabKey(m_other.display(), m_other.code(XK_F5), ControlMask | ShiftMask,
               DefaultRootWindow(m_other.display()));
    XSync(m_other.display(), False);
}

// Keys without an X key code are refused instead of grabbing key code 0,
// which X reads as every key.
TEST_F(HotkeyTest, KeysWithoutAKeyCodeAreRefusedAndTakeNothing)
{
    struct Case {
        const char *sequence;
        const char *warning;
    } cases[] = {
        {"Ctrl+!", "QxtGlobalShortcut failed to register: Ctrl+!"},
        {"", "QxtGlobalShortcut failed to register: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequence);
        s_log()->clear();
        QxtGlobalShortcut shortcut(QKeySequence(QString::fromLatin1(c.sequence)));
        ASSERT_EQ(warnings().size(), 1);
        EXPECT_EQ(warnings().first().trimmed(), QString::fromLatin1(c.warning).trimmed());
    }
    // The keyboard is free: another client grabs any key with any modifier.
    static bool s_failed;
    s_failed = false;
    XSetErrorHandler([](Display *, XErrorEvent *) {
        s_failed = true;
        return 0;
    });
    XGrabKey(m_other.display(), AnyKey, AnyModifier, DefaultRootWindow(m_other.display()), True,
             GrabModeAsync, GrabModeAsync);
    XSync(m_other.display(), False);
    EXPECT_FALSE(s_failed);
    XUngrabKey(m_other.display(), AnyKey, AnyModifier, DefaultRootWindow(m_other.display()));
    XSync(m_other.display(), False);
    XSetErrorHandler(nullptr);
}

TEST_F(HotkeyTest, FirstKeyOnlyRebindingAndFilterHandOver)
{
    auto first =
        std::make_unique<QxtGlobalShortcut>(QKeySequence(QStringLiteral("Ctrl+Alt+J, Ctrl+K")));
    EXPECT_EQ(first->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+J")));
    QxtGlobalShortcut second(QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    QSignalSpy secondSpy(&second, &QxtGlobalShortcut::activated);

    // The first object installed the filter; when it goes, the second
    // still hears its key.
    first.reset();
    m_other.chord({XK_Control_L, XK_Alt_L}, XK_h);
    ASSERT_TRUE(secondSpy.wait(5000));

    // A new combination releases the old one.
    second.setShortcut(QKeySequence(QStringLiteral("Meta+F7")));
    m_other.chord({XK_Super_L}, XK_F7);
    ASSERT_TRUE(secondSpy.wait(5000));
    EXPECT_EQ(secondSpy.count(), 2);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

// Keys must reach the process through the xcb platform, so this test needs a
// real X server. It starts a private one: its grabs (one of them takes every
// key for a moment) and lock-key toggles must not touch other tests that
// share the run's server.
int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
