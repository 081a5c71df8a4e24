/*
 * Keeps live pictures of windows for registered thumbnails. Callers change the entries under a
 * mutex; a worker thread copies them at each tick, learns over its own X connection which sources
 * changed, grabs and scales those that are wanted, and posts thumbnailPainted to this object's
 * thread. The lock is not held over an X request or a grab, so callers do not wait for the server.
 * The entries, the stop flag and the no-display flag are shared; the damage objects and the set of
 * changed windows belong to the worker alone.
 */
#include "core/loghub.h"
#include "platform/screencapture.h"
#include "platform/windowthumbnails.h"
#include "platform/x11display.h"
#include "platform/x11errortrap.h"

#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace
{

constexpr std::chrono::milliseconds kTick(200);

class X11WindowThumbnails : public WindowThumbnails
{
public:
    X11WindowThumbnails()
    {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->setObjectName(QStringLiteral("kv-win-thumbs"));
        m_thread->start();
    }

    ~X11WindowThumbnails() override
    {
        {
            // Set under the lock, so the worker cannot miss it between testing the flag and going
            // to sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread->wait();
    }

    // A success can come before the worker has tried its display; if that fails, the entries are
    // cleared and later updates give kInvalidArgument. A new entry is hidden and empty, so nothing
    // is painted before the first updateThumbnail().
    int registerThumbnail(HWND destination, HWND source, Handle *handle) override
    {
        if (handle) {
            *handle = 0;
        }
        if (!destination || !source || !handle) {
            return kInvalidArgument;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_noDisplay) {
                return kUnavailable;
            }
            *handle = m_nextHandle++;
            m_entries[*handle].source = source;
        }
        m_wake.notify_all();
        return kOk;
    }

    int updateThumbnail(Handle handle, const QRect &destination, bool visible) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(handle);
            if (it == m_entries.end()) {
                return kInvalidArgument;
            }
            Entry &entry = it->second;
            // A new size needs a picture of that size even if nothing changed.
            if (destination.size() != entry.destination.size()) {
                entry.wantsPicture = true;
            }
            entry.destination = destination;
            entry.visible = visible;
        }
        m_wake.notify_all();
        return kOk;
    }

    // A picture being made for the handle is dropped by the worker, but a thumbnailPainted already
    // queued can still arrive.
    int unregisterThumbnail(Handle handle) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.erase(handle) ? kOk : kInvalidArgument;
    }

