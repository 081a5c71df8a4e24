/*
 * Watches the X root window through XDamage and hands out pictures of one output's rectangle,
 * together with the pointer's place and shape. initialize() has to succeed first: it opens the
 * connection, registers for damage and takes the list of outputs, which stays as it is from then
 * on. acquireFrame() pulls damage reports through drainEvents(), which turns them into one flag
 * per output, waits while its own flag is down, then reads pixels and cursor. The static functions
 * share one factory holder, so a replaced back end applies to creation and to the availability
 * check alike.
 */
#include "platform/screenduplication.h"

#include "core/framesteps.h"
#include "platform/backendfactory.h"
#include "platform/cursorsource.h"
#include "platform/displaytopology.h"
#include "platform/screencapture.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <QElapsedTimer>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <cstring>
#include <mutex>

namespace
{

BackendFactory<ScreenDuplication> &backends()
{
    // Built on first use, so it is ready even when another file's static initialiser calls in
    // early.
    static BackendFactory<ScreenDuplication> factory(&createX11ScreenDuplication);
    return factory;
}

class X11ScreenDuplication : public ScreenDuplication
{
public:
    ~X11ScreenDuplication() override
    {
        // The damage object must go while the connection is still open; the members are destroyed
        // only after this body.
        if (m_display && m_damage) {
            X11ErrorTrap trap(m_display.get());
            XDamageDestroy(m_display.get(), m_damage);
        }
    }

    int32_t initialize() override
    {
        // An open display marks a finished set-up, so a repeated call changes nothing and does not
        // read the outputs again.
        if (m_display) {
            return DuplicationResult::kOk;
        }
        m_display = openX11Display("ScreenDuplication");
        if (!m_display) {
            return DuplicationResult::kDeviceRemoved;
        }
        int errorBase = 0;
        if (!XDamageQueryExtension(m_display.get(), &m_damageEvent, &errorBase)) {
            // Dropping the connection lets acquireFrame() refuse calls and a later initialize()
            // start afresh.
            m_display.reset();
            return DuplicationResult::kUnsupported;
        }
        m_damage = XDamageCreate(m_display.get(), DefaultRootWindow(m_display.get()),
                                 XDamageReportRawRectangles);
        // Waits until the server has handled the request, so that changes from here on are
        // reported.
        XSync(m_display.get(), False);
        m_capture = ScreenCapture::create();
        // The frames go to the encoders, which read the colours only.
        m_capture->setInPlaceOpaque(false);
        m_cursor = CursorSource::create();
        m_outputs.clear();
        for (const DisplayMonitor &monitor : DisplayTopology::instance()->screens()) {
            DuplicationOutput output;
            output.desktopRect = monitor.geometry;
            output.primary = monitor.primary;
            output.rotation = 1;
            m_outputs.push_back(output);
        }
        // Every output starts changed: its first frame is the whole picture.
        m_dirty.assign(m_outputs.size(), true);
        return DuplicationResult::kOk;
    }

    std::vector<DuplicationOutput> outputs() override { return m_outputs; }

