#include "tests/support/privatewindowmanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

// Xlib last: its macros clash with Qt names.
#include "tests/support/programwindow.h"

namespace
{
constexpr int kWaitMs = 15000;

// Whether the selections of screen 0 that the kind takes are owned: asked
// on a connection of our own, so that it holds also where Qt runs offscreen.
bool holdsSelections(PrivateWindowManager::Kind kind)
{
    Display *display = XOpenDisplay(qgetenv("DISPLAY").constData());
    if (!display) {
        return false;
    }
    const auto owned = [display](const char *name) {
        return XGetSelectionOwner(display, XInternAtom(display, name, False)) != 0;
    };
    // A manager's own selection comes first; the check window that EWMH
    // clients look for is put up right after it.
    bool holds = true;
    // bspwm and dwm take no selection: the check window alone says they run.
    const bool checkOnly =
        kind == PrivateWindowManager::Kind::Bspwm || kind == PrivateWindowManager::Kind::Dwm;
    if (PrivateWindowManager::reparents(kind) || checkOnly) {
        holds = checkOnly || owned("WM_S0");
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        holds =
            holds &&
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            count == 1;
        if (data) {
            XFree(data);
        }
    }
    if (PrivateWindowManager::composites(kind)) {
        holds = holds && owned("_NET_WM_CM_S0");
    }
    XCloseDisplay(display);
    return holds;
}

// Whether `window` is one of the root's children (asked so that a window
// gone meanwhile is no error).
bool isChildOfRoot(Display *display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return false;
    }
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        found = children[i] == window;
    }
    if (children) {
        XFree(children);
    }
    return found;
}

// A manager takes its selections before it handles the windows that ask
// to be mapped: a window mapped in between may stay unmapped for good. A
// probe window is mapped (again each 200 ms) until the manager has put
// WM_STATE on it, then destroyed, and waited for until the manager's frame
// of it has gone.
bool managesNewWindows(PrivateWindowManager::Kind kind)
{
    if (!PrivateWindowManager::reparents(kind) && kind != PrivateWindowManager::Kind::Bspwm &&
        kind != PrivateWindowManager::Kind::Dwm) {
        return true;
    }
    Display *display = XOpenDisplay(qgetenv("DISPLAY").constData());
    if (!display) {
        return false;
    }
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XStoreName(display, probe, "window manager probe");
    bool managed = false;
    QElapsedTimer timer;
    timer.start();
    while (!managed && timer.elapsed() < kWaitMs) {
        XUnmapWindow(display, probe);
        XMapWindow(display, probe);
        XSync(display, False);
        for (int i = 0; i < 10 && !managed; ++i) {
            QThread::msleep(20);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char *data = nullptr;
            managed = XGetWindowProperty(display, probe, wmState, 0, 2, False, wmState, &type,
                                         &format, &count, &after, &data) == Success &&
                      count > 0;
            if (data) {
                XFree(data);
            }
        }
    }
    const Window frame = managed ? topLevelOf(display, probe) : 0;
    XDestroyWindow(display, probe);
    XSync(display, False);
    // Not gone before the manager has let the probe go: the server hands a
    // closed connection's window numbers to the next one, and a manager that
    // has not yet seen the probe go takes the next program's first window
    // for it, the probe's size and place included.
    timer.restart();
    while (frame != 0 && timer.elapsed() < kWaitMs && isChildOfRoot(display, frame)) {
        QThread::msleep(10);
    }
    XCloseDisplay(display);
    return managed;
}

// A manager that has ended leaves its desktops on the root; bspwm says
// there are none as it goes, and openbox, starting after it, crashes on
// that. Each manager starts on a root as a new session has it.
void forgetDesktops()
{
    Display *display = XOpenDisplay(qgetenv("DISPLAY").constData());
    if (!display) {
        return;
    }
    for (const char *name : {"_NET_NUMBER_OF_DESKTOPS", "_NET_CURRENT_DESKTOP",
                             "_NET_DESKTOP_NAMES", "_NET_DESKTOP_VIEWPORT"}) {
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False));
    }
    XCloseDisplay(display);
}

// Whether the process has come to a stop (state T in /proc), waited for
// a moment: a signal to stop is delivered after kill() returns.
bool cameToAStop(pid_t pid)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        // "pid (name) state ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'T') {
            return true;
        }
        QThread::msleep(2);
    }
    return false;
}

