// The screen-copy grabbers against a real X server: known colours in, the
// same B, G, R bytes out, at the right place and stride.

#include "capture/desktop_dccapture.h"
#include "capture/desktop_pwcapture.h"
#include "capture/grabberfactory.h"
#include "capture/windowpicture.h"
#include "core/settingsfiles.h"
#include "platform/screencapture.h"
#include "platform/virtualdisplayprotocol.h"
#include "platform/windowgeometry.h"
#include "tests/capture/xscene.h"
#include "tests/support/headerbarwindow.h"
#include "tests/support/paramname.h"
#include "tests/support/platformfakes.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/testrunner.h"
#include "tests/support/xvfbserver.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>

// Xlib last: its macros clash with Qt and gtest names.
#include <X11/Xlib.h>

namespace
{

bool alike(const QColor &a, const QColor &b, int within = 24)
{
    return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
           std::abs(a.blue() - b.blue()) <= within;
}

class ScreenGrabberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A screen of our own: tests that paint must not meet on one screen.
        if (!m_server.start(1920, 1080)) {
            KIVRUN_NO_PRIVATE_X();
        }
        const QString display = m_server.display();
        qputenv("DISPLAY", display.toLocal8Bit());
        m_scene = std::make_unique<XScene>(display);
        ASSERT_TRUE(m_scene->isOpen()) << display.toStdString();
        // A black backdrop over the whole screen so that nothing else shows.
        m_backdrop = m_scene->addWindow(QRect(0, 0, 1920, 1080), 0x000000);
    }
    void TearDown() override
    {
        if (m_scene && m_backdrop) {
            m_scene->destroyWindow(m_backdrop);
        }
    }
    XvfbServer m_server;
    std::unique_ptr<XScene> m_scene;
    unsigned long m_backdrop = 0;
};

