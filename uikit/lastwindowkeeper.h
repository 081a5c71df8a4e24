#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class WindowDestroyWatch;

// Keeps a running client from being left without a window on screen. It sees
// every top-level window of the application go away: hidden, closed (Escape,
// the manager's close, Alt+F4) or destroyed by another program, which it
// turns into that window's close, so the window's own rule for closing
// holds (the update windows end the client). Once a window other than the
// home window has gone and no window of the client is left on screen (a
// minimised one counts; menus, tooltips and the tray icon do not), the home
// window is brought back, unless the client is ending, the home window has
// never shown yet (the start-up is in charge until then), or the person hid
// it to the tray: hidden by itself while a tray shows the client's icon, it
// stays hidden (the icon brings it back), whatever goes after it. A home
// window hidden while another window stands in for it (the update offer)
// carries `kStandInProperty` as it hides, and comes back once that one goes.
// GUI thread only.
class LastWindowKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kStandInProperty = "lastWindowKeeperStandIn";

    // Watches the whole application from now on; `ending` tells whether the
    // client has begun to end, `bringBack` shows the home window again.
    LastWindowKeeper(QWidget *home, std::function<bool()> ending, std::function<void()> bringBack,
                     QObject *parent = nullptr);
    ~LastWindowKeeper() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowDestroyed(quintptr windowId);
    void checkSoon();
    void check();
    static bool counts(const QWidget *window);

    QPointer<QWidget> m_home;
    std::function<bool()> m_ending;
    std::function<void()> m_bringBack;
    WindowDestroyWatch *m_destroyWatch = nullptr;
    bool m_checkPending = false;
    bool m_homeShown = false;
    bool m_homeHidden = false;
};
