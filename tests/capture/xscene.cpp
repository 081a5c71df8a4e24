/*
 * Creates, changes and destroys windows of known colours and properties on an X display, and
 * computes the picture a patterned window should give. The window calls share the one connection
 * that the constructor opens, so they need isOpen() to hold first. The calls that change a window
 * end in sync(), so the server has handled their requests on return; describe() leaves that to its
 * callers. A patterned window is built unmapped, through addManagedWindow() or describe(), then
 * given its quadrants and mapped last.
 */
#include "tests/capture/xscene.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

XScene::XScene(const QString &display)
{
    m_display = XOpenDisplay(display.toLocal8Bit().constData());
}

XScene::~XScene()
{
    // Closing the connection also makes the server destroy the windows created through it, so a
    // test need not destroy each one.
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

unsigned long XScene::addWindow(const QRect &rect, uint32_t rgb)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // The server paints the background itself, so no expose handling is needed. The value goes in
    // as a raw pixel, which equals 0xRRGGBB only on a visual with that channel layout.
    attributes.background_pixel = rgb;
    const Window window = XCreateWindow(
        m_display, DefaultRootWindow(m_display), rect.x(), rect.y(), rect.width(), rect.height(), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(m_display, window);
    sync();
    return window;
}

void XScene::describe(unsigned long window, const Managed &spec)
{
    // Placed where it asks to be, as an application that sets its own
    // geometry asks a window manager.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = spec.rect.x();
    hints.y = spec.rect.y();
    hints.width = spec.rect.width();
    hints.height = spec.rect.height();
    XSetWMNormalHints(m_display, window, &hints);
    // Characters outside Latin-1 are lost here; such a title survives only in the UTF-8 property
    // that addManagedWindow() writes.
    const QByteArray latin = spec.title.toLatin1();
    XStoreName(m_display, window, latin.constData());
    QByteArray instance = spec.instanceName.toLatin1();
    QByteArray className = spec.className.toLatin1();
    XClassHint hint{instance.data(), className.data()};
    XSetClassHint(m_display, window, &hint);
}

QSize XScene::visibleSize(unsigned long window) const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, window, &attributes);
    QSize size(attributes.width, attributes.height);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // A missing property also returns Success, with format 0 and no data, so the format and count
    // checks decide; without four values the full size stands.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_GTK_FRAME_EXTENTS", False),
                           0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 4) {
        // Xlib hands over format 32 items as C longs, even where a long has 64 bits. The order is
        // left, right, top, bottom: 840x640 with 20, 20, 10, 30 gives 800x600.
        const auto *v = reinterpret_cast<const long *>(data);
        size -= QSize(int(v[0] + v[1]), int(v[2] + v[3]));
    }
    if (data) {
        XFree(data);
    }
    return size;
}

unsigned long XScene::addManagedWindow(const Managed &spec)
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = spec.rgb;
    const Window window =
        XCreateWindow(m_display, DefaultRootWindow(m_display), spec.rect.x(), spec.rect.y(),
                      spec.rect.width(), spec.rect.height(), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel, &attributes);
    // The properties are set before mapping, so a window manager finds them when it handles the
    // map request.
    describe(window, spec);
    if (spec.netTitle) {
        const QByteArray utf8 = spec.title.toUtf8();
        XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False),
                        XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size());
    }
    if (spec.transientFor) {
        XSetTransientForHint(m_display, window, spec.transientFor);
    }
    if (!spec.windowType.isEmpty()) {
        const Atom type = XInternAtom(m_display, spec.windowType.constData(), False);
        XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False),
                        XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&type), 1);
    }
    // The count is in elements, not bytes, and each element must be a long for format 32.
    if (!spec.icon.empty()) {
        XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_ICON", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(spec.icon.data()),
                        static_cast<int>(spec.icon.size()));
    }
    if (spec.mapped) {
        XMapRaised(m_display, window);
    }
    sync();
    return window;
}