TEST_F(ScreenGrabberTest, DesktopFrameHoldsPaintedColoursAtTheirPlace)
{
    const unsigned long red = m_scene->addWindow(QRect(100, 50, 200, 100), 0xFF0000);
    const unsigned long mix = m_scene->addWindow(QRect(1919 - 9, 1079 - 9, 10, 10), 0x123456);
    desktop_dccapture grabber(GrabberFactory::desktopWindow());
    ASSERT_EQ(grabber.bufferSize(), 1920 * 1080 * 4);
    grabber.setDrawCursor(false);
    m_scene->warpPointer(1000, 1000);
    uint8_t *frame = grabber.grab();
    ASSERT_NE(frame, nullptr);
    struct Case {
        int x, y;
        uint32_t rgb;
    } cases[] = {{100, 50, 0xFF0000},   {299, 149, 0xFF0000},   {300, 149, 0x000000},
                 {99, 50, 0x000000},    {1919, 1079, 0x123456}, {1910, 1070, 0x123456},
                 {1909, 1070, 0x000000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(framePixel(frame, 1920, c.x, c.y), c.rgb);
    }
    // The byte order is B, G, R.
    const uint8_t *p = frame + (1079 * 1920 + 1919) * 4;
    EXPECT_EQ(p[0], 0x56);
    EXPECT_EQ(p[1], 0x34);
    EXPECT_EQ(p[2], 0x12);
    m_scene->destroyWindow(red);
    m_scene->destroyWindow(mix);
}

TEST_F(ScreenGrabberTest, PointerIsDrawnOnlyWhenAsked)
{
    const unsigned long white = m_scene->addWindow(QRect(400, 400, 200, 200), 0xFFFFFF);
    m_scene->warpPointer(450, 450);
    desktop_dccapture grabber(GrabberFactory::desktopWindow());
    grabber.setDrawCursor(false);
    ASSERT_NE(grabber.grab(), nullptr);
    const std::vector<uint8_t> without(grabber.buffer(), grabber.buffer() + grabber.bufferSize());
    grabber.setDrawCursor(true);
    ASSERT_NE(grabber.grab(), nullptr);
    const uint8_t *with = grabber.buffer();
    int changed = 0;
    int changedOutsideImage = 0;
    for (int y = 400; y < 600; ++y) {
        for (int x = 400; x < 600; ++x) {
            if (framePixel(with, 1920, x, y) != framePixel(without.data(), 1920, x, y)) {
                ++changed;
                // The image's top-left lands on the pointer position.
                if (x < 450 || y < 450) {
                    ++changedOutsideImage;
                }
            }
        }
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(changedOutsideImage, 0);
    // The flag holds until changed.
    grabber.setDrawCursor(false);
    ASSERT_NE(grabber.grab(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(grabber.buffer(), grabber.buffer() + grabber.bufferSize()),
              without);
    m_scene->destroyWindow(white);
}

TEST_F(ScreenGrabberTest, WindowGrabberHasTheWindowsSizeAndPixels)
{
    const unsigned long window = m_scene->addWindow(QRect(300, 200, 161, 97), 0x00FF7F);
    m_scene->warpPointer(1800, 1000);
    desktop_pwcapture grabber(window);
    EXPECT_EQ(grabber.width(), 161);
    EXPECT_EQ(grabber.height(), 97);
    EXPECT_EQ(grabber.bufferSize(), 161 * 97 * 4);
    // Twice: the second capture reuses what the first one set up.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(grabber.captureWindow());
        EXPECT_EQ(framePixel(grabber.buffer(), 161, 0, 0), 0x00FF7Fu);
        EXPECT_EQ(framePixel(grabber.buffer(), 161, 160, 96), 0x00FF7Fu);
        m_scene->sync();
    }
    const QImage image = grabber.bitmap();
    EXPECT_EQ(image.size(), QSize(161, 97));
    EXPECT_EQ(image.pixel(80, 40) & 0xFFFFFF, 0x00FF7Fu);

    // A window grabber on the desktop path's own class: same size rule.
    desktop_dccapture windowGrabber(window);
    EXPECT_EQ(windowGrabber.bufferSize(), 161 * 97 * 4);
    ASSERT_NE(windowGrabber.grab(), nullptr);
    EXPECT_EQ(framePixel(windowGrabber.buffer(), 161, 10, 10), 0x00FF7Fu);

    // A window that vanished is a failed capture, not an exit.
    m_scene->destroyWindow(window);
    EXPECT_FALSE(grabber.captureWindow());
    EXPECT_EQ(grabber.grab(), nullptr);
    EXPECT_EQ(windowGrabber.grab(), nullptr);
}

TEST_F(ScreenGrabberTest, ExtendedDesktopGrabsTheScreenAfterThePrimary)
{
    FakeDisplayTopology topology;
    topology.m_monitors = {
        DisplayMonitor{"screen", "screen", "screen", QRect(0, 0, 1280, 1080), true, true},
        DisplayMonitor{"v", VirtualDisplayProtocol::kDeviceString, "Ovela",
                       QRect(1280, 0, 640, 480), false, true}};
    m_scene->addWindow(QRect(1280, 0, 10, 10), 0x00FF00);
    struct Case {
        int extend;
        QRect rect;
    } cases[] = {{0, QRect(0, 0, 1280, 1080)}, {1, QRect(1280, 0, 640, 480)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extend);
        SettingsFiles::writeSetting(QStringLiteral("extend_screen_enable"), c.extend);
        desktop_dccapture grabber(GrabberFactory::desktopWindow());
        EXPECT_EQ(QRect(grabber.originX(), grabber.originY(), grabber.width(), grabber.height()),
                  c.rect);
        grabber.setDrawCursor(false);
        ASSERT_NE(grabber.grab(), nullptr);
        EXPECT_EQ(framePixel(grabber.buffer(), grabber.width(), 0, 0),
                  c.extend ? 0x00FF00u : 0x000000u);
    }
    SettingsFiles::writeSetting(QStringLiteral("extend_screen_enable"), 0);
}

// A window whose X border is drawn on the window itself, as tiling managers
// (bspwm, dwm) draw theirs, or as a program sets one: the cast gets the
// window's inside, never the border's colour at its edges, and the pointer
// lands where it is on the window. Without a manager (screen read), under a
// compositor (the window's pixmap, which holds the border too) and under
// bspwm with its own border.
TEST_F(ScreenGrabberTest, AWindowsXBorderIsLeftOutOfItsCast)
{
    // The managers stack their windows below the backdrop, which no manager
    // moves: out of the way for all cases.
    m_scene->destroyWindow(m_backdrop);
    m_backdrop = 0;
    Display *dpy = XOpenDisplay(m_server.display().toLocal8Bit().constData());
    ASSERT_NE(dpy, nullptr);
    // A white square pointer whose hot spot is its top-left corner: where it
    // lands in a frame is where the capture puts the pointer.
    constexpr int kPointerSide = 8;
    const Pixmap square = XCreatePixmap(dpy, DefaultRootWindow(dpy), kPointerSide, kPointerSide, 1);
    GC gc = XCreateGC(dpy, square, 0, nullptr);
    XSetForeground(dpy, gc, 1);
    XFillRectangle(dpy, square, gc, 0, 0, kPointerSide, kPointerSide);
    XColor white{};
    white.red = white.green = white.blue = 0xFFFF;
    XColor black{};
    const Cursor pointer = XCreatePixmapCursor(dpy, square, square, &white, &black, 0, 0);

    constexpr uint32_t kInside = 0x3366CC;
    constexpr uint32_t kBorder = 0xFF2020;
    const struct Case {
        const char *name;
        PrivateWindowManager::Kind manager;
        int border; // set by the test; 0: the manager's own
    } cases[] = {{"no manager", PrivateWindowManager::Kind::Bare, 3},
                 {"compositor", PrivateWindowManager::Kind::Xcompmgr, 3},
                 {"bspwm", PrivateWindowManager::Kind::Bspwm, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateWindowManager manager;
        QString why;
        ASSERT_TRUE(manager.start(c.manager, &why)) << why.toStdString();
        unsigned long window = 0;
        if (c.manager == PrivateWindowManager::Kind::Bspwm) {
            XScene::Managed spec;
            spec.rect = QRect(300, 200, 320, 200);
            spec.rgb = kInside;
            spec.title = QStringLiteral("Bordered");
            spec.instanceName = QStringLiteral("bordered");
            spec.className = QStringLiteral("Bordered");
            window = m_scene->addManagedWindow(spec);
        } else {
            window = m_scene->addWindow(QRect(300, 200, 320, 200), kInside);
            XSetWindowBorder(dpy, window, kBorder);
            XWindowChanges changes{};
            changes.border_width = c.border;
            XConfigureWindow(dpy, window, CWBorderWidth, &changes);
        }
        XDefineCursor(dpy, window, pointer);
        XSync(dpy, False);
        // The manager places, borders and maps it in its own time; the
        // compositor paints it in its own time.
        XWindowAttributes attributes{};
        QPoint inside;
        std::unique_ptr<ScreenCapture> screen = ScreenCapture::create();
        QElapsedTimer placing;
        placing.start();
        bool placed = false;
        do {
            QThread::msleep(50);
            Window child = 0;
            int x = 0;
            int y = 0;
            uint8_t pixel[4] = {};
            placed =
                XGetWindowAttributes(dpy, window, &attributes) &&
                attributes.map_state == IsViewable && attributes.border_width > 0 &&
                XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child) &&
                screen->grabRect(QRect(x, y, 1, 1), pixel) && framePixel(pixel, 1, 0, 0) == kInside;
            inside = QPoint(x, y);
        } while (!placed && placing.elapsed() < 10000);
        ASSERT_TRUE(placed) << "the window never showed with a border";
        const QRect expected(inside, QSize(attributes.width, attributes.height));
        EXPECT_EQ(WindowGeometry::windowRect(window), expected);
        if (c.border > 0) {
            ASSERT_EQ(attributes.border_width, c.border);
        }

        desktop_pwcapture grabber(window);
        ASSERT_EQ(QSize(grabber.width(), grabber.height()), expected.size());
        grabber.setDrawCursor(false);
        desktop_dccapture castGrabber(window);
        castGrabber.setDrawCursor(false);
        ASSERT_EQ(castGrabber.bufferSize(), expected.width() * expected.height() * 4);
        ASSERT_TRUE(grabber.captureWindow());
        ASSERT_NE(castGrabber.grab(), nullptr);
        const int w = expected.width();
        const int h = expected.height();
        for (const uint8_t *frame : {grabber.buffer(), castGrabber.buffer()}) {
            // Every pixel of the outermost rows and columns is the inside's.
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(framePixel(frame, w, x, 0), kInside) << "top row, x " << x;
                ASSERT_EQ(framePixel(frame, w, x, h - 1), kInside) << "bottom row, x " << x;
            }
            for (int y = 0; y < h; ++y) {
                ASSERT_EQ(framePixel(frame, w, 0, y), kInside) << "left column, y " << y;
                ASSERT_EQ(framePixel(frame, w, w - 1, y), kInside) << "right column, y " << y;
            }
        }

        // The pointer 40, 30 into the window's inside is drawn there.
        const QPoint at(40, 30);
        m_scene->warpPointer(inside.x() + at.x(), inside.y() + at.y());
        grabber.setDrawCursor(true);
        ASSERT_TRUE(grabber.captureWindow());
        QRect drawn;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (framePixel(grabber.buffer(), w, x, y) != kInside) {
                    drawn |= QRect(x, y, 1, 1);
                }
            }
        }
        EXPECT_EQ(drawn, QRect(at, QSize(kPointerSide, kPointerSide)));
        m_scene->destroyWindow(window);
        manager.stop();
    }
    XFreeCursor(dpy, pointer);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, square);
    XCloseDisplay(dpy);
}

