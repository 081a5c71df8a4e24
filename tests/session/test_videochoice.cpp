// The video worker's choices: the grabber by what it knows, the encoders in
// the processor vendor's order and when hardware may be tried, the fall-back
// to software after an encoding failure, the process-wide switch to screen
// copy after an empty grab, and the following of a minimised window. The
// workers cast a private X screen into the fake receiver; the encoders are
// real ones behind recording stand-ins for the hardware.

#include "capture/iscreengrabber.h"
#include "connection/socketporttool.h"
#include "core/loghub.h"
#include "core/settingsfiles.h"
#include "encoder/ffencoder.h"
#include "encoder/iscreenencoder.h"
#include "encoder/x265encoder.h"
#include "session/capturechoice.h"
#include "session/desktop_manager.h"
#include "session/desktop_rtsp.h"
#include "session/encoderchoice.h"
#include "tests/capture/xscene.h"
#include "tests/session/streampictures.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/xvfbserver.h"

#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Last: its macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

using namespace CaptureChoice;
using EncoderChoice::CpuVendor;
using EncoderChoice::HardwareEncoder;

constexpr int kWaitMs = 30000;

// One capture for the whole process: the hub cannot drop one.
CapturedLog *logCapture()
{
    static const std::shared_ptr<CapturedLog> capture = CapturedLog::install(LogLevel::Trace);
    return capture.get();
}

// Names of what the worker created, in order; shared with the worker thread.
class Journal
{
public:
    void add(const QString &entry)
    {
        QMutexLocker lock(&m_mutex);
        m_entries << entry;
    }
    QStringList entries()
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }

private:
    QMutex m_mutex;
    QStringList m_entries;
};

// A hardware encoder as the worker sees one: its init answers as the test
// says, and once ready it encodes through the software encoder of its codec
// (so the receiver decodes what it sends) until the frame it is told to fail.
class StandInEncoder : public IScreenEncoder
{
public:
    StandInEncoder(int initResult, int failFrame) : m_initResult(initResult), m_failFrame(failFrame)
    {
    }
    int init(int srcWidth, int srcHeight, int mode, int fps, int bitrate, int maxWidth,
             int maxHeight, int codec) override
    {
        if (m_initResult != 0) {
            return m_initResult;
        }
        m_inner = codec == 1 ? std::unique_ptr<IScreenEncoder>(std::make_unique<X265Encoder>())
                             : std::make_unique<FFEncoder>();
        return m_inner->init(srcWidth, srcHeight, mode, fps, bitrate, maxWidth, maxHeight, codec);
    }
    int header(uint8_t *out, int *outLen) override { return m_inner->header(out, outLen); }
    int encode(uint8_t *frame, uint8_t *out, int *outLen, int forceKeyFrame) override
    {
        if (++m_frames == m_failFrame) {
            return -1;
        }
        return m_inner->encode(frame, out, outLen, forceKeyFrame);
    }
    int sourceWidth() override { return m_inner ? m_inner->sourceWidth() : 0; }
    int sourceHeight() override { return m_inner ? m_inner->sourceHeight() : 0; }
    int encodedWidth() override { return m_inner ? m_inner->encodedWidth() : 0; }
    int encodedHeight() override { return m_inner ? m_inner->encodedHeight() : 0; }
    int close() override { return m_inner ? m_inner->close() : 0; }

private:
    int m_initResult;
    int m_failFrame;
    int m_frames = 0;
    std::unique_ptr<IScreenEncoder> m_inner;
};

// What the stand-in hardware does: usable or not, its init's answer, and the
// frame whose encoding fails (0: none).
struct Hardware {
    bool usable = false;
    int initResult = -1;
    int failFrame = 0;
};

