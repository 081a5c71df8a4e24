// The window walked as a keyboard-only screen-reader user walks it: keys
// typed through XTest on the private X server, so that the server and the
// window manager route them as a person's (a key the server hands to another
// window fails the walk), the focused control read from the accessible
// tree. Each page's Tab cycle
// reaches every control a click presses, in reading order, each showing its focus mark; Space and
// Return press what has the focus as a click does, the arrows move along the share-mode tabs; each
// page shown and the rename dialog's end put the focus on the page's first control; a cast's pause,
// resume and stop are told.

#include "tests/mainwindow/castingfixture.h"
#include "tests/mainwindow/screenpicture.h"

#include "core/castsettings.h"
#include "discovery/deviceswidget.h"
#include "discovery/discovereddevice.h"
#include "tests/support/accessibletree.h"
#include "tests/support/activescreenreader.h"
#include "tests/support/keyboardwalk.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/skipunlessci.h"
#include "uikit/focusmark.h"

#include <gtest/gtest-spi.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <string>
#include <utility>

// Xlib last: its macros clash with Qt names.
#include "tests/support/programwindow.h"

#include <X11/keysym.h>

// The select page's tabs read by name in a failure's message.
static void PrintTo(SourceTab tab, std::ostream *out)
{
    static const char *const names[] = {"None", "Window", "Display", "Extend"};
    const int at = int(tab) + 1;
    *out << (at >= 0 && at < 4 ? names[at] : "unknown");
}

