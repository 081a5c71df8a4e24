/*
 * Watches what an X server delivers to a program: input events, keymap changes and the keyboard's
 * state. XInputObserver covers the screen with a focused window of its own, and next() turns the X
 * events that reach it into plain records, which collect() gathers. KeymapChangeCounter listens on
 * a separate connection for XKB map notices. The free functions count unused keycodes, set the
 * layout and lock a group or Caps Lock. Apart from next(), collect() and close(), the observer's
 * methods need an open display.
 */
#include "tests/support/xinputobserver.h"

#include <QElapsedTimer>
#include <QProcess>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

XInputObserver::~XInputObserver()
{
    close();
}

bool XInputObserver::open(const QString &display, bool recordMotion)
{
    close();
    m_recordMotion = recordMotion;
    const QByteArray name = display.toLocal8Bit();
    m_display = XOpenDisplay(name.constData());
    if (!m_display) {
        return false;
    }
    const int screenNumber = DefaultScreen(m_display);
    const Window root = RootWindow(m_display, screenNumber);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from framing, moving or resizing the window, so it goes on covering
    // the whole screen and button events anywhere land on it.
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask |
                            (recordMotion ? PointerMotionMask : 0);
    m_window =
        XCreateWindow(m_display, root, 0, 0, unsigned(DisplayWidth(m_display, screenNumber)),
                      unsigned(DisplayHeight(m_display, screenNumber)), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(m_display, m_window);
    XSync(m_display, False);
    // Mapping is asynchronous for override-redirect windows too: wait until
    // the server reports the window viewable before focusing it.
    QElapsedTimer timer;
    timer.start();
    XWindowAttributes state{};
    while (timer.elapsed() < 5000) {
        if (XGetWindowAttributes(m_display, m_window, &state) && state.map_state == IsViewable) {
            break;
        }
        // With no descriptors this is just a 5 ms sleep between checks.
        poll(nullptr, 0, 5);
    }
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XSync(m_display, False);
    // False when the window was still not viewable after five seconds; the connection stays open
    // until close().
    return state.map_state == IsViewable;
}

void XInputObserver::close()
{
    if (m_display) {
        // Closing the connection also makes the server destroy the windows made over it, those of
        // createClassWindow() included.
        XCloseDisplay(m_display);
        m_display = nullptr;
        m_window = 0;
    }
}

// Returns the next event of a kind it records, or false once timeoutMs has passed. Events it skips
// do not restart the time limit.
bool XInputObserver::next(Event *out, int timeoutMs)
{
    if (!m_display) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (true) {
        // Events Xlib has already queued do not make the socket readable, so they are taken before
        // poll(). A timeout of 0 therefore still returns an event that is waiting.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            Event result{};
            switch (event.type) {
            case ButtonPress:
            case ButtonRelease:
                result.kind = event.type == ButtonPress ? Kind::ButtonDown : Kind::ButtonUp;
                result.detail = event.xbutton.button;
                result.root = QPoint(event.xbutton.x_root, event.xbutton.y_root);
                break;
            // The server sends this to every client without being asked. It only refreshes Xlib's
            // cached keymap and is not reported.
            case MappingNotify:
                // As a program does, so that its lookups follow the keymap.
                XRefreshKeyboardMapping(&event.xmapping);
                continue;
            case KeyPress:
            case KeyRelease:
                result.kind = event.type == KeyPress ? Kind::KeyDown : Kind::KeyUp;
                result.detail = event.xkey.keycode;
                result.root = QPoint(event.xkey.x_root, event.xkey.y_root);
                // The key's plain symbol, whatever is held, beside the one its modifiers produce:
                // on a US layout Shift with the A key gives 0x61 here and 0x41 in typed.
                result.keysym = keysymOf(event.xkey.keycode);
                result.typed = typedKeysym(event.xkey.keycode, event.xkey.state);
                result.state = event.xkey.state;
                break;
            case MotionNotify:
                if (!m_recordMotion) {
                    continue;
                }
                result.kind = Kind::Motion;
                result.root = QPoint(event.xmotion.x_root, event.xmotion.y_root);
                break;
            // The first data item is read as an atom and reported by name, so a manager's close
            // request arrives as "WM_DELETE_WINDOW".
            case ClientMessage: {
                result.kind = Kind::Message;
                char *atom = XGetAtomName(m_display, Atom(event.xclient.data.l[0]));
                result.message = QString::fromLatin1(atom ? atom : "");
                if (atom) {
                    XFree(atom);
                }
                break;
            }
            default:
                continue;
            }
            *out = result;
            return true;
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0) {
            return false;
        }
        pollfd p{ConnectionNumber(m_display), POLLIN, 0};
        poll(&p, 1, int(left));
    }
}

