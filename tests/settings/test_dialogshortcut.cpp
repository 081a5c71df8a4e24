// The global hotkeys and their dialogs on a private X server, Qt on xcb: keys
// come through XTest from another client, as from another program.

#include "settings/dialogshortcut.h"

#include "core/mainwindowsettings.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "core/tickclock.h"
#include "platform/qxtglobalshortcut.h"
#include "settings/clickablelabel.h"
#include "tests/settings/stylesheetimages.h"
#include "tests/support/capturedlog.h"
#include "tests/support/mouseclick.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"
#include "tests/support/xtestclient.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTranslator>

#include <gtest/gtest.h>

#include <atomic>

// Counts the key presses that reach a window.
class KeyPressCounter : public QObject
{
public:
    int presses = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::KeyPress ? 1 : 0;
        // Returning false passes the event on, so counting does not change how the window handles
        // it.
        return false;
    }
};

// Xlib last: its macros clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{

// The warnings logged since the last clear(), each as its message alone.
std::shared_ptr<CapturedLog> &s_log()
{
    // Installed on first use. SetUp() makes that first call, so the log is in place before a test
    // builds its dialog.
    static std::shared_ptr<CapturedLog> log = CapturedLog::install();
    return log;
}

QStringList warnings()
{
    return s_log()->messages(LogLevel::Warn);
}

// Each test starts with no stored shortcuts and an empty log, and plays the user through a second
// X client. The usual order is openCapture(), press(), clickOk(), then a look at stored() or at a
// signal spy.
class DialogShortcutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_other.isOpen());
        for (const char *key :
             {"/other/CastShortcut", "/other/PauseCastShortcut", "/other/MuteShortcut"}) {
            // With nothing stored, the next dialog falls back to Ctrl+E, Ctrl+P and Ctrl+Alt+M. A
            // value left by an earlier test would change what the expectations below start from.
            SettingsFiles::writeKivrun(QLatin1String(key), QString());
        }
        s_log()->clear();
    }
    // The restore test installs a clock source that refers to one of its local variables, so it
    // must not outlive that test.
    void TearDown() override { TickClock::reset(); }

    static QString button(DialogShortcut &dialog, const char *name)
    {
        return dialog.findChild<QPushButton *>(QLatin1String(name))->text();
    }
    // The order is start/stop, pause/resume, mute; the expected lists in the tests follow it.
    static QStringList stored()
    {
        return {DialogShortcut::getCastShortcut(), MainWindowSettings::getPauseCastShortcut(),
                DialogShortcut::getMuteShortcut()};
    }

    // Opens the capture dialog for `buttonName` as a person does, with a
    // click on that button of the shown dialog, and gives it the keyboard.
    void openCapture(DialogShortcut &dialog, const char *buttonName)
    {
        if (!dialog.isVisible()) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        }
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // in the same test may just follow from this one.
        ASSERT_TRUE(clickWithMouse(dialog.findChild<QPushButton *>(QLatin1String(buttonName))));
        DialogGetShorCut *capture = dialog.captureDialog();
        ASSERT_TRUE(capture->isVisible());
        // Without a window manager a re-shown window may miss its first
        // activation: ask until it has the focus.
        ASSERT_TRUE(waitUntil([&] {
            if (QApplication::activeWindow() != capture) {
                capture->activateWindow();
            }
            return QApplication::activeWindow() == capture;
        }));
    }
    // Presses the chord and waits until the capture dialog has read it.
    void press(DialogShortcut &dialog, std::initializer_list<unsigned long> modifiers,
               unsigned long key)
    {
        auto *label = dialog.captureDialog()->findChild<QLabel *>(QStringLiteral("label_result"));
        // Replaces the old result first, because two keys in a row can give the same text, as F5
        // and then Escape both do.
        label->setText(QStringLiteral("?"));
        m_other.chord(modifiers, key);
        m_other.tap(XK_Shift_L); // a marker: changes nothing, arrives last
        // Every key leaves a text of its own in the label ("None" included);
        // the captured flag stays set from an earlier press, so it cannot say
        // that this one has arrived.
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return label->text() != QLatin1String("?");
        }));
    }
    static void clickOk(DialogShortcut &dialog)
    {
        ASSERT_TRUE(clickWithMouse(
            dialog.captureDialog()->findChild<QPushButton *>(QStringLiteral("btn_ok"))));
    }

    // Whether another client can take the combination (it is free).
    bool freeForOthers(unsigned long keysym, unsigned int modifiers)
    {
        // An X error handler is a plain function pointer, so the lambda below cannot capture
        // anything and reports through a static.
        static std::atomic<bool> s_refused;
        s_refused = false;
        // Xlib keeps one error handler for the whole process, so the previous one is saved here
        // and put back before returning.
        auto *previous = XSetErrorHandler([](Display *, XErrorEvent *e) {
            s_refused = s_refused || e->error_code == BadAccess;
            return 0;
        });
        Display *display = m_other.display();
        XGrabKey(display, m_other.code(keysym), modifiers, DefaultRootWindow(display), True,
                 GrabModeAsync, GrabModeAsync);
        // XGrabKey only queues a request. The sync makes the server process it and delivers a
        // BadAccess while the handler above is still installed.
        XSync(display, False);
        // Gives a successful grab back, so that probing a free combination leaves it free. After a
        // refused grab this client holds nothing and the call has no effect.
        XUngrabKey(display, m_other.code(keysym), modifiers, DefaultRootWindow(display));
        XSync(display, False);
        XSetErrorHandler(previous);
        return !s_refused;
    }

    // A client of its own: the server refuses a key grab only when a different client already
    // holds it, so the probe would prove nothing on the connection that made the grab.
    XTestClient m_other;
};

} // namespace

