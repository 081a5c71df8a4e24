// The X11 capture layers on their own: rectangles that leave the screen,
// the XFixes pixel conversion, the topology's view of the driver's monitor.

#include "platform/cursorsource.h"
#include "platform/displaytopology.h"
#include "platform/screencapture.h"
#include "platform/virtualdisplayprotocol.h"
#include "platform/windowgeometry.h"
#include "platform/x11errortrap.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/testrunner.h"
#include "tests/support/xvfbserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace
{

TEST(X11CaptureLayers, UnpremultipliedPointerPixels)
{
    const unsigned long source[] = {0x00000000, 0xFF102030, 0x80404040, 0x40FFFFFF};
    uint32_t target[4] = {};
    unpremultiplyArgb(source, 4, target);
    EXPECT_EQ(target[0], 0u);
    EXPECT_EQ(target[1], 0xFF102030u);
    EXPECT_EQ(target[2], 0x807F7F7Fu);
    EXPECT_EQ(target[3], 0x40FFFFFFu); // clamped: bad input never overflows
}

// One private server for all cases of the process: the layers keep their
// X connection for the life of the process, as the client does, so a server
// of each case's own would be gone under the next case.
class X11CaptureScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_server.isRunning() && !m_server.start(800, 600)) {
            KIVRUN_NO_PRIVATE_X();
        }
        qputenv("DISPLAY", m_server.display().toLocal8Bit());
    }
    static void TearDownTestSuite() { m_server.stop(); }
    static XvfbServer m_server;
};

XvfbServer X11CaptureScreen::m_server;

// A window of one colour, unmanaged and in front of all others, mapped by
// the time this returns.
Window mapPlainWindow(Display *dpy, const QRect &rect, unsigned long rgb)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = rgb;
    const Window window =
        XCreateWindow(dpy, DefaultRootWindow(dpy), rect.x(), rect.y(), unsigned(rect.width()),
                      unsigned(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy, window);
    XSync(dpy, False);
    return window;
}

TEST_F(X11CaptureScreen, PartsOutsideTheScreenAreBlack)
{
    std::unique_ptr<ScreenCapture> capture = createX11ScreenCapture();
    struct Case {
        QRect rect;
    } cases[] = {{QRect(790, 590, 20, 20)},
                 {QRect(-5, -5, 10, 10)},
                 {QRect(900, 0, 4, 4)},
                 {QRect(0, 0, 1, 1)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x() << "," << c.rect.y());
        std::vector<uint8_t> frame(static_cast<size_t>(c.rect.width()) * c.rect.height() * 4, 0xAB);
        ASSERT_TRUE(capture->grabRect(c.rect, frame.data()));
        // Xvfb's root is black; nothing of the 0xAB filling may stay.
        for (size_t i = 0; i < frame.size(); i += 4) {
            ASSERT_EQ(frame[i], 0) << i;
        }
    }
    std::vector<uint8_t> pixels;
    QSize size;
    EXPECT_FALSE(capture->grabWindow(0x7FFFFF, &size, &pixels)); // no such window
}