    int32_t acquireFrame(int output, int timeoutMs, DuplicationFrame *frame) override
    {
        if (!m_display || output < 0 || output >= static_cast<int>(m_outputs.size())) {
            return DuplicationResult::kInvalidCall;
        }
        const QRect rect = m_outputs[output].desktopRect;
        QElapsedTimer timer;
        timer.start();
        // Must come before the poll: events Xlib has already read into its queue no longer make
        // the socket readable.
        drainEvents();
        // A still screen is no failure here: after the wait its unchanged
        // picture is handed out, so the grabber never gives up on damage
        // reports for a screen copied at every frame, and a change is read
        // the moment it is reported.
        while (!m_dirty[output]) {
            // Worked out anew each round, as damage on another output also ends the poll: with a
            // timeout of 100 and such a wake-up after 30 ms, 70 remain. A timeout of 0 does not
            // wait at all.
            const int left = timeoutMs - static_cast<int>(timer.elapsed());
            if (left <= 0) {
                break;
            }
            pollfd p{ConnectionNumber(m_display.get()), POLLIN, 0};
            poll(&p, 1, left);
            drainEvents();
        }
        if (m_dirty[output]) {
            // Damage that arrives during the read below stays queued and raises the flag again at
            // the next drain.
            m_dirty[output] = false;
            FrameSteps::mark(FrameSteps::Damaged);
        }
        // The picture stays where XShm put it, shared with whoever keeps it.
        std::shared_ptr<uint8_t> pixels;
        int pitch = 0;
        if (!m_capture->grabRectInPlace(rect, &pixels, &pitch)) {
            return DuplicationResult::kAccessDenied;
        }
        FrameSteps::mark(FrameSteps::Grabbed);
        *frame = DuplicationFrame();
        frame->data = std::move(pixels);
        frame->pitch = pitch;
        frame->width = rect.width();
        frame->height = rect.height();
        frame->format = DuplicationFormat::kB8G8R8A8;

        CursorImage cursor;
        if (m_cursor->read(&cursor) && cursor.kind == CursorImage::Kind::Colour) {
            // For an output at (1920, 0), a pointer at (1921, 50) with hot spot (4, 4) gives (-3,
            // 46): the shape may begin left of the output while the pointer still counts as
            // visible.
            const QPoint topLeft = cursor.position - cursor.hotSpot;
            frame->mouseUpdated = true;
            frame->pointerPosition = topLeft - rect.topLeft();
            frame->pointerVisible = rect.contains(cursor.position);
            // The shape is copied only when pixels or hot spot differ from the last one handed
            // out; moving the pointer alone sends just a position.
            if (cursor.argb != m_lastShape || cursor.hotSpot != m_lastHotSpot) {
                m_lastShape = cursor.argb;
                m_lastHotSpot = cursor.hotSpot;
                frame->shapeUpdated = true;
                frame->shape.type = 2;
                frame->shape.width = cursor.width;
                frame->shape.height = cursor.height;
                frame->shape.pitch = cursor.width * 4;
                frame->shape.hotSpot = cursor.hotSpot;
                frame->shape.bytes.resize(cursor.argb.size() * 4);
                std::memcpy(frame->shape.bytes.data(), cursor.argb.data(),
                            frame->shape.bytes.size());
            }
        }
        return DuplicationResult::kOk;
    }

    // Nothing to give back: the picture's memory is held by the frame's own share.
    void releaseFrame(int) override {}

private:
    void drainEvents()
    {
        Display *display = m_display.get();
        bool any = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != m_damageEvent + XDamageNotify) {
                continue;
            }
            const auto *damage = reinterpret_cast<XDamageNotifyEvent *>(&event);
            // Damage on the root window comes in root coordinates, like desktopRect, so one
            // rectangle across a border marks both outputs.
            const QRect area(damage->area.x, damage->area.y, damage->area.width,
                             damage->area.height);
            for (size_t i = 0; i < m_outputs.size(); ++i) {
                if (m_outputs[i].desktopRect.intersects(area)) {
                    m_dirty[i] = true;
                }
            }
            any = true;
        }
        if (any) {
            // With no regions given this clears all accumulated damage, once for the whole batch.
            XDamageSubtract(display, m_damage, 0, 0);
        }
    }

    // Declared first so that it is destroyed last, after the capture and the cursor source.
    X11DisplayPtr m_display;
    int m_damageEvent = 0;
    Damage m_damage = 0;
    std::unique_ptr<ScreenCapture> m_capture;
    std::unique_ptr<CursorSource> m_cursor;
    std::vector<DuplicationOutput> m_outputs;
    std::vector<bool> m_dirty;
    std::vector<uint32_t> m_lastShape;
    QPoint m_lastHotSpot;
};

} // namespace

ScreenDuplication::~ScreenDuplication() = default;

std::unique_ptr<ScreenDuplication> ScreenDuplication::create()
{
    return backends().create();
}

void ScreenDuplication::setFactory(Factory factory)
{
    backends().setFactory(std::move(factory));
}

bool ScreenDuplication::isAvailable()
{
    // A replaced back end needs no X server, so none is asked.
    if (backends().isReplaced()) {
        return true;
    }
    X11DisplayPtr display = openX11Display("ScreenDuplication");
    int eventBase = 0;
    int errorBase = 0;
    return display && XDamageQueryExtension(display.get(), &eventBase, &errorBase);
}

std::unique_ptr<ScreenDuplication> createX11ScreenDuplication()
{
    return std::make_unique<X11ScreenDuplication>();
}