TEST_F(DialogShortcutTest, DefaultsAreShownAndTheThreeHotkeysFire)
{
    DialogShortcut dialog;
    EXPECT_EQ(button(dialog, "btn_start_end"), QStringLiteral("Ctrl+E"));
    EXPECT_EQ(button(dialog, "btn_pause_resume"), QStringLiteral("Ctrl+P"));
    EXPECT_EQ(button(dialog, "btn_mute"), QStringLiteral("Ctrl+Alt+M"));
    QSignalSpy start(&dialog, &DialogShortcut::signal_start_cast);
    QSignalSpy pause(&dialog, &DialogShortcut::signal_pause_cast);
    QSignalSpy mute(&dialog, &DialogShortcut::signal_mute);
    m_other.chord({XK_Control_L}, XK_e);
    m_other.chord({XK_Control_L}, XK_p);
    m_other.chord({XK_Control_L, XK_Alt_L}, XK_m);
    // The mute chord was sent last, so once its signal is here the other two must have come
    // already and can be checked without waiting.
    ASSERT_TRUE(waitUntil([&] { return mute.count() == 1; }));
    EXPECT_EQ(start.count(), 1);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(DialogShortcutTest, TheCaptureDialogReadsLettersWithModifiersAndNoneForOtherKeys)
{
    DialogShortcut dialog;
    openCapture(dialog, "btn_mute");
    // The text lists modifiers as Ctrl, Shift, Alt whatever order they went down in, so Alt, Ctrl
    // and K read Ctrl+Alt+K. Super adds nothing. A letter alone is accepted, while a function key,
    // Escape or a digit gives NONE.
    struct Case {
        std::initializer_list<unsigned long> modifiers;
        unsigned long key;
        const char *text;
    } cases[] = {
        {{XK_Control_L, XK_Shift_L, XK_Alt_L}, XK_k, "Ctrl+Shift+Alt+K"},
        {{XK_Alt_L, XK_Control_L}, XK_k, "Ctrl+Alt+K"},
        {{}, XK_q, "Q"},
        {{XK_Super_L}, XK_q, "Q"},
        {{}, XK_F5, "NONE"},
        {{}, XK_Super_L, "NONE"},
        {{}, XK_Escape, "NONE"},
        {{XK_Control_L}, XK_1, "NONE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        press(dialog, c.modifiers, c.key);
        EXPECT_EQ(dialog.captureDialog()->resultText(), QLatin1String(c.text));
        // NONE counts as captured as well, which is what lets OK store it and so switch an action
        // off.
        EXPECT_TRUE(dialog.captureDialog()->isCaptured());
    }
    // Escape did not close it.
    EXPECT_TRUE(dialog.captureDialog()->isVisible());
}

TEST_F(DialogShortcutTest, ANewCombinationFiresAndFreesTheOld)
{
    DialogShortcut dialog;
    QSignalSpy start(&dialog, &DialogShortcut::signal_start_cast);
    openCapture(dialog, "btn_start_end");
    // Before any key is pressed the capture dialog already holds the action's current combination.
    EXPECT_EQ(dialog.captureDialog()->resultText(), QStringLiteral("Ctrl+E"));
    press(dialog, {XK_Control_L, XK_Shift_L}, XK_k);
    clickOk(dialog);
    EXPECT_FALSE(dialog.captureDialog()->isVisible());
    EXPECT_EQ(stored(), (QStringList{"Ctrl+Shift+K", "Ctrl+P", "Ctrl+Alt+M"}));
    EXPECT_EQ(button(dialog, "btn_start_end"), QStringLiteral("Ctrl+Shift+K"));

    // Checks both halves of the change: the old combination is released and the new one is held,
    // without building the dialog again.
    EXPECT_TRUE(freeForOthers(XK_e, ControlMask));
    EXPECT_FALSE(freeForOthers(XK_k, ControlMask | ShiftMask));
    m_other.chord({XK_Control_L, XK_Shift_L}, XK_k);
    ASSERT_TRUE(waitUntil([&] { return start.count() == 1; }));
}

TEST_F(DialogShortcutTest, NoneLeavesItsActionFreeAndTheOthersWork)
{
    DialogShortcut dialog;
    QSignalSpy start(&dialog, &DialogShortcut::signal_start_cast);
    QSignalSpy mute(&dialog, &DialogShortcut::signal_mute);
    openCapture(dialog, "btn_pause_resume");
    press(dialog, {}, XK_F5);
    clickOk(dialog);
    EXPECT_EQ(stored(), (QStringList{"Ctrl+E", "NONE", "Ctrl+Alt+M"}));
    EXPECT_EQ(button(dialog, "btn_pause_resume"), QStringLiteral("NONE"));
    // Index 1 is pause/resume. An action set to NONE has no hotkey object at all, so callers of
    // hotkey() must expect null.
    EXPECT_EQ(dialog.hotkey(1), nullptr);
    EXPECT_TRUE(freeForOthers(XK_p, ControlMask));
    m_other.chord({XK_Control_L}, XK_e);
    m_other.chord({XK_Control_L, XK_Alt_L}, XK_m);
    ASSERT_TRUE(waitUntil([&] { return start.count() == 1 && mute.count() == 1; }));
}

TEST_F(DialogShortcutTest, ModifiersAloneAndCancelStoreNothing)
{
    DialogShortcut dialog;
    openCapture(dialog, "btn_start_end");
    // press() would wait in vain here, since modifiers on their own leave the label as it is.
    // Counting the key events shows that they arrived and were ignored.
    KeyPressCounter counter;
    dialog.captureDialog()->installEventFilter(&counter);
    m_other.tap(XK_Control_L);
    m_other.chord({XK_Control_L}, XK_Shift_L);
    m_other.tap(XK_Alt_L);
    // Four presses: Control, then Control and Shift from the chord, then Alt.
    ASSERT_TRUE(waitUntil([&] { return counter.presses == 4; }));
    dialog.captureDialog()->removeEventFilter(&counter);
    EXPECT_EQ(dialog.captureDialog()->resultText(), QStringLiteral("Ctrl+E"));
    EXPECT_FALSE(dialog.captureDialog()->isCaptured());
    // OK without a captured key must leave the stored values as they are.
    clickOk(dialog);
    EXPECT_EQ(stored(), (QStringList{"Ctrl+E", "Ctrl+P", "Ctrl+Alt+M"}));

    // A fresh dialog: without a window manager a re-shown window may not get
    // the focus back.
    DialogShortcut second;
    openCapture(second, "btn_start_end");
    press(second, {XK_Control_L}, XK_j);
    ASSERT_TRUE(clickWithMouse(
        second.captureDialog()->findChild<QPushButton *>(QStringLiteral("btn_cancel"))));
    EXPECT_FALSE(second.captureDialog()->isVisible());
    EXPECT_EQ(stored(), (QStringList{"Ctrl+E", "Ctrl+P", "Ctrl+Alt+M"}));
    // Opening again forgets the key pressed before Cancel.
    ASSERT_TRUE(clickWithMouse(second.findChild<QPushButton *>(QStringLiteral("btn_start_end"))));
    EXPECT_FALSE(second.captureDialog()->isCaptured());
    // Had the Ctrl+J from before Cancel survived the reopening, this OK would store it.
    clickOk(second);
    EXPECT_EQ(DialogShortcut::getCastShortcut(), QStringLiteral("Ctrl+E"));
}

TEST_F(DialogShortcutTest, ACombinationHeldElsewhereWarnsAndTheRestWork)
{
    Display *display = m_other.display();
    // Takes the default mute combination before the dialog exists, so that the dialog's own
    // registration fails. Mod1Mask stands for Alt here.
    XGrabKey(display, m_other.code(XK_m), ControlMask | Mod1Mask, DefaultRootWindow(display), True,
             GrabModeAsync, GrabModeAsync);
    // Without the sync the grab could still sit in this client's buffer when the dialog registers,
    // and the dialog would win.
    XSync(display, False);
    {
        DialogShortcut dialog;
        EXPECT_TRUE(
            warnings().contains(QStringLiteral("QxtGlobalShortcut failed to register: Ctrl+Alt+M")))
            << warnings().join('\n').toStdString();
        // The button keeps showing the stored combination although registering it failed.
        EXPECT_EQ(button(dialog, "btn_mute"), QStringLiteral("Ctrl+Alt+M"));
        QSignalSpy start(&dialog, &DialogShortcut::signal_start_cast);
        QSignalSpy pause(&dialog, &DialogShortcut::signal_pause_cast);
        m_other.chord({XK_Control_L}, XK_e);
        m_other.chord({XK_Control_L}, XK_p);
        ASSERT_TRUE(waitUntil([&] { return start.count() == 1 && pause.count() == 1; }));
    }
    // Released only after the dialog is gone. The tests share one X server, so a grab left behind
    // would make the mute hotkey fail in later ones.
    XUngrabKey(display, m_other.code(XK_m), ControlMask | Mod1Mask, DefaultRootWindow(display));
    XSync(display, False);
}

TEST_F(DialogShortcutTest, OneCombinationForTwoActionsGivesOneSignal)
{
    // Stored before the dialog is built, because the constructor registers whatever the settings
    // hold.
    DialogShortcut::setPauseCastShortcut(QStringLiteral("Ctrl+E"));
    DialogShortcut dialog;
    QSignalSpy start(&dialog, &DialogShortcut::signal_start_cast);
    QSignalSpy pause(&dialog, &DialogShortcut::signal_pause_cast);
    QSignalSpy mute(&dialog, &DialogShortcut::signal_mute);
    m_other.chord({XK_Control_L}, XK_e);
    m_other.chord({XK_Control_L, XK_Alt_L}, XK_m); // the marker
    ASSERT_TRUE(waitUntil([&] { return mute.count() == 1; }));
    // Which action gets the key is left open. The sum rules out both a lost press and one that
    // fires twice.
    EXPECT_EQ(start.count() + pause.count(), 1);
}

TEST_F(DialogShortcutTest, AShortClickOnRestoreRestoresTheDefaultsAndAHeldOneNothing)
{
    DialogShortcut::setCastShortcut(QStringLiteral("Ctrl+Shift+Y"));
    DialogShortcut::setPauseCastShortcut(QStringLiteral("NONE"));
    DialogShortcut::setMuteShortcut(QStringLiteral("Alt+U"));
    DialogShortcut dialog;
    auto *label = dialog.findChild<ClickableLabel *>(QStringLiteral("label_to_default"));
    ASSERT_TRUE(label);
    // This is 256 before the 32-bit counter wraps. The first click is pressed here and released at
    // 44, and the unsigned difference is still 300.
    uint32_t now = 0xFFFFFF00u; // across the wrap
    TickClock::setSource([&] { return now; });
    // The hold time comes from moving the fake clock between the two events, so the limit can be
    // tested to the millisecond without real waiting.
    auto click = [&](uint32_t heldMs, Qt::MouseButton which) {
        QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(2, 2), which, which, {});
        QApplication::sendEvent(label, &pressEvent);
        now += heldMs;
        QMouseEvent releaseEvent(QEvent::MouseButtonRelease, QPointF(2, 2), which, {}, {});
        QApplication::sendEvent(label, &releaseEvent);
    };
    // The limit is exclusive: 300 ms is already a long press, while 299 ms below still restores.
    // The right click is short enough, so only its button can be the reason that nothing happens.
    click(300, Qt::LeftButton);
    click(10, Qt::RightButton);
    EXPECT_EQ(stored(), (QStringList{"Ctrl+Shift+Y", "NONE", "Alt+U"}));
    click(299, Qt::LeftButton);
    EXPECT_EQ(stored(), (QStringList{"Ctrl+E", "Ctrl+P", "Ctrl+Alt+M"}));
    EXPECT_EQ(button(dialog, "btn_pause_resume"), QStringLiteral("Ctrl+P"));
    // Restoring also acts on the live grabs: the replaced Ctrl+Shift+Y is released, and pause,
    // which was NONE and had no hotkey, fires again below.
    EXPECT_TRUE(freeForOthers(XK_y, ControlMask | ShiftMask));

    QSignalSpy pause(&dialog, &DialogShortcut::signal_pause_cast);
    m_other.chord({XK_Control_L}, XK_p);
    ASSERT_TRUE(waitUntil([&] { return pause.count() == 1; }));
}

TEST_F(DialogShortcutTest, InEnglishTheKeysReadAsTextsAndNoneStillStoresNONE)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/lang/en.qm")));
    // Installed before the dialog is built and removed after it is gone, so the whole life of the
    // dialog is in English.
    QApplication::installTranslator(&english);
    {
        DialogShortcut dialog;
        const std::pair<const char *, const char *> texts[] = {
            {"label_title", "Shortcut Settings"},
            {"label_start_stop", "Start/Stop Sharing"},
            {"label_pause_resume", "Pause/Resume Sharing"},
            {"label_mute", "Mute"},
            {"label_to_default", "Restore to Defaults"},
        };
        for (const auto &text : texts) {
            EXPECT_EQ(dialog.findChild<QLabel *>(QLatin1String(text.first))->text(),
                      QLatin1String(text.second));
        }
        EXPECT_EQ(button(dialog, "btn_OK"), QStringLiteral("OK"));
        // Named by what they are for, as a screen reader reads them.
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shortcut Settings"));
        DialogGetShorCut *capture = dialog.captureDialog();
        EXPECT_EQ(capture->windowTitle(), QStringLiteral("Press keys to set a new shortcut"));
        EXPECT_EQ(capture->findChild<QLabel *>(QStringLiteral("label_tip"))->text(),
                  QStringLiteral("Press keys to set a new shortcut"));
        EXPECT_EQ(capture->findChild<QPushButton *>(QStringLiteral("btn_cancel"))->text(),
                  QStringLiteral("Cancel"));

        // The shown "None" is stored as the literal "NONE", and a shown "None"
        // taken again without a key press stores nothing new.
        openCapture(dialog, "btn_mute");
        press(dialog, {}, XK_F5);
        // Only the label is translated; resultText() and the settings keep the literal NONE.
        EXPECT_EQ(capture->findChild<QLabel *>(QStringLiteral("label_result"))->text(),
                  QStringLiteral("None"));
        clickOk(dialog);
        EXPECT_EQ(stored(), (QStringList{"Ctrl+E", "Ctrl+P", "NONE"}));
        EXPECT_EQ(button(dialog, "btn_mute"), QStringLiteral("None"));
        // Reopened without a key press, so the OK below must not write the translated word into
        // the settings.
        ASSERT_TRUE(clickWithMouse(dialog.findChild<QPushButton *>(QStringLiteral("btn_mute"))));
        EXPECT_EQ(capture->resultText(), QStringLiteral("NONE"));
        clickOk(dialog);
        EXPECT_EQ(stored(), (QStringList{"Ctrl+E", "Ctrl+P", "NONE"}));

        // The close mark's picture is there.
        const QSet<QString> pictures = styleSheetImages(dialog);
        // Without this an empty set would let the loop below pass while checking nothing.
        EXPECT_FALSE(pictures.isEmpty());
        for (const QString &path : pictures) {
            EXPECT_TRUE(isDrawnPicture(path)) << qPrintable(path);
        }
    }
    QApplication::removeTranslator(&english);
}

