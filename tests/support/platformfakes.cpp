/*
 * Fakes for display modes, screen duplication, the cursor, the window list and window thumbnails,
 * whose state a test sets and reads back. Except for the display modes, each is put in place
 * through a factory, which its destructor clears again; the factory builds an object that answers
 * from the fake's shared state. The cursor and the desktop guard that state with a mutex, while
 * the duplication script and the thumbnails are used here without one. The cursor, window and
 * thumbnail objects hold a bare pointer, so the fake must outlive them.
 */
#include "tests/support/platformfakes.h"

#include <chrono>

bool FakeDisplayTopology::setMonitorResolution(const QString &, int width, int height)
{
    // A size is recorded even when the change is then refused.
    m_modesSet.append(QSize(width, height));
    return m_acceptModes;
}

std::vector<DuplicationOutput> FakeScreenDuplication::outputs()
{
    std::vector<DuplicationOutput> list;
    for (const Output &output : m_script->outputs) {
        list.push_back(output.output);
    }
    return list;
}

int32_t FakeScreenDuplication::acquireFrame(int output, int, DuplicationFrame *frame)
{
    // Counts failed calls too. Each call uses up one step of the script, and a default-made Step
    // serves once none is left.
    ++m_script->acquires;
    Step step;
    if (!m_script->steps.empty()) {
        step = m_script->steps.front();
        m_script->steps.pop_front();
    }
    // A failing step returns before the caller's frame is touched.
    if (step.result < 0) {
        return step.result;
    }
    // An output outside the list, a negative one included, makes at() throw instead of reading
    // past the end.
    Output &source = m_script->outputs.at(static_cast<size_t>(output));
    *frame = DuplicationFrame();
    // A share that owns nothing: the script keeps the surface.
    frame->data = std::shared_ptr<uint8_t>(std::shared_ptr<void>(),
                                           reinterpret_cast<uint8_t *>(source.surface.data()));
    // Four bytes a pixel with no padding between rows: a surface 320 wide has a pitch of 1280.
    frame->pitch = source.surfaceWidth * 4;
    frame->width = source.surfaceWidth;
    frame->height = source.surfaceHeight;
    frame->format = source.format;
    frame->mouseUpdated = step.mouseUpdated;
    frame->pointerPosition = step.pointerPosition;
    frame->pointerVisible = step.pointerVisible;
    frame->shapeUpdated = step.shapeUpdated;
    frame->shape = step.shape;
    return DuplicationResult::kOk;
}

FakeScreenDuplication::Installed::Installed()
{
    // The factory captures the shared script and not this object, so what it made can go on using
    // the script after Installed has gone.
    std::shared_ptr<Script> shared = script;
    ScreenDuplication::setFactory(
        [shared] { return std::make_unique<FakeScreenDuplication>(shared); });
}

FakeScreenDuplication::Installed::~Installed()
{
    ScreenDuplication::setFactory({});
}

namespace
{
class FakeCursorSource : public CursorSource
{
public:
    explicit FakeCursorSource(FakeCursor *cursor) : m_cursor(cursor) {}
    bool position(QPoint *position, bool *showing) override
    {
        // Goes through get(), so asking for the position alone also satisfies waitForRead().
        const CursorImage image = m_cursor->get();
        *position = image.position;
        *showing = image.showing;
        return true;
    }
    bool read(CursorImage *image) override
    {
        *image = m_cursor->get();
        // The image is filled in even when the result is false, whereas position() succeeds for a
        // cursor of kind None too.
        return image->kind != CursorImage::Kind::None;
    }

private:
    FakeCursor *m_cursor;
};
} // namespace

FakeCursor::FakeCursor()
{
    CursorSource::setFactory([this] { return std::make_unique<FakeCursorSource>(this); });
}

FakeCursor::~FakeCursor()
{
    CursorSource::setFactory({});
}

void FakeCursor::set(const CursorImage &image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = image;
    // Reset under the same lock that stores the image, so a read noted after this surely saw the
    // new image.
    m_readSinceSet = false;
}

CursorImage FakeCursor::get()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readSinceSet = true;
    m_read.notify_all();
    return m_image;
}

