// Frames per second and milliseconds per frame of each grabber on $DISPLAY
// (start an Xvfb of 1920x1080 first), on a static screen and on one that
// changes every frame. Prints a table.
//
//   DISPLAY=:N bench_capture [frames]

#include "capture/desktop_dccapture.h"
#include "capture/desktop_dxgicapture.h"
#include "capture/desktop_pwcapture.h"
#include "capture/grabberfactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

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

void measure(const char *name, const char *screen, IScreenGrabber &grabber, int frames)
{
    grabber.setDrawCursor(true);
    grabber.grab(); // the first frame sets things up (and duplication swallows it)
    int delivered = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        if (grabber.grab()) {
            ++delivered;
        }
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("| %-20s | %-8s | %6d | %8.1f | %8.2f |\n", name, screen, delivered,
                ms > 0 ? frames * 1000.0 / ms : 0.0, ms / frames);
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

    std::printf("| %-20s | %-8s | %6s | %8s | %8s |\n", "grabber", "screen", "frames", "fps",
                "ms/frame");
    std::printf("|----------------------|----------|--------|----------|----------|\n");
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
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
