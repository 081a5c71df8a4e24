#pragma once

#include <QKeySequence>
#include <QObject>

class QxtGlobalShortcutPrivate;

// One key combination made a system-wide hotkey: while the object lives the
// combination is grabbed on the X root window for this process, and pressing
// it anywhere emits activated(). Made, changed and destroyed on the GUI
// thread, on the X11 platform (elsewhere every registration is refused).
//
// A refused registration (another client holds the combination, or the key
// has no X key code) is reported only by the warning "QxtGlobalShortcut failed
// to register:" on the toolkit's warning output; the object lives on and never
// emits. Disabling keeps the grab: presses are then swallowed silently.
class QxtGlobalShortcut : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QKeySequence shortcut READ shortcut WRITE setShortcut)
public:
    explicit QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;

    // The bound combination: one key plus its modifiers (empty when none).
    QKeySequence shortcut() const;
    // Releases the current combination, then binds the first key of the new one.
    void setShortcut(const QKeySequence &shortcut);
    bool isEnabled() const;

public slots:
    void setEnabled(bool enabled = true);
    void setDisabled(bool disabled = true);

signals:
    void activated();

private:
    friend class QxtGlobalShortcutPrivate;
    QxtGlobalShortcutPrivate *d;
};