bool FakeCursor::waitForRead(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A read made since set() but before this call counts, and the wait then returns at once. The
    // flag is not cleared here, so asking again without a new set() succeeds too.
    return m_read.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_readSinceSet; });
}

namespace
{
class FakeWindowList : public WindowList
{
public:
    explicit FakeWindowList(FakeDesktop *desktop) : m_desktop(desktop) {}

    HWND desktopWindow() override { return m_desktop->isServerPresent() ? FakeDesktop::kRoot : 0; }
    bool topLevelWindows(std::vector<HWND> *windows) override
    {
        windows->clear();
        // Noted before the server is looked for, so failed listings count as well.
        m_desktop->noteListing();
        if (m_desktop->onList) {
            // Runs before the windows are copied and with no lock taken here, so it may change the
            // desktop: a window it removes is missing from this very listing, and a server it
            // takes away makes the listing fail.
            m_desktop->onList();
        }
        if (!m_desktop->isServerPresent()) {
            return false;
        }
        for (const FakeDesktop::Window &window : m_desktop->snapshot()) {
            windows->push_back(window.handle);
        }
        return true;
    }
    bool describe(HWND handle, WindowDescription *description) override
    {
        // Lets a test remove the window between its listing and its description, which then fails
        // below.
        if (m_desktop->onDescribe) {
            m_desktop->onDescribe(handle);
        }
        FakeDesktop::Window window;
        // The description is emptied for an unknown window, so the caller is not left with the
        // previous window's details.
        if (!m_desktop->find(handle, &window)) {
            *description = WindowDescription();
            return false;
        }
        *description = window.description;
        return true;
    }
    bool isWindow(HWND handle) override
    {
        FakeDesktop::Window window;
        return m_desktop->find(handle, &window);
    }
    bool isIconic(HWND handle) override
    {
        FakeDesktop::Window window;
        return m_desktop->find(handle, &window) && window.description.iconic;
    }
    bool isWindowVisible(HWND handle) override
    {
        FakeDesktop::Window window;
        return m_desktop->find(handle, &window) && window.description.viewable;
    }

private:
    FakeDesktop *m_desktop;
};
} // namespace

FakeDesktop::FakeDesktop()
{
    WindowList::setFactory([this] { return std::make_unique<FakeWindowList>(this); });
}

FakeDesktop::~FakeDesktop()
{
    WindowList::setFactory({});
}

FakeDesktop::Window FakeDesktop::appWindow(HWND handle, const QString &title, QRgb colour)
{
    Window window;
    window.handle = handle;
    window.description.title = title;
    window.description.viewable = true;
    window.description.instanceName = QStringLiteral("app");
    window.description.className = QStringLiteral("App");
    window.picture = QImage(320, 200, QImage::Format_RGB32);
    // One flat colour, by which a test can tell whose picture it received.
    window.picture.fill(colour);
    return window;
}

void FakeDesktop::add(const Window &window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A known handle is replaced where it stands and keeps its place in the order; a new one goes
    // to the end.
    for (Window &existing : m_windows) {
        if (existing.handle == window.handle) {
            existing = window;
            return;
        }
    }
    m_windows.push_back(window);
}

void FakeDesktop::raise(HWND handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].handle == handle) {
            // Copied before the erase destroys it. Raising C in the order A, B, C gives C, A, B;
            // an unknown handle changes nothing.
            Window window = m_windows[i];
            m_windows.erase(m_windows.begin() + static_cast<long>(i));
            m_windows.insert(m_windows.begin(), window);
            return;
        }
    }
}

bool FakeDesktop::remove(HWND handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].handle == handle) {
            m_windows.erase(m_windows.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

void FakeDesktop::update(HWND handle, const std::function<void(Window &)> &change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Window &window : m_windows) {
        if (window.handle == handle) {
            // Runs with the mutex held, so the change must not call this object's own locking
            // methods, which would block for ever.
            change(window);
        }
    }
}

void FakeDesktop::setServerPresent(bool present)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The windows are kept while the server is absent and show again once it is back.
    m_serverPresent = present;
}