// A window as a compositing desktop holds it: on its own (the window is the
// one the compositor redirects), in a frame made as a reparenting manager
// makes one (the frame is redirected, the window inside it is not), and a
// window of a 32-bit visual. Each is half covered by another window. Its
// picture through the compositor is the window's own colour everywhere, the
// covered half too, and never the black of a pixmap read without its
// visual's channel masks.
TEST_F(X11CaptureScreen, AWindowUnderACompositorIsPicturedFromItsPixmap)
{
    PrivateWindowManager compositor;
    QString why;
    ASSERT_TRUE(compositor.start(PrivateWindowManager::Kind::Xcompmgr, &why)) << why.toStdString();
    Display *dpy = XOpenDisplay(m_server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    const Window root = DefaultRootWindow(dpy);

    const Window plain = mapPlainWindow(dpy, QRect(20, 20, 200, 120), 0x3366CC);
    const Window frame = mapPlainWindow(dpy, QRect(260, 20, 240, 170), 0x808080);
    const Window framed = XCreateSimpleWindow(dpy, frame, 20, 30, 200, 120, 0, 0, 0xCC3333);
    XMapWindow(dpy, framed);
    XVisualInfo argbVisual{};
    ASSERT_TRUE(XMatchVisualInfo(dpy, DefaultScreen(dpy), 32, TrueColor, &argbVisual));
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = XCreateColormap(dpy, root, argbVisual.visual, AllocNone);
    attributes.background_pixel = 0xFF22AA44;
    attributes.border_pixel = 0;
    const Window argb =
        XCreateWindow(dpy, root, 540, 20, 200, 120, 0, 32, InputOutput, argbVisual.visual,
                      CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel, &attributes);
    XMapRaised(dpy, argb);
    // Translucent: a quarter-opaque premultiplied colour, pictured over black.
    attributes.background_pixel = 0x40102030;
    const Window translucent =
        XCreateWindow(dpy, root, 540, 200, 200, 120, 0, 32, InputOutput, argbVisual.visual,
                      CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel, &attributes);
    XMapRaised(dpy, translucent);
    const Window covers[] = {mapPlainWindow(dpy, QRect(0, 0, 120, 300), 0xFFFF00),
                             mapPlainWindow(dpy, QRect(250, 0, 120, 300), 0xFFFF00),
                             mapPlainWindow(dpy, QRect(520, 0, 120, 400), 0xFFFF00)};
    XSync(dpy, False);

    std::unique_ptr<ScreenCapture> capture = createX11ScreenCapture();
    // The compositor paints the screen in its own time.
    const auto screenAt = [&](int x, int y) {
        uint8_t p[4] = {};
        return capture->grabRect(QRect(x, y, 1, 1), p) ? uint32_t((p[2] << 16) | (p[1] << 8) | p[0])
                                                       : 0u;
    };
    QElapsedTimer painting;
    painting.start();
    while ((screenAt(170, 80) != 0x3366CC || screenAt(430, 110) != 0xCC3333 ||
            screenAt(690, 80) != 0x22AA44 || screenAt(10, 10) != 0xFFFF00) &&
           painting.elapsed() < 10000) {
        QThread::msleep(20);
    }
    const struct Case {
        const char *name;
        Window window;
        uint32_t rgb;
    } cases[] = {{"plain", plain, 0x3366CC},
                 {"framed", framed, 0xCC3333},
                 {"argb", argb, 0x22AA44},
                 {"translucent", translucent, 0x102030}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSize size;
        std::vector<uint8_t> pixels;
        ScreenCapture::WindowSource source = ScreenCapture::WindowSource::Screen;
        ASSERT_TRUE(capture->grabWindow(c.window, &size, &pixels, &source));
        EXPECT_EQ(source, ScreenCapture::WindowSource::Composited);
        ASSERT_EQ(size, QSize(200, 120));
        const auto at = [&](int x, int y) {
            const uint8_t *p = pixels.data() + (size_t(y) * size.width() + x) * 4;
            return uint32_t((p[3] << 24) | (p[2] << 16) | (p[1] << 8) | p[0]);
        };
        const uint32_t opaque = 0xFF000000u | c.rgb;
        EXPECT_EQ(at(150, 60), opaque) << "in view";
        EXPECT_EQ(at(10, 60), opaque) << "covered";
        EXPECT_EQ(at(199, 119), opaque) << "its last pixel";
    }
    for (Window cover : covers) {
        XDestroyWindow(dpy, cover);
    }
    XDestroyWindow(dpy, translucent);
    XDestroyWindow(dpy, argb);
    XDestroyWindow(dpy, frame);
    XDestroyWindow(dpy, plain);
    XFreeColormap(dpy, attributes.colormap);
    XCloseDisplay(dpy);
    compositor.stop();
}

// What a person sees of a window, with and without a compositor: a window
// that announces an invisible margin (_GTK_FRAME_EXTENTS, as a GTK window
// with a header bar does) is pictured without it, where it lies on the screen
// too; a margin that would leave nothing, or none, keeps the whole window.
// Every grab, of a window or of the screen, in place or copied, is opaque,
// whatever the server keeps in a pixel's fourth byte (a 32-bit window drawn
// without a compositor leaves its alpha there).
TEST_F(X11CaptureScreen, AWindowIsPicturedAsAPersonSeesItAndEveryPictureIsOpaque)
{
    Display *dpy = XOpenDisplay(m_server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    const Window root = DefaultRootWindow(dpy);
    XVisualInfo argbVisual{};
    ASSERT_TRUE(XMatchVisualInfo(dpy, DefaultScreen(dpy), 32, TrueColor, &argbVisual));
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = XCreateColormap(dpy, root, argbVisual.visual, AllocNone);
    attributes.background_pixel = 0x00000000; // the margin: transparent, as GTK draws it
    attributes.border_pixel = 0;
    const Window shadowed =
        XCreateWindow(dpy, root, 40, 40, 300, 200, 0, 32, InputOutput, argbVisual.visual,
                      CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel, &attributes);
    // What a person sees: 10 px in from the left, 20 from the right, 5 from
    // the top and 15 from the bottom, a half-opaque colour.
    attributes.background_pixel = 0x80203040;
    const Window content =
        XCreateWindow(dpy, shadowed, 10, 5, 270, 180, 0, 32, InputOutput, argbVisual.visual,
                      CWColormap | CWBackPixel | CWBorderPixel, &attributes);
    XMapWindow(dpy, content);
    const Atom extents = XInternAtom(dpy, "_GTK_FRAME_EXTENTS", False);
    const auto announce = [&](std::vector<long> margin) {
        if (margin.empty()) {
            XDeleteProperty(dpy, shadowed, extents);
        } else {
            XChangeProperty(dpy, shadowed, extents, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(margin.data()), 4);
        }
        XSync(dpy, False);
    };
    XMapRaised(dpy, shadowed);
    XSync(dpy, False);

    const struct Case {
        const char *name;
        std::vector<long> margin; // left, right, top, bottom
        QRect visible;            // in the window
    } cases[] = {{"announced", {10, 20, 5, 15}, QRect(10, 5, 270, 180)},
                 {"none", {}, QRect(0, 0, 300, 200)},
                 {"leaves nothing", {150, 150, 0, 0}, QRect(0, 0, 300, 200)},
                 {"negative", {-4, 0, 0, 0}, QRect(0, 0, 300, 200)}};
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "under a compositor" : "without a compositor");
        PrivateWindowManager compositor;
        QString why;
        if (composited) {
            ASSERT_TRUE(compositor.start(PrivateWindowManager::Kind::Xcompmgr, &why))
                << why.toStdString();
        }
        std::unique_ptr<ScreenCapture> capture = createX11ScreenCapture();
        const auto pixelAt = [](const std::vector<uint8_t> &pixels, const QSize &size, int x,
                                int y) {
            const uint8_t *p = pixels.data() + (size_t(y) * size.width() + x) * 4;
            return uint32_t((p[3] << 24) | (p[2] << 16) | (p[1] << 8) | p[0]);
        };
        // The compositor takes the window in its own time.
        QElapsedTimer taking;
        taking.start();
        QSize probeSize;
        std::vector<uint8_t> probe;
        ScreenCapture::WindowSource source = ScreenCapture::WindowSource::Screen;
        while (composited && taking.elapsed() < 10000 &&
               (!capture->grabWindow(shadowed, &probeSize, &probe, &source) ||
                source != ScreenCapture::WindowSource::Composited)) {
            QThread::msleep(20);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            announce(c.margin);
            EXPECT_EQ(WindowGeometry::windowRect(shadowed), c.visible.translated(40, 40));
            QSize size;
            std::vector<uint8_t> pixels;
            ASSERT_TRUE(capture->grabWindow(shadowed, &size, &pixels));
            ASSERT_EQ(size, c.visible.size());
            // The content's corners, a margin's pixel where one shows.
            const QPoint inside[] = {QPoint(10, 5), QPoint(279, 184), QPoint(150, 100)};
            for (const QPoint &p : inside) {
                const QPoint at = p - c.visible.topLeft();
                EXPECT_EQ(pixelAt(pixels, size, at.x(), at.y()), 0xFF203040u)
                    << p.x() << "," << p.y();
            }
            if (c.visible.x() == 0) {
                EXPECT_EQ(pixelAt(pixels, size, 2, 100), 0xFF000000u) << "the margin, over black";
            }
            for (size_t i = 3; i < pixels.size(); i += 4) {
                ASSERT_EQ(pixels[i], 0xFF) << "pixel " << i / 4;
            }
        }
        announce({});
        // The screen, copied and in place (the shared segment itself).
        const QRect screen(0, 0, 400, 300);
        std::vector<uint8_t> copied(size_t(screen.width()) * screen.height() * 4);
        ASSERT_TRUE(capture->grabRect(screen, copied.data()));
        std::shared_ptr<uint8_t> share;
        int pitch = 0;
        ASSERT_TRUE(capture->grabRectInPlace(screen, &share, &pitch));
        const uint8_t *inPlace = share.get();
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                ASSERT_EQ(copied[(size_t(y) * screen.width() + x) * 4 + 3], 0xFF) << x << "," << y;
                ASSERT_EQ(inPlace[size_t(y) * pitch + size_t(x) * 4 + 3], 0xFF) << x << "," << y;
            }
        }
        compositor.stop();
    }
    XDestroyWindow(dpy, shadowed);
    XFreeColormap(dpy, attributes.colormap);
    XCloseDisplay(dpy);
}

