// The X11 side of the hotkeys: passive key grabs on the root window and the
// key presses that they bring in through the toolkit's xcb event stream.

#include "platform/inputkeytables.h"
#include "platform/qxtglobalshortcut_p.h"
#include "platform/x11errortrap.h"

#include <QGuiApplication>
#include <QX11Info>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <memory>

namespace
{

struct ModifierMapDeleter {
    void operator()(XModifierKeymap *map) const { XFreeModifiermap(map); }
};

// The keys whose place is told by the extended flag: as hotkeys they are the
// dedicated navigation keys, not the keypad's.
bool isNavigationKey(quint32 virtualKey)
{
    return (virtualKey >= 0x21 && virtualKey <= 0x28) || virtualKey == 0x2D || virtualKey == 0x2E;
}

Display *x11Display()
{
    return QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
}

KeyCode keyCodeFor(Display *display, quint32 nativeKey)
{
    if (nativeKey == 0) {
        return 0;
    }
    const uint32_t keysym =
        InputKeyTables::keysymForVirtualKey(uint16_t(nativeKey), isNavigationKey(nativeKey));
    if (keysym == 0) {
        return 0;
    }
    return XKeysymToKeycode(display, KeySym(keysym));
}

unsigned int x11Modifiers(quint32 nativeMods)
{
    unsigned int mask = 0;
    if (nativeMods & QxtGlobalShortcutPrivate::kModShift) {
        mask |= ShiftMask;
    }
    if (nativeMods & QxtGlobalShortcutPrivate::kModControl) {
        mask |= ControlMask;
    }
    if (nativeMods & QxtGlobalShortcutPrivate::kModAlt) {
        mask |= Mod1Mask;
    }
    if (nativeMods & QxtGlobalShortcutPrivate::kModWin) {
        mask |= Mod4Mask;
    }
    return mask;
}

constexpr unsigned int kHotKeyModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// The modifier bit that Num Lock sets (Mod2 on nearly every layout).
unsigned int numLockMask(Display *display)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    if (numLock == 0) {
        return Mod2Mask;
    }
    const std::unique_ptr<XModifierKeymap, ModifierMapDeleter> map(XGetModifierMapping(display));
    if (!map) {
        return Mod2Mask;
    }
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) {
                return 1u << modifier;
            }
        }
    }
    return Mod2Mask;
}

// The lock states under which a press must still count: none, Caps Lock,
// Num Lock and both.
QVector<unsigned int> lockVariants(Display *display)
{
    const unsigned int numLock = numLockMask(display);
    return {0u, unsigned(LockMask), numLock, unsigned(LockMask) | numLock};
}

} // namespace

bool QxtGlobalShortcutPrivate::registerNativeHotKey(quint32 nativeKey, quint32 nativeMods)
{
    Display *display = x11Display();
    if (!display) {
        return false;
    }
    const KeyCode code = keyCodeFor(display, nativeKey);
    if (code == 0) {
        return false; // key code 0 is AnyKey: it would take the whole keyboard
    }
    const Window root = QX11Info::appRootWindow();
    const unsigned int mask = x11Modifiers(nativeMods);
    const QVector<unsigned int> variants = lockVariants(display);
    bool refused = false;
    {
        // X answers a grab that another client holds with BadAccess, after
        // the fact: the trap syncs and sees it.
        X11ErrorTrap trap(display);
        for (unsigned int lock : variants) {
            XGrabKey(display, code, mask | lock, root, True, GrabModeAsync, GrabModeAsync);
        }
        refused = trap.failed();
    }
    if (refused) {
        X11ErrorTrap trap(display);
        for (unsigned int lock : variants) {
            XUngrabKey(display, code, mask | lock, root);
        }
    }
    return !refused;
}

bool QxtGlobalShortcutPrivate::unregisterNativeHotKey(quint32 nativeKey, quint32 nativeMods)
{
    Display *display = x11Display();
    if (!display) {
        return false;
    }
    const KeyCode code = keyCodeFor(display, nativeKey);
    if (code == 0) {
        return false;
    }
    const Window root = QX11Info::appRootWindow();
    const unsigned int mask = x11Modifiers(nativeMods);
    X11ErrorTrap trap(display);
    for (unsigned int lock : lockVariants(display)) {
        XUngrabKey(display, code, mask | lock, root);
    }
    return !trap.failed();
}

bool QxtGlobalShortcutPrivate::nativeEventFilter(const QByteArray &eventType, void *message,
                                                 long *result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t" || !message) {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS) {
        return false;
    }
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    Display *display = x11Display();
    if (!display || press->event != QX11Info::appRootWindow()) {
        return false;
    }
    const unsigned int state = press->state & kHotKeyModifierMask;
    // The registry is small (the settings keep three hotkeys): find the pair
    // whose key code and modifiers this press carries.
    const QList<QPair<quint32, quint32>> pairs = s_hotKeyRegistry.keys();
    for (const auto &pair : pairs) {
        if (keyCodeFor(display, pair.first) == press->detail &&
            x11Modifiers(pair.second) == state) {
            dispatchHotKey(pair.first, pair.second);
            break;
        }
    }
    return false; // others see the press too
}
