// The window as a screen reader hears it: what reaches the accessibility
// bus (AT-SPI) while real keys go to the window through the X server. On/off
// items are read checked or not, a picked tab selected; a pause, a resume
// and a stop are heard with their text; a notice with its message; and the
// keyboard is back in the main window after a stop under a window manager
// that guards the focus (metacity).

#include "tests/mainwindow/screenreadercasting.h"

#include "connection/connectserverhelper.h"
#include "core/castsettings.h"
#include "prompts/dialogpassword.h"
#include "tests/support/atspilistener.h"
#include "tests/support/orcascreenreader.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/xtestclient.h"
#include "uikit/announcement.h"
#include "uikit/tabchoosewidget.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <iostream>

// Xlib last: its macros clash with Qt names.
#include <X11/keysym.h>

namespace
{

class ScreenReaderTest : public ScreenReaderCasting
{
protected:
    void TearDown() override
    {
        ScreenReaderCasting::TearDown();
        manager.stop();
    }

    // The window connected and shown, with the keyboard: true once the
    // screen reader heard the focus on the connected page's first control.
    bool connectForKeys()
    {
        connectFree();
        if (HasFatalFailure()) {
            return false;
        }
        window->activateWindow();
        return heardFocusOn(QStringLiteral("Share your screen to the panel"));
    }
    // Where the screen reader last heard the focus go, once it has caught up.
    const AtSpiEvent *heardFocus()
    {
        listener.settle();
        return listener.lastFocus();
    }
    // Tab pressed until the screen reader hears the focus on a tab that is
    // not the picked one; its name.
    QString tabToUnpickedTab()
    {
        for (int i = 0; i < 25; ++i) {
            keys.tap(XK_Tab);
            listener.settle();
            const AtSpiEvent *focus = heardFocus();
            if (focus && focus->role == QLatin1String("page tab") && !focus->has("selected")) {
                return focus->name;
            }
        }
        ADD_FAILURE() << "Tab never reached a tab that is not picked";
        return QString();
    }
    // What a screen reader hears of a told change: a notification shown
    // with the text as its name.
    std::unique_ptr<AtSpiEvent> heardNotice(const QString &text, int ms = 10000)
    {
        return listener.waitFor(
            [&](const AtSpiEvent &e) {
                return e.type == QLatin1String("object:state-changed:showing") && e.detail1 == 1 &&
                       e.role == QLatin1String("notification") && e.name == text;
            },
            ms);
    }
    // The bar given the keyboard and its focus on `item`.
    bool barFocusOn(const QString &item) { return giveBarTheKeyboard() && tabTo(item); }

    PrivateWindowManager manager;
};

} // namespace

// Share Audio on the select page is a check box: Space reads it checked,
// again not checked, on the focused item. A tab that is not picked, Space
// on it: it reads selected, in the tab list.
TEST_F(ScreenReaderTest, ShareAudioReadsCheckedAndAPickedTabSelected)
{
    ASSERT_TRUE(connectForKeys());
    keys.tap(XK_space);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_select; }));
    ASSERT_TRUE(tabTo(QStringLiteral("Share Audio")));
    const bool wasOn = form().actionShareAudioButton_2->isChecked();
    for (const bool on : {!wasOn, wasOn}) {
        listenFromHere();
        keys.tap(XK_space);
        const std::unique_ptr<AtSpiEvent> checked = listener.waitFor([](const AtSpiEvent &e) {
            return e.type == QLatin1String("object:state-changed:checked");
        });
        ASSERT_NE(checked, nullptr) << "Space on Share Audio told no checked state";
        EXPECT_EQ(checked->role, QStringLiteral("check box"));
        EXPECT_EQ(checked->name, QStringLiteral("Share Audio"));
        EXPECT_TRUE(checked->focused);
        EXPECT_EQ(checked->detail1, on ? 1 : 0);
        EXPECT_EQ(checked->has("checked"), on);
    }

    // Another program's window, for the Window tab's list.
    const auto others = showWindows({"Alpha report"}, QPoint(1200, 80), 320, QSize(400, 250));
    ASSERT_TRUE(waitUntilExposed(others));
    const QString tab = tabToUnpickedTab();
    ASSERT_FALSE(tab.isEmpty());
    listenFromHere();
    keys.tap(XK_space);
    const std::unique_ptr<AtSpiEvent> selected = listener.waitFor([](const AtSpiEvent &e) {
        return e.type == QLatin1String("object:state-changed:selected") && e.detail1 == 1;
    });
    ASSERT_NE(selected, nullptr) << "Space on the tab told no selected state";
    EXPECT_EQ(selected->name, tab);
    EXPECT_EQ(selected->role, QStringLiteral("page tab"));
    EXPECT_EQ(selected->parentRole, QStringLiteral("page tab list"));
    EXPECT_TRUE(selected->focused);
    EXPECT_TRUE(selected->has("selected"));
    // The list the tab filled is not said to have the focus: the keyboard
    // stays on the tab.
    listener.settle();
    for (const AtSpiEvent &e : listener.events()) {
        EXPECT_FALSE(isFocus(e) && e.name != tab) << e.toString().toStdString();
    }
}