// The in-place grab hands out the same pixels as the copying one, read where
// XShm put them; a rectangle that leaves the screen comes from a copy with
// its outside parts black. Left as read (the cast's encoders), the colours
// are the same and only the fourth byte may differ.
TEST_F(X11CaptureScreen, InPlaceGrabGivesTheCopiesPixels)
{
    Display *dpy = XOpenDisplay(m_server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    const Window window = mapPlainWindow(dpy, QRect(100, 60, 200, 150), 0x3366CC);

    const QRect cases[] = {QRect(50, 40, 301, 203), QRect(0, 0, 800, 600),
                           QRect(700, 500, 150, 150)};
    for (const bool opaque : {true, false}) {
        std::unique_ptr<ScreenCapture> capture = createX11ScreenCapture();
        capture->setInPlaceOpaque(opaque);
        for (const QRect &rect : cases) {
            SCOPED_TRACE(testing::Message()
                         << (opaque ? "opaque " : "as read ") << rect.x() << "," << rect.y() << " "
                         << rect.width() << "x" << rect.height());
            std::vector<uint8_t> copied(size_t(rect.width()) * rect.height() * 4);
            ASSERT_TRUE(capture->grabRect(rect, copied.data()));
            std::shared_ptr<uint8_t> share;
            int pitch = 0;
            ASSERT_TRUE(capture->grabRectInPlace(rect, &share, &pitch));
            const uint8_t *pixels = share.get();
            ASSERT_NE(pixels, nullptr);
            ASSERT_GE(pitch, rect.width() * 4);
            for (int row = 0; row < rect.height(); ++row) {
                const uint8_t *got = pixels + size_t(row) * pitch;
                const uint8_t *want = copied.data() + size_t(row) * rect.width() * 4;
                for (int byte = 0; byte < rect.width() * 4; ++byte) {
                    if (opaque || byte % 4 != 3) {
                        ASSERT_EQ(got[byte], want[byte]) << "row " << row << " byte " << byte;
                    }
                }
            }
            const QPoint inside = QPoint(150, 100) - rect.topLeft();
            if (rect.contains(150, 100)) {
                const uint8_t *p = pixels + size_t(inside.y()) * pitch + size_t(inside.x()) * 4;
                EXPECT_EQ((p[2] << 16) | (p[1] << 8) | p[0], 0x3366CC);
            }
        }
    }
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
}

// The window scan makes an instance for each window it pictures while the
// thumbnails' instance grabs on a thread of its own: instances of two
// threads come and go and grab at once, and every grab reads the screen.
TEST_F(X11CaptureScreen, InstancesOfTwoThreadsComeAndGoWhileTheyGrab)
{
    Display *dpy = XOpenDisplay(m_server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    const Window window = mapPlainWindow(dpy, QRect(10, 10, 40, 30), 0x20A040);

    constexpr int kRounds = 1500;
    auto comeAndGo = [] {
        int readsOfTheWindow = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::unique_ptr<ScreenCapture> capture = createX11ScreenCapture();
            uint8_t pixel[4] = {};
            if (capture->grabRect(QRect(20, 20, 1, 1), pixel) &&
                ((pixel[2] << 16) | (pixel[1] << 8) | pixel[0]) == 0x20A040) {
                ++readsOfTheWindow;
            }
        }
        return readsOfTheWindow;
    };
    std::future<int> other = std::async(std::launch::async, comeAndGo);
    EXPECT_EQ(comeAndGo(), kRounds);
    EXPECT_EQ(other.get(), kRounds);
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
}

TEST_F(X11CaptureScreen, AWindowIsShownOnlyWhileMappedAndNotHidden)
{
    Display *dpy = XOpenDisplay(m_server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    const Window window =
        XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 100, 80, 0, 0, 0);
    XSync(dpy, False);
    EXPECT_FALSE(WindowGeometry::isWindowShown(window)); // created, not mapped
    XMapWindow(dpy, window);
    XSync(dpy, False);
    EXPECT_TRUE(WindowGeometry::isWindowShown(window));
    EXPECT_TRUE(WindowGeometry::isWindowShown(WindowGeometry::desktopWindow()));

    const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    Atom hidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
    XChangeProperty(dpy, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&hidden), 1);
    XSync(dpy, False);
    EXPECT_FALSE(WindowGeometry::isWindowShown(window));
    XDeleteProperty(dpy, window, state);
    XUnmapWindow(dpy, window); // what a window manager does to a minimised window
    XSync(dpy, False);
    EXPECT_FALSE(WindowGeometry::isWindowShown(window));

    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    EXPECT_FALSE(WindowGeometry::isWindowShown(window)); // gone: no X error exit
    XCloseDisplay(dpy);
}