namespace
{

QWidget *tabOf(SelectTabItemWidget *tabs, SourceTab tab)
{
    return tabs->tabWidget(int(tab));
}

// What assistive technology was told, recorded beside the platform's own
// bridge.
struct ToldEvent {
    QObject *object;
    QAccessible::Event type;
    QAccessible::State changed;
};
QList<ToldEvent> s_told;
QAccessible::UpdateHandler s_bridge = nullptr;

void recordEvent(QAccessibleEvent *event)
{
    QAccessible::State changed;
    if (event->type() == QAccessible::StateChanged) {
        changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
    }
    s_told.append({event->object(), event->type(), changed});
    if (s_bridge) {
        s_bridge(event);
    }
}

// One suite name per desktop, so that ctest keeps the programs' cases apart.
#ifndef KIVRUN_KEYBOARD_WALK_SUITE
#define KIVRUN_KEYBOARD_WALK_SUITE KeyboardWalkTest
#endif

class KIVRUN_KEYBOARD_WALK_SUITE : public CastingFixture
{
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            KIVRUN_SKIP_UNLESS_CI("needs the private X server");
        }
        keys = std::make_unique<KeyboardWalk>();
        ASSERT_TRUE(keys->isOpen());
        QString why;
        ASSERT_TRUE(PrivateWindowManager::startNamedInEnvironment(&why)) << why.toStdString();
        screenReader = std::make_unique<ActiveScreenReader>();
        ASSERT_TRUE(QAccessible::isActive());
        others = showWindows({"Alpha report"}, QPoint(1200, 80), 320, QSize(400, 250));
        ASSERT_TRUE(waitUntilExposed(others));
        s_told.clear();
        s_bridge = QAccessible::installUpdateHandler(recordEvent);
    }
    void TearDown() override
    {
        QAccessible::installUpdateHandler(s_bridge);
        s_bridge = nullptr;
        CastingFixture::TearDown();
        screenReader.reset();
        others.clear();
        keys.reset();
    }

    // Brought to the keyboard as a person brings it (see the kit), with
    // the other program's window to click on and back where it must.
    bool activate(QWidget *top)
    {
        return keys->activate(top, others.empty() ? nullptr : others.front().get());
    }
    static QAccessibleInterface *focused(QWidget *top) { return KeyboardWalk::focused(top); }
    static QString focusedName(QWidget *top) { return KeyboardWalk::focusedName(top); }
    bool focusLandsOn(QWidget *top, const QString &name) { return keys->focusLandsOn(top, name); }
    bool tabTo(QWidget *top, const QString &name) { return keys->tabTo(top, name); }
    // One key typed through the X server while the window whose control has
    // the focus holds the keyboard; true once that window took it and the
    // focus moved (or `moves` is false).
    bool tap(unsigned long key, bool moves = true)
    {
        QWidget *before = QApplication::focusWidget();
        QWidget *top = before ? before->window() : QApplication::activeWindow();
        if (!top) {
            ADD_FAILURE() << "no window has the keyboard";
            return false;
        }
        if (!keys->tap(key, top)) {
            return false;
        }
        return !moves || waitUntil([before] { return QApplication::focusWidget() != before; });
    }
    // Tab from the focus until it comes back: the names the tree reads on
    // the way. Every control met but a text field or a list shows its
    // focus mark while it has the focus.
    QStringList tabCycle(QWidget *top)
    {
        QStringList names;
        QWidget *start = QApplication::focusWidget();
        if (!start) {
            ADD_FAILURE() << "nothing has the focus";
            return names;
        }
        for (int i = 0; i < 40; ++i) {
            QWidget *now = QApplication::focusWidget();
            const QString name = focusedName(top);
            names << (name.isEmpty() ? QLatin1Char('#') + now->objectName() : name);
            const bool ownMark = qobject_cast<QLineEdit *>(now) || qobject_cast<QListWidget *>(now);
            EXPECT_TRUE(ownMark || FocusMark::shownMark(now))
                << "no focus mark on " << names.last().toStdString();
            if (!tap(XK_Tab)) {
                ADD_FAILURE() << "Tab did not move on from " << names.last().toStdString();
                return names;
            }
            if (QApplication::focusWidget() == start) {
                return names;
            }
        }
        ADD_FAILURE() << "Tab never came back: " << names.join(" > ").toStdString();
        return names;
    }
    // The whole private screen as a person sees it now, kept as an artefact
    // to look at the focus mark on it.
    void screenshot(const char *name)
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        const QString manager = qEnvironmentVariable("KIVRUN_TEST_WM");
        saveScreenPicture(QStringLiteral("keyboard_%1%2")
                              .arg(QLatin1String(name),
                                   manager.isEmpty() ? QString() : QLatin1Char('_') + manager));
    }
    bool told(QObject *object, QAccessible::Event type) const
    {

        for (const ToldEvent &event : s_told) {
            if (event.object == object && event.type == type) {
                return true;
            }
        }
        return false;
    }
    // A state change told for `object` whose changed states `has` picks.
    template <typename Pick> bool toldState(QObject *object, Pick has) const
    {
        for (const ToldEvent &event : s_told) {
            if (event.object == object && event.type == QAccessible::StateChanged &&
                has(event.changed)) {
                return true;
            }
        }
        return false;
    }
    QString description(QWidget *widget)
    {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
    }
    // Connected, shown and holding the keyboard.
    void connectForKeys()
    {
        ASSERT_NO_FATAL_FAILURE(connectFree());
        ASSERT_TRUE(activate(window.get()));
    }
    // The cast started from the select page by the keyboard alone, the
    // window then brought back from its minimized state.
    void castByKeys()
    {
        ASSERT_TRUE(focusLandsOn(window.get(), QStringLiteral("Share your screen to the panel")));
        ASSERT_TRUE(tap(XK_space));
        ASSERT_EQ(page(), form().page_select);
        ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Start Sharing")));
        tap(XK_Return, false);
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }));
        ASSERT_NO_FATAL_FAILURE(bringBack());
    }
    // The window the cast minimised (its start, a pause) brought back and
    // given the keyboard, once the minimise is done: where the manager
    // minimises, the window is off the screen first, since a restore asked
    // before the manager has handled the minimise is undone by it.
    void bringBack()
    {
        ASSERT_TRUE(waitUntil([this] { return window->isMinimized(); }));
        if (PrivateWindowManager::reparents(PrivateWindowManager::namedInEnvironment())) {
            ASSERT_TRUE(waitUntil([this] { return !keys->isViewable(window.get()); }))
                << "the manager never took the minimised window off the screen";
        }
        window->showNormal();
        ASSERT_TRUE(activate(window.get()));
    }

    std::unique_ptr<KeyboardWalk> keys;
    std::unique_ptr<ActiveScreenReader> screenReader;
    std::vector<std::unique_ptr<QWidget>> others;
};