// Space on the bar's Pause, again on it (now Paused), then on Stop: each
// change is heard with its text while the bar has the keyboard, and cleared
// after; the stop brings the main window back, the focus heard in it.
TEST_F(ScreenReaderTest, PauseResumeAndStopAreHeardWithTheirText)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(connectForKeys());
    ASSERT_TRUE(castByKeys());
    desktop_rtsp *cast = window->castingSession();
    ASSERT_NE(cast, nullptr);

    ASSERT_TRUE(barFocusOn(QStringLiteral("Pause")));
    // While it casts, only the clock changes its name each second.
    listenFromHere();
    waitServingScreenReader([] { return false; }, 2500);
    int renames = 0;
    for (const AtSpiEvent &e : listener.events()) {
        if (e.type == QLatin1String("object:property-change:accessible-name")) {
            ++renames;
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(e.name).hasMatch())
                << e.toString().toStdString();
        }
    }
    EXPECT_GT(renames, 0) << "the clock told no change";
    listenFromHere();
    keys.tap(XK_space);
    EXPECT_NE(heardNotice(QStringLiteral("Sharing paused")), nullptr);
    ASSERT_TRUE(waitServingScreenReader([&] { return cast->isMirrorPaused(); }));

    ASSERT_TRUE(barFocusOn(QStringLiteral("Paused")));
    listenFromHere();
    keys.tap(XK_space);
    EXPECT_NE(heardNotice(QStringLiteral("Sharing resumed")), nullptr)
        << listener.transcript().toStdString();
    ASSERT_TRUE(waitServingScreenReader([&] { return !cast->isMirrorPaused(); }));

    ASSERT_TRUE(barFocusOn(QStringLiteral("Stop")));
    listenFromHere();
    keys.tap(XK_space);
    EXPECT_NE(heardNotice(QStringLiteral("Sharing stopped")), nullptr);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_connected; }));
    EXPECT_TRUE(heardFocusOn(QStringLiteral("Share your screen to the panel")));

    // Told once: nothing stale is read on a later visit.
    EXPECT_TRUE(waitServingScreenReader(
        [&] {
            return QAccessible::queryAccessibleInterface(window.get())
                ->text(QAccessible::Description)
                .isEmpty();
        },
        Announcement::kClearMs + 5000));
}

// A first start: the rename dialog comes up over the window; once Escape
// closes it, the keyboard is in the main window even with no window
// manager to hand it back, and the screen reader hears the focus there.
TEST_F(ScreenReaderTest, TheFirstStartDialogGivesTheKeyboardToTheWindow)
{
    CastSettings::setClientName(QString());
    build();
    window->show();
    QWidget *rename = nullptr;
    ASSERT_TRUE(waitServingScreenReader([&] {
        rename = QApplication::activeWindow();
        return rename && rename != window.get() && rename->isVisible();
    })) << "the rename dialog did not come up with the keyboard";
    listenFromHere();
    keys.tap(XK_Escape);
    ASSERT_TRUE(waitServingScreenReader([&] { return !rename->isVisible(); }));
    EXPECT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }));
    const std::unique_ptr<AtSpiEvent> focus = listener.waitFor(isFocus);
    ASSERT_NE(focus, nullptr) << "no focus was heard after the dialog closed";
    EXPECT_EQ(focus->name, QStringLiteral("Search by IP or PIN"));
}

// A notice through the window: the dialog is named by its message and its
// focused OK carries the message, so both are heard as it comes up.
TEST_F(ScreenReaderTest, ANoticeIsHeardWithItsMessage)
{
    ASSERT_TRUE(connectForKeys());
    listenFromHere();
    window->showMessage(QString(), QStringLiteral("Request timeout!"));
    const std::unique_ptr<AtSpiEvent> ok = listener.waitFor(
        [](const AtSpiEvent &e) { return isFocus(e) && e.name == QLatin1String("OK"); });
    ASSERT_NE(ok, nullptr) << "the notice's OK never took the focus";
    EXPECT_EQ(ok->description, QStringLiteral("Request timeout!"));
    EXPECT_EQ(ok->role, QStringLiteral("push button"));
    const QList<AtSpiEvent> events = listener.events();
    const bool dialogNamed = std::any_of(events.begin(), events.end(), [](const AtSpiEvent &e) {
        return e.type == QLatin1String("window:activate") &&
               e.name == QLatin1String("Request timeout!");
    });
    EXPECT_TRUE(dialogNamed) << "no window named by the message came up";
    keys.tap(XK_space);
    EXPECT_TRUE(waitServingScreenReader([this] { return shownMessage().isEmpty(); }));
}

