// The casting bar on people's desktops: under each reparenting window
// manager (openbox, metacity, mutter, xfwm4) a window picked on the Window
// tab is cast; the bar is on screen and above the cast window when the cast
// starts, after the person clicks into that window with the pointer, and
// after the main window is minimised, cast after cast. Under those and the
// tiling managers (i3, bspwm) the keyboard stays with the cast window, the
// bar floats at its own size, Switch Source offers none of the client's own
// windows, and Pause Sharing on the live preview leaves the keyboard in the
// bar. The manager stacks its frames, not the clients' windows: stacking is
// read on the frames.

#include "tests/support/paramname.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <X11/keysym.h>

#include "tests/mainwindow/desktopwindowfixture.h"

namespace
{

// Mapped and drawn on the screen: the window and every parent up to the root.
bool isViewable(Display *display, unsigned long window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Shown by the manager: viewable and not minimised (a compositing manager
// may keep a minimised window mapped and only mark it hidden).
bool isShown(Display *display, unsigned long window)
{
    return isViewable(display, window) &&
           !holds(atomList(display, window, "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN");
}

class CastingBarDesktopTest : public DesktopWindowFixture,
                              public ::testing::WithParamInterface<PrivateWindowManager::Kind>
{
protected:
    PrivateWindowManager::Kind managerKind() const override { return GetParam(); }
    bool barAbove(QWidget *cast)
    {
        const int below = stackIndex(display, cast->winId());
        return below >= 0 && stackIndex(display, bar()->winId()) > below;
    }
    // On screen, whole, above the cast window and in the above layer.
    bool barUp(QWidget *cast)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return bar()->isVisible() && isShown(display, bar()->winId()) &&
               screen.contains(bar()->frameGeometry()) && barAbove(cast) &&
               holds(netWmState(display, bar()->winId()), "_NET_WM_STATE_ABOVE");
    }
    std::string where(QWidget *cast)
    {
        return "bar at stack " + std::to_string(stackIndex(display, bar()->winId())) +
               " over the cast window's " + std::to_string(stackIndex(display, cast->winId())) +
               (isShown(display, bar()->winId()) ? ", shown" : ", not shown") + ", state " +
               joined(netWmState(display, bar()->winId()));
    }
    MirrorBar *bar() { return window->mirrorBar(); }
    void snapshot(const std::string &what)
    {
        saveScreenPicture(QString::fromStdString(
            "castingbar_" + PrivateWindowManager::name(GetParam()) + "_" + what));
    }
};

// Two casts of one window: each time the bar is up as the cast starts, after
// a click into the cast window and after the main window is minimised; it is
// a window of its own (not transient for the client's group, which a manager
// may minimise as one) and kept off the taskbar.
TEST_P(CastingBarDesktopTest, TheBarStaysOnScreenAndAboveTheCastWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const std::vector<std::unique_ptr<QWidget>> shared =
        showWindows({"Document"}, QPoint(400, 10), 0, QSize(1100, 600));
    ASSERT_TRUE(waitUntilExposed(shared));
    QWidget *cast = shared[0].get();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(castWindow(cast));
        EXPECT_TRUE(waitUntil([&] { return barUp(cast); }, 5000)) << where(cast);
        Window transientFor = 0;
        EXPECT_FALSE(XGetTransientForHint(display, bar()->winId(), &transientFor))
            << "the bar is transient for " << transientFor;
        const std::vector<std::string> states = netWmState(display, bar()->winId());
        EXPECT_TRUE(holds(states, "_NET_WM_STATE_SKIP_TASKBAR")) << joined(states);
        snapshot("cast_start_" + std::to_string(round));

        // The person clicks into the cast window: the manager raises it and
        // gives it the keyboard, twice.
        for (int click = 0; click < 2; ++click) {
            ASSERT_TRUE(clickInto(cast, QPoint(300 + 200 * click, 400)))
                << "the click did not bring the cast window forward";
            QTest::qWait(300);
            EXPECT_TRUE(barUp(cast)) << where(cast);
        }
        snapshot("after_click_" + std::to_string(round));

        // The main window minimised as the manager does it on request.
        XIconifyWindow(display, window->winId(), DefaultScreen(display));
        XSync(display, False);
        ASSERT_TRUE(waitUntil([&] { return !isShown(display, window->winId()); }, 5000))
            << "the main window was not minimised: state "
            << joined(netWmState(display, window->winId())) << "actions "
            << joined(atomList(display, window->winId(), "_NET_WM_ALLOWED_ACTIONS"));
        QTest::qWait(300);
        EXPECT_TRUE(barUp(cast)) << where(cast);

        ASSERT_TRUE(stopByBar());
        EXPECT_TRUE(waitUntil([&] { return !bar()->isVisible(); }));
        // Back from the taskbar, as a person brings it (the manager's own
        // activation, which also ends the minimised state).
        window->showNormal();
        bringWindowToFront(window->winId(), false);
        ASSERT_TRUE(waitUntil([&] { return isShown(display, window->winId()); }, 5000));
    }
}

std::string text(const QRect &rect)
{
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" +
           std::to_string(rect.x()) + "+" + std::to_string(rect.y());
}

class CastingBarKeyboardTest : public CastingBarDesktopTest
{
protected:
    // The person clicks the widget with the real pointer.
    void pointerClick(QWidget *target)
    {
        const QPoint centre = target->mapToGlobal(target->rect().center());
        x.moveTo(centre.x(), centre.y());
        x.click(1);
    }
    bool barItemsShown()
    {
        for (const char *item : {"widget_main_2", "widget_main_3", "widget_main_4", "widget_main_5",
                                 "widget_main_7"}) {
            QWidget *found = bar()->findChild<QWidget *>(QLatin1String(item));
            if (!found || !found->isVisible()) {
                return false;
            }
        }
        return true;
    }
};

// One window cast, in the program's own order, through what a person does
// with it: the keys typed after the start reach the cast window (the bar
// keeps its items: Right and Return do not fold it); the bar is its own
// 556x40 strip at the top centre and the cast window keeps its size, also
// under a tiling manager; the bar's Source lists none of the client's own
// windows; Pause Sharing pressed on the live preview leaves the keyboard in
// the bar, within the client.
TEST_P(CastingBarKeyboardTest, TheKeyboardAndTheBarAreWhereThePersonExpects)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QLineEdit cast;
    cast.setWindowTitle(QStringLiteral("Slides"));
    cast.setGeometry(QRect(QPoint(400, 200), QSize(900, 500)));
    passForAnotherProgram(cast.winId());
    cast.show();
    ASSERT_TRUE(waitUntil([&] { return cast.windowHandle()->isExposed(); }));
    ASSERT_NO_FATAL_FAILURE(connectFree());
    // The manager has laid the windows out by now (a tiling one side by side).
    QTest::qWait(500);
    const QSize castSize = rootGeometry(display, cast.winId()).size();
    ASSERT_NO_FATAL_FAILURE(castWindow(&cast));
    snapshot("keyboard_cast_start");

    // The presenter's keys go to the slides, not to the bar.
    EXPECT_TRUE(waitUntil([&] { return hasKeyboard(display, cast.winId()); }, 10000))
        << "the cast window did not get the keyboard";
    EXPECT_FALSE(hasKeyboard(display, bar()->winId()));
    x.tap(XK_a);
    x.tap(XK_b);
    x.tap(XK_Right);
    x.tap(XK_Return);
    EXPECT_TRUE(waitUntil([&] { return cast.text() == QLatin1String("ab"); }))
        << "typed: " << cast.text().toStdString();
    EXPECT_TRUE(barItemsShown()) << "the bar folded";
    {
        XWMHints *hints = XGetWMHints(display, bar()->winId());
        ASSERT_NE(hints, nullptr);
        EXPECT_TRUE((hints->flags & InputHint) && !hints->input)
            << "the manager may hand the bar the keyboard";
        XFree(hints);
        // Nor the focus for it to take (ICCCM's globally active model): the
        // bar would not take it, and the keyboard would go nowhere.
        const std::vector<std::string> protocols =
            atomList(display, bar()->winId(), "WM_PROTOCOLS");
        EXPECT_FALSE(holds(protocols, "WM_TAKE_FOCUS")) << joined(protocols);
    }

    // Its own size and place at the top centre (i3 gives a floating window
    // a frame and, by its default settings, at least 50 pixels of height);
    // the cast window's size is left alone.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize barSize(556 * screen.width() / 1920, 40 * screen.width() / 1920);
    const int tallest = GetParam() == PrivateWindowManager::Kind::I3 ? 50 : barSize.height();
    EXPECT_TRUE(waitUntil([&] {
        const QRect at = rootGeometry(display, bar()->winId());
        return at.width() == barSize.width() && at.height() >= barSize.height() &&
               at.height() <= tallest && at.y() >= 0 && at.y() < 40 &&
               qAbs(at.center().x() - screen.center().x()) <= 2;
    })) << "the bar is at "
        << text(rootGeometry(display, bar()->winId()));
    EXPECT_EQ(rootGeometry(display, cast.winId()).size(), castSize)
        << "the cast window now " << text(rootGeometry(display, cast.winId()));

    // Switch Source: the chooser offers no window of the client's own.
    ASSERT_TRUE(clickBarItem("widget_main_4"));
    ASSERT_EQ(page(), form().page_select);
    QList<HWND> own;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != &cast && top->internalWinId() != 0) {
            own << HWND(top->internalWinId());
        }
    }
    bool listedCast = false;
    ASSERT_TRUE(waitUntil([&] {
        listedCast = false;
        for (MirrorItem *item : form().widget_45Page1->findChildren<MirrorItem *>()) {
            listedCast = listedCast || item->sourceWindow() == HWND(cast.winId());
        }
        return listedCast;
    })) << "the chooser does not list the cast window";
    QTest::qWait(500); // a scan that would list more has come in by now
    for (MirrorItem *item : form().widget_45Page1->findChildren<MirrorItem *>()) {
        EXPECT_FALSE(own.contains(item->sourceWindow()))
            << "the chooser offers the client's own window " << item->sourceWindow() << " ("
            << (item->sourceWindow() == HWND(bar()->winId()) ? "the casting bar" : "another")
            << ")";
    }
    snapshot("keyboard_switch_source");
    // Start Sharing keeps the running cast.
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));

    // Pause Sharing on the live preview, pressed with the real pointer in the
    // shown window: the window goes, the keyboard stays in the client's bar.
    window->showNormal();
    bringWindowToFront(window->winId(), false);
    ASSERT_TRUE(waitUntil(
        [&] { return isShown(display, window->winId()) && window->isActiveWindow(); }, 10000))
        << "the main window did not come back";
    QTest::qWait(300);
    pointerClick(form().actionPauseSharingButton);
    ASSERT_TRUE(waitUntil([&] { return form().actionPauseSharingButton->isChecked(); }))
        << "the press did not pause";
    if (PrivateWindowManager::tiles(GetParam())) {
        // A tiling manager minimises nothing: the window stays, with the keys.
        QTest::qWait(3500);
        EXPECT_TRUE(isShown(display, window->winId()) && hasKeyboard(display, window->winId()))
            << "the keyboard left the client";
    } else {
        EXPECT_TRUE(waitUntil([&] { return hasKeyboard(display, bar()->winId()); }, 10000))
            << "the bar did not get the keyboard";
    }
    snapshot("keyboard_paused");
    ASSERT_TRUE(stopByBar());
}

std::vector<PrivateWindowManager::Kind> everyManager()
{
    std::vector<PrivateWindowManager::Kind> kinds = PrivateWindowManager::desktops();
    for (PrivateWindowManager::Kind kind : PrivateWindowManager::tiling()) {
        kinds.push_back(kind);
    }
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Desktops, CastingBarKeyboardTest, ::testing::ValuesIn(everyManager()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Desktops, CastingBarDesktopTest,
                         ::testing::ValuesIn(PrivateWindowManager::desktops()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

} // namespace