TEST_F(X11CaptureScreen, DriverMonitorAppearsOnlyWhileItsDriverLives)
{
    DisplayTopology *topology = DisplayTopology::instance();
    EXPECT_EQ(topology->primaryRect(), QRect(0, 0, 800, 600));
    QFile state(VirtualDisplayProtocol::statePath());
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(QStringLiteral("pid=%1\ndevice=%2\nmonitor=Ovela\nx=400\ny=0\nwidth=400\n"
                               "height=600\nplugged=1\n")
                    .arg(getpid())
                    .arg(QLatin1String(VirtualDisplayProtocol::kDeviceString))
                    .toUtf8());
    state.close();
    QList<DisplayMonitor> monitors;
    ASSERT_TRUE(topology->query(&monitors));
    ASSERT_EQ(monitors.size(), 2);
    EXPECT_FALSE(monitors[1].active);
    ASSERT_TRUE(topology->extendDesktop());
    EXPECT_EQ(topology->primaryRect(), QRect(0, 0, 400, 600));
    EXPECT_EQ(topology->screens().size(), 2);
    EXPECT_EQ(topology->screens().at(1).geometry, QRect(400, 0, 400, 600));

    // A state file whose driver is gone describes nothing.
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("pid=999999999\nplugged=1\nwidth=400\nheight=600\n");
    state.close();
    ASSERT_TRUE(topology->query(&monitors));
    EXPECT_EQ(monitors.size(), 1);
    EXPECT_EQ(topology->primaryRect(), QRect(0, 0, 800, 600));
}

