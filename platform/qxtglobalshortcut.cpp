/*
 * Turns key sequences into system-wide hotkeys and routes each press to the object that bound it.
 * A shortcut's private part translates the toolkit key and modifiers into a native pair, has the
 * pair grabbed and enters it in a static registry, where dispatchHotKey() later looks it up. The
 * registry, the list of live parts and the installed filter are shared by all shortcuts. A private
 * part remembers one combination, so the old one must be unbound before the next is bound.
 */
#include "platform/qxtglobalshortcut_p.h"

#include "core/loghub.h"

#include <QAbstractEventDispatcher>
#include <QtDebug>

QxtGlobalShortcutPrivate::Registry QxtGlobalShortcutPrivate::s_hotKeyRegistry;
QList<QxtGlobalShortcutPrivate *> QxtGlobalShortcutPrivate::s_filterUsers;
QxtGlobalShortcutPrivate *QxtGlobalShortcutPrivate::s_installedFilter = nullptr;

namespace
{
QString portableText(int key, int modifiers)
{
    return QKeySequence(key | modifiers).toString(QKeySequence::PortableText);
}
} // namespace

QxtGlobalShortcutPrivate::QxtGlobalShortcutPrivate()
{
    s_filterUsers.append(this);
    // One filter serves all shortcuts; a second would dispatch the same press twice.
    if (!s_installedFilter) {
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
        s_installedFilter = this;
    }
}

QxtGlobalShortcutPrivate::~QxtGlobalShortcutPrivate()
{
    // Leaves the list first, so that the handover below cannot pick the part being destroyed.
    s_filterUsers.removeOne(this);
    if (s_installedFilter != this) {
        return;
    }
    // The dispatcher must never keep a filter that is gone: the next live
    // part takes over, or the filter goes with the last one.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher) {
        dispatcher->removeNativeEventFilter(this);
    }
    s_installedFilter = nullptr;
    // Without a dispatcher no part takes over, and the null s_installedFilter lets the next part
    // constructed install itself.
    if (!s_filterUsers.isEmpty() && dispatcher) {
        s_installedFilter = s_filterUsers.first();
        dispatcher->installNativeEventFilter(s_installedFilter);
    }
}

bool QxtGlobalShortcutPrivate::bindShortcut(const QKeySequence &shortcut)
{
    if (shortcut.isEmpty()) {
        key = 0;
        modifiers = 0;
    } else {
        // Ctrl+F5 arrives as 0x05000034 and splits into key 0x01000034 and modifiers 0x04000000,
        // which the two calls below turn into the native pair (0x74, 2).
        key = shortcut[0] & ~kModifierMask;
        modifiers = shortcut[0] & kModifierMask;
    }
    const quint32 nativeKey = toVirtualKey(key);
    const quint32 nativeMods = toHotKeyModifiers(modifiers);
    const bool registered = registerNativeHotKey(nativeKey, nativeMods);
    if (registered) {
        // Entered only after the grab succeeded, so a refused pair never gets into the registry;
        // key and modifiers stay set either way.
        s_hotKeyRegistry.insert(qMakePair(nativeKey, nativeMods), &qxt_p());
    } else {
        LOG_WARN().noquote() << "QxtGlobalShortcut failed to register:"
                             << portableText(key, modifiers);
    }
    return registered;
}

bool QxtGlobalShortcutPrivate::unbindShortcut()
{
    bool released = false;
    const quint32 nativeKey = toVirtualKey(key);
    const quint32 nativeMods = toHotKeyModifiers(modifiers);
    const auto pair = qMakePair(nativeKey, nativeMods);
    // Only the object entered for the pair may release it: when a later shortcut binds the same
    // pair, its entry replaces this one and the grab serves that shortcut.
    if (s_hotKeyRegistry.value(pair) == &qxt_p()) {
        released = unregisterNativeHotKey(nativeKey, nativeMods);
        if (released) {
            s_hotKeyRegistry.remove(pair);
        }
    }
    if (!released) {
        LOG_WARN().noquote() << "QxtGlobalShortcut failed to unregister:"
                             << portableText(key, modifiers);
    }
    // Cleared last, as the native pair and the warning are made from them; key 0 then tells
    // setShortcut() and the destructor that nothing is bound.
    key = 0;
    modifiers = 0;
    return released;
}

