#include "platform/keyboardholder.h"
#include "platform/windowfront.h"

#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

#include <algorithm>
#include <vector>

namespace
{

// Another client of the test's X server: a program of its own, as the
// keyboard's owner sees other programs.
class OtherClient
{
public:
    OtherClient() : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient()
    {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    Display *display() const { return m_display; }
    Window mapWindow()
    {
        const Window window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 100, 80, 0, 0, 0);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }
    Atom atom(const char *name) { return XInternAtom(m_display, name, False); }
    void setRootWindowProperty(const char *name, Window value)
    {
        XChangeProperty(m_display, DefaultRootWindow(m_display), atom(name), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
        XSync(m_display, False);
    }
    void focus(Window window)
    {
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display *m_display;
};

} // namespace

// Who holds the keyboard: nowhere (the pointer's root), this program's
// window (also with the focus on a child of it), or another program's; and
// whether each is this program's own.
TEST(KeyboardHolder, TellsWhereTheKeyboardIsAndWhoseWindowItIs)
{
    OtherClient other;
    ASSERT_NE(other.display(), nullptr);
    other.focus(PointerRoot);
    EXPECT_EQ(KeyboardHolder::holder(), 0U);

    QWidget own;
    own.setGeometry(200, 200, 300, 200);
    QWidget *inner = new QWidget(&own);
    inner->setGeometry(10, 10, 50, 50);
    inner->winId(); // a native child, as a focus may lie on one
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    other.focus(Window(inner->winId()));
    EXPECT_EQ(KeyboardHolder::holder(), quintptr(own.winId()));
    EXPECT_TRUE(KeyboardHolder::isOwnWindow(own.winId()));

    const Window theirs = other.mapWindow();
    ASSERT_TRUE(waitUntil([&] { return KeyboardHolder::isViewable(theirs); }));
    other.focus(theirs);
    EXPECT_EQ(KeyboardHolder::holder(), quintptr(theirs));
    EXPECT_FALSE(KeyboardHolder::isOwnWindow(theirs)) << "a window that names no process";
}

// A manager runs while its check window lives; a check window left behind
// names no one. It minimises a window that it offers to minimise.
TEST(KeyboardHolder, AManagerRunsWhileItsCheckWindowLives)
{
    OtherClient manager;
    ASSERT_NE(manager.display(), nullptr);
    EXPECT_FALSE(KeyboardHolder::managerRuns());
    const Window check = manager.mapWindow();
    manager.setRootWindowProperty("_NET_SUPPORTING_WM_CHECK", check);
    EXPECT_TRUE(KeyboardHolder::managerRuns());
    XDestroyWindow(manager.display(), check);
    XSync(manager.display(), False);
    EXPECT_FALSE(KeyboardHolder::managerRuns());
    // Gone for the cases after: the server may give the id to their window.
    XDeleteProperty(manager.display(), DefaultRootWindow(manager.display()),
                    manager.atom("_NET_SUPPORTING_WM_CHECK"));
    XSync(manager.display(), False);

    QWidget window;
    EXPECT_FALSE(KeyboardHolder::managerMinimises(window.winId()));
    Atom actions[] = {manager.atom("_NET_WM_ACTION_MOVE"), manager.atom("_NET_WM_ACTION_MINIMIZE")};
    XChangeProperty(manager.display(), Window(window.winId()),
                    manager.atom("_NET_WM_ALLOWED_ACTIONS"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(actions), 2);
    XSync(manager.display(), False);
    EXPECT_TRUE(KeyboardHolder::managerMinimises(window.winId()));
}

// Under a manager, a window it has not marked as its client holds nothing
// (one it is still dealing with), unless the manager leaves it alone: a
// window that bypasses it (the casting bar) holds the keyboard it was given.
TEST(KeyboardHolder, AWindowThatBypassesTheManagerHoldsTheKeyboard)
{
    OtherClient manager;
    ASSERT_NE(manager.display(), nullptr);
    const Window check = manager.mapWindow();
    manager.setRootWindowProperty("_NET_SUPPORTING_WM_CHECK", check);
    ASSERT_TRUE(KeyboardHolder::managerRuns());
    struct Case {
        const char *name;
        Qt::WindowFlags flags;
        bool holds;
    } cases[] = {{"unmarked", Qt::Window, false},
                 {"bypassing", Qt::Window | Qt::X11BypassWindowManagerHint, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window(nullptr, c.flags);
        window.setGeometry(300, 300, 200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        manager.focus(Window(window.winId()));
        EXPECT_EQ(KeyboardHolder::holder(), c.holds ? quintptr(window.winId()) : 0U);
    }
    XDestroyWindow(manager.display(), check);
    XDeleteProperty(manager.display(), DefaultRootWindow(manager.display()),
                    manager.atom("_NET_SUPPORTING_WM_CHECK"));
    XSync(manager.display(), False);
}

// Each window the manager makes active is told as it writes it.
TEST(KeyboardHolder, TheActiveWindowIsToldAsTheManagerWritesIt)
{
    OtherClient manager;
    ASSERT_NE(manager.display(), nullptr);
    ActiveWindowWatch watch;
    std::vector<quintptr> told;
    QObject::connect(&watch, &ActiveWindowWatch::activeWindowChanged,
                     [&](quintptr window) { told.push_back(window); });
    const Window first = manager.mapWindow();
    manager.setRootWindowProperty("_NET_ACTIVE_WINDOW", first);
    ASSERT_TRUE(waitUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told.back(), quintptr(first));
    EXPECT_EQ(KeyboardHolder::activeWindow(), quintptr(first));
    manager.setRootWindowProperty("_NET_ACTIVE_WINDOW", 0);
    EXPECT_TRUE(waitUntil([&] { return told.back() == 0; }));
}

// A window in the "no input" model: its hints take no input and its
// protocols no longer offer to take the focus (the others stay); the
// client can still give it the keyboard itself.
TEST(KeyboardHolder, ANoInputWindowOffersNoFocusAndStillTakesTheKeyboardGiven)
{
    OtherClient observer;
    ASSERT_NE(observer.display(), nullptr);
    QWidget bar(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    bar.setGeometry(300, 0, 400, 60);
    const Window id = Window(bar.winId());
    ASSERT_NE(useNoInputModel(id), 0);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));

    XWMHints *hints = XGetWMHints(observer.display(), id);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_FALSE(hints->input);
    XFree(hints);
    Atom *protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(observer.display(), id, &protocols, &count));
    std::vector<Atom> offered(protocols, protocols + count);
    XFree(protocols);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), observer.atom("WM_TAKE_FOCUS")), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), observer.atom("WM_DELETE_WINDOW")), 1);

    ASSERT_NE(giveWindowKeyboard(id), 0);
    EXPECT_TRUE(waitUntil([&] { return KeyboardHolder::holder() == quintptr(id); }));
    EXPECT_EQ(useNoInputModel(0), 0);
}

int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
