/*
 * Answers questions about an X server's windows: which top-level ones there are, topmost first,
 * and what one of them says of itself. The connection is opened at the first question and kept for
 * later ones. The public methods call display() before any private reader runs, since the readers
 * and atom() use the connection without a null check. Properties go through PropertyData, which
 * bounds and owns what it reads. Methods that ask about one window set an error trap, so that a
 * vanished window gives false instead of ending the process.
 */
#include "platform/netwmicon.h"
#include "platform/windowlist.h"
#include "platform/windowownerproperty.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace
{

// Property reads are bounded: a client may put anything into its own
// properties. Lengths count 32-bit units, as XGetWindowProperty does.
constexpr long kMaxStackingWindows = 16384;
constexpr long kMaxWindowTypes = 32;
// A title of kMaxTitleUnits UTF-16 units needs at most 3 bytes a unit.
constexpr long kMaxTitleLongs = (WindowList::kMaxTitleUnits * 3 + 3) / 4 + 1;
// 4 MiB of icon data: a 512-pixel picture with all its smaller sizes.
constexpr long kMaxIconLongs = 1 << 20;
constexpr long kIconicState = 3;
// A host name is at most 255 bytes.
constexpr long kMaxMachineLongs = 64;
constexpr int kIconPixels = 16;

struct XFreeDeleter {
    void operator()(void *data) const
    {
        if (data) {
            XFree(data);
        }
    }
};

// One property read; the data stays owned until the reader goes.
struct PropertyData {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytesAfter = 0;
    std::unique_ptr<unsigned char, XFreeDeleter> data;

    // Reads from the start of the property and leaves it in place. False when the request fails,
    // the property is missing or empty, or its type is not wantedType; the format is for the
    // caller to check. A property longer than maxLongs still succeeds with its first part: a bound
    // of 64 gives up to 64 items of format 32 or 256 bytes of format 8.
    bool read(Display *display, Window window, Atom property, Atom wantedType, long maxLongs)
    {
        unsigned char *raw = nullptr;
        const int result =
            XGetWindowProperty(display, window, property, 0, maxLongs, False, wantedType, &type,
                               &format, &count, &bytesAfter, &raw);
        data.reset(raw);
        return result == Success && raw && count > 0 &&
               (wantedType == AnyPropertyType || type == wantedType);
    }
    // For format 32 only: Xlib then stores each item as a long, 8 bytes on 64-bit Linux though the
    // wire carries 4. Items of a smaller format would be read past the buffer's end.
    const unsigned long *longs() const
    {
        return reinterpret_cast<const unsigned long *>(data.get());
    }
    // As read: Xlib's buffer holds `count` items of the format it names.
    WindowOwnerProperty::Raw raw() const
    {
        // Three items of format 16 make 6 bytes; one of format 32 makes 8 where a long has 8
        // bytes.
        const size_t item = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        return {type, format, count, data.get(), data ? size_t(count) * item : 0};
    }
};

class X11WindowList : public WindowList
{
public:
    HWND desktopWindow() override
    {
        Display *dpy = display();
        return dpy ? DefaultRootWindow(dpy) : 0;
    }

    // False only without a display. An empty list is a valid answer: the trap keeps an error from
    // ending the process and is not asked.
    bool topLevelWindows(std::vector<HWND> *windows) override
    {
        windows->clear();
        Display *dpy = display();
        if (!dpy) {
            return false;
        }
        const Window root = DefaultRootWindow(dpy);
        X11ErrorTrap trap(dpy);
        PropertyData stacking;
        if (managerRuns(dpy, root) &&
            stacking.read(dpy, root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW,
                          kMaxStackingWindows) &&
            stacking.format == 32) {
            windows->assign(stacking.longs(), stacking.longs() + stacking.count);
        } else {
            // No window manager keeps a list: the root's children, which the
            // server reports bottom-most first.
            Window rootReturn = 0;
            Window parent = 0;
            Window *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count) && children) {
                windows->assign(children, children + count);
            }
            if (children) {
                XFree(children);
            }
        }
        // Both sources run from bottom to top, so the caller gets the topmost window first: 1, 2,
        // 3 becomes 3, 2, 1.
        std::reverse(windows->begin(), windows->end());
        return true;
    }

    // Fills a fresh record; what the window does not announce keeps its default. The record counts
    // only when true is returned, since an error half way leaves it partly filled.
    bool describe(HWND window, WindowDescription *description) override
    {
        *description = WindowDescription();
        Display *dpy = display();
        if (!dpy || !window) {
            return false;
        }
        X11ErrorTrap trap(dpy);
        XWindowAttributes attributes{};
        // A live window has attributes, so failure here means it is gone and the further requests
        // are spared.
        if (!XGetWindowAttributes(dpy, window, &attributes) || trap.failed()) {
            return false;
        }
        description->viewable = attributes.map_state == IsViewable;
        description->overrideRedirect = attributes.override_redirect;
        description->title = readTitle(window);
        description->icon = readIcon(window);
        Window owner = 0;
        if (XGetTransientForHint(dpy, window, &owner)) {
            description->owner = owner;
        }
        description->iconic = readIconic(window);
        description->windowTypes = readWindowTypes(window);
        PropertyData pid;
        if (pid.read(dpy, window, atom("_NET_WM_PID"), XA_CARDINAL, 1)) {
            description->processId = WindowOwnerProperty::processId(pid.raw(), XA_CARDINAL);
        }
        PropertyData machine;
        if (machine.read(dpy, window, XA_WM_CLIENT_MACHINE, XA_STRING, kMaxMachineLongs)) {
            description->clientMachine =
                WindowOwnerProperty::clientMachine(machine.raw(), XA_STRING);
        }
        XClassHint hint{};
        if (XGetClassHint(dpy, window, &hint)) {
            description->instanceName = QString::fromLocal8Bit(hint.res_name);
            description->className = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        // A window that went away half way gives no record at all.
        return !trap.failed();
    }

    bool isWindow(HWND window) override
    {
        Display *dpy = display();
        if (!dpy || !window) {
            return false;
        }
        // Each of these three asks for replies only, on a connection with no
        // request left unanswered: the chooser's entries ask them of the
        // window's thread five times a second each, so they make no syncs.
        X11ErrorTrap trap(dpy, X11ErrorTrap::Span::OneReply);
        XWindowAttributes attributes{};
        return XGetWindowAttributes(dpy, window, &attributes) && !trap.failed();
    }

    // False for a window that is gone as well as for one that is not iconic.
    bool isIconic(HWND window) override
    {
        Display *dpy = display();
        if (!dpy || !window) {
            return false;
        }
        X11ErrorTrap trap(dpy, X11ErrorTrap::Span::OneReply);
        const bool iconic = readIconic(window);
        return !trap.failed() && iconic;
    }

    // IsViewable asks that the window and all its ancestors are mapped, so a mapped window in an
    // unmapped parent counts as not visible.
    bool isWindowVisible(HWND window) override
    {
        Display *dpy = display();
        if (!dpy || !window) {
            return false;
        }
        X11ErrorTrap trap(dpy, X11ErrorTrap::Span::OneReply);
        XWindowAttributes attributes{};
        return XGetWindowAttributes(dpy, window, &attributes) && !trap.failed() &&
               attributes.map_state == IsViewable;
    }

private:
    // Opens the connection once. A failed attempt is remembered too, so later calls get null at
    // once instead of trying again. No lock guards this, so calls from several threads must not
    // race.
    Display *display()
    {
        if (!m_tried) {
            m_tried = true;
            m_display = openX11Display("WindowList");
        }
        return m_display.get();
    }

    // False makes the server create a name it does not know yet, so an unknown name still gives a
    // usable atom.
    Atom atom(const char *name) { return XInternAtom(m_display.get(), name, False); }

    // A manager that keeps a list runs: the root names its check window and
    // that window names itself (EWMH). A manager that ended leaves its list
    // on the root, of windows that may be long gone, and new ones missing.
    bool managerRuns(Display *dpy, Window root)
    {
        const Atom check = atom("_NET_SUPPORTING_WM_CHECK");
        PropertyData onRoot;
        if (!onRoot.read(dpy, root, check, XA_WINDOW, 1) || onRoot.format != 32) {
            return false;
        }
        const Window window = onRoot.longs()[0];
        // The check window may be gone: a trap of its own keeps that error apart from the
        // caller's. An id that has since passed to another window fails too, as that window does
        // not name itself there.
        X11ErrorTrap trap(dpy);
        PropertyData onWindow;
        const bool named = onWindow.read(dpy, window, check, XA_WINDOW, 1);
        return !trap.failed() && named && onWindow.format == 32 && onWindow.longs()[0] == window;
    }

    // Tries the EWMH title first, then WM_NAME, decoded by the type it turns out to have. Null
    // when neither is there in 8-bit form.
    QString readTitle(Window window)
    {
        Display *dpy = m_display.get();
        PropertyData name;
        if (name.read(dpy, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), kMaxTitleLongs) &&
            name.format == 8) {
            return cut(QString::fromUtf8(reinterpret_cast<const char *>(name.data.get()),
                                         static_cast<int>(name.count)));
        }
        PropertyData legacy;
        if (!legacy.read(dpy, window, XA_WM_NAME, AnyPropertyType, kMaxTitleLongs) ||
            legacy.format != 8) {
            return QString();
        }
        const char *bytes = reinterpret_cast<const char *>(legacy.data.get());
        const int length = static_cast<int>(legacy.count);
        if (legacy.type == XA_STRING) {
            return cut(QString::fromLatin1(bytes, length));
        }
        if (legacy.type == atom("UTF8_STRING")) {
            return cut(QString::fromUtf8(bytes, length));
        }
        // COMPOUND_TEXT and other encodings: Xlib converts them.
        XTextProperty text{legacy.data.get(), legacy.type, legacy.format, legacy.count};
        char **list = nullptr;
        int parts = 0;
        QString title;
        // A positive result is the number of characters that could not be converted, and the list
        // is still filled; errors are negative.
        if (Xutf8TextPropertyToTextList(dpy, &text, &list, &parts) >= Success && list) {
            for (int i = 0; i < parts; ++i) {
                title += QString::fromUtf8(list[i]);
            }
            XFreeStringList(list);
        }
        return cut(title);
    }

    static QString cut(const QString &title) { return title.left(WindowList::kMaxTitleUnits); }

    QImage readIcon(Window window)
    {
        PropertyData icon;
        if (!icon.read(m_display.get(), window, atom("_NET_WM_ICON"), XA_CARDINAL, kMaxIconLongs) ||
            icon.format != 32) {
            return QImage();
        }
        return NetWmIcon::nearest(icon.longs(), icon.count, kIconPixels);
    }

    // Either sign is enough: WM_STATE holding the iconic state, or the hidden atom among the
    // window's _NET_WM_STATE.
    bool readIconic(Window window)
    {
        Display *dpy = m_display.get();
        const Atom wmState = atom("WM_STATE");
        PropertyData state;
        // The type of WM_STATE is the atom of the same name, hence wmState twice; the state is its
        // first item.
        if (state.read(dpy, window, wmState, wmState, 2) && state.format == 32 &&
            static_cast<long>(state.longs()[0]) == kIconicState) {
            return true;
        }
        PropertyData netState;
        if (netState.read(dpy, window, atom("_NET_WM_STATE"), XA_ATOM, 64) &&
            netState.format == 32) {
            const Atom hidden = atom("_NET_WM_STATE_HIDDEN");
            for (unsigned long i = 0; i < netState.count; ++i) {
                if (netState.longs()[i] == hidden) {
                    return true;
                }
            }
        }
        return false;
    }

    // Names come in the property's order, fetched for all atoms by one call.
    QByteArrayList readWindowTypes(Window window)
    {
        QByteArrayList names;
        PropertyData types;
        if (!types.read(m_display.get(), window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM,
                        kMaxWindowTypes) ||
            types.format != 32) {
            return names;
        }
        std::vector<Atom> atoms(types.longs(), types.longs() + types.count);
        // Starts as nulls because XGetAtomNames returns zero if an atom has no name, yet may have
        // filled others: those are freed below, and the list stays empty.
        std::vector<char *> atomNames(atoms.size(), nullptr);
        if (XGetAtomNames(m_display.get(), atoms.data(), static_cast<int>(atoms.size()),
                          atomNames.data())) {
            for (char *name : atomNames) {
                names.append(QByteArray(name));
            }
        }
        for (char *name : atomNames) {
            if (name) {
                XFree(name);
            }
        }
        return names;
    }

    X11DisplayPtr m_display;
    bool m_tried = false;
};

} // namespace

std::unique_ptr<WindowList> createX11WindowList()
{
    return std::make_unique<X11WindowList>();
}
