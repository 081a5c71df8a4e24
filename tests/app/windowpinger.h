#pragma once

// A window manager's ping for the whole-process tests that start the real
// program on their private X server: a _NET_WM_PING client message to the
// program's main window, answered by the window's thread to the root
// window, and the screen as a person sees it. Include after Qt's headers
// (Xlib's macros clash with names there); link X11::X11.

#include "tests/support/programwindow.h"
#include "tests/support/waituntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QString>

#include <sys/select.h>

#include <memory>

class WindowPinger
{
public:
    explicit WindowPinger(const QString &display)
        : m_display(XOpenDisplay(display.toLocal8Bit().constData()))
    {
        if (m_display) {
            m_root = DefaultRootWindow(m_display.get());
            // Qt answers to the root for the manager: to those that select its
            // structure there.
            XSelectInput(m_display.get(), m_root, StructureNotifyMask | SubstructureNotifyMask);
            m_protocols = XInternAtom(m_display.get(), "WM_PROTOCOLS", False);
            m_ping = XInternAtom(m_display.get(), "_NET_WM_PING", False);
        }
    }
    bool isOpen() const { return m_display != nullptr; }
    bool findWindow(int waitMs)
    {
        return waitUntil(
            [this] {
                m_window = findWindowNamed(m_display.get(), m_root, "Kivrun");
                return m_window != 0;
            },
            waitMs);
    }
    // Milliseconds until the answer, or -1 after waitMs.
    qint64 ping(int waitMs)
    {
        const long stamp = ++m_stamp;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(m_ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display.get(), m_window, False, NoEventMask, &event);
        XFlush(m_display.get());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < waitMs) {
            while (XPending(m_display.get())) {
                XEvent answer;
                XNextEvent(m_display.get(), &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == m_protocols &&
                    answer.xclient.data.l[0] == long(m_ping) && answer.xclient.data.l[1] == stamp) {
                    return waited.elapsed();
                }
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(ConnectionNumber(m_display.get()), &readable);
            timeval step{0, 5000};
            ::select(ConnectionNumber(m_display.get()) + 1, &readable, nullptr, nullptr, &step);
        }
        return -1;
    }
    // The screen as a person sees it, kept as dir/name.png.
    void keepScreen(const QString &dir, const QString &name)
    {
        XWindowAttributes root{};
        XGetWindowAttributes(m_display.get(), m_root, &root);
        XImage *image = XGetImage(m_display.get(), m_root, 0, 0, unsigned(root.width),
                                  unsigned(root.height), AllPlanes, ZPixmap);
        if (!image) {
            return;
        }
        const QImage screen(reinterpret_cast<const uchar *>(image->data), image->width,
                            image->height, image->bytes_per_line, QImage::Format_RGB32);
        QDir().mkpath(dir);
        screen.save(QStringLiteral("%1/%2.png").arg(dir, name));
        // XDestroyImage, without Xutil.h (its macros clash with the header above).
        image->f.destroy_image(image);
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
    Window m_root = 0;
    Window m_window = 0;
    Atom m_protocols = 0;
    Atom m_ping = 0;
    long m_stamp = 0;
};

// A series of pings while something goes on: how many, how many late, the
// slowest (a ping that got no answer counts as its wait).
struct PingSeries {
    int pings = 0;
    int late = 0;
    qint64 slowest = 0;

    void add(qint64 answerMs, qint64 boundMs, qint64 waitMs)
    {
        ++pings;
        slowest = answerMs < 0 ? waitMs : qMax(slowest, answerMs);
        late += (answerMs < 0 || answerMs > boundMs) ? 1 : 0;
    }
};