TEST_F(DialogShortcutTest, SizesFollowTheLongerScreenSide)
{
    // The second screen is the first turned on its side and must give the same sizes. The sizes
    // are not simply proportional: from 1920 to 3840 the dialog's width goes from 370 to 711, not
    // to 740.
    struct Case {
        QRect screen;
        QSize dialog;
        QSize capture;
    } cases[] = {
        {{0, 0, 1920, 1080}, {370, 430}, {314, 197}},
        {{0, 0, 1080, 1920}, {370, 430}, {314, 197}},
        {{0, 0, 3840, 2160}, {711, 829}, {596, 366}},
    };
    for (const Case &c : cases) {
        // Set before the dialog is built, since its size is read without ever showing it.
        ScreenMetrics::setOverride(c.screen);
        DialogShortcut dialog;
        EXPECT_EQ(dialog.size(), c.dialog);
        EXPECT_EQ(dialog.captureDialog()->size(), c.capture);
    }
    // The override applies to the whole process, so it must go before the pictures below and the
    // next test.
    ScreenMetrics::clearOverride();
    // Both results are 15 percent of the argument.
    EXPECT_EQ(DialogGetShorCut::designWidth(1960), 294);
    EXPECT_EQ(DialogGetShorCut::designWidth(2000), 300);

    // Pictures of both dialogs, to be looked at.
    const QString dir = qEnvironmentVariable("KIVRUN_PICTURE_DIR");
    // Runs only when the variable names a directory, which is created if needed. The pictures are
    // not compared with anything, yet the helpers inside can still fail the test.
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        DialogShortcut dialog;
        dialog.move(100, 100);
        dialog.show();
        openCapture(dialog, "btn_mute");
        press(dialog, {XK_Control_L, XK_Alt_L}, XK_k);
        // The first dialog starts at x 100 and is 370 wide on a 1920 screen, so from 600 on the
        // two do not overlap in the picture of the whole screen.
        dialog.captureDialog()->move(600, 150);
        // Lets the move and any pending repaint happen before the pictures are taken.
        QApplication::processEvents();
        dialog.grab().save(dir + QStringLiteral("/dialogshortcut.png"));
        dialog.captureDialog()->grab().save(dir + QStringLiteral("/dialoggetshorcut.png"));
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/screen.png"));
    }
}

