#pragma once

#include "tests/support/daemonprocess.h"

#include <QRect>
#include <QString>

// Xlib stays out of this header: its macros (None, Bool, Status) clash with
// Qt's.
struct _XDisplay;

// A system tray on the test's private X server, as a desktop's panel has
// one: the `trayer` program (scripts/install-deps.sh installs it), an XEmbed
// tray host that docks icons into a small panel on the screen's top edge.
// It runs as the test's own child on that display only, with the session bus
// switched off (DaemonProcess), so it never reaches another test's screen or
// a shared bus, and it dies with the test and with its X server.
class TrayHost
{
public:
    TrayHost() = default;
    ~TrayHost();
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;

    // Starts the tray on `display` and waits until it owns the screen's tray
    // selection (_NET_SYSTEM_TRAY_S0), at most timeoutMs.
    bool start(const QString &display, int timeoutMs = 10000);
    // Starts it on this program's own X server ($DISPLAY): true once Qt
    // there sees a tray that the program's icon docks in as it is made.
    bool startHere();
    void stop();
    QString errorString() const { return m_error; }

    // True when the X window `window` sits inside the tray's panel, that is
    // docked there, and not on the root window.
    bool isDocked(unsigned long window) const;
    // The window's rectangle in root (screen) coordinates, as the pointer
    // sees it; empty when it is not mapped.
    QRect rootGeometry(unsigned long window) const;
    // This process's tray icon (Qt's icon widget) once the tray has docked
    // it into its panel and it is on screen, waiting up to the usual test
    // wait; 0 when it is not.
    unsigned long dockedIcon() const;

private:
    unsigned long topLevelOf(unsigned long window) const;

    DaemonProcess m_process;
    _XDisplay *m_display = nullptr;
    QString m_error;
};