// Whether the server answers a request of `display` within `ms`; not
// while another client holds it grabbed.
bool serverAnswers(Display *display, int ms, pid_t manager)
{
    std::promise<void> answered;
    std::future<void> answer = answered.get_future();
    std::thread asking([display, &answered] {
        XSync(display, False);
        answered.set_value();
    });
    const bool inTime = answer.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    if (!inTime) {
        // Only the manager's going on ends its grab, and the request's wait.
        ::kill(manager, SIGCONT);
    }
    asking.join();
    return inTime;
}

bool anySelectionHeld()
{
    Display *display = XOpenDisplay(qgetenv("DISPLAY").constData());
    if (!display) {
        return false;
    }
    bool held = false;
    for (const char *name : {"WM_S0", "_NET_WM_CM_S0"}) {
        held = held || XGetSelectionOwner(display, XInternAtom(display, name, False)) != 0;
    }
    XCloseDisplay(display);
    return held;
}

bool waitFor(bool (*condition)(PrivateWindowManager::Kind), PrivateWindowManager::Kind kind)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition(kind)) {
        if (timer.elapsed() > kWaitMs) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}
} // namespace

PrivateWindowManager::~PrivateWindowManager()
{
    stop();
}

std::vector<PrivateWindowManager::Kind> PrivateWindowManager::all()
{
    return {Kind::Bare, Kind::Openbox, Kind::Xcompmgr, Kind::Metacity};
}

std::vector<PrivateWindowManager::Kind> PrivateWindowManager::desktops()
{
    return {Kind::Openbox, Kind::Metacity, Kind::Mutter, Kind::Xfwm4};
}

std::vector<PrivateWindowManager::Kind> PrivateWindowManager::tiling()
{
    return {Kind::I3, Kind::Bspwm};
}

bool PrivateWindowManager::tiles(Kind kind)
{
    return kind == Kind::I3 || kind == Kind::Bspwm || kind == Kind::Dwm;
}

std::string PrivateWindowManager::name(Kind kind)
{
    switch (kind) {
    case Kind::Bare:
        return "none";
    case Kind::Openbox:
        return "openbox";
    case Kind::Xcompmgr:
        return "xcompmgr";
    case Kind::Metacity:
        return "metacity";
    case Kind::Mutter:
        return "mutter";
    case Kind::Xfwm4:
        return "xfwm4";
    case Kind::I3:
        return "i3";
    case Kind::Bspwm:
        return "bspwm";
    case Kind::Dwm:
        return "dwm";
    case Kind::MetacityUncomposited:
        return "metacity-nocompositor";
    }
    return "unknown";
}

bool PrivateWindowManager::composites(Kind kind)
{
    return kind == Kind::Xcompmgr || kind == Kind::Metacity || kind == Kind::Mutter ||
           kind == Kind::Xfwm4;
}

bool PrivateWindowManager::reparents(Kind kind)
{
    return kind != Kind::Bare && kind != Kind::Xcompmgr && kind != Kind::Bspwm && kind != Kind::Dwm;
}

PrivateWindowManager::Kind PrivateWindowManager::namedInEnvironment()
{
    const std::string wanted = qEnvironmentVariable("KIVRUN_TEST_WM").toStdString();
    for (Kind kind : {Kind::Openbox, Kind::Xcompmgr, Kind::Metacity, Kind::Mutter, Kind::Xfwm4,
                      Kind::I3, Kind::Bspwm, Kind::Dwm, Kind::MetacityUncomposited}) {
        if (name(kind) == wanted) {
            return kind;
        }
    }
    return Kind::Bare;
}

bool PrivateWindowManager::startNamedInEnvironment(QString *why)
{
    static PrivateWindowManager *running = nullptr;
    const std::string wanted = qEnvironmentVariable("KIVRUN_TEST_WM").toStdString();
    if (wanted.empty() || running) {
        return true;
    }
    const Kind kind = namedInEnvironment();
    if (kind == Kind::Bare) {
        *why =
            QString::fromStdString(wanted) + QStringLiteral(" is no window manager of the tests");
        return false;
    }
    running = new PrivateWindowManager;
    return running->start(kind, why);
}