// A monitor is named as the server names it at each reading: one taken away
// and put back over the same area under another name reads by its new name,
// also though the same topology read the old one before.
TEST_F(X11CaptureScreen, MonitorsReadByTheNamesTheServerGivesThemNow)
{
    Display *dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const QRect area(0, 0, 400, 600);
    const auto setMonitor = [&](const char *name) {
        XRRMonitorInfo *monitor = XRRAllocateMonitor(dpy, 0);
        monitor->name = XInternAtom(dpy, name, False);
        monitor->x = area.x();
        monitor->y = area.y();
        monitor->width = area.width();
        monitor->height = area.height();
        monitor->mwidth = 100;
        monitor->mheight = 150;
        XRRSetMonitor(dpy, DefaultRootWindow(dpy), monitor);
        XRRFreeMonitors(monitor);
        XSync(dpy, False);
    };
    const auto nameAt = [](const QRect &rect) {
        QList<DisplayMonitor> monitors;
        QStringList names;
        if (DisplayTopology::instance()->query(&monitors)) {
            for (const DisplayMonitor &monitor : monitors) {
                if (monitor.geometry == rect) {
                    names << monitor.deviceName;
                }
            }
        }
        return names.join(QLatin1Char(','));
    };
    for (const char *name : {"KV-FIRST", "KV-SECOND", "KV-FIRST"}) {
        SCOPED_TRACE(name);
        setMonitor(name);
        EXPECT_EQ(nameAt(area), QLatin1String(name));
        XRRDeleteMonitor(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name, False));
        XSync(dpy, False);
        EXPECT_EQ(nameAt(area), QString());
    }
    EXPECT_EQ(nameAt(QRect(0, 0, 800, 600)), QLatin1String("screen"));
    XCloseDisplay(dpy);
}