EncoderChoice::Encoders recordingEncoders(Journal *journal, CpuVendor vendor, Hardware qsv,
                                          Hardware amf)
{
    EncoderChoice::Encoders e;
    e.vendor = [vendor] { return vendor; };
    e.qsvUsable = [qsv] { return qsv.usable; };
    e.amfUsable = [amf] { return amf.usable; };
    e.qsv = [journal, qsv]() -> std::unique_ptr<IScreenEncoder> {
        journal->add("qsv");
        return std::make_unique<StandInEncoder>(qsv.initResult, qsv.failFrame);
    };
    e.amf = [journal, amf]() -> std::unique_ptr<IScreenEncoder> {
        journal->add("amf");
        return std::make_unique<StandInEncoder>(amf.initResult, amf.failFrame);
    };
    e.x265 = [journal]() -> std::unique_ptr<IScreenEncoder> {
        journal->add("x265");
        return std::make_unique<X265Encoder>();
    };
    e.ff = [journal]() -> std::unique_ptr<IScreenEncoder> {
        journal->add("ff");
        return std::make_unique<FFEncoder>();
    };
    return e;
}

// A private X screen and a video-only fake receiver; the registries and
// settings are put back after each test.
class VideoWorkerTest : public ::testing::Test
{
protected:
    void startScreen(int width, int height)
    {
        ASSERT_TRUE(m_xvfb.start(width, height)) << "no private X server";
        qputenv("DISPLAY", m_xvfb.display().toLocal8Bit());
        m_scene = std::make_unique<XScene>(m_xvfb.display());
        ASSERT_TRUE(m_scene->isOpen());
        m_scene->addWindow(QRect(0, 0, width, height), 0x406080);
        m_scene->sync();
        socketPortTool::instance()->resetPorts();
        // The capture lives as long as the process; each case counts its
        // own lines.
        logCapture()->clear();
    }
    void startReceiver(const char *ip)
    {
        FakeSessionReceiver::Options o;
        o.listenControl = false;
        o.listenState = false;
        ASSERT_TRUE(m_receiver.start(QHostAddress(QLatin1String(ip)), o));
    }
    void TearDown() override
    {
        EncoderChoice::restoreRealEncoders();
        CaptureChoice::restoreRealGrabbers();
        // An empty grab switches the whole process to screen copy for good.
        clearGdiCapture();
        SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), 1);
    }
    int frames() { return packetCount(m_receiver.packets(), 257); }

    XvfbServer m_xvfb;
    std::unique_ptr<XScene> m_scene;
    FakeSessionReceiver m_receiver;
};

} // namespace

// The grabber of the primary stream by what the worker knows when it chooses.
TEST(CaptureChoiceTable, GrabberAndLogLineByWhatTheWorkerKnows)
{
    struct Case {
        bool dual, extend, vmPrimaryOrMissing, vmExists, wholeDesktop, duplication;
        GrabberKind kind;
        const char *logLine;
    } cases[] = {
        // dual screen: the virtual monitor goes out as the second stream
        {true, false, false, true, true, true, GrabberKind::Duplication,
         "Capture method: DXGI primary (dual)"},
        {true, false, false, true, true, false, GrabberKind::ScreenCopy,
         "Capture method: DC GDI (dual fallback)"},
        {true, false, false, true, false, true, GrabberKind::Window,
         "Capture method: window capture (dual), process="},
        {true, true, false, false, true, true, GrabberKind::Duplication,
         "Capture method: DXGI primary (dual)"},
        // extended screen
        {false, true, true, true, true, true, GrabberKind::ScreenCopy, nullptr},
        {false, true, true, false, false, true, GrabberKind::ScreenCopy, nullptr},
        {false, true, false, true, true, true, GrabberKind::VirtualMonitor,
         "Capture method: IDD (indirect display)"},
        {false, true, false, true, false, false, GrabberKind::VirtualMonitor,
         "Capture method: IDD (indirect display)"},
        {false, true, false, false, true, true, GrabberKind::Duplication, "Capture method: DXGI"},
        {false, true, false, false, false, true, GrabberKind::Window,
         "Capture method: window capture, process="},
        // neither
        {false, false, true, false, false, true, GrabberKind::Window,
         "Capture method: window capture, process="},
        {false, false, true, false, true, false, GrabberKind::ScreenCopy,
         "Capture method: DC (GDI fallback)"},
        {false, false, true, true, true, true, GrabberKind::Duplication, "Capture method: DXGI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dual << c.extend << c.vmPrimaryOrMissing
                                          << c.vmExists << c.wholeDesktop << c.duplication);
        CaptureFacts facts;
        facts.dualScreen = c.dual;
        facts.extendScreen = c.extend;
        facts.virtualMonitorPrimaryOrMissing = c.vmPrimaryOrMissing;
        facts.virtualMonitorExists = c.vmExists;
        facts.wholeDesktop = c.wholeDesktop;
        facts.duplicationUsable = c.duplication;
        const GrabberChoice choice = choosePrimaryGrabber(facts);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_STREQ(choice.logLine, c.logLine);
    }
}