// Gathers events until `count` of them are not motion, or the time shared by all the waits runs
// out; the list may then be shorter.
std::vector<XInputObserver::Event> XInputObserver::collect(int count, int timeoutMs)
{
    std::vector<Event> events;
    QElapsedTimer timer;
    timer.start();
    int counted = 0;
    while (counted < count) {
        const qint64 left = timeoutMs - timer.elapsed();
        Event event;
        if (left <= 0 || !next(&event, int(left))) {
            break;
        }
        events.push_back(event);
        // Motion is kept but not counted, as its number varies: for a count of 2, the series
        // motion, press, motion, release returns all four.
        if (event.kind != Kind::Motion) {
            ++counted;
        }
    }
    return events;
}

QPoint XInputObserver::pointer()
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    return QPoint(rootX, rootY);
}

QRect XInputObserver::screen()
{
    // Comes from Xlib's own record of the screen, without asking the server.
    return QRect(0, 0, DisplayWidth(m_display, DefaultScreen(m_display)),
                 DisplayHeight(m_display, DefaultScreen(m_display)));
}

uint32_t XInputObserver::keysymOf(unsigned keycode)
{
    int perKeycode = 0;
    // Asks the server each time, so the answer does not depend on Xlib's cached keymap.
    KeySym *symbols = XGetKeyboardMapping(m_display, KeyCode(keycode), 1, &perKeycode);
    // Column 0 is the first group's unshifted symbol; 0 stands for a key without one.
    const uint32_t keysym = symbols && perKeycode > 0 ? uint32_t(symbols[0]) : 0;
    if (symbols) {
        XFree(symbols);
    }
    return keysym;
}

// Builds a key press that never travels through the server and lets Xlib translate it. The state
// supplies both the modifiers and the group. Xlib uses its cached keymap, which next() refreshes
// when a mapping notice is read.
uint32_t XInputObserver::typedKeysym(unsigned keycode, unsigned state)
{
    XKeyEvent event{};
    event.type = KeyPress;
    event.display = m_display;
    event.window = m_window;
    event.keycode = keycode;
    event.state = state;
    char text[32];
    KeySym keysym = NoSymbol;
    XLookupString(&event, text, int(sizeof text), &keysym, nullptr);
    return uint32_t(keysym);
}

// Returns the lowest keycode whose unshifted first-group symbol matches, or 0, which is no valid
// keycode. A symbol found only with Shift is not matched. Each keycode tried costs a round trip to
// the server.
unsigned XInputObserver::keycodeOf(uint32_t keysym)
{
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(m_display, &minKeycode, &maxKeycode);
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        if (keysymOf(unsigned(keycode)) == keysym) {
            return unsigned(keycode);
        }
    }
    return 0;
}

unsigned long XInputObserver::createClassWindow(const char *name, const char *className)
{
    const Window root = DefaultRootWindow(m_display);
    const Window window = XCreateSimpleWindow(m_display, root, 10, 10, 100, 50, 0, 0, 0);
    XClassHint hint;
    hint.res_name = const_cast<char *>(name);
    hint.res_class = const_cast<char *>(className);
    // Set before mapping, so a window manager finds the class when it first handles the window.
    XSetClassHint(m_display, window, &hint);
    Atom deleteAtom = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    // By listing this protocol the window asks to be sent a message on a close request, which
    // next() can then report, instead of having its client cut off.
    XSetWMProtocols(m_display, window, &deleteAtom, 1);
    XMapWindow(m_display, window);
    // Once this returns the server has the window, so other connections can look it up.
    XSync(m_display, False);
    return window;
}