// Each window manager of a person's desktop on the test's screen.
class WindowGrabberOnADesktopTest : public ScreenGrabberTest,
                                    public ::testing::WithParamInterface<PrivateWindowManager::Kind>
{
protected:
    void SetUp() override
    {
        ScreenGrabberTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The backdrop stays out of the way: a manager stacks its frames
        // among the windows it manages, never over one it does not.
        m_scene->destroyWindow(m_backdrop);
        m_backdrop = 0;
        QString why;
        ASSERT_TRUE(m_manager.start(GetParam(), &why)) << why.toStdString();
    }
    void TearDown() override
    {
        m_manager.stop();
        ScreenGrabberTest::TearDown();
    }
    // The screen's pixel, once the manager has placed, mapped and (where it
    // composites) painted the window: polled, as all of that is its own doing.
    static uint32_t shownPixel(unsigned long window, uint32_t rgb)
    {
        std::unique_ptr<ScreenCapture> screen = ScreenCapture::create();
        uint8_t pixel[4] = {};
        QElapsedTimer timer;
        timer.start();
        do {
            const QRect rect = WindowGeometry::windowRect(window);
            if (WindowGeometry::isWindowShown(window) &&
                screen->grabRect(QRect(rect.center(), QSize(1, 1)), pixel) &&
                framePixel(pixel, 1, 0, 0) == rgb) {
                break;
            }
            QThread::msleep(20);
        } while (timer.elapsed() < 10000);
        return framePixel(pixel, 1, 0, 0);
    }
    PrivateWindowManager m_manager;
};

