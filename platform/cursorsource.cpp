#include "platform/cursorsource.h"

#include "core/loghub.h"
#include "platform/backendfactory.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"
#include "platform/x11rawevents.h"

#include <QElapsedTimer>
#include <QThread>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

namespace
{

BackendFactory<CursorSource> &backends()
{
    static BackendFactory<CursorSource> factory(&createX11CursorSource);
    return factory;
}

// Reading the pointer is a round trip to the X server, and in a pass every
// 16 ms that round trip (two task switches) is most of what the pointer
// sender costs. So the server is asked only when it has said something
// changed: a cursor notify for a new shape, a raw motion for a move. A
// warp moves the pointer without any device event, so the position is
// also asked for four times a second (an application's warp is rare).
constexpr qint64 kPositionRefreshMs = 250;

class X11CursorSource : public CursorSource
{
public:
    X11CursorSource()
    {
        m_display = openX11Display("CursorSource");
        if (!m_display) {
            return;
        }
        Display *display = m_display.get();
        int errorBase = 0;
        m_hasFixes = XFixesQueryExtension(display, &m_fixesEventBase, &errorBase);
        if (m_hasFixes) {
            m_watching = watchChanges(display);
        }
    }

    bool position(QPoint *position, bool *showing) override
    {
        if (!m_display || !queryPosition(position)) {
            return false;
        }
        *showing = true;
        return true;
    }

    bool read(CursorImage *image) override
    {
        *image = CursorImage();
        if (!m_display || !m_hasFixes) {
            return false;
        }
        bool shapeChanged = m_shapeChanged;
        bool moved = m_moved;
        m_shapeChanged = false;
        m_moved = false;
        if (m_watching) {
            // Right after sleepAndWatch() the socket was found empty: only
            // what Xlib already holds is left to look at.
            drainEvents(m_socketChecked ? QueuedAlready : QueuedAfterReading, &shapeChanged,
                        &moved);
        }
        m_socketChecked = false;
        if (!m_watching || !m_known || shapeChanged) {
            if (!readImage()) {
                m_known = false;
                return false;
            }
        } else if (moved || m_positionAge.elapsed() >= kPositionRefreshMs) {
            QPoint position;
            if (queryPosition(&position)) {
                m_last.position = position;
            }
            m_positionAge.restart();
        }
        *image = m_last;
        return image->showing;
    }

private:
    bool watchChanges(Display *display)
    {
        m_inputOpcode = selectRootRawEvent(display, XI_RawMotion);
        if (m_inputOpcode < 0) {
            LOG_INFO() << "CursorSource: no XInput 2.2, the pointer is read at every pass";
            return false;
        }
        XFixesSelectCursorInput(display, DefaultRootWindow(display), XFixesDisplayCursorNotifyMask);
        return true;
    }

    void sleepAndWatch(int timeoutMs) override
    {
        if (!m_watching) {
            CursorSource::sleepAndWatch(timeoutMs);
            return;
        }
        // One wait for the time and the server's events: the sleep and the
        // look at the socket are one system call when nothing happens.
        Display *display = m_display.get();
        QElapsedTimer slept;
        slept.start();
        for (;;) {
            drainEvents(QueuedAlready, &m_shapeChanged, &m_moved);
            const int left = timeoutMs - int(slept.elapsed());
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            const int ready = poll(&p, 1, left > 0 ? left : 0);
            if (ready <= 0) {
                m_socketChecked = ready == 0;
                return;
            }
            drainEvents(QueuedAfterReading, &m_shapeChanged, &m_moved);
            if (left <= 0) {
                return;
            }
        }
    }

    void drainEvents(int mode, bool *shapeChanged, bool *moved)
    {
        Display *display = m_display.get();
        // QueuedAfterReading reads what the socket holds without waiting for
        // the server; QueuedAlready looks at Xlib's queue alone.
        while (XEventsQueued(display, mode) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == m_fixesEventBase + XFixesCursorNotify) {
                *shapeChanged = true;
            } else if (event.xcookie.type == GenericEvent &&
                       event.xcookie.extension == m_inputOpcode &&
                       event.xcookie.evtype == XI_RawMotion) {
                *moved = true;
            }
        }
    }

    bool readImage()
    {
        X11ErrorTrap trap(m_display.get());
        const X11FreePtr<XFixesCursorImage> cursor(XFixesGetCursorImage(m_display.get()));
        if (!cursor || trap.failed()) {
            return false;
        }
        CursorImage &image = m_last;
        image = CursorImage();
        image.position = QPoint(cursor->x, cursor->y);
        image.hotSpot = QPoint(cursor->xhot, cursor->yhot);
        image.serial = cursor->cursor_serial;
        image.showing = cursor->width > 0 && cursor->height > 0;
        if (image.showing) {
            image.kind = CursorImage::Kind::Colour;
            image.width = cursor->width;
            image.height = cursor->height;
            const size_t count = static_cast<size_t>(cursor->width) * cursor->height;
            image.argb.resize(count);
            unpremultiplyArgb(cursor->pixels, count, image.argb.data());
        }
        m_known = true;
        m_positionAge.start();
        return true;
    }

    bool queryPosition(QPoint *position)
    {
        Display *display = m_display.get();
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int winX = 0;
        int winY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY,
                           &winX, &winY, &mask)) {
            return false;
        }
        *position = QPoint(rootX, rootY);
        return true;
    }

    X11DisplayPtr m_display;
    bool m_hasFixes = false;
    int m_fixesEventBase = 0;
    int m_inputOpcode = 0;
    bool m_watching = false;
    // What the server last told, and how long ago the position was asked.
    bool m_known = false;
    // Changes seen while sleeping, and whether the socket was found empty.
    bool m_shapeChanged = false;
    bool m_moved = false;
    bool m_socketChecked = false;
    CursorImage m_last;
    QElapsedTimer m_positionAge;
};

} // namespace

CursorSource::~CursorSource() = default;

void CursorSource::sleepAndWatch(int timeoutMs)
{
    if (timeoutMs > 0) {
        QThread::msleep(static_cast<unsigned long>(timeoutMs));
    }
}

std::unique_ptr<CursorSource> CursorSource::create()
{
    return backends().create();
}

void CursorSource::setFactory(Factory factory)
{
    backends().setFactory(std::move(factory));
}

std::unique_ptr<CursorSource> createX11CursorSource()
{
    return std::make_unique<X11CursorSource>();
}

void unpremultiplyArgb(const unsigned long *source, size_t count, uint32_t *target)
{
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pixel = static_cast<uint32_t>(source[i]);
        const uint32_t alpha = pixel >> 24;
        if (alpha == 0) {
            target[i] = 0;
            continue;
        }
        if (alpha == 255) {
            target[i] = pixel;
            continue;
        }
        auto channel = [&](int shift) {
            const uint32_t value = ((pixel >> shift) & 0xFF) * 255 / alpha;
            return (value > 255 ? 255 : value) << shift;
        };
        target[i] = (alpha << 24) | channel(16) | channel(8) | channel(0);
    }
}
