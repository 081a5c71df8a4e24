#pragma once

#include "platform/windowhandle.h"

#include <QByteArrayList>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What the window list knows of one top-level window.
struct WindowDescription {
    // _NET_WM_NAME, else WM_NAME; at most kMaxTitleUnits UTF-16 units.
    QString title;
    // The _NET_WM_ICON picture nearest 16 pixels; null when the window has none.
    QImage icon;
    // WM_TRANSIENT_FOR: the window this one belongs to (a dialog's owner), or 0.
    HWND owner = 0;
    // Mapped, and all its ancestors too.
    bool viewable = false;
    // WM_STATE iconic, or _NET_WM_STATE_HIDDEN.
    bool iconic = false;
    // Placed by its client itself (menus, tooltips, pop-ups), never managed.
    bool overrideRedirect = false;
    // The _NET_WM_WINDOW_TYPE atom names, such as "_NET_WM_WINDOW_TYPE_UTILITY".
    QByteArrayList windowTypes;
    // The two names of WM_CLASS, as the client wrote them.
    QString instanceName;
    QString className;
    // _NET_WM_PID, or 0 when the window names none; only meaningful together
    // with the machine it names (WM_CLIENT_MACHINE, empty when none).
    qint64 processId = 0;
    QString clientMachine;
};

// The desktop's top-level windows and their properties, read from the X
// server (the server answers property reads itself, so a hung application
// cannot block a caller).
//
// Thread: an instance belongs to the thread that uses it; the X11 back end
// opens a connection of its own at its first request. A window that vanishes
// while it is read gives a false result, never an X error exit. A missing X
// server is logged once per instance (by the connection); every query then
// answers "no window".
class WindowList
{
public:
    static constexpr int kMaxTitleUnits = 4095;

    virtual ~WindowList();

    // The root window; 0 without an X server.
    virtual HWND desktopWindow() = 0;
    // Top-level windows, front-most first. False (and an empty list) without
    // an X server.
    virtual bool topLevelWindows(std::vector<HWND> *windows) = 0;
    // False when the window does not exist (any more).
    virtual bool describe(HWND window, WindowDescription *description) = 0;
    virtual bool isWindow(HWND window) = 0;
    // Minimised: WM_STATE iconic or _NET_WM_STATE_HIDDEN.
    virtual bool isIconic(HWND window) = 0;
    // Viewable: mapped with all its ancestors.
    virtual bool isWindowVisible(HWND window) = 0;

    // The X11 back end, or what a test put in place.
    static std::unique_ptr<WindowList> create();
    using Factory = std::function<std::unique_ptr<WindowList>()>;
    // Tests: replaces the back end until called with an empty factory.
    static void setFactory(Factory factory);

    // The icon of a window that has none of its own: a small window glyph.
    static QImage defaultIcon();
};

// The X11 back end: EWMH stacking list (reversed), else the root's children
// in stacking order (reversed); properties as described above.
std::unique_ptr<WindowList> createX11WindowList();
