#pragma once

#include "platform/qxtglobalshortcut.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QPair>

// The back-pointer base of a private part.
template <typename Public> class QxtPrivate
{
public:
    virtual ~QxtPrivate() = default;
    void QXT_setPublic(Public *pub) { m_public = pub; }

protected:
    Public &qxt_p() { return *m_public; }
    const Public &qxt_p() const { return *m_public; }

private:
    Public *m_public = nullptr;
};

// The private part of a hotkey and the process-wide registry behind all of
// them. GUI thread only; no locks.
class QxtGlobalShortcutPrivate : public QxtPrivate<QxtGlobalShortcut>,
                                 public QAbstractNativeEventFilter
{
public:
    QxtGlobalShortcutPrivate();
    ~QxtGlobalShortcutPrivate() override;

    bool enabled = true;
    int key = 0;       // the toolkit key code without modifier bits; 0 = none bound
    int modifiers = 0; // the toolkit modifier bits (mask 0x1e000000)

    bool bindShortcut(const QKeySequence &shortcut);
    bool unbindShortcut();

    // Hotkey modifier flags, as the hotkey service numbers them.
    static constexpr quint32 kModAlt = 1;
    static constexpr quint32 kModControl = 2;
    static constexpr quint32 kModShift = 4;
    static constexpr quint32 kModWin = 8;
    static constexpr int kModifierMask = 0x1e000000;

    // The Windows virtual-key code of a toolkit key; 0 when it has none.
    static quint32 toVirtualKey(int key);
    static quint32 toHotKeyModifiers(int modifiers);
    // The identifier a hotkey is registered under.
    static quint32 hotKeyId(quint32 nativeKey, quint32 nativeMods)
    {
        return nativeKey ^ nativeMods;
    }

    // The X side: grab or release the combination on the root window
    // (every Caps Lock / Num Lock variant). Registration is refused for a key
    // with no X key code: key code 0 would grab every key.
    static bool registerNativeHotKey(quint32 nativeKey, quint32 nativeMods);
    static bool unregisterNativeHotKey(quint32 nativeKey, quint32 nativeMods);
    // Emits activated() of the enabled object registered for the pair.
    static void dispatchHotKey(quint32 nativeKey, quint32 nativeMods);

    // Drops every registry entry of a shortcut that goes away, so that no
    // key press can reach a deleted object.
    static void forget(QxtGlobalShortcut *shortcut);

    // Sees key presses on the root window; never consumes an event.
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

private:
    using Registry = QHash<QPair<quint32, quint32>, QxtGlobalShortcut *>;
    static Registry s_hotKeyRegistry;
    // The live private parts; the filter is installed while there is one.
    // One of them (s_installedFilter) serves as the filter for all, and
    // hands the task on when it goes before the others.
    static QList<QxtGlobalShortcutPrivate *> s_filterUsers;
    static QxtGlobalShortcutPrivate *s_installedFilter;
};
