#pragma once

// The whole window on a desktop: a window manager of the test's choice
// (metacity unless it says otherwise) on the test's private X server, a
// pointer and keyboard through XTest, and an Xlib connection of the test's
// own to read the manager's stacking and focus from the server's side. The
// manager stacks its frames, not the clients' windows: stacking is read on
// the frames. Tests that include this link X11::X11 and include it after
// their Qt headers.

#include "tests/mainwindow/castingfixture.h"
#include "tests/mainwindow/launchasmain.h"
#include "tests/mainwindow/screenpicture.h"

#include "chooser/mirroritem.h"
#include "platform/windowfront.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/xtestclient.h"
#include "uikit/selecttabitemwidget.h"

// Xlib last, after every Qt header (its macros clash with names there); the
// window hints' and atoms' headers with it, while Xlib's types still stand.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/programwindow.h"

#include <algorithm>
#include <string>
#include <vector>

// The names of the atoms in one of the window's atom-list properties.
inline std::vector<std::string> atomList(Display *display, unsigned long window,
                                         const char *property)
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

inline std::vector<std::string> netWmState(Display *display, unsigned long window)
{
    return atomList(display, window, "_NET_WM_STATE");
}

inline bool holds(const std::vector<std::string> &states, const char *state)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

inline std::string joined(const std::vector<std::string> &states)
{
    std::string text;
    for (const std::string &state : states) {
        text += state + ' ';
    }
    return text;
}

// Where a window's client area lies on the root, and its size, as the
// server has it.
inline QRect rootGeometry(Display *display, unsigned long window)
{
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0;
    int y = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return QRect();
    }
    return QRect(x, y, attributes.width, attributes.height);
}

class DesktopWindowFixture : public XcbCastingFixture
{
protected:
    void SetUp() override
    {
        XcbCastingFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        ASSERT_TRUE(x.isOpen());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        QString why;
        ASSERT_TRUE(manager.start(managerKind(), &why)) << why.toStdString();
    }
    void TearDown() override
    {
        XcbCastingFixture::TearDown();
        manager.stop();
        if (display) {
            XCloseDisplay(display);
            display = nullptr;
        }
    }
    // The desktop's window manager.
    virtual PrivateWindowManager::Kind managerKind() const
    {
        return PrivateWindowManager::Kind::Metacity;
    }

    // Connected to a receiver that shows its screen (TV mirror with touch)
    // in the program's own order, the TV-mirror card pressed with the
    // pointer: the view of the kind asked for is open.
    void openMirrorView(bool previewV2)
    {
        ASSERT_TRUE(startMirrorReceiver(previewV2));
        ASSERT_TRUE(launchAsMain(window));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
        ASSERT_TRUE(connectTyped());
        ASSERT_TRUE(
            waitUntil([this] { return window->receiverState().mirrorMode == MirrorMode::Touch; }));
        ASSERT_TRUE(clickWithMouse(form().widget_17));
        ASSERT_EQ(page(), form().page_mirror_preview);
    }
    // Connected: the share card, the Window tab, the entry of `shared`,
    // Start Sharing, all with the pointer: live, the casting bar shown.
    void castWindow(QWidget *shared)
    {
        ASSERT_TRUE(openShareCard());
        ASSERT_TRUE(clickWithMouse(form().selectTabBarWidget->tabWidget(0)));
        MirrorItem *entry = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (MirrorItem *item : form().widget_45Page1->findChildren<MirrorItem *>()) {
                entry = item->isVisible() && item->sourceWindow() == HWND(shared->winId()) ? item
                                                                                           : entry;
            }
            return entry != nullptr;
        }));
        ASSERT_TRUE(clickWithMouse(entry->preview()));
        ASSERT_TRUE(clickWithMouse(form().startSharingButton));
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_live_preview; }, 15000));
        ASSERT_TRUE(waitUntil([&] { return window->mirrorBar()->isVisible(); }));
    }
    // The person clicks into `target` at `at` (its own coordinates): true
    // once the manager gave it the keyboard.
    bool clickInto(QWidget *target, QPoint at)
    {
        const QPoint inside = target->mapToGlobal(at);
        x.moveTo(inside.x(), inside.y());
        x.click(1);
        return waitUntil([&] { return hasKeyboard(display, target->winId()); }, 5000);
    }

    PrivateWindowManager manager;
    XTestClient x;
    Display *display = nullptr;
};