// Hardware is tried in the vendor's order, and only when nothing forbids it.
TEST(EncoderChoiceRules, VendorOrderAndWhenHardwareMayBeTried)
{
    auto encodersOf = [](CpuVendor vendor) {
        std::vector<HardwareEncoder> order;
        for (const auto &attempt : EncoderChoice::hardwareAttempts(vendor)) {
            order.push_back(attempt.encoder);
        }
        return order;
    };
    EXPECT_EQ(encodersOf(CpuVendor::Intel), std::vector<HardwareEncoder>{HardwareEncoder::Qsv});
    EXPECT_EQ(encodersOf(CpuVendor::Amd), std::vector<HardwareEncoder>{HardwareEncoder::Amf});
    EXPECT_EQ(encodersOf(CpuVendor::Other),
              (std::vector<HardwareEncoder>{HardwareEncoder::Amf, HardwareEncoder::Qsv}));

    struct Case {
        bool softwareOnly;
        int setting;
        int height;
        bool allowed;
    } cases[] = {{false, 1, 1080, true}, {false, 1, 1824, false}, {false, 0, 1080, false},
                 {true, 1, 1080, false}, {false, 2, 1823, true},  {false, 1, 1825, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(EncoderChoice::isHardwareAllowed(c.softwareOnly, c.setting, c.height), c.allowed)
            << c.softwareOnly << " " << c.setting << " " << c.height;
    }
}

// Through the worker: which encoders it creates, in which order, and what it
// logs, until its first frame reaches the receiver.
TEST_F(VideoWorkerTest, EncodersAreTriedInTheVendorsOrder)
{
    startScreen(1280, 720);
    startReceiver("127.0.0.175");
    const Hardware fails{true, -1, 0};
    const Hardware works{true, 0, 0};
    const Hardware absent{false, 0, 0};
    struct Case {
        CpuVendor vendor;
        Hardware qsv;
        Hardware amf;
        int hardwareSetting;
        bool hevc;
        QStringList created;
        const char *lastLine;
    } cases[] = {
        {CpuVendor::Intel,
         fails,
         works,
         1,
         false,
         {"qsv", "ff"},
         "QSVEncoder init failed, trying next encoder"},
        {CpuVendor::Intel, absent, works, 1, false, {"ff"}, "Encoder ready: FFEncoder"},
        {CpuVendor::Intel,
         works,
         works,
         1,
         false,
         {"qsv"},
         "Encoder ready: QSVEncoder (Intel GPU,"},
        {CpuVendor::Amd,
         works,
         fails,
         1,
         false,
         {"amf", "ff"},
         "AMFEncoder init failed, trying next encoder"},
        {CpuVendor::Other,
         fails,
         fails,
         1,
         false,
         {"amf", "qsv", "ff"},
         "QSVEncoder init failed, falling back to software encoder"},
        {CpuVendor::Other, works, works, 1, false, {"amf"}, "Encoder ready: AMFEncoder (GPU,"},
        {CpuVendor::Other, absent, works, 0, false, {"ff"}, "Encoder ready: FFEncoder"},
        {CpuVendor::Intel,
         works,
         absent,
         1,
         true,
         {"qsv"},
         "Encoder ready: QSVEncoder (Intel GPU,"},
        {CpuVendor::Intel,
         fails,
         absent,
         1,
         true,
         {"qsv", "x265"},
         "Encoder ready: X265Encoder (CPU software, HEVC)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.created.join(",").toStdString() + " " + c.lastLine);
        Journal journal;
        EncoderChoice::setEncoders(recordingEncoders(&journal, c.vendor, c.qsv, c.amf));
        SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), c.hardwareSetting);
        const int before = frames();
        desktop_manager worker(QStringLiteral("127.0.0.175"));
        worker.setUseHevc(c.hevc);
        worker.startWorker();
        EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return frames() > before; }, kWaitMs));
        worker.stopWorker();
        EXPECT_EQ(journal.entries(), c.created);
        EXPECT_GE(logCapture()->count(QLatin1String(c.lastLine)), 1);
    }
}