void QxtGlobalShortcutPrivate::dispatchHotKey(quint32 nativeKey, quint32 nativeMods)
{
    QxtGlobalShortcut *shortcut = s_hotKeyRegistry.value(qMakePair(nativeKey, nativeMods));
    if (shortcut && shortcut->isEnabled()) {
        emit shortcut->activated();
    }
}

void QxtGlobalShortcutPrivate::forget(QxtGlobalShortcut *shortcut)
{
    // Searches by object, not by pair, because unbindShortcut() has zeroed the key by then; an
    // entry whose release failed is found this way too.
    for (auto it = s_hotKeyRegistry.begin(); it != s_hotKeyRegistry.end();) {
        if (it.value() == shortcut) {
            it = s_hotKeyRegistry.erase(it);
        } else {
            ++it;
        }
    }
}

quint32 QxtGlobalShortcutPrivate::toHotKeyModifiers(int modifiers)
{
    // The flags add up independently: Ctrl+Shift gives 2 | 4 = 6.
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier) {
        flags |= kModShift;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= kModControl;
    }
    if (modifiers & Qt::AltModifier) {
        flags |= kModAlt;
    }
    if (modifiers & Qt::MetaModifier) {
        flags |= kModWin;
    }
    return flags;
}

quint32 QxtGlobalShortcutPrivate::toVirtualKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_Print:
        return 0x2A;
    case Qt::Key_SysReq:
        return 0x2C;
    case Qt::Key_Clear:
        return 0x0C;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Asterisk:
        return 0x6A;
    case Qt::Key_Plus:
        return 0x6B;
    case Qt::Key_Comma:
        return 0x6C;
    case Qt::Key_Minus:
        return 0x6D;
    case Qt::Key_Slash:
        return 0x6F;
    case Qt::Key_VolumeDown:
        return 0xAE;
    case Qt::Key_VolumeMute:
        return 0xAD;
    case Qt::Key_VolumeUp:
        return 0xAF;
    case Qt::Key_MediaPlay:
        return 0xB3;
    case Qt::Key_MediaStop:
        return 0xB2;
    case Qt::Key_MediaPrevious:
        return 0xB1;
    case Qt::Key_MediaNext:
        return 0xB0;
    default:
        break;
    }
    // Both ranges run without gaps, so the offset carries over: F5 is 0x70 + 4 = 0x74 and F24 is
    // 0x87.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return quint32(0x70 + (key - Qt::Key_F1));
    }
    // Qt's codes for digits and capital letters equal the virtual-key codes: A is 0x41 in both.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return quint32(key);
    }
    return 0;
}

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QObject(parent), d(new QxtGlobalShortcutPrivate)
{
    // Has to precede bindShortcut(), which puts the public object into the registry through this
    // pointer.
    d->QXT_setPublic(this);
    d->bindShortcut(shortcut);
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    if (d->key != 0) {
        d->unbindShortcut();
    }
    QxtGlobalShortcutPrivate::forget(this);
    delete d;
}

QKeySequence QxtGlobalShortcut::shortcut() const
{
    return QKeySequence(d->key | d->modifiers);
}

void QxtGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    // Unbinds first, because bindShortcut() overwrites the key and modifiers from which the old
    // pair is worked out.
    if (d->key != 0) {
        d->unbindShortcut();
    }
    d->bindShortcut(shortcut);
}

bool QxtGlobalShortcut::isEnabled() const
{
    return d->enabled;
}

void QxtGlobalShortcut::setEnabled(bool enabled)
{
    // Takes effect at the next press, when dispatchHotKey() reads the flag.
    d->enabled = enabled;
}

void QxtGlobalShortcut::setDisabled(bool disabled)
{
    d->enabled = !disabled;
}
