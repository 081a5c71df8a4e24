#pragma once

#include "tests/support/daemonprocess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <string>
#include <vector>

// The window manager of a person's desktop on the test's own X server (the
// one DISPLAY names): none (Bare), a reparenting one without a compositor
// (openbox, metacity with its compositor off), a compositor alone (xcompmgr)
// or a reparenting compositing one (metacity, compositing on; mutter and
// xfwm4, each compositing), or a tiling one (i3, bspwm, dwm). A child of
// the test, gone with it also after a crash. xfwm4 reads its settings over a
// session bus: it gets a private one of its own.
class PrivateWindowManager
{
public:
    enum class Kind {
        Bare,
        Openbox,
        Xcompmgr,
        Metacity,
        Mutter,
        Xfwm4,
        I3,
        Bspwm,
        Dwm,
        MetacityUncomposited
    };

    PrivateWindowManager() = default;
    ~PrivateWindowManager();
    PrivateWindowManager(const PrivateWindowManager &) = delete;
    PrivateWindowManager &operator=(const PrivateWindowManager &) = delete;

    // The four kinds that a suite parameterised by its desktop runs under.
    static std::vector<Kind> all();
    // The reparenting managers of people's desktops: openbox, metacity,
    // mutter, xfwm4.
    static std::vector<Kind> desktops();
    // The tiling managers, which lay windows out side by side unless a
    // window asks to float: i3 (reparents) and bspwm (does not). dwm (does
    // not reparent either) is asked for by name: it hands the keyboard only
    // where the pointer goes and grants no program's request for it.
    static std::vector<Kind> tiling();
    static bool tiles(Kind kind);
    // "none", "openbox", "xcompmgr", "metacity", "mutter", "xfwm4", "i3",
    // "bspwm", "dwm", "metacity-nocompositor": a case's name.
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
    // Holds the manager back (stopped, as a busy manager answers nothing;
    // never while it holds the server grabbed) or lets it go on; it then
    // handles what came meanwhile, in order.
    void holdBack(bool held);

    // The manager KIVRUN_TEST_WM names (by name()), started once for the
    // whole test process and left running until it ends; true when none is
    // named. False with the reason in `why`.
    static bool startNamedInEnvironment(QString *why);
    // The kind KIVRUN_TEST_WM names; Bare when it names none.
    static Kind namedInEnvironment();

private:
    Kind m_kind = Kind::Bare;
    // i3's configuration, for as long as it runs.
    std::unique_ptr<QTemporaryDir> m_config;
    DaemonProcess m_bus;
    DaemonProcess m_process;
};
