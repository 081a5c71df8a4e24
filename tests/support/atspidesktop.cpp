#include "tests/support/atspidesktop.h"

#include "tests/support/daemonprocess.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testrunner.h"
#include "tests/support/xvfbserver.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Xlib last: its macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
QString s_bus;
QString s_session;
QString s_display;

// A daemon forked by hand (no QCoreApplication exists yet, so no QProcess):
// `env` is its whole environment; what it prints first on its standard
// output is read into `firstLine` when asked for.
struct Daemon {
    pid_t pid = -1;

    bool start(const std::vector<std::string> &args, const std::vector<std::string> &env,
               std::string *firstLine)
    {
        int out[2] = {-1, -1};
        if (::pipe(out) != 0) {
            return false;
        }
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid < 0) {
            return false;
        }
        if (pid == 0) {
            DaemonProcess::prepareForkedChild(parent);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char *> argv;
            for (const std::string &a : args) {
                argv.push_back(const_cast<char *>(a.c_str()));
            }
            argv.push_back(nullptr);
            std::vector<char *> envp;
            for (const std::string &e : env) {
                envp.push_back(const_cast<char *>(e.c_str()));
            }
            envp.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        bool ok = true;
        if (firstLine) {
            ok = readLine(out[0], firstLine);
        }
        ::close(out[0]);
        return ok;
    }

    static bool readLine(int fd, std::string *line)
    {
        line->clear();
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) {
                return false;
            }
            char c = 0;
            const ssize_t got = ::read(fd, &c, 1);
            if (got <= 0) {
                return false;
            }
            if (c == '\n') {
                return !line->empty();
            }
            *line += c;
        }
    }

    void stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
                ::usleep(20000);
            }
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }
};

// The daemons' environment: the test's own, with no display and no
// session bus unless given.
std::vector<std::string> daemonEnvironment(std::initializer_list<std::string> extra)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 ||
            entry.rfind("AT_SPI_BUS_ADDRESS=", 0) == 0) {
            continue;
        }
        env.push_back(entry);
    }
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    for (const std::string &e : extra) {
        env.push_back(e);
    }
    return env;
}

const char kAccessibilityConfig[] = "/usr/share/defaults/at-spi2/accessibility.conf";
const char kRegistry[] = "/usr/libexec/at-spi2-registryd";
} // namespace

namespace AtSpiDesktop
{

QString busAddress()
{
    return s_bus;
}

QString sessionBusAddress()
{
    return s_session;
}

QString display()
{
    return s_display;
}

int runAllOnPrivateX(int argc, char **argv, int width, int height)
{
    TestEnvironment::setUpPrivateHome();
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || qstrcmp(argv[i], "--gtest_list_tests") == 0;
    }
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const int result = TestRunner::runInApplication(argc, argv);
        TestEnvironment::tearDownPrivateHome();
        return result;
    }
    XvfbServer server;
    if (!server.start(width, height)) {
        std::fprintf(stderr, "could not start a private Xvfb\n");
        TestEnvironment::tearDownPrivateHome();
        return 1;
    }
    s_display = server.display();
    const std::string displayName = s_display.toStdString();

    Daemon session;
    Daemon bus;
    Daemon registry;
    std::string sessionAddress;
    std::string busAddress;
    Display *x = nullptr;
    const auto fail = [&](const char *what) {
        std::fprintf(stderr, "the accessibility desktop did not start: %s\n", what);
        registry.stop();
        bus.stop();
        session.stop();
        if (x) {
            XCloseDisplay(x);
        }
        server.stop();
        TestEnvironment::tearDownPrivateHome();
        return 1;
    };
    // A session bus that starts no services: what the tests start is all
    // there is (a screen reader asking for the desktop's accessibility bus
    // launcher must not get a second bus).
    const std::string sessionConfig =
        TestEnvironment::privateRoot().toStdString() + "/accessibility-session.conf";
    if (FILE *config = std::fopen(sessionConfig.c_str(), "w")) {
        std::fputs("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                   "busconfig.dtd\">\n<busconfig><type>session</type>"
                   "<listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" "
                   "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                   "</policy></busconfig>\n",
                   config);
        std::fclose(config);
    }
    if (!session.start({"/usr/bin/dbus-daemon", "--config-file=" + sessionConfig, "--nofork",
                        "--print-address=1"},
                       daemonEnvironment({}), &sessionAddress)) {
        return fail("dbus-daemon --session (is dbus-daemon installed?)");
    }
    if (!bus.start({"/usr/bin/dbus-daemon", std::string("--config-file=") + kAccessibilityConfig,
                    "--nofork", "--print-address=1"},
                   daemonEnvironment({}), &busAddress)) {
        return fail("the accessibility bus (is at-spi2-core installed?)");
    }
    // The registry reads the keyboard on the X server for a screen reader.
    // It says when it holds its name; before that, a client's call would
    // have the bus start one of its own, for a desktop session there is not.
    std::string registered;
    if (!registry.start(
            {kRegistry},
            daemonEnvironment({"DISPLAY=" + displayName, "AT_SPI_BUS_ADDRESS=" + busAddress}),
            &registered)) {
        return fail("at-spi2-registryd");
    }
    // Held open while the tests run: the server forgets root properties
    // when its last client goes.
    x = XOpenDisplay(displayName.c_str());
    if (!x) {
        return fail("no connection to the private X server");
    }
    const Atom atom = XInternAtom(x, "AT_SPI_BUS", False);
    XChangeProperty(x, DefaultRootWindow(x), atom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(busAddress.c_str()),
                    int(busAddress.size()));
    XSync(x, False);

    s_bus = QString::fromStdString(busAddress);
    s_session = QString::fromStdString(sessionAddress);
    qputenv("DISPLAY", s_display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt's bridge looks for the accessibility bus only with a session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionAddress.c_str());

    const int result = TestRunner::runInApplication(argc, argv);

    s_bus.clear();
    s_session.clear();
    registry.stop();
    bus.stop();
    session.stop();
    XCloseDisplay(x);
    server.stop();
    TestEnvironment::tearDownPrivateHome();
    return result;
}

} // namespace AtSpiDesktop
