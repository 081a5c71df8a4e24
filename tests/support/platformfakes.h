#pragma once

#include "platform/cursorsource.h"
#include "platform/displaytopology.h"
#include "platform/screenduplication.h"
#include "platform/windowlist.h"
#include "platform/windowthumbnails.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A display topology that a test fills in; installed while it lives.
class FakeDisplayTopology : public DisplayTopology
{
public:
    FakeDisplayTopology() { DisplayTopology::setInstance(this); }
    ~FakeDisplayTopology() override { DisplayTopology::setInstance(nullptr); }

    bool query(QList<DisplayMonitor> *monitors) override
    {
        *monitors = m_monitors;
        return m_readable;
    }
    bool setMonitorResolution(const QString &deviceName, int width, int height) override;
    bool extendDesktop() override { return true; }

    QList<DisplayMonitor> m_monitors;
    bool m_readable = true;
    bool m_acceptModes = true;
    QList<QSize> m_modesSet;
};

// Duplication driven by a script: each acquire takes the next result (kOk by
// default when the script is empty). Outputs, surface formats and pointer
// shapes are the test's.
class FakeScreenDuplication : public ScreenDuplication
{
public:
    struct Output {
        DuplicationOutput output;
        int surfaceWidth = 0;
        int surfaceHeight = 0;
        std::vector<uint32_t> surface; // surfaceWidth * surfaceHeight pixels
        int format = DuplicationFormat::kB8G8R8A8;
    };
    struct Step {
        int32_t result = DuplicationResult::kOk;
        bool mouseUpdated = false;
        QPoint pointerPosition;
        bool pointerVisible = true;
        bool shapeUpdated = false;
        DuplicationPointerShape shape;
    };
    // What all fakes made by the factory share (each manager makes its own).
    struct Script {
        int32_t initResult = DuplicationResult::kOk;
        std::vector<Output> outputs;
        std::deque<Step> steps;
        int acquires = 0;
        int creations = 0;
    };

    explicit FakeScreenDuplication(std::shared_ptr<Script> script) : m_script(std::move(script))
    {
        ++m_script->creations;
    }
    int32_t initialize() override { return m_script->initResult; }
    std::vector<DuplicationOutput> outputs() override;
    int32_t acquireFrame(int output, int timeoutMs, DuplicationFrame *frame) override;
    void releaseFrame(int) override {}

    // Installs a factory making fakes over one script; removed by the guard.
    struct Installed {
        std::shared_ptr<Script> script = std::make_shared<Script>();
        Installed();
        ~Installed();
    };

private:
    std::shared_ptr<Script> m_script;
};

// A pointer that a test sets; every source made while it lives reads it.
class FakeCursor
{
public:
    FakeCursor();
    ~FakeCursor();
    void set(const CursorImage &image);
    CursorImage get();
    // Waits until a reader has taken the picture set last, at most timeoutMs.
    bool waitForRead(int timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_read;
    bool m_readSinceSet = false;
    CursorImage m_image;
};

// A desktop of windows that a test lays out; every window list made while it
// lives reads it. Windows are kept front-most first. Thread-safe: the scan
// reads it from a pool thread.
class FakeDesktop
{
public:
    static constexpr HWND kRoot = 1;
    struct Window {
        HWND handle = 0;
        WindowDescription description;
        // What the window's still picture shows.
        QImage picture;
    };

    FakeDesktop();
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop &) = delete;
    FakeDesktop &operator=(const FakeDesktop &) = delete;

    // An ordinary application window: viewable, titled, a picture of one colour.
    static Window appWindow(HWND handle, const QString &title, QRgb colour = 0xFF336699);
    // Puts the window behind all others (or replaces the one with its handle).
    void add(const Window &window);
    void raise(HWND handle);
    bool remove(HWND handle);
    void update(HWND handle, const std::function<void(Window &)> &change);
    // No X server: every query answers "no window".
    void setServerPresent(bool present);

    // The picture of a listed window, as the still-picture seam answers.
    bool picture(HWND handle, QImage *picture);

    // Called (without the desktop's lock) at each window the scan describes,
    // and at the start of every listing.
    std::function<void(HWND)> onDescribe;
    std::function<void()> onList;

    int listings() const;

    // Used by the fake lists.
    std::vector<Window> snapshot() const;
    bool isServerPresent() const;
    bool find(HWND handle, Window *window) const;
    void noteListing();

private:
    mutable std::mutex m_mutex;
    std::vector<Window> m_windows;
    bool m_serverPresent = true;
    int m_listings = 0;
};

// The live-picture service of a test: records what the entries ask, answers
// with the results the test sets, and paints pictures when told to.
class FakeThumbnails
{
public:
    struct Registration {
        WindowThumbnails::Handle handle = 0;
        HWND destination = 0;
        HWND source = 0;
        QRect rect;
        bool visible = false;
        bool registered = true;
        int updates = 0;
    };

    FakeThumbnails();
    ~FakeThumbnails();
    FakeThumbnails(const FakeThumbnails &) = delete;
    FakeThumbnails &operator=(const FakeThumbnails &) = delete;

    // Results the next calls return (0 success, negative failure).
    int registerResult = WindowThumbnails::kOk;
    int updateResult = WindowThumbnails::kOk;

    std::vector<Registration> registrations;
    // The live registration of a source, or null.
    Registration *live(HWND source);
    // Emits a picture for the handle from the service the chooser made.
    void paint(WindowThumbnails::Handle handle, const QImage &picture);

    // Used by the fake service.
    WindowThumbnails *service = nullptr;
    WindowThumbnails::Handle nextHandle = 1;
};
