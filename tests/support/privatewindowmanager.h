#pragma once

#include "tests/support/daemonprocess.h"

#include <QString>

#include <string>
#include <vector>

// The window manager of a person's desktop on the test's own X server (the
// one DISPLAY names): none (Bare), a reparenting one without a compositor
// (openbox), a compositor alone (xcompmgr) or a reparenting compositing one
// (metacity, compositing on). A child of the test, gone with it also after
// a crash.
class PrivateWindowManager
{
public:
    enum class Kind { Bare, Openbox, Xcompmgr, Metacity };

    PrivateWindowManager() = default;
    ~PrivateWindowManager();
    PrivateWindowManager(const PrivateWindowManager &) = delete;
    PrivateWindowManager &operator=(const PrivateWindowManager &) = delete;

    // Every kind, for a suite parameterised by its desktop.
    static std::vector<Kind> all();
    // "none", "openbox", "xcompmgr", "metacity": a case's name.
    static std::string name(Kind kind);
    // Whether the kind runs a compositor / reparents the windows it manages.
    static bool composites(Kind kind);
    static bool reparents(Kind kind);

    // Starts it and waits until it holds the screen's selections (the
    // manager's, and the compositing one where it composites); Bare starts
    // nothing. False with the reason in `why`.
    bool start(Kind kind, QString *why);
    // Ends it and waits until its selections are free again: the windows it
    // managed are back on the root.
    void stop();

    // The manager KIVRUN_TEST_WM names (by name()), started once for the
    // whole test process and left running until it ends; true when none is
    // named. False with the reason in `why`.
    static bool startNamedInEnvironment(QString *why);

private:
    Kind m_kind = Kind::Bare;
    DaemonProcess m_process;
};
