// The main window maximised by the person under metacity, in the program's
// own order, on a screen of KIVRUN_SCREEN_WIDTH x KIVRUN_SCREEN_HEIGHT (the
// program is built once for each size): the select page, opened by the share
// card or by the casting bar's Source during a cast, leaves the window
// maximised over the work area; and a window the person brings back through
// the manager early in a cast stays up. Pictures under artefacts/mainwindow
// in the build folder.

#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include "tests/mainwindow/desktopwindowfixture.h"

#ifndef KIVRUN_SCREEN_WIDTH
#define KIVRUN_SCREEN_WIDTH 1366
#define KIVRUN_SCREEN_HEIGHT 768
#endif
// One suite name for each screen size, so that both builds' cases stand side
// by side in one run.
#ifndef KIVRUN_SCREEN_SUITE
#define KIVRUN_SCREEN_SUITE MaximisedDesktop
#endif

namespace
{

// The desktop's work area as the manager announces it (_NET_WORKAREA).
QRect workArea(Display *display)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QRect area;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
        const long *values = reinterpret_cast<const long *>(data);
        area = QRect(int(values[0]), int(values[1]), int(values[2]), int(values[3]));
    }
    if (data) {
        XFree(data);
    }
    return area;
}

std::string text(const QRect &r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
           std::to_string(r.x()) + "+" + std::to_string(r.y());
}

class KIVRUN_SCREEN_SUITE : public DesktopWindowFixture
{
protected:
    void SetUp() override
    {
        DesktopWindowFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(),
                  QSize(KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT));
    }
    // Shown, not minimised (metacity unmaps a minimised window).
    bool shown()
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window->winId(), &attributes) &&
               attributes.map_state == IsViewable &&
               !holds(netWmState(display, window->winId()), "_NET_WM_STATE_HIDDEN");
    }
    // Maximised both ways and lying over the whole work area.
    bool maximised()
    {
        const std::vector<std::string> states = netWmState(display, window->winId());
        return holds(states, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
               holds(states, "_NET_WM_STATE_MAXIMIZED_VERT") &&
               rootGeometry(display, window->winId()) == workArea(display);
    }
    std::string where()
    {
        return "state " + joined(netWmState(display, window->winId())) + "at " +
               text(rootGeometry(display, window->winId())) + ", work area " +
               text(workArea(display));
    }
    // The person maximises the window through the manager.
    void maximise()
    {
        askManager(display, window->winId(), "_NET_WM_STATE", 1,
                   long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
                   long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)));
        ASSERT_TRUE(waitUntil([this] { return maximised() && window->isMaximized(); }, 5000))
            << "the manager did not maximise the window: " << where();
    }
    void snapshot(const std::string &what)
    {
        saveScreenPicture(QStringLiteral("maximised_%1x%2_%3")
                              .arg(KIVRUN_SCREEN_WIDTH)
                              .arg(KIVRUN_SCREEN_HEIGHT)
                              .arg(QString::fromStdString(what)));
    }
};

// The person maximises the window, opens the select page with the share
// card, starts sharing (the cast minimises the window) and opens the select
// page again with the casting bar's Source: each time the window is up and
// maximised over the work area, and stays so.
TEST_F(KIVRUN_SCREEN_SUITE, TheSelectPageKeepsAMaximisedWindowMaximised)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_NO_FATAL_FAILURE(maximise());
    const auto stillMaximised = [&](const char *how) {
        SCOPED_TRACE(how);
        ASSERT_EQ(page(), form().page_select);
        ASSERT_TRUE(waitUntil([this] { return shown(); }, 5000)) << where();
        // What the manager does with the page's requests takes its time.
        QTest::qWait(1000);
        snapshot(how);
        EXPECT_TRUE(maximised()) << where();
        EXPECT_TRUE(window->isMaximized());
    };
    ASSERT_TRUE(openShareCard());
    stillMaximised("share_card");

    // Maximised (again, where the page took it out) as the cast starts.
    ASSERT_NO_FATAL_FAILURE(maximise());
    ASSERT_TRUE(clickWithMouse(form().startSharingButton));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));
    ASSERT_TRUE(waitUntil([this] { return !shown(); }, 5000))
        << "the cast did not minimise the window: " << where();
    ASSERT_TRUE(clickBarItem("widget_main_4"));
    stillMaximised("bar_source");
}

// Early in a cast the person brings the minimised window back through the
// manager (a taskbar's activation): the client does not minimise it again.
TEST_F(KIVRUN_SCREEN_SUITE, AWindowBroughtBackEarlyInACastStaysUp)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    ASSERT_TRUE(waitUntil([this] { return !shown(); }, 5000))
        << "the cast did not minimise the window: " << where();
    askManager(display, window->winId(), "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    ASSERT_TRUE(waitUntil([this] { return shown(); }, 5000)) << where();
    QElapsedTimer up;
    up.start();
    while (up.elapsed() < 5000) {
        QTest::qWait(100);
        ASSERT_TRUE(shown()) << "minimised again after " << up.elapsed() << " ms: " << where();
    }
    EXPECT_EQ(page(), form().page_live_preview);
    snapshot("brought_back_in_cast");
}

} // namespace

// Each test in a network namespace of its own, with a private X server of
// the build's screen size made inside it.
int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT);
}