// Under metacity, which turns down an activation older than what the
// person last did elsewhere: another program's window has the keyboard
// while the cast runs; after a stop from the bar the main window has it,
// and the screen reader hears the focus there.
TEST_F(ScreenReaderTest, TheKeyboardIsInTheMainWindowAfterAStopUnderMetacity)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QString why;
    ASSERT_TRUE(manager.start(PrivateWindowManager::Kind::Metacity, &why)) << why.toStdString();
    ASSERT_TRUE(connectForKeys());
    ASSERT_TRUE(castByKeys());
    ASSERT_TRUE(waitServingScreenReader([this] { return window->mirrorBar()->isVisible(); }));

    // Another window, clicked with the real pointer, takes the keyboard.
    const auto others = showWindows({"Alpha report"}, QPoint(1200, 80), 320, QSize(400, 250));
    ASSERT_TRUE(waitUntilExposed(others));
    QWidget *other = others.front().get();
    const QPoint centre = other->mapToGlobal(other->rect().center());
    keys.moveTo(centre.x(), centre.y());
    keys.click(1);
    ASSERT_TRUE(waitServingScreenReader([other] { return other->isActiveWindow(); }));

    ASSERT_TRUE(barFocusOn(QStringLiteral("Stop")));
    listenFromHere();
    keys.tap(XK_space);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_connected; }));
    EXPECT_TRUE(waitServingScreenReader([this] { return window->isActiveWindow(); }))
        << "active: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString()
                                         : std::string("none"));
    EXPECT_TRUE(heardFocusOn(QStringLiteral("Share your screen to the panel")));
}

