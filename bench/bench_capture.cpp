// Frames per second and milliseconds per frame of each grabber on $DISPLAY
// (start an Xvfb of 1920x1080 first), on a static screen and on one that
// changes every frame, with the CPU each frame cost this process and the X
// server (read from /proc; the server's pid from its display lock file). The
// window grabber runs a second time under xcompmgr, where it reads the
// window's pixmap (through shared memory, as the screen is read). Prints a
// table.
//
//   DISPLAY=:N bench_capture [frames]

#include "capture/desktop_dccapture.h"
#include "capture/desktop_dxgicapture.h"
#include "capture/desktop_pwcapture.h"
#include "capture/grabberfactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <unistd.h>

namespace
{

// Repaints a large window in a new colour as fast as the server takes it.
class Changer
{
public:
    explicit Changer(Window window) : m_window(window) {}
    void start()
    {
        m_run = true;
        m_thread = std::thread([this] {
            Display *display = XOpenDisplay(nullptr);
            unsigned long colour = 0;
            while (m_run) {
                XSetWindowBackground(display, m_window, colour += 0x010203);
                XClearWindow(display, m_window);
                XSync(display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            XCloseDisplay(display);
        });
    }
    void stop()
    {
        m_run = false;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    Window m_window;
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

// CPU milliseconds (user and system) a process used so far; 0 when unknown.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // The fields after the command's closing parenthesis: utime is the 12th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 /
           double(sysconf(_SC_CLK_TCK));
}

// The X server of DISPLAY, from its lock file; 0 when it cannot be told.
qint64 xServerPid()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString number = display.section(QLatin1Char(':'), 1).section(QLatin1Char('.'), 0, 0);
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed().toLongLong() : 0;
}

void measure(const char *name, const char *screen, IScreenGrabber &grabber, int frames)
{
    grabber.setDrawCursor(true);
    grabber.grab(); // the first frame sets things up (and duplication swallows it)
    int delivered = 0;
    const qint64 server = xServerPid();
    const double ownBefore = cpuMs(QCoreApplication::applicationPid());
    const double serverBefore = cpuMs(server);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        if (grabber.grab()) {
            ++delivered;
        }
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double own = cpuMs(QCoreApplication::applicationPid()) - ownBefore;
    const double serverMs = cpuMs(server) - serverBefore;
    std::printf("| %-26s | %-8s | %6d | %8.1f | %8.2f | %8.2f | %8.2f |\n", name, screen, delivered,
                ms > 0 ? frames * 1000.0 / ms : 0.0, ms / frames, own / frames,
                server ? serverMs / frames : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_capture: no X display (set DISPLAY)\n");
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x336699;
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), 100, 100, 1280, 720, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);

    std::printf("| %-26s | %-8s | %6s | %8s | %8s | %8s | %8s |\n", "grabber", "screen", "frames",
                "fps", "ms/frame", "cpu ms", "X cpu ms");
    std::printf("|----------------------------|----------|--------|----------|----------|---------"
                "-|----------|\n");
    Changer changer(window);
    for (bool changing : {false, true}) {
        const char *screen = changing ? "changing" : "static";
        if (changing) {
            changer.start();
        }
        {
            desktop_dccapture grabber(GrabberFactory::desktopWindow());
            measure("desktop_dccapture", screen, grabber, frames);
        }
        {
            // A static screen times out (200 ms a wait) and falls back to the
            // screen copy after four waits: that is what the numbers show.
            desktop_dxgicapture grabber(GrabberFactory::desktopWindow());
            measure("desktop_dxgicapture", screen, grabber, frames);
        }
        {
            desktop_pwcapture grabber(window);
            measure("desktop_pwcapture", screen, grabber, frames);
        }
        changer.stop();
    }
    // Under a compositor the window comes from the pixmap it keeps.
    QProcess compositor;
    compositor.setStandardOutputFile(QProcess::nullDevice());
    compositor.setStandardErrorFile(QProcess::nullDevice());
    compositor.start(QStringLiteral("xcompmgr"), QStringList());
    if (compositor.waitForStarted(5000)) {
        QThread::msleep(1000);
        for (bool changing : {false, true}) {
            if (changing) {
                changer.start();
            }
            desktop_pwcapture grabber(window);
            measure("desktop_pwcapture, xcompmgr", changing ? "changing" : "static", grabber,
                    frames);
            changer.stop();
        }
        compositor.terminate();
        compositor.waitForFinished(5000);
    } else {
        std::printf("(xcompmgr could not be started: no composited rows)\n");
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
