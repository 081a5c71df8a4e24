// The casting bar on people's desktops: under each reparenting window
// manager (openbox, metacity, mutter, xfwm4) a window picked on the Window
// tab is cast; the bar is on screen and above the cast window when the cast
// starts, after the person clicks into that window with the pointer, and
// after the main window is minimised, cast after cast. The manager stacks
// its frames, not the clients' windows: stacking is read on the frames.

#include "tests/support/paramname.h"

#include <QGuiApplication>
#include <QScreen>

#include "tests/mainwindow/desktopwindowfixture.h"

namespace
{

// The names of the atoms in one of the window's atom-list properties.
std::vector<std::string> atomList(Display *display, unsigned long window, const char *property)
{
    std::vector<std::string> names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char *name = XGetAtomName(display, atoms[i]);
            names.emplace_back(name ? name : "?");
            if (name) {
                XFree(name);
            }
        }
    }
    if (data) {
        XFree(data);
    }
    return names;
}

std::vector<std::string> netWmState(Display *display, unsigned long window)
{
    return atomList(display, window, "_NET_WM_STATE");
}

bool holds(const std::vector<std::string> &states, const char *state)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

std::string joined(const std::vector<std::string> &states)
{
    std::string text;
    for (const std::string &state : states) {
        text += state + ' ';
    }
    return text;
}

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

INSTANTIATE_TEST_SUITE_P(Desktops, CastingBarDesktopTest,
                         ::testing::ValuesIn(PrivateWindowManager::desktops()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

} // namespace