// Orca itself, on the test's X server and accessibility bus, says what
// the main road changes, each raised as a person meets it: Share Audio
// checked and not checked, a picked tab selected, a pause with its text, a
// request the receiver let time out with its notice, and a password the
// receiver refused with its reason. Orca and whatever it starts end with
// the case; a failure shows the end of Orca's log.
TEST_F(ScreenReaderTest, OrcaSaysTheMainRoad)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (!QFile::exists(QStringLiteral("/usr/bin/orca"))) {
        KIVRUN_SKIP_UNLESS_CI("Orca is not installed (scripts/install-deps.sh installs it)");
    }
    OrcaScreenReader orca;
    const auto report = qScopeGuard([&] {
        if (HasFailure()) {
            std::cerr << "the end of Orca's log:\n" << orca.logTail().toStdString() << '\n';
        }
    });
    QString why;
    ASSERT_TRUE(orca.start(&why)) << why.toStdString();
    ASSERT_TRUE(connectForKeys());
    keys.tap(XK_space);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_select; }));

    // Both ways, each utterance whole: "checked" is not met by "not checked".
    // A loaded machine may hold the key long enough for Orca to take the
    // focus afresh; it then says the box's whole phrase with its new state.
    ASSERT_TRUE(tabTo(QStringLiteral("Share Audio")));
    const bool wasOn = form().actionShareAudioButton_2->isChecked();
    for (const bool on : {!wasOn, wasOn}) {
        orca.markHere();
        keys.tap(XK_space);
        const QString expected = on ? QStringLiteral("checked") : QStringLiteral("not checked");
        EXPECT_TRUE(orca.waitToSayOneOf(
            {expected, QStringLiteral("Share Audio check box %1.").arg(expected)}))
            << expected.toStdString() << " not said; said:\n"
            << orca.saidSinceMark().toStdString();
        listener.settle();
    }

    const QString tab = tabToUnpickedTab();
    ASSERT_FALSE(tab.isEmpty());
    orca.markHere();
    keys.tap(XK_space);
    EXPECT_TRUE(orca.waitToSayExactly(QStringLiteral("selected")))
        << orca.saidSinceMark().toStdString();
    listener.settle();

    // Into a cast by keys from the select page.
    window->activateWindow();
    listener.settle();
    ASSERT_TRUE(tabTo(QStringLiteral("Start Sharing")));
    keys.tap(XK_Return);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_live_preview; }));
    ASSERT_TRUE(barFocusOn(QStringLiteral("Pause")));
    orca.markHere();
    keys.tap(XK_space);
    EXPECT_TRUE(orca.waitToSayExactly(QStringLiteral("notification Sharing paused.")))
        << orca.saidSinceMark().toStdString();
    ASSERT_TRUE(barFocusOn(QStringLiteral("Stop")));
    keys.tap(XK_space);
    ASSERT_TRUE(waitServingScreenReader([this] { return page() == form().page_connected; }));
    listener.settle();

    // The receiver now wants to grant each cast, and nobody there answers
    // in time: the share card asks, the receiver says the request timed out.
    receiver.moderator().pushLine(R"({"castMode":2})");
    ASSERT_TRUE(waitServingScreenReader(
        [this] { return window->receiverState().castMode == CastMode::NeedsPermission; }));
    window->activateWindow();
    ASSERT_TRUE(tabTo(QStringLiteral("Share your screen to the panel")));
    const int linesBefore = receiver.moderator().lines().size();
    keys.tap(XK_space);
    ASSERT_TRUE(waitServingScreenReader([&] {
        const QList<QByteArray> lines = receiver.moderator().lines();
        return std::any_of(lines.begin() + qMin(linesBefore, lines.size()), lines.end(),
                           [](const QByteArray &line) { return line.contains("requestCast"); });
    })) << "the share card asked the receiver nothing";
    orca.markHere();
    receiver.moderator().pushLine(R"({"replyCastRequest":2})");
    EXPECT_TRUE(orca.waitToSayExactly(QStringLiteral("Request timeout! dialog.")))
        << orca.saidSinceMark().toStdString();
    keys.tap(XK_space);
    EXPECT_TRUE(waitServingScreenReader([this] { return shownMessage().isEmpty(); }));
    listener.settle();

    // The receiver asks for a password from now on; the person types its
    // address and a wrong password, and it refuses.
    window->disconnectServer();
    FakeReceiver::Options asks = receiver.options();
    asks.password = true;
    receiver.setOptions(asks);
    receiver.textChannel().setAcceptedPasswords({QStringLiteral("RIGHT1")});
    ConnectServerHelper::instance()->resetConnectFailedCount();
    QLineEdit *address = nullptr;
    ASSERT_TRUE(waitServingScreenReader([&] {
        for (QLineEdit *edit :
             page()->findChildren<QLineEdit *>(QStringLiteral("lineEdit_pincode"))) {
            address = edit->isVisible() ? edit : address;
        }
        return address != nullptr;
    })) << "no address field after the disconnect";
    const QPoint field = address->mapToGlobal(address->rect().center());
    keys.moveTo(field.x(), field.y());
    keys.click(1);
    ASSERT_TRUE(waitServingScreenReader([&] { return address->hasFocus(); }));
    for (const QChar c : receiver.ip()) {
        keys.tap(c == QLatin1Char('.') ? XK_period : XK_0 + (c.unicode() - '0'));
    }
    ASSERT_TRUE(waitServingScreenReader([&] { return address->text() == receiver.ip(); }))
        << address->text().toStdString();

    // Said as the focused button's description, once the button is named.
    const QString reason = QStringLiteral("Incorrect input or not connected to the same network.");
    DialogPassword &prompt = window->passwordDialog();
    // The prompt runs a loop of its own: what the person does there is
    // driven from inside it, and it is given up after a bound that only
    // matters when a step never comes.
    enum class Step { Prompted, Refused, Heard } step = Step::Prompted;
    QTimer person;
    person.setInterval(50);
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (step == Step::Prompted && QApplication::activeWindow() == &prompt &&
            qobject_cast<QLineEdit *>(prompt.focusWidget())) {
            step = Step::Refused;
            orca.markHere();
            for (const unsigned long key : {XK_w, XK_r, XK_o, XK_n, XK_g}) {
                keys.tap(key);
            }
            keys.tap(XK_Return);
        } else if (step == Step::Refused &&
                   orca.saidSinceMark().split(QLatin1Char('\n')).contains(reason)) {
            step = Step::Heard;
            keys.tap(XK_Escape);
        }
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &prompt, &QDialog::reject);
    person.start();
    giveUp.start(30000);
    keys.tap(XK_Return);
    EXPECT_TRUE(
        waitServingScreenReader([&] { return step == Step::Heard && !prompt.isVisible(); }, 40000))
        << "the refused password was not said with its reason; said:\n"
        << orca.saidSinceMark().toStdString();
    person.stop();
    giveUp.stop();
    ConnectServerHelper::instance()->resetConnectFailedCount();
    const QList<FakeTextRequest> asked = receiver.textChannel().requests();
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const FakeTextRequest &r) {
        return r.command == "CHECKPASSWORD" && r.arguments.contains("WRONG");
    })) << "the receiver was never asked to check the typed password";

    orca.stop();
    EXPECT_EQ(orca.leftBehind(), QStringList()) << "Orca left these running";
}
