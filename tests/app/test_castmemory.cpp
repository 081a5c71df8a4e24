// What a cast leaves behind in the real Kivrun: cast after cast of a
// changing screen, each started by the receiver and stopped by it, and the
// idle window's memory after the last within a few MB of its figure after
// the first. On a private X server in the test's own home and network
// namespace, against fake receivers on 127.0.0.2.

#include "tests/app/realclient.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QTimer>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace
{

QString s_display;
const char kReceiverIp[] = "127.0.0.2";
constexpr int kCasts = 25;

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// A screen that changes all the time, as a video or slides do: a large
// window repainted in a new colour every 40 ms from this thread's loop.
class ChangingScreen
{
public:
    explicit ChangingScreen(const QString &display)
        : m_display(XOpenDisplay(display.toLatin1().constData()))
    {
        if (!m_display) {
            return;
        }
        Display *dpy = m_display.get();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        m_window = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1920, 1080, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(dpy, m_window);
        XLowerWindow(dpy, m_window);
        m_gc = XCreateGC(dpy, m_window, 0, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { paint(); });
        m_timer.start(40);
    }
    ~ChangingScreen()
    {
        if (m_display) {
            XFreeGC(m_display.get(), m_gc);
        }
    }
    bool isOpen() const { return m_display != nullptr; }

private:
    void paint()
    {
        Display *dpy = m_display.get();
        ++m_step;
        // Stripes that move: every frame differs from the last in most pixels.
        for (int band = 0; band < 12; ++band) {
            XSetForeground(dpy, m_gc, 0x10203u * uint32_t((m_step + band) * 37 % 255));
            XFillRectangle(dpy, m_window, m_gc, 0, band * 90, 1920, 90);
        }
        XFlush(dpy);
    }

    std::unique_ptr<Display, DisplayCloser> m_display;
    Window m_window = 0;
    GC m_gc = nullptr;
    QTimer m_timer;
    int m_step = 0;
};

class CastMemoryTest : public ::testing::Test, protected RealClient
{
protected:
    CastMemoryTest() : RealClient(kReceiverIp) {}
    void SetUp() override { prepareRealClient(); }
    void TearDown() override { endAll(); }

    // One cast of castMs that the receiver starts and stops with its
    // heartbeat's commands.
    void castOnce(int castMs)
    {
        const int before = session.decodedFrames();
        const int teardowns = teardownCount();
        receiver.heartbeat().pushCommand(768);
        ASSERT_TRUE(waitUntil([&] { return session.decodedFrames() > before + 5; }, 30000))
            << "no cast started";
        waitUntil([] { return false; }, castMs);
        receiver.heartbeat().pushCommand(769);
        ASSERT_TRUE(waitUntil([&] { return teardownCount() > teardowns; }, 10000))
            << "the cast did not end";
        ASSERT_EQ(client->state(), QProcess::Running);
    }
    int teardownCount() const
    {
        int count = 0;
        for (const FakeSessionReceiver::Request &request : session.requests()) {
            count += request.method == QLatin1String("TEARDOWN") ? 1 : 0;
        }
        return count;
    }
    // The client's resident memory once it has been idle a moment (what a
    // cast hands back goes a moment after its end).
    qint64 idleResidentKiB()
    {
        waitUntil([] { return false; }, 3000);
        return residentKiB(client->processId());
    }
};

} // namespace

// Each cast 3 s of a changing 1920x1080 screen at the receiver's 1280x720.
// Before, the idle window kept some 48 MB more after one cast than before it
// (the live preview's shared picture, what the arenas kept of the cast) and
// grew by 2-3 MB a cast from there.
TEST_F(CastMemoryTest, TheIdleWindowAfterManyCastsKeepsItsFigureAfterOne)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    ChangingScreen screen(s_display);
    ASSERT_TRUE(screen.isOpen());
    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    ASSERT_TRUE(
        session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), liveSessionOptions()));
    ASSERT_NO_FATAL_FAILURE(startRealClient(s_display, {QString::fromLatin1(kReceiverIp)}));
    ASSERT_NO_FATAL_FAILURE(allowCasting());
    const qint64 beforeAny = idleResidentKiB();

    ASSERT_NO_FATAL_FAILURE(castOnce(3000));
    const qint64 afterOne = idleResidentKiB();
    for (int i = 2; i <= kCasts; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(castOnce(3000));
    }
    const qint64 afterAll = idleResidentKiB();
    std::cout << "[ figure   ] idle resident before a cast " << beforeAny / 1024
              << " MiB, after one " << afterOne / 1024 << " MiB, after " << kCasts << " "
              << afterAll / 1024 << " MiB\n";
    EXPECT_LT(afterOne - beforeAny, 16 * 1024);
    EXPECT_LT(afterAll - afterOne, 6 * 1024);
}

int main(int argc, char **argv)
{
    // A cast goes on only while the PC has a usable address.
    NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