// A window as an application makes it, placed and (where the manager
// reparents) framed by the desktop: the cast's window grabbers and the
// window list's still picture show its colour, of its own size, never the
// black of a picture that could not be read.
TEST_P(WindowGrabberOnADesktopTest, TheGrabbersShowTheWindowsColour)
{
    XScene::Managed spec;
    spec.rect = QRect(400, 300, 320, 200);
    spec.rgb = 0x3366CC;
    spec.title = QStringLiteral("Blue document");
    spec.instanceName = QStringLiteral("blue");
    spec.className = QStringLiteral("Blue");
    const unsigned long window = m_scene->addManagedWindow(spec);
    ASSERT_EQ(shownPixel(window, spec.rgb), spec.rgb) << "the desktop does not show the window";

    desktop_pwcapture grabber(window);
    ASSERT_EQ(QSize(grabber.width(), grabber.height()), spec.rect.size());
    ASSERT_TRUE(grabber.captureWindow());
    const struct Point {
        int x, y;
    } points[] = {{0, 0}, {160, 100}, {319, 199}};
    for (const Point &p : points) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(framePixel(grabber.buffer(), 320, p.x, p.y), spec.rgb);
    }
    desktop_dccapture castGrabber(window);
    castGrabber.setDrawCursor(false);
    ASSERT_NE(castGrabber.grab(), nullptr);
    EXPECT_EQ(framePixel(castGrabber.buffer(), 320, 160, 100), spec.rgb);
    QImage picture;
    ASSERT_TRUE(WindowPicture::take(window, &picture));
    EXPECT_EQ(picture.size(), spec.rect.size());
    EXPECT_EQ(picture.pixel(160, 100) & 0xFFFFFFu, spec.rgb);
    m_scene->destroyWindow(window);
}