const QStringList kConnectedCycle{QStringLiteral("Share your screen to the panel"),
                                  QStringLiteral("Mirror the panel to this device"),
                                  QStringLiteral("Disconnect"),
                                  QStringLiteral("Share File"),
                                  QStringLiteral("Desktop Shortcut"),
                                  QStringLiteral("Settings"),
                                  QStringLiteral("Minimize"),
                                  QStringLiteral("Close")};

} // namespace

// The device page: the focus starts in the address field after the rename
// dialog of a first start closes; Tab runs through the field, Refresh and
// the title bar; Space on Refresh starts the list's refresh over; a found
// receiver's Connect comes after Refresh, and Space on it connects, the
// focus then on the connected page's share card.
TEST_F(KIVRUN_KEYBOARD_WALK_SUITE, DevicePageWalksFromTheFieldToRefresh)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    ASSERT_TRUE(startSession());
    receiver.textChannel().setLineCount("CHECKPASSWORD", 1);
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QString());
    build();
    window->move(0, 0);
    window->show();
    DialogChangeName &rename = window->changeNameDialog();
    ASSERT_TRUE(waitUntil([&] { return rename.isVisible(); }));
    ASSERT_TRUE(clickWithMouse(rename.findChild<QPushButton *>(QStringLiteral("btn_ok"))));
    ASSERT_TRUE(waitUntil([&] { return !rename.isVisible(); }));
    ASSERT_TRUE(activate(window.get()));
    ASSERT_TRUE(focusLandsOn(window.get(), QStringLiteral("Search by IP or PIN")));
    EXPECT_EQ(focused(window.get())->role(), QAccessible::EditableText);

    const QStringList cycle = tabCycle(window.get());
    EXPECT_EQ(cycle.mid(0, 2),
              (QStringList{QStringLiteral("Search by IP or PIN"), QStringLiteral("Refresh")}))
        << cycle.join(" > ").toStdString();
    EXPECT_TRUE(cycle.contains(QStringLiteral("Minimize")) &&
                cycle.contains(QStringLiteral("Close")))
        << cycle.join(" > ").toStdString();

    auto *devices = window->findChild<DevicesWidget *>();
    ASSERT_NE(devices, nullptr);
    auto *timer = devices->findChild<QTimer *>(QStringLiteral("refreshTimer"));
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Refresh")));
    screenshot("device_page_refresh");
    // The refresh runs down far enough that its start over stands out even
    // when a busy machine reads the timer late.
    ASSERT_TRUE(waitUntil([&] { return timer->remainingTime() < timer->interval() - 3000; }, 6000));
    ASSERT_TRUE(tap(XK_space, false));
    EXPECT_TRUE(waitUntil([&] { return timer->remainingTime() > timer->interval() - 2500; }, 2000))
        << "Space on Refresh did not start the refresh over";

    // A found receiver, as discovery hands it to the window: the device page
    // comes back if the emptied list had given way, its field first.
    window->deviceAvailableList(std::make_shared<DiscoveredDeviceList>(DiscoveredDeviceList{
        {QStringLiteral("Meeting Panel"), receiver.ip(), QStringLiteral("SN-KEYS")}}));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    ASSERT_TRUE(activate(window.get()));
    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Refresh")));
    ASSERT_TRUE(tap(XK_Tab));
    ASSERT_TRUE(focusLandsOn(window.get(), QStringLiteral("Connect")));
    screenshot("device_page_connect");
    ASSERT_TRUE(tap(XK_space));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_connected; }));
    // Where no window manager hands the keyboard back once the connecting
    // dialog has closed, the person brings the window back to it.
    ASSERT_TRUE(activate(window.get()));
    EXPECT_TRUE(focusLandsOn(window.get(), QStringLiteral("Share your screen to the panel")));
}

