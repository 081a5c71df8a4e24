#pragma once

#include <QObject>

// The process-wide mouse hook: mousePress reports a left-button press
// anywhere on the screen. This version installs nothing, so the signal comes
// only from tests; installHook() and startHook() record that they were asked.
// GUI thread only.
class desktop_hooks_mouse : public QObject
{
    Q_OBJECT
public:
    static desktop_hooks_mouse *instance();

    void installHook();
    void startHook();
    bool isInstalled() const { return m_installed; }
    bool isStarted() const { return m_started; }

signals:
    void mousePress(int x, int y);

private:
    desktop_hooks_mouse() = default;

    bool m_installed = false;
    bool m_started = false;
};
