#pragma once

#include "platform/inputinjector.h"

#include <QObject>

#include <memory>

class QSocketNotifier;
class RawButtonWatch;

// The process-wide mouse hook: while enabled, every left-button press
// anywhere on the desktop, in any program, is reported as mousePress with the
// pointer's position in screen coordinates when the hook reads the press (on
// the next pass of the event loop). The hook only listens: it never
// grabs, consumes or changes a pointer event. It watches XInput 2 raw presses
// on a connection of its own; when there is no X display or no XInput 2 it
// writes the Debug line "Set mouse hook failed" and never reports. GUI thread
// only; the connected slot runs while the hook reads its events, so it should
// return quickly.
class desktop_hooks_mouse : public QObject
{
    Q_OBJECT
public:
    static desktop_hooks_mouse *instance();
    ~desktop_hooks_mouse() override;

    // Removes the current hook, if any, and installs a new one; enabled is
    // left as it is.
    void installHook();
    // Enables reporting, then installHook().
    void startHook();
    // Disables reporting and removes the hook.
    void stopHook();
    // When enabled, emits mousePress with the pointer's current position.
    void reportCursorPos();

    bool isInstalled() const { return m_watch != nullptr; }
    bool isStarted() const { return m_enabled; }

signals:
    void mousePress(int x, int y);

private:
    desktop_hooks_mouse() = default;
    void removeHook();
    void readPresses();

    std::unique_ptr<RawButtonWatch> m_watch;
    QSocketNotifier *m_notifier = nullptr;
    bool m_enabled = false;
};

// Keyboard injection beside the hook, through the input-injection layer on
// $DISPLAY. A code c of 4095 and above names the key c - 4095 and is sent by
// its key alone; a smaller code names the key in its low byte and is sent
// with the scan-code flag. The scan code is (key + 128) modulo 256.
KeyboardInput hookKeyInput(int c, bool down);
void sendKeyDown(int c);
void sendKeyEvent(int c, bool down);
void sendKeyUp(int c);