// The connected page and the select page by keys alone: after connecting the
// share card has the focus, Tab runs through the page's controls in reading
// order, Space on the card opens the select page with the focus on Back,
// whose cycle has every tab and the bar's Share Audio and Start Sharing; the
// arrows move along the tabs and pick them, the tree reading the picked one
// as selected; Space on Window shows the chooser; Space on Back goes back.
TEST_F(KIVRUN_KEYBOARD_WALK_SUITE, ConnectedAndSelectPagesWalkInReadingOrder)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectForKeys());
    ASSERT_TRUE(focusLandsOn(window.get(), QStringLiteral("Share your screen to the panel")));
    screenshot("connected_page_share_card");
    EXPECT_EQ(tabCycle(window.get()), kConnectedCycle);

    ASSERT_TRUE(tap(XK_space));
    ASSERT_EQ(page(), form().page_select);
    ASSERT_TRUE(focusLandsOn(window.get(), QStringLiteral("Back")));
    const QStringList cycle = tabCycle(window.get());
    const QStringList named{QStringLiteral("Back"), QStringLiteral("Disconnect"),
                            QStringLiteral("Window"), QStringLiteral("Display"),
                            QStringLiteral("Extend Display")};
    EXPECT_EQ(cycle.mid(0, named.size()), named) << cycle.join(" > ").toStdString();
    const QStringList tail{QStringLiteral("Share File"),  QStringLiteral("Desktop Shortcut"),
                           QStringLiteral("Share Audio"), QStringLiteral("Start Sharing"),
                           QStringLiteral("Minimize"),    QStringLiteral("Close")};
    EXPECT_EQ(cycle.mid(cycle.size() - tail.size()), tail) << cycle.join(" > ").toStdString();

    SelectTabItemWidget *tabs = form().selectTabBarWidget;
    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Display")));
    screenshot("select_page_display_tab");
    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Share Audio")));
    screenshot("select_page_share_audio");
    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Display")));
    ASSERT_EQ(tabs->currentSource(), SourceTab::Display);
    EXPECT_EQ(focused(window.get())->role(), QAccessible::PageTab);
    EXPECT_TRUE(focused(window.get())->state().selected);
    s_told.clear();
    ASSERT_TRUE(tap(XK_Right));
    EXPECT_EQ(focusedName(window.get()), QStringLiteral("Extend Display"));
    EXPECT_EQ(tabs->currentSource(), SourceTab::Extend);
    EXPECT_TRUE(focused(window.get())->state().selected);
    EXPECT_TRUE(toldState(tabOf(tabs, SourceTab::Extend),
                          [](const QAccessible::State &s) { return bool(s.selected); }));
    EXPECT_TRUE(toldState(tabOf(tabs, SourceTab::Display),
                          [](const QAccessible::State &s) { return bool(s.selected); }));
    ASSERT_TRUE(tap(XK_Right, false));
    EXPECT_EQ(tabs->currentSource(), SourceTab::Extend) << "the arrows stop at the last tab";
    ASSERT_TRUE(tap(XK_Left));
    ASSERT_TRUE(tap(XK_Left));
    EXPECT_EQ(focusedName(window.get()), QStringLiteral("Window"));
    EXPECT_EQ(tabs->currentSource(), SourceTab::Window);
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(tabOf(tabs, SourceTab::Display))->state().selected);

    // Display picked by Space, then Shift+Tab back to Window.
    ASSERT_TRUE(tap(XK_Tab));
    ASSERT_EQ(focusedName(window.get()), QStringLiteral("Display"));
    ASSERT_TRUE(tap(XK_space, false));
    ASSERT_TRUE(waitUntil([&] { return tabs->currentSource() == SourceTab::Display; }));
    EXPECT_NE(form().stackwidget->currentWidget(), form().widget_45Page1);
    ASSERT_TRUE(keys->tab(window.get(), true));
    ASSERT_TRUE(focusLandsOn(window.get(), QStringLiteral("Window")));
    ASSERT_TRUE(tap(XK_space, false));
    ASSERT_TRUE(waitUntil([&] { return tabs->currentSource() == SourceTab::Window; }));
    QAccessibleInterface *list = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const auto lists =
            AccessibleTree::findAll(QAccessible::queryAccessibleInterface(window.get()),
                                    QAccessible::List, QStringLiteral("Windows to share"));
        list = lists.isEmpty() ? nullptr : lists.first();
        return list && !list->state().invisible &&
               AccessibleTree::itemNames(list).contains(QStringLiteral("Alpha report"));
    })) << "Space on Window did not show the chooser's named list";

    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Back")));
    screenshot("select_page_back");
    ASSERT_TRUE(tap(XK_Return));
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_TRUE(focusLandsOn(window.get(), QStringLiteral("Share your screen to the panel")));
}