private:
    struct Entry {
        HWND source = 0;
        QRect destination;
        bool visible = false;
        bool wantsPicture = true;
    };

    // The worker: its own connection, damage objects on the sources, and a
    // picture for each visible thumbnail whose source changed.
    void run()
    {
        X11DisplayPtr display = openX11Display("WindowThumbnails");
        int damageEvent = 0;
        int damageError = 0;
        if (display && !XDamageQueryExtension(display.get(), &damageEvent, &damageError)) {
            LOG_WARN() << "WindowThumbnails: the X server has no DAMAGE extension";
            display.reset();
        }
        if (!display) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Flag and clearing go under one lock, so no registration can slip in between and stay
            // without a worker.
            m_noDisplay = true;
            m_entries.clear();
            m_wake.wait(lock, [this] { return m_stop; });
            return;
        }
        std::unique_ptr<ScreenCapture> capture = ScreenCapture::create();
        std::map<HWND, Damage> damages;
        std::set<HWND> changed;
        for (;;) {
            std::map<Handle, Entry> entries;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // With nothing registered the worker sleeps until a registration wakes it.
                // Otherwise it waits out the tick: the predicate looks at the stop flag only, so
                // the notify of an update does not shorten it.
                if (m_entries.empty()) {
                    m_wake.wait(lock, [this] { return m_stop || !m_entries.empty(); });
                } else {
                    m_wake.wait_for(lock, kTick, [this] { return m_stop; });
                }
                if (m_stop) {
                    break;
                }
                entries = m_entries;
            }
            followSources(display.get(), entries, &damages, &changed);
            collectDamage(display.get(), damageEvent, damages, &changed);
            std::set<HWND> pictured;
            for (const auto &[handle, entry] : entries) {
                if (!entry.visible || entry.destination.isEmpty() ||
                    (!entry.wantsPicture && !changed.count(entry.source))) {
                    continue;
                }
                QImage picture = takePicture(capture.get(), entry.source);
                if (picture.isNull()) {
                    continue;
                }
                // Collected here and taken out of changed after the loop, so that a second
                // thumbnail of the same source is painted in this round too. A source of which no
                // picture was made stays in changed for the next tick.
                pictured.insert(entry.source);
                // The aspect ratio is kept, so the picture may be smaller than the destination:
                // 800 x 600 for 200 x 200 gives 200 x 150.
                picture = picture.scaled(entry.destination.size(), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    auto it = m_entries.find(handle);
                    if (it == m_entries.end()) {
                        continue;
                    }
                    // Resized while the picture was taken: this one is of the
                    // old size, and the request for the new one stands, else
                    // the entry would keep the small picture until its window
                    // next changes.
                    if (it->second.destination.size() != entry.destination.size()) {
                        continue;
                    }
                    it->second.wantsPicture = false;
                }
                // The signal is emitted later, in this object's thread, so the lambda carries
                // copies: the snapshot of the entries may be gone by then.
                const quintptr id = handle;
                QMetaObject::invokeMethod(
                    this, [this, id, picture] { emit thumbnailPainted(id, picture); },
                    Qt::QueuedConnection);
            }
            for (HWND source : pictured) {
                changed.erase(source);
            }
        }
        // Errors from sources that closed meanwhile stay in the trap, which ends before the
        // display it syncs with.
        X11ErrorTrap trap(display.get());
        for (const auto &[source, damage] : damages) {
            XDamageDestroy(display.get(), damage);
        }
    }

    // Damage objects for the sources registered now, none for the others.
    static void followSources(Display *display, const std::map<Handle, Entry> &entries,
                              std::map<HWND, Damage> *damages, std::set<HWND> *changed)
    {
        std::set<HWND> sources;
        for (const auto &[handle, entry] : entries) {
            sources.insert(entry.source);
        }
        X11ErrorTrap trap(display);
        for (auto it = damages->begin(); it != damages->end();) {
            if (sources.count(it->first)) {
                ++it;
                continue;
            }
            XDamageDestroy(display, it->second);
            changed->erase(it->first);
            it = damages->erase(it);
        }
        for (HWND source : sources) {
            if (damages->count(source)) {
                continue;
            }
            trap.reset();
            // An id comes back even for a window that is gone; the error shows only after the sync
            // in failed(). This report level tells once that damage began, then stays silent until
            // the damage is subtracted.
            const Damage damage = XDamageCreate(display, source, XDamageReportNonEmpty);
            if (trap.failed()) {
                // Gone already: asked again at the next tick while registered.
                continue;
            }
            (*damages)[source] = damage;
        }
    }

    static void collectDamage(Display *display, int damageEvent,
                              const std::map<HWND, Damage> &damages, std::set<HWND> *changed)
    {
        X11ErrorTrap trap(display);
        // Takes what has arrived without blocking. Several changes of one window collapse into one
        // entry of the set.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damageEvent + XDamageNotify) {
                continue;
            }
            const auto *notify = reinterpret_cast<const XDamageNotifyEvent *>(&event);
            auto it = damages.find(notify->drawable);
            if (it == damages.end()) {
                continue;
            }
            changed->insert(it->first);
            // Re-arms the report: the next change sends a new event.
            XDamageSubtract(display, it->second, 0, 0);
        }
    }

    static QImage takePicture(ScreenCapture *capture, HWND source)
    {
        QSize size;
        std::vector<uint8_t> pixels;
        // The grab's one opaque picture of what a person sees of the window.
        if (!capture->grabWindow(source, &size, &pixels)) {
            return QImage();
        }
        // QImage only refers to the vector's memory, which ends with this function, hence the
        // copy. A row has 4 bytes a pixel: 400 for a width of 100.
        return QImage(pixels.data(), size.width(), size.height(), size.width() * 4,
                      QImage::Format_RGB32)
            .copy();
    }

    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<Handle, Entry> m_entries;
    // 0 is what a failed registration leaves in the caller's handle, so handles start at 1.
    Handle m_nextHandle = 1;
    bool m_stop = false;
    bool m_noDisplay = false;
};

} // namespace

std::unique_ptr<WindowThumbnails> createX11WindowThumbnails()
{
    return std::make_unique<X11WindowThumbnails>();
}