// The pointer source answers from what the server last said until the
// server says more: a device's move and a new shape come as events, a warp
// (no device event) is caught by the source's own periodic look. Read as the
// pointer sender reads (a sleep that watches the events between reads) and
// as the screen grabber reads (reads alone).
TEST_F(X11CaptureScreen, PointerSourceFollowsMovesWarpsAndShapes)
{
    Display *dpy = XOpenDisplay(m_server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    for (const bool watchWhileSleeping : {true, false}) {
        SCOPED_TRACE(watchWhileSleeping ? "sleeping reader" : "plain reader");
        const int shift = watchWhileSleeping ? 0 : 100;
        std::unique_ptr<CursorSource> source = createX11CursorSource();
        CursorImage first;
        ASSERT_TRUE(source->read(&first));
        const auto readUntil = [&](const std::function<bool(const CursorImage &)> &done) {
            QElapsedTimer waited;
            waited.start();
            CursorImage image;
            while (waited.elapsed() < 2000) {
                if (source->read(&image) && done(image)) {
                    return true;
                }
                if (watchWhileSleeping) {
                    source->sleepAndWatch(16);
                } else {
                    usleep(16000);
                }
            }
            return false;
        };

        const QPoint moved(200 + shift, 150);
        XTestFakeMotionEvent(dpy, -1, moved.x(), moved.y(), CurrentTime);
        XSync(dpy, False);
        EXPECT_TRUE(readUntil([&](const CursorImage &c) { return c.position == moved; }));

        const QPoint warped(300 + shift, 220);
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, warped.x(), warped.y());
        XSync(dpy, False);
        EXPECT_TRUE(readUntil([&](const CursorImage &c) { return c.position == warped; }));

        // A window with a cursor of its own under the pointer changes the shape.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.cursor = XCreateFontCursor(dpy, XC_crosshair);
        const Window window =
            XCreateWindow(dpy, DefaultRootWindow(dpy), warped.x() - 50, warped.y() - 50, 100, 100,
                          0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWCursor, &attributes);
        XMapRaised(dpy, window);
        XSync(dpy, False);
        EXPECT_TRUE(readUntil([&](const CursorImage &c) {
            return c.serial != first.serial && c.argb != first.argb && c.position == warped;
        }));
        XDestroyWindow(dpy, window);
        XFreeCursor(dpy, attributes.cursor);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
}

// A trap records errors instead of ending the process: an asynchronous
// request's error once the trap syncs, a reply request's error with no sync
// at all.
TEST_F(X11CaptureScreen, ErrorTrapsRecordErrorsOfBothSpans)
{
    Display *dpy = XOpenDisplay(m_server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    const Window missing = 0x7FFFFF;
    {
        X11ErrorTrap trap(dpy);
        XMapWindow(dpy, missing); // no reply: the error comes with the sync
        EXPECT_TRUE(trap.failed());
        EXPECT_EQ(trap.errorCode(), BadWindow);
    }
    {
        X11ErrorTrap trap(dpy, X11ErrorTrap::Span::OneReply);
        XWindowAttributes attributes{};
        EXPECT_FALSE(XGetWindowAttributes(dpy, missing, &attributes));
        EXPECT_TRUE(trap.failed());
    }
    {
        X11ErrorTrap trap(dpy, X11ErrorTrap::Span::OneReply);
        XWindowAttributes attributes{};
        EXPECT_TRUE(XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &attributes));
        EXPECT_FALSE(trap.failed());
    }
    XCloseDisplay(dpy);
}

// Traps of two threads, each on its own connection: one thread's trap held
// open (a window being pictured) never makes the other's wait, and each
// sees only the errors of its own requests.
TEST_F(X11CaptureScreen, ErrorTrapsOfTwoThreadsNeitherWaitNorMixErrors)
{
    const QByteArray name = m_server.display().toLocal8Bit();
    Display *held = XOpenDisplay(name.constData());
    Display *other = XOpenDisplay(name.constData());
    ASSERT_NE(held, nullptr);
    ASSERT_NE(other, nullptr);
    const Window missing = 0x7FFFFF;
    std::promise<void> opened;
    std::promise<void> letGo;
    bool heldFailed = true;
    std::thread holder([&] {
        X11ErrorTrap trap(held);
        opened.set_value();
        letGo.get_future().wait();
        heldFailed = trap.failed();
    });
    opened.get_future().wait();
    auto otherTrap = std::async(std::launch::async, [&] {
        X11ErrorTrap trap(other);
        XMapWindow(other, missing);
        return trap.failed();
    });
    const bool answered = otherTrap.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    letGo.set_value();
    holder.join();
    EXPECT_TRUE(answered) << "a trap waited for another thread's trap to end";
    EXPECT_TRUE(otherTrap.get());
    EXPECT_FALSE(heldFailed) << "the other thread's error reached this thread's trap";
    XCloseDisplay(other);
    XCloseDisplay(held);
}

} // namespace