// The live preview by keys alone, during a cast to the loopback receiver:
// its cycle reaches every control; Space on Share Audio toggles it, read as
// checked and told as a change; Space on Pause Sharing pauses (read then as
// Resume Sharing and told), again resumes; Space on Stop Sharing ends the
// cast at the receiver and puts the focus on the connected page's first
// control, the window keeping its name all the while.
TEST_F(KIVRUN_KEYBOARD_WALK_SUITE, LivePreviewStopsTheCastByKeys)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectForKeys());
    ASSERT_NO_FATAL_FAILURE(castByKeys());
    desktop_rtsp *cast = window->castingSession();
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->text(QAccessible::Name),
              QStringLiteral("Kivrun"));

    ASSERT_TRUE(focusLandsOn(window.get(), QStringLiteral("Edit Name")));
    const QStringList cycle = tabCycle(window.get());
    EXPECT_EQ(cycle, (QStringList{QStringLiteral("Edit Name"), QStringLiteral("Share Audio"),
                                  QStringLiteral("Full Screen"), QStringLiteral("Switch Source"),
                                  QStringLiteral("Pause Sharing"), QStringLiteral("Stop Sharing"),
                                  QStringLiteral("Disconnect"), QStringLiteral("Share File"),
                                  QStringLiteral("Desktop Shortcut"), QStringLiteral("Settings"),
                                  QStringLiteral("Minimize"), QStringLiteral("Close")}));

    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Share Audio")));
    TabChooseWidget *audio = form().actionShareAudioButton;
    const bool wasOn = audio->isChecked();
    EXPECT_TRUE(focused(window.get())->state().checkable);
    EXPECT_EQ(focused(window.get())->state().checked, wasOn);
    s_told.clear();
    ASSERT_TRUE(tap(XK_space, false));
    ASSERT_TRUE(waitUntil([&] { return audio->isChecked() != wasOn; }));
    EXPECT_EQ(focused(window.get())->state().checked, !wasOn);
    EXPECT_TRUE(toldState(audio, [](const QAccessible::State &s) { return bool(s.checked); }));
    EXPECT_EQ(CastSettings::getCastVolume() > 0, !wasOn);

    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Pause Sharing")));
    screenshot("live_preview_pause");
    ASSERT_TRUE(tap(XK_space, false));
    ASSERT_TRUE(waitUntil([&] { return cast->isMirrorPaused(); }));
    ASSERT_NO_FATAL_FAILURE(bringBack());
    EXPECT_TRUE(focusLandsOn(window.get(), QStringLiteral("Resume Sharing")));
    // Where the manager minimised the window the bar took the keyboard and
    // was read with what it tells: the pause is said by its notice alone,
    // once. Elsewhere it is the bar's description too.
    const QString manager = qEnvironmentVariable("KIVRUN_TEST_WM");
    const bool barTookKeyboard =
        manager == QLatin1String("openbox") || manager == QLatin1String("metacity");
    EXPECT_EQ(description(window->mirrorBar()),
              barTookKeyboard ? QString() : QStringLiteral("Sharing paused"));
    EXPECT_TRUE(told(window->mirrorBar(), QAccessible::Alert));
    s_told.clear();
    ASSERT_TRUE(tap(XK_Return, false));
    ASSERT_TRUE(waitUntil([&] { return !cast->isMirrorPaused(); }));
    EXPECT_EQ(description(window->mirrorBar()), QStringLiteral("Sharing resumed"));
    EXPECT_TRUE(told(window->mirrorBar(), QAccessible::Alert));

    window->showNormal();
    ASSERT_TRUE(activate(window.get()));
    ASSERT_TRUE(tabTo(window.get(), QStringLiteral("Stop Sharing")));
    ASSERT_TRUE(tap(XK_space));
    ASSERT_TRUE(waitUntil([&] { return !requestsOf(QStringLiteral("TEARDOWN")).empty(); }));
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->isCasting());
    EXPECT_TRUE(focusLandsOn(window.get(), QStringLiteral("Share your screen to the panel")));
    // Told by the notice alone: the window read as it comes back does not
    // say it again.
    EXPECT_TRUE(told(window.get(), QAccessible::Alert));
    EXPECT_EQ(description(window.get()), QString());
}