// An encoding failure: the worker goes on in software for the rest of its
// session (x265 for HEVC, FFEncoder for H.264) and never tries hardware again.
TEST_F(VideoWorkerTest, AnEncodingFailureLeavesOnlySoftware)
{
    startScreen(1280, 720);
    startReceiver("127.0.0.176");
    for (const bool hevc : {false, true}) {
        SCOPED_TRACE(hevc);
        Journal journal;
        EncoderChoice::setEncoders(
            recordingEncoders(&journal, CpuVendor::Intel, Hardware{true, 0, 3}, Hardware{}));
        const int errorsBefore = logCapture()->count(QStringLiteral("EncodeFrame error (ret="));
        desktop_manager worker(QStringLiteral("127.0.0.176"));
        worker.setUseHevc(hevc);
        const int before = frames();
        worker.startWorker();
        // Two frames from the stand-in, then the software encoder's.
        EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return frames() >= before + 6; }, kWaitMs));
        // A re-initialisation on the way (a new receiver size) keeps to software.
        worker.setReceiverParams(960, 540, 25, 0);
        EXPECT_TRUE(FakeSessionReceiver::waitFor(
            [&] {
                return logCapture()->count(QStringLiteral("Encoder and capture reinitialized")) >=
                           2 * (hevc ? 2 : 1) &&
                       frames() >= before + 9;
            },
            kWaitMs));
        worker.stopWorker();
        EXPECT_EQ(journal.entries(),
                  (QStringList{"qsv", hevc ? "x265" : "ff", hevc ? "x265" : "ff"}));
        EXPECT_EQ(logCapture()->count(QStringLiteral("EncodeFrame error (ret=")), errorsBefore + 1);
    }
}

// A 1824-pixel high screen always encodes in software.
TEST_F(VideoWorkerTest, A1824HighScreenEncodesInSoftware)
{
    startScreen(2736, 1824);
    startReceiver("127.0.0.177");
    Journal journal;
    EncoderChoice::setEncoders(
        recordingEncoders(&journal, CpuVendor::Intel, Hardware{true, 0, 0}, Hardware{}));
    desktop_manager worker(QStringLiteral("127.0.0.177"));
    worker.startWorker();
    EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return frames() >= 1; }, kWaitMs));
    worker.stopWorker();
    EXPECT_EQ(journal.entries(), QStringList{"ff"});
}

namespace
{

// A grabber whose grab fails with an empty buffer, as duplication does when it
// cannot run.
class EmptyGrabber : public IScreenGrabber
{
public:
    uint8_t *grab() override { return nullptr; }
    uint8_t *buffer() override { return nullptr; }
    int bufferSize() override { return 0; }
    void setDrawCursor(bool) override {}
};

} // namespace

// One grab with an empty buffer switches the whole process to screen copy:
// this worker re-initialises onto it, and a later session starts with it.
TEST_F(VideoWorkerTest, AnEmptyGrabSwitchesTheProcessToScreenCopy)
{
    startScreen(1280, 720);
    startReceiver("127.0.0.178");
    ASSERT_TRUE(CaptureChoice::isDxgiAvailable()) << "the X server has no XDamage";
    Journal journal;
    CaptureChoice::Grabbers grabbers = CaptureChoice::Grabbers::real();
    const auto realScreenCopy = grabbers.screenCopy;
    grabbers.duplication = [&journal](HWND) -> std::unique_ptr<IScreenGrabber> {
        journal.add("duplication");
        return std::make_unique<EmptyGrabber>();
    };
    grabbers.screenCopy = [&journal, realScreenCopy](HWND window) {
        journal.add("screen copy");
        return realScreenCopy(window);
    };
    CaptureChoice::setGrabbers(grabbers);
    ASSERT_FALSE(useGdiCapture());
    {
        desktop_manager worker(QStringLiteral("127.0.0.178"));
        worker.setTargetWindow(0); // the desktop, as the session sets it
        worker.startWorker();
        EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return frames() >= 3; }, kWaitMs));
        worker.stopWorker();
    }
    EXPECT_TRUE(useGdiCapture());
    EXPECT_EQ(journal.entries(), (QStringList{"duplication", "screen copy"}));
    EXPECT_EQ(logCapture()->count(QStringLiteral("Capture method: DXGI")), 1);
    EXPECT_EQ(logCapture()->count(QStringLiteral("Capture method: DC (GDI fallback)")), 1);

    const int before = frames();
    desktop_manager later(QStringLiteral("127.0.0.178"));
    later.setTargetWindow(0);
    later.startWorker();
    EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return frames() >= before + 3; }, kWaitMs));
    later.stopWorker();
    EXPECT_EQ(journal.entries(), (QStringList{"duplication", "screen copy", "screen copy"}));
    EXPECT_EQ(logCapture()->count(QStringLiteral("Capture method: DC (GDI fallback)")), 2);
}