bool PrivateWindowManager::start(Kind kind, QString *why)
{
    stop();
    m_kind = kind;
    if (kind == Kind::Bare) {
        return true;
    }
    QString program;
    QStringList arguments;
    switch (kind) {
    case Kind::Openbox:
        program = QStringLiteral("openbox");
        arguments = QStringList{QStringLiteral("--sm-disable")};
        break;
    case Kind::Xcompmgr:
        program = QStringLiteral("xcompmgr");
        break;
    case Kind::Metacity:
        program = QStringLiteral("metacity");
        arguments = QStringList{QStringLiteral("--sm-disable"), QStringLiteral("--composite")};
        break;
    case Kind::MetacityUncomposited:
        program = QStringLiteral("metacity");
        arguments = QStringList{QStringLiteral("--sm-disable"), QStringLiteral("--no-composite")};
        break;
    case Kind::Mutter:
        program = QStringLiteral("mutter");
        arguments = QStringList{QStringLiteral("--x11"), QStringLiteral("--replace"),
                                QStringLiteral("--sm-disable")};
        break;
    case Kind::Xfwm4:
        program = QStringLiteral("xfwm4");
        arguments =
            QStringList{QStringLiteral("--sm-client-disable"), QStringLiteral("--compositor=on")};
        break;
    case Kind::I3: {
        // Its own configuration: without one it starts a wizard that asks.
        m_config = std::make_unique<QTemporaryDir>();
        const QString path = m_config->filePath(QStringLiteral("config"));
        QFile config(path);
        if (!m_config->isValid() || !config.open(QIODevice::WriteOnly) ||
            config.write("# i3 config file (v4)\nfont pango:DejaVu Sans 8\n") < 0) {
            *why = QStringLiteral("no configuration for i3");
            return false;
        }
        config.close();
        program = QStringLiteral("i3");
        arguments = QStringList{QStringLiteral("-c"), path};
        break;
    }
    case Kind::Bspwm:
        // Its configuration file would be read from the private HOME: none.
        program = QStringLiteral("bspwm");
        break;
    case Kind::Dwm:
        // Its settings are compiled in.
        program = QStringLiteral("dwm");
        break;
    case Kind::Bare:
        break;
    }
    QProcessEnvironment env = DaemonProcess::privateEnvironment();
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    // Nothing of the accessibility bus for a manager.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    if (kind == Kind::Xfwm4) {
        // Its settings service, started by the bus on demand, ends with it.
        m_bus.setProcessEnvironment(DaemonProcess::privateEnvironment());
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QByteArray address;
        QElapsedTimer waited;
        waited.start();
        while (m_bus.waitForStarted(kWaitMs) && !address.contains('\n') &&
               waited.elapsed() < kWaitMs && m_bus.state() == QProcess::Running) {
            m_bus.waitForReadyRead(100);
            address += m_bus.readAllStandardOutput();
        }
        if (!address.contains('\n')) {
            *why = QStringLiteral("no session bus for xfwm4");
            m_bus.end();
            return false;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QString::fromLatin1(address.trimmed()));
    }
    m_process.setProcessEnvironment(env);
    // What it says goes nowhere: a manager's warnings are no test's output.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(kWaitMs)) {
        *why = program + QStringLiteral(" could not be started");
        return false;
    }
    if (!waitFor(&holdsSelections, kind)) {
        *why = program + QStringLiteral(" did not take the screen's selections");
        stop();
        return false;
    }
    if (!managesNewWindows(kind)) {
        *why = program + QStringLiteral(" does not manage the windows mapped");
        stop();
        return false;
    }
    return true;
}

void PrivateWindowManager::holdBack(bool held)
{
    if (m_process.state() != QProcess::Running) {
        return;
    }
    const auto pid = pid_t(m_process.processId());
    if (!held) {
        ::kill(pid, SIGCONT);
        return;
    }
    // Stopped while it holds the server grabbed (as it takes on a new
    // window), it would stop every client, the test's own too: it is let go
    // on at once then and stopped again a moment later.
    Display *display = XOpenDisplay(qgetenv("DISPLAY").constData());
    for (int attempt = 0; attempt < 50; ++attempt) {
        ::kill(pid, SIGSTOP);
        if (!display || !cameToAStop(pid) || serverAnswers(display, 200, pid)) {
            break;
        }
        QThread::msleep(20);
    }
    if (display) {
        XCloseDisplay(display);
    }
}

void PrivateWindowManager::stop()
{
    // A manager held back is let go first: a stopped one hears no request
    // to end.
    holdBack(false);
    if (m_process.state() != QProcess::NotRunning) {
        // Asked first, so that it gives its windows back as it leaves.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.end(kWaitMs);
        }
        waitFor([](Kind) { return !anySelectionHeld(); }, m_kind);
        forgetDesktops();
    }
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.end();
    }
    m_kind = Kind::Bare;
    m_config.reset();
}