// The action rows' texts and key buttons keep clear of the card's edges, on
// a small screen and on a large one.
TEST_F(DialogShortcutTest, TheRowsKeepAMarginInsideTheCard)
{
    for (const QRect screen : {QRect(0, 0, 1366, 768), QRect(0, 0, 3840, 2160)}) {
        ScreenMetrics::setOverride(screen);
        DialogShortcut dialog;
        dialog.show();
        // Positions are read only once the window is up, since Qt applies pending layouts when it
        // is shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto *card = dialog.findChild<QWidget *>(QStringLiteral("widget_main"));
        ASSERT_NE(card, nullptr);
        // Scales with the card: a width of 350 asks for 20, one of 691 for 39. Multiplying first
        // matters, because 20 / 350 in integers is 0.
        const int margin = card->width() * 20 / 350;
        for (const char *name : {"label_start_stop", "label_pause_resume", "label_mute",
                                 "btn_start_end", "btn_pause_resume", "btn_mute"}) {
            auto *item = dialog.findChild<QWidget *>(QLatin1String(name));
            ASSERT_NE(item, nullptr) << name;
            // Maps the item into the card's coordinates, which works at any depth of nesting; its
            // own geometry would be relative to its direct parent.
            const QRect inCard(item->mapTo(card, QPoint(0, 0)), item->size());
            EXPECT_GE(inCard.left(), margin - 1) << name << " at " << screen.width();
            // QRect::right() is the last pixel inside, left + width - 1, so this allows one pixel
            // less than the full margin, just as the margin - 1 does on the left.
            EXPECT_LE(inCard.right(), card->width() - margin) << name << " at " << screen.width();
        }
        dialog.hide();
    }
    ScreenMetrics::clearOverride();
}

// The tests grab keys on the root window and send real key presses, so they need an X server that
// nobody else is using. The 1920x1080 size also underlies the positions chosen for the pictures.
int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
