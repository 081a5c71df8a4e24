/*
 * Runs the trayer program as a child on a given X display and answers where a window sits in its
 * panel. start() opens a connection, launches the program and waits for the tray selection; the
 * queries then use that same connection until stop() closes it. dockedIcon() joins the two sides,
 * matching Qt's own tray widget with the panel that holds its window.
 */
#include "tests/support/trayhost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/programwindow.h"
#include "tests/support/waituntil.h"

TrayHost::~TrayHost()
{
    stop();
}

bool TrayHost::startHere()
{
    if (!start(QString::fromLocal8Bit(qgetenv("DISPLAY")))) {
        return false;
    }
    // The selection having an owner is not enough: this process's Qt must have noticed it too, or
    // an icon made now might not dock.
    if (!waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) {
        m_error = QStringLiteral("the program does not see the tray");
        return false;
    }
    return true;
}

bool TrayHost::start(const QString &display, int timeoutMs)
{
    // A second start() replaces the first tray and its connection.
    stop();
    m_display = XOpenDisplay(display.toLocal8Bit().constData());
    if (!m_display) {
        m_error = QStringLiteral("cannot open display %1").arg(display);
        return false;
    }
    QProcessEnvironment env = DaemonProcess::privateEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // GTK's accessibility bridge would look for a bus of its own.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                     QStringLiteral("right"), QStringLiteral("--widthtype"),
                     QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32"),
                     QStringLiteral("--SetDockType"), QStringLiteral("true")});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("trayer did not start: %1").arg(m_process.errorString());
        stop();
        return false;
    }
    // S0 is the selection of screen 0; its owner is that screen's tray.
    const Atom selection = XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False);
    QElapsedTimer timer;
    timer.start();
    // No owner reads as 0. The clock starts only after the launch, so with 10000 ms each the
    // launch and this wait can take about 20 s together. A trayer that exits ends the wait at
    // once.
    while (XGetSelectionOwner(m_display, selection) == 0) {
        if (m_process.state() != QProcess::Running || timer.elapsed() > timeoutMs) {
            m_error = QStringLiteral("trayer took no tray selection");
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void TrayHost::stop()
{
    m_process.end();
    if (m_display) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

unsigned long TrayHost::topLevelOf(unsigned long window) const
{
    if (!m_display || window == 0) {
        return 0;
    }
    // The member hides the free function of the same name, hence the leading colons.
    return ::topLevelOf(m_display, window);
}

bool TrayHost::isDocked(unsigned long window) const
{
    const Window top = topLevelOf(window);
    // A window that is its own top level sits directly on the root window, so it is not docked.
    if (top == 0 || top == window) {
        return false;
    }
    XClassHint hint{};
    if (!XGetClassHint(m_display, top, &hint)) {
        return false;
    }
    const bool tray = hint.res_class && qstrcmp(hint.res_class, "trayer") == 0;
    // XGetClassHint() allocates both strings and leaves them to the caller to free.
    XFree(hint.res_name);
    XFree(hint.res_class);
    return tray;
}

QRect TrayHost::rootGeometry(unsigned long window) const
{
    XWindowAttributes attributes{};
    if (!m_display || !XGetWindowAttributes(m_display, window, &attributes) ||
        attributes.map_state != IsViewable) {
        return QRect();
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which for a docked icon is inside the
    // panel, so the window's corner is translated to the root.
    XTranslateCoordinates(m_display, window, attributes.root, 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

unsigned long TrayHost::dockedIcon() const
{
    unsigned long found = 0;
    // Docking happens in steps, so the widget must be visible, inside the panel and of a real size
    // in the same pass.
    waitUntil([this, &found] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QSystemTrayIconSys") && widget->isVisible() &&
                isDocked(widget->winId()) && !rootGeometry(widget->winId()).isEmpty()) {
                found = widget->winId();
                return true;
            }
        }
        return false;
    });
    return found;
}
