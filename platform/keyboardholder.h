#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Who holds the keyboard on the X server, and which window the window
// manager last made active: what the client's one owner of the keyboard
// reads to know where the person is. Read on the application's own X
// connection, on the GUI thread; without X every answer is "none".
namespace KeyboardHolder
{
// The top-level window that holds the keyboard now (a program's own window,
// below any frame of the manager's); 0 when none does: no focus, the
// pointer's root, or a window of the manager's own (the one some managers
// focus while no program has the keyboard).
quintptr holder();
// Whether a window manager runs: the root names its check window.
bool managerRuns();
// The window the manager made active last (_NET_ACTIVE_WINDOW); 0 when it
// names none, or where no manager keeps the property.
quintptr activeWindow();
// Whether this process made the window on this host, as its _NET_WM_PID and
// WM_CLIENT_MACHINE say (a window that names no process is another
// program's).
bool isOwnWindow(quintptr window);
// Whether the manager offers to minimise the window: its
// _NET_WM_ALLOWED_ACTIONS hold _NET_WM_ACTION_MINIMIZE. A manager that offers
// none (the tiling ones, or none at all) leaves a minimised window on screen.
bool managerMinimises(quintptr window);
// Mapped, with all its ancestors: a window that can take the keyboard.
bool isViewable(quintptr window);
} // namespace KeyboardHolder

// Tells each change of the window the manager made active
// (_NET_ACTIVE_WINDOW on the root), as the manager writes it. Installed on
// the application's event stream while it lives. GUI thread.
class ActiveWindowWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit ActiveWindowWatch(QObject *parent = nullptr);
    ~ActiveWindowWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    // The new active window; 0 when the manager names none.
    void activeWindowChanged(quintptr window);

private:
    unsigned int m_root = 0;
    unsigned int m_atom = 0;
};