bool FakeDesktop::picture(HWND handle, QImage *picture)
{
    Window window;
    // find() hands out a copy, so the picture is read here after the lock has been released.
    if (!find(handle, &window) || window.picture.isNull()) {
        return false;
    }
    *picture = window.picture;
    return true;
}

int FakeDesktop::listings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listings;
}

std::vector<FakeDesktop::Window> FakeDesktop::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy, so that a caller can walk through it without the lock while another thread changes
    // the windows.
    return m_serverPresent ? m_windows : std::vector<Window>();
}

bool FakeDesktop::isServerPresent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverPresent;
}

bool FakeDesktop::find(HWND handle, Window *window) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a server no handle is found, so isWindow(), describe() and picture() all fail
    // together.
    if (!m_serverPresent) {
        return false;
    }
    for (const Window &candidate : m_windows) {
        if (candidate.handle == handle) {
            *window = candidate;
            return true;
        }
    }
    return false;
}

void FakeDesktop::noteListing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_listings;
}

namespace
{
class FakeWindowThumbnails : public WindowThumbnails
{
public:
    explicit FakeWindowThumbnails(FakeThumbnails *fake) : m_fake(fake) { m_fake->service = this; }
    ~FakeWindowThumbnails() override
    {
        // A newer object may have taken the place already; destroying the older one must not clear
        // it.
        if (m_fake->service == this) {
            m_fake->service = nullptr;
        }
    }

    int registerThumbnail(HWND destination, HWND source, Handle *handle) override
    {
        *handle = 0;
        // A scripted failure records no registration and uses up no handle; the caller's handle
        // stays 0.
        if (m_fake->registerResult < 0) {
            return m_fake->registerResult;
        }
        FakeThumbnails::Registration registration;
        registration.handle = m_fake->nextHandle++;
        registration.destination = destination;
        registration.source = source;
        m_fake->registrations.push_back(registration);
        *handle = registration.handle;
        return kOk;
    }
    int updateThumbnail(Handle handle, const QRect &destination, bool visible) override
    {
        FakeThumbnails::Registration *registration = find(handle);
        // An unknown or unregistered handle is refused first, whatever result the test has
        // scripted for updates.
        if (!registration) {
            return kInvalidArgument;
        }
        if (m_fake->updateResult < 0) {
            return m_fake->updateResult;
        }
        registration->rect = destination;
        registration->visible = visible;
        ++registration->updates;
        return kOk;
    }
    int unregisterThumbnail(Handle handle) override
    {
        FakeThumbnails::Registration *registration = find(handle);
        if (!registration) {
            return kInvalidArgument;
        }
        // The entry is only flagged, so a test can still read its last rectangle and number of
        // updates. find() skips it from now on, which makes a second unregistering fail.
        registration->registered = false;
        return kOk;
    }
    void paint(Handle handle, const QImage &picture) { emit thumbnailPainted(handle, picture); }

private:
    FakeThumbnails::Registration *find(Handle handle)
    {
        for (FakeThumbnails::Registration &registration : m_fake->registrations) {
            if (registration.handle == handle && registration.registered) {
                return &registration;
            }
        }
        return nullptr;
    }

    FakeThumbnails *m_fake;
};
} // namespace

FakeThumbnails::FakeThumbnails()
{
    WindowThumbnails::setFactory([this] { return std::make_unique<FakeWindowThumbnails>(this); });
}

FakeThumbnails::~FakeThumbnails()
{
    WindowThumbnails::setFactory({});
}

FakeThumbnails::Registration *FakeThumbnails::live(HWND source)
{
    for (Registration &registration : registrations) {
        // Entries already unregistered are passed over, so a source registered anew yields its
        // current entry, and null when it has none.
        if (registration.source == source && registration.registered) {
            return &registration;
        }
    }
    return nullptr;
}

void FakeThumbnails::paint(WindowThumbnails::Handle handle, const QImage &picture)
{
    // Does nothing when no thumbnail service exists. The handle is not checked, so a picture can
    // also be sent for one that is no longer registered.
    if (service) {
        static_cast<FakeWindowThumbnails *>(service)->paint(handle, picture);
    }
}