// The casting bar, a window named for what it is (the minimized main window
// keeps its own name meanwhile): once it has the keyboard,
// Tab runs left to right through Move, Fold and the five items; Return on
// Pause pauses and is told on the bar; Return on Stop ends the cast at the
// receiver.
TEST_F(KIVRUN_KEYBOARD_WALK_SUITE, CastingBarWalksAndStopsByKeys)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    desktop_rtsp *cast = window->castingSession();
    MirrorBar *bar = window->mirrorBar();
    ASSERT_TRUE(bar->isVisible());
    // The window is minimized while it casts and keeps its name.
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->text(QAccessible::Name),
              QStringLiteral("Kivrun"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name),
              QStringLiteral("Casting Bar"));
    ASSERT_TRUE(activate(bar));
    ASSERT_TRUE(focusLandsOn(bar, QStringLiteral("Move")));
    EXPECT_EQ(tabCycle(bar), (QStringList{QStringLiteral("Move"), QStringLiteral("Fold"),
                                          QStringLiteral("Share Audio"),
                                          QStringLiteral("Full Screen"), QStringLiteral("Source"),
                                          QStringLiteral("Pause"), QStringLiteral("Stop")}));

    ASSERT_TRUE(tabTo(bar, QStringLiteral("Share Audio")));
    screenshot("casting_bar_share_audio");
    ASSERT_TRUE(tabTo(bar, QStringLiteral("Pause")));
    screenshot("casting_bar_pause");
    ASSERT_TRUE(tap(XK_Return, false));
    ASSERT_TRUE(waitUntil([&] { return cast->isMirrorPaused(); }));
    EXPECT_EQ(description(bar), QStringLiteral("Sharing paused"));
    EXPECT_TRUE(told(bar, QAccessible::Alert));

    ASSERT_TRUE(activate(bar));
    ASSERT_TRUE(tabTo(bar, QStringLiteral("Stop")));
    ASSERT_TRUE(tap(XK_Return, false));
    ASSERT_TRUE(waitUntil([&] { return !requestsOf(QStringLiteral("TEARDOWN")).empty(); }));
    EXPECT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    EXPECT_EQ(page(), form().page_connected);
}

// The walk's keys go where the server sends them: while another program's
// window holds the server's keyboard, a Tab typed for the window never
// reaches it and moves nothing, and the walk says so; once the window has
// the keyboard back, the same Tab moves on.
TEST_F(KIVRUN_KEYBOARD_WALK_SUITE, AKeyTheServerSendsElsewhereFailsTheWalk)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectForKeys());
    ASSERT_TRUE(focusLandsOn(window.get(), QStringLiteral("Share your screen to the panel")));
    QWidget *before = window->focusWidget();

    // Another client's window, placed by nobody, takes the server's focus.
    Display *display = keys->x().display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window thief =
        XCreateWindow(display, DefaultRootWindow(display), 1500, 800, 200, 100, 0, CopyFromParent,
                      InputOutput, nullptr, CWOverrideRedirect, &attributes);
    XMapRaised(display, thief);
    XSync(display, False);
    ASSERT_TRUE(waitUntil([&] {
        XWindowAttributes now{};
        return XGetWindowAttributes(display, thief, &now) && now.map_state == IsViewable;
    }));
    XSetInputFocus(display, thief, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_EQ(keys->serverFocusWindow(), thief);

    EXPECT_NONFATAL_FAILURE(keys->tap(XK_Tab, window.get()), "did not reach");
    EXPECT_EQ(window->focusWidget(), before) << "a key the server sent elsewhere moved the focus";

    XDestroyWindow(display, thief);
    XSync(display, False);
    ASSERT_TRUE(activate(window.get()));
    EXPECT_TRUE(tap(XK_Tab));
}
