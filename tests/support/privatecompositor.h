#pragma once

#include "tests/support/daemonprocess.h"

#include <QString>

// xcompmgr on the test's own X server (the one DISPLAY names), as the
// compositing manager a desktop may run; a child of the test, gone with it
// also after a crash.
class PrivateCompositor
{
public:
    // Starts it and waits until it holds the screen's compositing selection;
    // false with the reason in `why`.
    bool start(QString *why);
    void stop();

private:
    DaemonProcess m_process;
};