void XInputObserver::destroyWindow(unsigned long window)
{
    XDestroyWindow(m_display, Window(window));
    XSync(m_display, False);
}

int spareKeycodes(Display *display)
{
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    // One request fetches the whole table, perKeycode symbols to a row, with row 0 standing for
    // minKeycode. With a minimum of 8 and 4 columns, keycode 10 is row 2, entries 8 to 11.
    KeySym *symbols =
        XGetKeyboardMapping(display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    int spares = 0;
    for (int keycode = 0; symbols && keycode <= maxKeycode - minKeycode; ++keycode) {
        bool empty = true;
        for (int column = 0; column < perKeycode; ++column) {
            // One symbol in any column means the key is in use; only a row of NoSymbol throughout
            // counts as spare.
            empty = empty && symbols[keycode * perKeycode + column] == NoSymbol;
        }
        spares += empty ? 1 : 0;
    }
    if (symbols) {
        XFree(symbols);
    }
    return spares;
}

KeymapChangeCounter::~KeymapChangeCounter()
{
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

bool KeymapChangeCounter::open(const QString &display)
{
    m_display = XOpenDisplay(display.toLocal8Bit().constData());
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!m_display ||
        !XkbQueryExtension(m_display, &opcode, &m_xkbEventBase, &error, &major, &minor)) {
        return false;
    }
    // XkbUseCoreKbd is only an alias, while events carry a real device id. This looks the id up,
    // so that changes() can compare against it.
    XkbDeviceInfoPtr keyboard = XkbGetDeviceInfo(m_display, 0, XkbUseCoreKbd, 0, 0);
    if (!keyboard) {
        return false;
    }
    m_device = keyboard->device_spec;
    XkbFreeDeviceInfo(keyboard, XkbXI_AllDeviceFeaturesMask, True);
    XkbSelectEvents(m_display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    // The selection is in force at the server before open() returns, so a change made right
    // afterwards is counted.
    XSync(m_display, False);
    return true;
}

// Returns the running total, not the number since the last call: after one change, two calls in a
// row both give 1.
int KeymapChangeCounter::changes()
{
    if (!m_display) {
        return 0;
    }
    // The server tells of a change once for the core keyboard (which
    // programs read) and again for each device behind it.
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        const auto *xkb = reinterpret_cast<const XkbEvent *>(&event);
        // All XKB events share one event code, so the subtype has to be checked as well. The
        // device test keeps one change from counting several times.
        if (event.type == m_xkbEventBase && xkb->any.xkb_type == XkbMapNotify &&
            xkb->any.device == m_device) {
            ++m_changes;
        }
    }
    return m_changes;
}

namespace KeyboardState
{

// Runs setxkbmap and waits for it. True needs a normal exit with code 0, so a missing program, a
// timeout or a rejected layout gives false. A list such as "us,de" makes two groups, which
// lockGroup() selects as 0 and 1.
bool setLayout(const QString &display, const QString &layouts)
{
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"),
                    {QStringLiteral("-display"), display, QStringLiteral("-layout"), layouts});
    return setxkbmap.waitForFinished(30000) && setxkbmap.exitStatus() == QProcess::NormalExit &&
           setxkbmap.exitCode() == 0;
}

void lockGroup(Display *display, int group)
{
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
    XSync(display, False);
}

void lockCapsLock(Display *display, bool on)
{
    // The first mask names the modifiers to change, the second their new values. Naming only
    // LockMask leaves other locks, such as Num Lock, as they are.
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(display, False);
}

} // namespace KeyboardState