// Windows that are not one colour, as a person sees them on each desktop: a
// frame around four quadrants; the same, 32-bit and translucent; and a GTK
// window with a header bar, which under a manager that announces it draws a
// shadow in an invisible margin. The cast's grabbers and the still picture
// give the window a person sees: of its size without the margin, every
// pixel opaque, the pattern where it lies, and the GTK window's body up to
// its edges (no black band).
TEST_P(WindowGrabberOnADesktopTest, TheGrabbersGiveWhatAPersonSeesOfTheWindow)
{
    struct Case {
        const char *name;
        QRect rect;
        XScene::Pattern pattern;
        bool gtk;
    } cases[] = {
        {"patterned",
         QRect(300, 200, 420, 300),
         {0x208080, {0xE04040, 0x40C040, 0x4060E0, 0xE0C040}, 20, false},
         false},
        {"translucent",
         QRect(300, 200, 420, 300),
         {0xC0406040, {0xC0A03030, 0xC030A030, 0xC03030A0, 0xC0A0A030}, 20, true},
         false},
        {"header bar", QRect(300, 200, 500, 350), {0x2838D0, {}, 0, false}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeaderBarWindow gtk;
        unsigned long window = 0;
        if (c.gtk) {
            QString why;
            if (!gtk.start(QStringLiteral("Header bar"), c.rect, QColor(c.pattern.frameColour),
                           &why)) {
                KIVRUN_SKIP_UNLESS_CI(why.toStdString());
            }
            window = gtk.id();
        } else {
            XScene::Managed spec;
            spec.rect = c.rect;
            spec.title = QString::fromLatin1(c.name);
            spec.instanceName = QStringLiteral("pattern");
            spec.className = QStringLiteral("Pattern");
            window = m_scene->addPatternedWindow(spec, c.pattern);
        }
        ASSERT_NE(window, 0u);
        // What a person sees of it: the X window less the margin it announces.
        const QSize seen = c.gtk ? m_scene->visibleSize(window) : c.rect.size();
        const QImage expected = c.pattern.picture(seen);
        const auto at = [](const uint8_t *frame, int width, int x, int y) {
            const uint8_t *p = frame + (size_t(y) * width + x) * 4;
            return QColor(p[2], p[1], p[0]);
        };
        const auto shows = [&](const uint8_t *frame, int width, int height) {
            if (c.gtk) {
                // The body near the left, right and bottom edges (inside the
                // thin border GTK draws without a manager's shadow).
                const QColor body(c.pattern.frameColour);
                return alike(at(frame, width, 12, height / 2), body) &&
                       alike(at(frame, width, width - 13, height / 2), body) &&
                       alike(at(frame, width, width / 2, height - 13), body);
            }
            for (const QPoint &p :
                 {QPoint(width / 4, height / 4), QPoint(width * 3 / 4, height / 4),
                  QPoint(width / 4, height * 3 / 4), QPoint(width * 3 / 4, height * 3 / 4),
                  QPoint(5, height / 2), QPoint(width - 6, height / 2), QPoint(width / 2, 5),
                  QPoint(width / 2, height - 6)}) {
                if (!alike(at(frame, width, p.x(), p.y()), expected.pixelColor(p))) {
                    return false;
                }
            }
            return true;
        };
        // The manager places, maps and paints in its own time.
        std::unique_ptr<desktop_pwcapture> grabber;
        QElapsedTimer showing;
        showing.start();
        do {
            grabber = std::make_unique<desktop_pwcapture>(window);
            if (grabber->width() > 0 && grabber->captureWindow() &&
                shows(grabber->buffer(), grabber->width(), grabber->height())) {
                break;
            }
            QThread::msleep(50);
        } while (showing.elapsed() < 10000);
        ASSERT_EQ(QSize(grabber->width(), grabber->height()), seen);
        EXPECT_TRUE(shows(grabber->buffer(), grabber->width(), grabber->height()));
        for (int i = 3; i < grabber->bufferSize(); i += 4) {
            ASSERT_EQ(grabber->buffer()[i], 0xFF) << "pixel " << i / 4;
        }
        desktop_dccapture castGrabber(window);
        castGrabber.setDrawCursor(false);
        ASSERT_NE(castGrabber.grab(), nullptr);
        ASSERT_EQ(castGrabber.bufferSize(), seen.width() * seen.height() * 4);
        EXPECT_TRUE(shows(castGrabber.buffer(), seen.width(), seen.height()));
        QImage picture;
        ASSERT_TRUE(WindowPicture::take(window, &picture));
        EXPECT_EQ(picture.size(), seen);
        if (!c.gtk) {
            m_scene->destroyWindow(window);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowGrabberOnADesktopTest,
                         ::testing::ValuesIn(PrivateWindowManager::all()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

} // namespace
