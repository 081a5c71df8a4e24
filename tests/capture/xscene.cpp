#include "tests/capture/xscene.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

XScene::XScene(const QString &display)
{
    m_display = XOpenDisplay(display.toLocal8Bit().constData());
}

XScene::~XScene()
{
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

unsigned long XScene::addWindow(const QRect &rect, uint32_t rgb)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = rgb;
    const Window window = XCreateWindow(
        m_display, DefaultRootWindow(m_display), rect.x(), rect.y(), rect.width(), rect.height(), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(m_display, window);
    sync();
    return window;
}

void XScene::setColour(unsigned long window, uint32_t rgb)
{
    XSetWindowBackground(m_display, window, rgb);
    XClearWindow(m_display, window);
    sync();
}

void XScene::destroyWindow(unsigned long window)
{
    XDestroyWindow(m_display, window);
    sync();
}

void XScene::warpPointer(int x, int y)
{
    XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
    sync();
}

void XScene::sync()
{
    XSync(m_display, False);
}

QString XScene::sharedDisplay()
{
    QString display = qEnvironmentVariable("KIVRUN_TEST_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
    }
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display.toLocal8Bit());
    }
    return display;
}
