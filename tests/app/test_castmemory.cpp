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

#include <sched.h>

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
    // Qt's shared pool's threads in the process now, by their name.
    static int pooledThreads(qint64 pid)
    {
        int count = 0;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(tasks + '/' + task + QStringLiteral("/comm"));
            if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)")) {
                ++count;
            }
        }
        return count;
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

// The client allowed two cores (as taskset or a container's CPU set leave
// it): through casts with the live preview, whose pictures Qt scales on its
// shared pool, that pool never takes more than two threads. Before, it was
// sized by the machine's cores (15 threads on 2 allowed cores).
TEST_F(CastMemoryTest, OnTwoAllowedCoresQtsSharedPoolKeepsToTwoThreads)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    if (CPU_COUNT(&own) < 3) {
        GTEST_SKIP() << "fewer than three cores to take two of";
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    ChangingScreen screen(s_display);
    ASSERT_TRUE(screen.isOpen());
    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    ASSERT_TRUE(
        session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), liveSessionOptions()));
    // The child takes the mask of the thread that starts it.
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    startRealClient(s_display, {QString::fromLatin1(kReceiverIp)});
    sched_setaffinity(0, sizeof own, &own);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(allowCasting());
    int most = 0;
    for (int i = 0; i < 3; ++i) {
        const int before = session.decodedFrames();
        receiver.heartbeat().pushCommand(768);
        ASSERT_TRUE(waitUntil(
            [&] {
                most = qMax(most, pooledThreads(client->processId()));
                return session.decodedFrames() > before + 20;
            },
            30000));
        const int teardowns = teardownCount();
        receiver.heartbeat().pushCommand(769);
        ASSERT_TRUE(waitUntil([&] { return teardownCount() > teardowns; }, 10000));
    }
    EXPECT_GT(most, 0) << "no picture was scaled on the pool: nothing was measured";
    EXPECT_LE(most, 2) << most << " pooled threads on two allowed cores";
}

int main(int argc, char **argv)
{
    // A cast goes on only while the PC has a usable address.
    NetNamespace::enterWithWiredAdapter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