unsigned long XScene::addPatternedWindow(const Managed &spec, const Pattern &pattern)
{
    Managed plain = spec;
    plain.mapped = false;
    Window window = 0;
    Visual *visual = CopyFromParent;
    int depth = CopyFromParent;
    XSetWindowAttributes attributes{};
    unsigned long mask = CWBackPixel;
    if (pattern.argb) {
        XVisualInfo info{};
        // Without a 32-bit TrueColor visual no window is made and the caller gets 0.
        if (!XMatchVisualInfo(m_display, DefaultScreen(m_display), 32, TrueColor, &info)) {
            return 0;
        }
        visual = info.visual;
        depth = 32;
        // A window whose visual differs from its parent's needs its own colormap and border pixel,
        // or the server refuses it with BadMatch.
        attributes.colormap =
            XCreateColormap(m_display, DefaultRootWindow(m_display), visual, AllocNone);
        attributes.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
        attributes.background_pixel = pattern.frameColour;
        window = XCreateWindow(m_display, DefaultRootWindow(m_display), spec.rect.x(),
                               spec.rect.y(), spec.rect.width(), spec.rect.height(), 0, depth,
                               InputOutput, visual, mask, &attributes);
        // The rest as for any managed window, on this window.
        describe(window, spec);
    } else {
        plain.rgb = pattern.frameColour;
        window = addManagedWindow(plain);
    }
    const int f = pattern.frame;
    // Halves round down: width 301 with frame 20 gives 130, and the spare column keeps the frame
    // colour. picture() repeats this arithmetic, so change both together.
    const int w = (spec.rect.width() - 2 * f) / 2;
    const int h = (spec.rect.height() - 2 * f) / 2;
    for (int i = 0; i < 4; ++i) {
        attributes.background_pixel = pattern.quadrants[i];
        // i % 2 is the column and i / 2 the row, so quadrant 2 starts at (f, f + h).
        const Window quadrant =
            XCreateWindow(m_display, window, f + (i % 2) * w, f + (i / 2) * h, w, h, 0, depth,
                          InputOutput, visual, mask, &attributes);
        XMapWindow(m_display, quadrant);
    }
    if (spec.mapped) {
        XMapRaised(m_display, window);
    }
    sync();
    return window;
}

QImage XScene::Pattern::picture(const QSize &size) const
{
    // Premultiplied over black is the colour bytes as they stand.
    const auto opaque = [](uint32_t colour) { return 0xFF000000u | (colour & 0xFFFFFFu); };
    QImage image(size, QImage::Format_RGB32);
    // The alpha byte is replaced, not blended: 0x80400000 becomes 0xFF400000.
    image.fill(opaque(frameColour));
    const int w = (size.width() - 2 * frame) / 2;
    const int h = (size.height() - 2 * frame) / 2;
    for (int i = 0; i < 4; ++i) {
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<uint32_t *>(image.scanLine(frame + (i / 2) * h + y));
            for (int x = 0; x < w; ++x) {
                line[frame + (i % 2) * w + x] = opaque(quadrants[i]);
            }
        }
    }
    return image;
}

void XScene::raiseWindow(unsigned long window)
{
    XRaiseWindow(m_display, window);
    sync();
}

void XScene::iconifyWindow(unsigned long window)
{
    const Atom state = XInternAtom(m_display, "WM_STATE", False);
    const long value[2] = {IconicState, None};
    XChangeProperty(m_display, window, state, state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(value), 2);
    // Unmapped after the state is written, so a client that reacts to the unmapping already reads
    // the window as iconic.
    XUnmapWindow(m_display, window);
    sync();
}

void XScene::setColour(unsigned long window, uint32_t rgb)
{
    XSetWindowBackground(m_display, window, rgb);
    // A new background alone repaints nothing; clearing the window makes it visible.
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
    // False keeps queued events instead of discarding them.
    XSync(m_display, False);
}

QString XScene::sharedDisplay()
{
    QString display = qEnvironmentVariable("KIVRUN_TEST_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
    }
    if (!display.isEmpty()) {
        // Changes the whole process's environment, so call it before anything opens the default
        // display.
        qputenv("DISPLAY", display.toLocal8Bit());
    }
    return display;
}