namespace
{

// The shared window's grabber, noting the worker's pass of every grab and
// running the test's action (minimise, restore) after a given grab, on the
// worker's thread, so the worker's next pass sees the change.
class FollowingGrabber : public IScreenGrabber
{
public:
    struct Shared {
        QMutex mutex;
        std::vector<int> grabPasses;
        std::vector<bool> visibleAtGrab;
        const desktop_manager *worker = nullptr;
        std::function<void(int grabs)> afterGrab;
    };
    FollowingGrabber(std::unique_ptr<IScreenGrabber> inner, Shared *shared)
        : m_inner(std::move(inner)), m_shared(shared)
    {
    }
    uint8_t *grab() override
    {
        uint8_t *frame = m_inner->grab();
        std::function<void(int)> action;
        int grabs = 0;
        {
            QMutexLocker lock(&m_shared->mutex);
            m_shared->grabPasses.push_back(m_shared->worker->iterations());
            m_shared->visibleAtGrab.push_back(m_shared->worker->windowVisible());
            grabs = int(m_shared->grabPasses.size());
            action = m_shared->afterGrab;
        }
        if (action) {
            action(grabs);
        }
        return frame;
    }
    uint8_t *buffer() override { return m_inner->buffer(); }
    int bufferSize() override { return m_inner->bufferSize(); }
    void setDrawCursor(bool draw) override { m_inner->setDrawCursor(draw); }

private:
    std::unique_ptr<IScreenGrabber> m_inner;
    Shared *m_shared;
};

// Minimised as a window manager does it, or mapped again (restored).
void mapWindow(const QString &display, unsigned long window, bool mapped)
{
    if (!mapped) {
        XScene(display).iconifyWindow(window);
        return;
    }
    Display *dpy = XOpenDisplay(display.toLocal8Bit().constData());
    if (dpy == nullptr) {
        return;
    }
    const Atom state = XInternAtom(dpy, "WM_STATE", False);
    const long value[2] = {NormalState, None};
    XChangeProperty(dpy, window, state, state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(value), 2);
    XMapWindow(dpy, window);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

} // namespace

// Minimising the shared window: one Info line, windowVisible false, the pass
// that notices it and 60 more skipped, then the hidden window is grabbed as
// it is; restoring it skips 8 passes before it counts as visible again.
TEST_F(VideoWorkerTest, AMinimisedWindowIsFollowed)
{
    startScreen(1280, 720);
    startReceiver("127.0.0.179");
    XScene::Managed managed;
    managed.rect = QRect(100, 100, 640, 360);
    managed.rgb = 0x20A040;
    managed.title = QStringLiteral("shared");
    const unsigned long window = m_scene->addManagedWindow(managed);
    m_scene->sync();

    FollowingGrabber::Shared shared;
    constexpr int kHideAfter = 5;    // grabs before the window is minimised
    constexpr int kRestoreAfter = 5; // grabs of the minimised window before it is restored
    int hiddenAtGrab = 0;
    const QString display = m_xvfb.display();
    shared.afterGrab = [&](int grabs) {
        if (grabs == kHideAfter) {
            mapWindow(display, window, false);
            hiddenAtGrab = grabs;
        } else if (hiddenAtGrab != 0 && grabs == hiddenAtGrab + 1 + kRestoreAfter) {
            mapWindow(display, window, true);
        }
    };
    CaptureChoice::Grabbers grabbers = CaptureChoice::Grabbers::real();
    const auto realWindow = grabbers.window;
    grabbers.window = [&shared, realWindow](HWND target) -> std::unique_ptr<IScreenGrabber> {
        return std::make_unique<FollowingGrabber>(realWindow(target), &shared);
    };
    CaptureChoice::setGrabbers(grabbers);

    desktop_manager worker(QStringLiteral("127.0.0.179"));
    shared.worker = &worker;
    worker.setTargetWindow(HWND(window));
    worker.setReceiverParams(1280, 720, 60, 0);
    worker.startWorker();
    const int total = kHideAfter + 1 + kRestoreAfter + 3;
    EXPECT_TRUE(FakeSessionReceiver::waitFor(
        [&] {
            QMutexLocker lock(&shared.mutex);
            return int(shared.grabPasses.size()) >= total;
        },
        kWaitMs));
    worker.stopWorker();

    QMutexLocker lock(&shared.mutex);
    ASSERT_GE(int(shared.grabPasses.size()), total);
    const std::vector<int> &passes = shared.grabPasses;
    // Visible: a grab every pass once the window counts as visible.
    EXPECT_TRUE(shared.visibleAtGrab[kHideAfter - 1]);
    EXPECT_EQ(passes[kHideAfter - 1] - passes[kHideAfter - 2], 1);
    // Minimised after grab kHideAfter: that pass notices, 60 are skipped.
    const int hidden = kHideAfter; // index of the first grab of the hidden window
    EXPECT_EQ(passes[hidden] - passes[hidden - 1], 62);
    EXPECT_FALSE(shared.visibleAtGrab[hidden]);
    EXPECT_EQ(passes[hidden + 1] - passes[hidden], 1);
    // Restored after the grab at index hidden + kRestoreAfter: 8 skipped, then
    // the grab of the pass that sets windowVisible.
    const int restored = hidden + kRestoreAfter + 1;
    EXPECT_EQ(passes[restored] - passes[restored - 1], 9);
    EXPECT_TRUE(shared.visibleAtGrab[restored]);
    EXPECT_EQ(
        logCapture()->count(QStringLiteral("Window mirror target minimized or hidden, hwnd=")), 1);
}

// The session's keep-alive tells the receiver that the shared window is
// minimised (WindowSharePause 1) and when it is back (0).
TEST_F(VideoWorkerTest, TheKeepAliveReportsAMinimisedWindow)
{
    startScreen(1280, 720);
    FakeSessionReceiver::Options o;
    o.setupReplyBody = FakePlist::setupReply(
        {{"casting_win_width", "1280"}, {"casting_win_height", "720"}, {"Framerate", "30"}});
    o.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    ASSERT_TRUE(m_receiver.start(QHostAddress(QStringLiteral("127.0.0.180")), o));
    XScene::Managed managed;
    managed.rect = QRect(100, 100, 640, 360);
    managed.rgb = 0x20A040;
    managed.title = QStringLiteral("shared");
    const unsigned long window = m_scene->addManagedWindow(managed);
    m_scene->sync();

    auto pauseValues = [&] {
        QStringList values;
        for (const auto &request : m_receiver.requests()) {
            if (request.method == QLatin1String("OPTIONS")) {
                values << request.headers.value(QStringLiteral("WindowSharePause"));
            }
        }
        return values;
    };
    desktop_rtsp session("127.0.0.180", HWND(window), false, false);
    session.startSession();
    // The first keep-alives may come before the window counts as visible.
    auto cameAfter = [&](const char *value, int from) {
        return FakeSessionReceiver::waitFor(
            [&] { return pauseValues().indexOf(QLatin1String(value), from) >= 0; }, kWaitMs);
    };
    EXPECT_TRUE(cameAfter("0", 0));
    m_scene->iconifyWindow(window);
    const int minimised = pauseValues().size();
    EXPECT_TRUE(cameAfter("1", minimised));
    mapWindow(m_xvfb.display(), window, true);
    const int restored = pauseValues().size();
    EXPECT_TRUE(cameAfter("0", restored));
    session.stopSession();
}
