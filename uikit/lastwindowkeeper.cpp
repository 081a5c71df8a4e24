#include "uikit/lastwindowkeeper.h"

#include "platform/windowdestroywatch.h"

#include <QApplication>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariant>
#include <QWindow>

#include <utility>

LastWindowKeeper::LastWindowKeeper(QWidget *home, std::function<bool()> ending,
                                   std::function<void()> bringBack, QObject *parent)
    : QObject(parent), m_home(home), m_ending(std::move(ending)), m_bringBack(std::move(bringBack)),
      m_destroyWatch(new WindowDestroyWatch(this))
{
    connect(m_destroyWatch, &WindowDestroyWatch::windowDestroyed, this,
            &LastWindowKeeper::windowDestroyed);
    qApp->installEventFilter(this);
}

LastWindowKeeper::~LastWindowKeeper()
{
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

bool LastWindowKeeper::counts(const QWidget *window)
{
    // Menus, tooltips and the like come and go with what opened them. The
    // tray icon is a window of Qt's own, docked into the desktop's panel for
    // as long as the client runs: it is no window of the client on screen,
    // or nothing would ever come back on a desktop that has a tray.
    const Qt::WindowType type = window->windowType();
    return window->isWindow() && type != Qt::Popup && type != Qt::ToolTip &&
           type != Qt::SplashScreen && type != Qt::Desktop &&
           !window->testAttribute(Qt::WA_DontShowOnScreen) &&
           !window->inherits("QSystemTrayIconSys");
}

bool LastWindowKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_home && event->type() == QEvent::Show) {
        m_homeShown = true;
        m_homeHidden = false;
        m_home->setProperty(kStandInProperty, QVariant());
    }
    if (watched == m_home && event->type() == QEvent::Hide && m_home && !m_home->isVisible()) {
        m_homeHidden = !m_home->property(kStandInProperty).toBool();
    }
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != m_home && counts(widget) && !widget->isVisible()) {
            checkSoon();
        }
    }
    return false;
}

void LastWindowKeeper::windowDestroyed(quintptr windowId)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->internalWinId() != windowId) {
            continue;
        }
        // Gone from the screen but not from Qt: closed as the manager's
        // close would, its own rule deciding what follows.
        window->close();
        if (window->isVisible()) {
            window->hide();
        }
        // Its native window is gone: a later showing makes a new one.
        if (QWindow *handle = window->windowHandle()) {
            handle->destroy();
        }
        if (window == m_home) {
            checkSoon();
        }
        break;
    }
}

void LastWindowKeeper::checkSoon()
{
    // After the step that hid the window has run: it may show the next one.
    if (!m_checkPending) {
        m_checkPending = true;
        QTimer::singleShot(0, this, &LastWindowKeeper::check);
    }
}

void LastWindowKeeper::check()
{
    m_checkPending = false;
    // Before the home window first shows, the start-up is in charge.
    if (!m_home || !m_homeShown || (m_ending && m_ending())) {
        return;
    }
    // Hidden to the tray by the person: the tray's icon is its way back.
    if (m_homeHidden && QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && counts(window)) {
            return;
        }
    }
    if (m_bringBack) {
        m_bringBack();
    }
}
