#include "session/desktop_rtsp.h"

#include "capture/grabberfactory.h"
#include "capture/iscreengrabber.h"
#include "connection/socketporttool.h"
#include "core/appdatapaths.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "core/unaskedbyteslog.h"
#include "session/mirrorpacket.h"
#include "session/mirrorstatemanager.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fakelogind.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/fileaccesscounter.h"
#include "tests/support/netnamespace.h"
#include "tests/support/platformfakes.h"
#include "tests/support/pulsedaemon.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/waituntil.h"
#include "tests/support/xvfbserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macros collide with Qt's and GoogleTest's names.
#undef Bool
#undef None
#undef Status

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Collects the session's status codes from whatever thread emits them.
struct StatusLog {
    QMutex mutex;
    QList<int> codes;
    void attach(desktop_rtsp *session)
    {
        QObject::connect(
            session, &desktop_rtsp::notifyStatus, session,
            [this](int code) {
                QMutexLocker lock(&mutex);
                codes << code;
            },
            Qt::DirectConnection);
    }
    QList<int> snapshot()
    {
        QMutexLocker lock(&mutex);
        return codes;
    }
    bool waitFor(int code, int timeoutMs)
    {
        return FakeSessionReceiver::waitFor([&]() { return snapshot().contains(code); }, timeoutMs);
    }
};

// A window of coloured blocks over the whole 1920x1080 screen, so that the
// picture the receiver decodes has something to compare.
class PatternWindow
{
public:
    bool open(int width = 1920, int height = 1080, bool pattern = true)
    {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) {
            return false;
        }
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, unsigned(width),
                                 unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        if (pattern) {
            GC gc = XCreateGC(m_display, m_window, 0, nullptr);
            const unsigned long colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00,
                                             0x00ffff, 0xff00ff, 0xffffff, 0x808080};
            for (int by = 0; by < 4; ++by) {
                for (int bx = 0; bx < 8; ++bx) {
                    XSetForeground(m_display, gc, colours[(bx + by) % 8]);
                    XFillRectangle(m_display, m_window, gc, bx * width / 8, by * height / 4,
                                   unsigned(width / 8), unsigned(height / 4));
                }
            }
            XFreeGC(m_display, gc);
        }
        XSync(m_display, False);
        return true;
    }
    void destroy()
    {
        if (m_display != nullptr && m_window != 0) {
            XDestroyWindow(m_display, m_window);
            XSync(m_display, False);
            m_window = 0;
        }
    }
    ~PatternWindow()
    {
        destroy();
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    unsigned long id() const { return m_window; }

private:
    Display *m_display = nullptr;
    Window m_window = 0;
};

double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(x.size());
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Processor time (user and system, milliseconds) of this process's threads
// that carry the name, from /proc/self/task/<tid>/stat.
qint64 threadCpuMs(const QByteArray &name)
{
    qint64 ticks = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name ||
            !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The fields after the command's closing parenthesis: state is the
        // first, utime the 12th, stime the 13th.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) {
            ticks += fields.at(11).toLongLong() + fields.at(12).toLongLong();
        }
    }
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

class CastingSession : public ::testing::Test
{
protected:
    // Each test casts a screen of its own: on the shared one, other tests'
    // windows would change the picture between a grab and the receiver's
    // decoded frame, and injected input must not reach them.
    void SetUp() override
    {
        // The fake receivers take the receiver's fixed ports (51040, 51030),
        // which a client's built-in receiver in another test holds on every
        // address of the host: the cases run in a namespace of their own.
        KIVRUN_REQUIRE_NET_NAMESPACE();
        ASSERT_TRUE(m_xvfb.start(1920, 1080)) << "no private X server";
        m_savedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_xvfb.display().toLocal8Bit());
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        SettingsFiles::writeSetting("HardwareEncode", "0");
    }
    void TearDown() override
    {
        ScreenMetrics::clearOverride();
        if (m_xvfb.isRunning()) {
            qputenv("DISPLAY", m_savedDisplay);
        }
    }

    XvfbServer m_xvfb;
    QByteArray m_savedDisplay;

    static FakeSessionReceiver::Options liveOptions() { return liveSessionOptions(); }

    static std::vector<FakeSessionReceiver::Request> requestsOf(const FakeSessionReceiver &receiver,
                                                                const QString &method)
    {
        std::vector<FakeSessionReceiver::Request> out;
        for (const auto &r : receiver.requests()) {
            if (r.method == method) {
                out.push_back(r);
            }
        }
        return out;
    }
};

// A frame under way when the pause came may still arrive, however slow the
// machine; a running stream sends one every 50 ms, so `quietMs` without a
// packet means the worker has seen the pause. The packet count then, in
// `count`.
bool waitForQuietStream(const FakeSessionReceiver &receiver, int quietMs, size_t *count = nullptr)
{
    size_t packets = receiver.packets().size();
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer deadline;
    deadline.start();
    while (quiet.elapsed() < quietMs && deadline.elapsed() < 20000) {
        QThread::msleep(20);
        if (receiver.packets().size() != packets) {
            packets = receiver.packets().size();
            quiet.restart();
        }
    }
    if (count) {
        *count = packets;
    }
    return quiet.elapsed() >= quietMs;
}

// A session-control server that answers every request with its CSeq and no
// body (the session then keeps its defaults) and, between the answers, writes
// replies to no request as fast as the connection takes them.
class StaleReplyFlood
{
public:
    ~StaleReplyFlood() { stop(); }
    bool start(const QString &ip, quint16 port)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, ip.toLatin1().constData(), &address.sin_addr);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0) {
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_listener >= 0) {
            ::close(m_listener);
            m_listener = -1;
        }
    }
    int options() const { return m_options.load(); }
    qint64 staleBytes() const { return m_staleBytes.load(); }

private:
    void run()
    {
        pollfd waiting{m_listener, POLLIN, 0};
        while (!m_stop && ::poll(&waiting, 1, 20) <= 0) {
        }
        if (m_stop) {
            return;
        }
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        QByteArray stale;
        for (int i = 0; i < 200; ++i) {
            stale += "RTSP/1.0 200 OK\r\nCSeq: 999999\r\nContent-Length: 0\r\n\r\n";
        }
        QByteArray pending;
        char buffer[65536];
        while (!m_stop) {
            pollfd ready{client, POLLIN | POLLOUT, 0};
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            if ((ready.revents & (POLLERR | POLLHUP)) != 0) {
                break;
            }
            if ((ready.revents & POLLIN) != 0) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                pending.append(buffer, int(n));
                answer(client, &pending);
            }
            if ((ready.revents & POLLOUT) != 0) {
                const ssize_t n = ::send(client, stale.constData(), size_t(stale.size()),
                                         MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    m_staleBytes += n;
                    // The rest of a cut reply first, so the stream stays whole.
                    if (n < stale.size()) {
                        sendAll(client, stale.mid(int(n)));
                    }
                }
            }
        }
        ::close(client);
    }
    void answer(int client, QByteArray *pending)
    {
        for (;;) {
            const int end = pending->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QByteArray head = pending->left(end);
            int length = 0;
            int cseq = -1;
            for (const QByteArray &line : head.split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.startsWith("Content-Length:")) {
                    length = l.mid(15).trimmed().toInt();
                } else if (l.startsWith("CSeq:")) {
                    cseq = l.mid(5).trimmed().toInt();
                }
            }
            if (pending->size() < end + 4 + length) {
                return;
            }
            pending->remove(0, end + 4 + length);
            if (head.startsWith("OPTIONS")) {
                ++m_options;
            }
            sendAll(client, "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cseq) +
                                "\r\nContent-Length: 0\r\n\r\n");
        }
    }
    void sendAll(int client, const QByteArray &bytes)
    {
        int done = 0;
        while (done < bytes.size() && !m_stop) {
            const ssize_t n =
                ::send(client, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            done += int(n);
        }
    }

    int m_listener = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_options{0};
    std::atomic<qint64> m_staleBytes{0};
};

// How many packets of `type` the receiver has had so far.
int packetsOfType(const FakeSessionReceiver &receiver, uint16_t type)
{
    int count = 0;
    for (const auto &packet : receiver.packets()) {
        count += packet.type == type ? 1 : 0;
    }
    return count;
}

} // namespace

TEST_F(CastingSession, FullSessionFromSetupToTeardown)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open());
    FakeSessionReceiver receiver;
    const QString ip = "127.0.0.140";
    ASSERT_TRUE(receiver.start(QHostAddress(ip), liveOptions()));

    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    StatusLog status;
    status.attach(&session);
    QMutex statsMutex;
    int statsReports = 0;
    QObject::connect(
        &session, &desktop_rtsp::signalMirrorStats, &session,
        [&](int, int fps, int, int) {
            QMutexLocker lock(&statsMutex);
            EXPECT_EQ(fps, 15);
            ++statsReports;
        },
        Qt::DirectConnection);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 10000));
    EXPECT_EQ(status.snapshot().first(), 0);
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&]() { return receiver.decodedFrames() >= 5; }, 10000));
    QThread::msleep(2300);

    // Both SETUPs with their keys and types, then the keep-alive.
    const auto requests = receiver.requests();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "SETUP");
    EXPECT_EQ(requests[0].cseq, 0);
    EXPECT_EQ(requests[0].uri, "rtsp://" + ip);
    EXPECT_EQ(requests[0].headerOrder,
              (QStringList{"CSeq", "User-Agent", "AspectRatio", "Content-Length"}));
    const QVariantMap first =
        FakePlist::decode(requests[0].body).toMap().value("streams").toList().value(0).toMap();
    EXPECT_EQ(first.value("type").toULongLong(), 110u);
    EXPECT_EQ(first.value("windowStream").userType(), QMetaType::Bool);
    EXPECT_EQ(first.value("machine_name").userType(), QMetaType::QByteArray);
    EXPECT_EQ(first.value("machine_mac_address").toByteArray(), QByteArray("00:00:00:00:00:00"));
    EXPECT_FALSE(first.contains("extend_screen"));
    EXPECT_EQ(requests[1].method, "SETUP");
    EXPECT_EQ(requests[1].cseq, 1);
    const QVariantMap second =
        FakePlist::decode(requests[1].body).toMap().value("streams").toList().value(0).toMap();
    EXPECT_EQ(second.value("type").toULongLong(), 96u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].cseq, int(i));
    }
    const auto options = requestsOf(receiver, "OPTIONS");
    ASSERT_GE(options.size(), 2u);
    // One a second, on average. Single gaps are seen on the receiver's side,
    // where a loaded machine can delay one arrival and shorten the next gap,
    // so they are only checked against a much faster cadence.
    for (size_t i = 1; i < options.size(); ++i) {
        EXPECT_GE(options[i].receivedMs - options[i - 1].receivedMs, 500);
    }
    const qint64 span = options.back().receivedMs - options.front().receivedMs;
    EXPECT_GE(span / qint64(options.size() - 1), 900);
    EXPECT_LE(span / qint64(options.size() - 1), 1600);
    EXPECT_EQ(options.back().headers.value("WindowSharePause"), "0");
    EXPECT_EQ(options.back().headers.value("PPTSlideShow"), "0");
    EXPECT_EQ(session.castWidth(), 1280);

    // Packets: parameter sets first, then a key frame; clean headers.
    auto packets = receiver.packets();
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[0].type, 256);
    EXPECT_EQ(packets[1].type, 257);
    EXPECT_TRUE(packets[1].keyFrame);
    for (const auto &p : packets) {
        ASSERT_EQ(p.header.size(), 128);
        EXPECT_EQ(p.header[6], 0);
        EXPECT_EQ(p.header[7], 0);
        EXPECT_EQ(p.header.mid(16), QByteArray(112, '\0'));
        EXPECT_TRUE(p.type == 256 || p.type == 257);
    }
    EXPECT_EQ(receiver.decodeErrors(), 0);

    // What the receiver decodes is the screen's picture.
    std::unique_ptr<IScreenGrabber> grabber =
        GrabberFactory::createDesktopGrabber(GrabberFactory::desktopWindow());
    const uint8_t *pixels = grabber->grab();
    ASSERT_NE(pixels, nullptr);
    const QImage captured(pixels, 1920, 1080, 1920 * 4, QImage::Format_RGB32);
    const QImage decoded = receiver.lastDecodedFrame();
    EXPECT_EQ(decoded.size(), QSize(1280, 720));
    EXPECT_GT(psnr(captured, decoded), 28.0);
    {
        QMutexLocker lock(&statsMutex);
        EXPECT_GE(statsReports, 1);
    }

    // Pause stops frames; resume goes on without a new key frame.
    session.pauseMirror();
    EXPECT_TRUE(session.isMirrorPaused());
    size_t pausedAt = 0;
    ASSERT_TRUE(waitForQuietStream(receiver, 700, &pausedAt))
        << "the stream went on after the pause";
    session.resumeMirror();
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&]() { return receiver.packets().size() >= pausedAt + 3; }, 5000));
    packets = receiver.packets();
    EXPECT_EQ(packets[pausedAt].type, 257);
    EXPECT_FALSE(packets[pausedAt].keyFrame);
    // A still screen goes out as a repeated frame once the grabber's damage
    // wait is over, 200 ms.
    const int decodedBefore = receiver.decodedFrames();
    EXPECT_TRUE(FakeSessionReceiver::waitFor(
        [&]() { return receiver.decodedFrames() > decodedBefore; }, 2000));
    EXPECT_EQ(receiver.decodeErrors(), 0);

    // A key frame on request: with parameter sets in front of it.
    receiver.setOptionsReplyJson(
        R"({"casting_win_width":1280,"casting_win_height":720,"Framerate":15,"feature":1,"idr_req":1})");
    const size_t beforeIdr = receiver.packets().size();
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&]() {
            const auto now = receiver.packets();
            for (size_t i = beforeIdr; i + 1 < now.size(); ++i) {
                if (now[i].type == 256 && now[i + 1].keyFrame) {
                    return true;
                }
            }
            return false;
        },
        4000));
    receiver.setOptionsReplyJson(QByteArray());

    // A changed AspectRatio goes out once as SET_PARAMETER.
    EXPECT_EQ(requests[0].headers.value("AspectRatio"), "0");
    SettingsFiles::writeKivrun("AspectRatio", 3);
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&]() { return !requestsOf(receiver, "SET_PARAMETER").empty(); }, 3000));
    QThread::msleep(300);
    const auto setParameters = requestsOf(receiver, "SET_PARAMETER");
    ASSERT_EQ(setParameters.size(), 1u);
    EXPECT_EQ(setParameters[0].headers.value("AspectRatio"), "3");
    EXPECT_EQ(setParameters[0].headers.value("Content-Length"), "0");
    SettingsFiles::writeKivrun("AspectRatio", 0);
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&]() { return requestsOf(receiver, "SET_PARAMETER").size() >= 2; }, 3000));

    // Stop: TEARDOWN with the first SETUP's body, and no status.
    const int codesBefore = status.snapshot().size();
    session.stopSession();
    // The fake receiver records on its own thread: wait until the TEARDOWN is in.
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&]() {
            const auto sofar = receiver.requests();
            return !sofar.empty() && sofar.back().method == "TEARDOWN";
        },
        3000));
    const auto all = receiver.requests();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().method, "TEARDOWN");
    EXPECT_EQ(all.back().cseq, int(all.size()) - 1);
    EXPECT_EQ(all.back().body, requests[0].body);
    EXPECT_EQ(requestsOf(receiver, "SET_PARAMETER").size(), 2u); // 3, then back to 0
    EXPECT_EQ(status.snapshot().size(), codesBefore);
    session.stopSession(); // once more: returns at once
}

// A quiet cast asks for its settings at every pass (the session loop, the
// video worker, the sound): once the files have settled, no pass opens
// them, and the picture goes on meanwhile. (That a changed setting is taken
// up is the AspectRatio step of the full session.)
TEST_F(CastingSession, AQuietCastOpensNoSettingsFileAtItsPasses)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open());
    FakeSessionReceiver receiver;
    const QString ip = "127.0.0.149";
    ASSERT_TRUE(receiver.start(QHostAddress(ip), liveOptions()));
    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 10000));
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&]() { return receiver.decodedFrames() >= 5; }, 10000));
    // Past the time after a write within which a file's times cannot tell
    // a later write apart: the passes look at the files, no longer read them.
    QThread::msleep(3000);
    FileAccessCounter kivrun(kivrunIniPath());
    FileAccessCounter settings(settingsIniPath());
    ASSERT_TRUE(kivrun.isWatching() && settings.isWatching());
    const int framesBefore = receiver.decodedFrames();
    QThread::msleep(1500);
    EXPECT_GT(receiver.decodedFrames(), framesBefore);
    EXPECT_EQ(kivrun.count(), 0);
    EXPECT_EQ(settings.count(), 0);
    session.stopSession();
}

TEST_F(CastingSession, RefusedControlConnectionGives256AndNoRequest)
{
    FakeSessionReceiver::Options o = liveOptions();
    o.listenControl = false;
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.141"), o));
    desktop_rtsp session("127.0.0.141", 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(256, 5000));
    session.stopSession();
    EXPECT_EQ(status.snapshot(), QList<int>{256});
    EXPECT_TRUE(receiver.packets().empty());
    EXPECT_FALSE(receiver.videoConnected());
}

TEST_F(CastingSession, LostConnectionsGive259AndNoTeardown)
{
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "control" : "video");
        PatternWindow pattern;
        ASSERT_TRUE(pattern.open(1920, 1080, false));
        const QString ip = QString("127.0.0.%1").arg(142 + which);
        FakeSessionReceiver receiver;
        ASSERT_TRUE(receiver.start(QHostAddress(ip), liveOptions()));
        desktop_rtsp session(ip.toLatin1(), 0, false, false);
        StatusLog status;
        status.attach(&session);
        session.startSession();
        ASSERT_TRUE(status.waitFor(0, 10000));
        if (which == 0) {
            receiver.closeControl();
        } else {
            receiver.closeVideo();
        }
        ASSERT_TRUE(status.waitFor(259, 8000));
        session.stopSession();
        EXPECT_EQ(status.snapshot(), (QList<int>{0, 259}));
        EXPECT_TRUE(requestsOf(receiver, "TEARDOWN").empty());
    }
}

TEST_F(CastingSession, UnreachableVideoPortGives260)
{
    FakeSessionReceiver::Options o = liveOptions();
    o.listenVideo = false;
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.144"), o));
    desktop_rtsp session("127.0.0.144", 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(260, 8000));
    session.stopSession();
    EXPECT_EQ(status.snapshot(), QList<int>{260});
    EXPECT_TRUE(requestsOf(receiver, "TEARDOWN").empty());
}

TEST_F(CastingSession, ClosingTheSharedWindowGivesMinus261ThenTeardown)
{
    PatternWindow window;
    ASSERT_TRUE(window.open(640, 480));
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.145"), liveOptions()));
    desktop_rtsp session("127.0.0.145", HWND(window.id()), false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 10000));
    window.destroy();
    ASSERT_TRUE(status.waitFor(-261, 5000));
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&]() { return !requestsOf(receiver, "TEARDOWN").empty(); }, 3000));
    session.stopSession();
    EXPECT_EQ(status.snapshot(), (QList<int>{0, -261}));
}

TEST_F(CastingSession, KeepsTheMachineAwakeWhileTheSessionRuns)
{
    FakeLogindBus bus;
    if (!bus.start()) {
        KIVRUN_SKIP_UNLESS_CI("dbus-daemon is not available");
    }
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open(1920, 1080, false));
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.148"), liveOptions()));
    desktop_rtsp session("127.0.0.148", 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 10000));
    QList<FakeLogindManager::Inhibitor> inhibitors = bus.inhibitors();
    ASSERT_EQ(inhibitors.size(), 1);
    EXPECT_EQ(inhibitors.first().what, QStringLiteral("sleep:idle"));
    EXPECT_TRUE(inhibitors.first().open);

    session.stopSession();
    ASSERT_EQ(bus.inhibitors().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !bus.inhibitors().first().open; }, 5000));
}

TEST_F(CastingSession, SilentReceiverLeavesTheDefaults)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open(1920, 1080, false));
    FakeSessionReceiver::Options o;
    o.answerSetup = false;
    o.answerOptions = false;
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.146"), o));
    desktop_rtsp session("127.0.0.146", 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    // Two SETUP waits of 2 s each before the video worker gets going.
    ASSERT_TRUE(status.waitFor(0, 12000));
    EXPECT_EQ(session.castWidth(), 1920);
    EXPECT_EQ(session.castHeight(), 1080);
    EXPECT_EQ(session.frameRate(), 20);
    EXPECT_FALSE(session.useHevc());
    EXPECT_EQ(session.dataPort(), 0);
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&]() { return receiver.decodedFrames() >= 1; }, 5000));
    // Without feature bit 0 the worker keeps its own size limit.
    EXPECT_EQ(receiver.lastDecodedFrame().size(), QSize(1920, 1080));
    session.stopSession();
    EXPECT_EQ(status.snapshot(), QList<int>{0});
}

TEST_F(CastingSession, SplitRepliesAreCompleted)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open(1920, 1080, false));
    FakeSessionReceiver::Options o = liveOptions();
    o.splitReplyDelayMs = 60;
    o.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.147"), o));
    desktop_rtsp session("127.0.0.147", 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 10000));
    EXPECT_EQ(session.castWidth(), 1280);
    EXPECT_EQ(session.frameRate(), 15);
    session.stopSession();
}

// Nothing is registered: the session makes its real parts. The receiver hears
// the sound on its audio port, gets pointer datagrams on its pointer port and
// the remote-input connection, whose first message reaches the session.
TEST_F(CastingSession, DefaultPartsSendSoundAndPointerAndTakeRemoteInput)
{
    PulseDaemon sound;
    ASSERT_TRUE(sound.start({{"speakers", "Speakers"}}));

    const QString ip = QStringLiteral("127.0.0.210");
    socketPortTool::instance()->resetPorts();
    FakeAudioReceiver audio;
    ASSERT_TRUE(audio.bind(ip));
    FakeAudioReceiver pointer; // any datagram on the pointer port
    ASSERT_TRUE(pointer.bind(ip, 51050));
    FakeInputReceiver input;
    ASSERT_TRUE(input.listen(QHostAddress(ip), quint16(socketPortTool::instance()->inputPort())));
    FakeSessionReceiver::Options o = liveOptions();
    o.portsReplyBody = FakePlist::portsReply(audio.port(), 0, 51050);
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress(ip), o));
    {
        desktop_rtsp session(ip.toLatin1(), 0, false, false);
        std::atomic<int> firstTouches{0};
        QObject::connect(
            &session, &desktop_rtsp::signalFirstTouch, &session, [&] { ++firstTouches; },
            Qt::DirectConnection);
        StatusLog status;
        status.attach(&session);
        session.startSession();
        ASSERT_TRUE(status.waitFor(0, 15000));

        ASSERT_TRUE(sound.playTone(440.0, 0.3, 4000));
        EXPECT_EQ(audio.receive(5, 5000).size(), 5u) << "sound datagrams";
        EXPECT_FALSE(pointer.receive(1, 3000).empty()) << "pointer datagrams";
        ASSERT_TRUE(input.waitForClient(5000)) << "remote-input connection";
        ASSERT_TRUE(input.send(FakeInputReceiver::mouseMessage(0, 100, 100)));
        EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return firstTouches.load() > 0; }, 5000));
        session.stopSession();
    }
    sound.stop();
}

// A receiver asking for a one-pixel side still gets a picture: each side is
// at least two pixels before it reaches the encoder.
TEST_F(CastingSession, TinyReceiverSizesStillCast)
{
    const std::pair<const char *, const char *> sizes[] = {{"1", "1"}, {"1", "8192"}};
    int n = 0;
    for (const auto &size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.first, size.second).toStdString());
        PatternWindow pattern;
        ASSERT_TRUE(pattern.open());
        FakeSessionReceiver::Options o;
        o.setupReplyBody = FakePlist::setupReply({{"casting_win_width", size.first},
                                                  {"casting_win_height", size.second},
                                                  {"Framerate", "15"},
                                                  {"feature", "1"}});
        o.portsReplyBody = FakePlist::portsReply(0, 0, 0);
        const QString ip = QStringLiteral("127.0.0.%1").arg(212 + n++);
        FakeSessionReceiver receiver;
        ASSERT_TRUE(receiver.start(QHostAddress(ip), o));
        desktop_rtsp session(ip.toLatin1(), 0, false, false);
        StatusLog status;
        status.attach(&session);
        session.startSession();
        ASSERT_TRUE(status.waitFor(0, 10000));
        ASSERT_TRUE(
            FakeSessionReceiver::waitFor([&]() { return receiver.decodedFrames() >= 1; }, 5000));
        EXPECT_GE(receiver.lastDecodedFrame().width(), 2);
        EXPECT_GE(receiver.lastDecodedFrame().height(), 2);
        session.stopSession();
        EXPECT_EQ(status.snapshot(), QList<int>{0});
    }
}

// A shared window one pixel high in a two-pixel box scales to no picture at
// all: no encoder can be made, and the cast fails as one whose video
// connection failed, without TEARDOWN.
TEST_F(CastingSession, NoEncoderGives260AndNoTeardown)
{
    PatternWindow thin;
    ASSERT_TRUE(thin.open(1000, 1, false));
    FakeSessionReceiver::Options o = liveOptions();
    o.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "2"},
                                              {"casting_win_height", "2"},
                                              {"Framerate", "15"},
                                              {"feature", "1"}});
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.214"), o));
    desktop_rtsp session("127.0.0.214", HWND(thin.id()), false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(VideoConnectFailed, 8000));
    session.stopSession();
    EXPECT_EQ(status.snapshot(), QList<int>{VideoConnectFailed});
    EXPECT_TRUE(receiver.packets().empty());
    EXPECT_TRUE(requestsOf(receiver, "TEARDOWN").empty());
}

// Paused, the worker still grabs, but once per frame interval instead of as
// fast as the grabber returns, so it uses next to no processor time; nothing
// is sent until it resumes. The duplication fake hands out a frame at once.
TEST_F(CastingSession, APausedSessionUsesNextToNoProcessorTime)
{
    FakeScreenDuplication::Installed duplication;
    FakeScreenDuplication::Output screen;
    screen.output.desktopRect = QRect(0, 0, 1920, 1080);
    screen.output.primary = true;
    screen.surfaceWidth = 1920;
    screen.surfaceHeight = 1080;
    screen.surface.assign(size_t(1920) * 1080, 0xFF204060);
    duplication.script->outputs.push_back(screen);
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress("127.0.0.215"), liveOptions()));
    desktop_rtsp session("127.0.0.215", 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 10000));
    session.pauseMirror();
    size_t packetsPaused = 0;
    ASSERT_TRUE(waitForQuietStream(receiver, 1000, &packetsPaused))
        << "the stream went on after the pause";
    const qint64 cpuBefore = threadCpuMs("kv-video");
    QElapsedTimer wall;
    wall.start();
    QThread::msleep(1500);
    const qint64 cpuMs = threadCpuMs("kv-video") - cpuBefore;
    // 15 grabs a second cost a few per cent; a loop that does not wait
    // keeps a processor busy.
    EXPECT_LT(cpuMs, wall.elapsed() / 5) << cpuMs << " ms of processor time";
    EXPECT_EQ(receiver.packets().size(), packetsPaused);
    session.resumeMirror();
    EXPECT_TRUE(FakeSessionReceiver::waitFor(
        [&]() { return receiver.packets().size() > packetsPaused; }, 5000));
    session.stopSession();
}

// The receiver floods the state channel: the keep-alive still goes out, and
// the log keeps a few short lines a second of it.
TEST_F(CastingSession, StateFloodLeavesTheKeepAliveAndTheLogShort)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open(1920, 1080, false));
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Trace);
    const QString ip = QStringLiteral("127.0.0.150");
    FakeSessionReceiver::Options o = liveOptions();
    o.decode = false;
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress(ip), o));
    MirrorStateManager state(ip, 52030);
    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 10000));

    const size_t optionsBefore = requestsOf(receiver, "OPTIONS").size();
    QElapsedTimer flood;
    flood.start();
    QByteArray text(60000, 's');
    text.replace(0, 6, "STATE ");
    // Three more keep-alives arrive while the flood goes on.
    while (requestsOf(receiver, "OPTIONS").size() < optionsBefore + 3 && flood.elapsed() < 30000) {
        for (int i = 0; i < 50; ++i) {
            receiver.sendStateText(text);
        }
    }
    EXPECT_GE(requestsOf(receiver, "OPTIONS").size(), optionsBefore + 3)
        << "the keep-alive stopped under the flood";
    receiver.sendStateText("STOP_MIRROR");
    EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return state.mirrorActive == 0; }, 30000));
    const qint64 seconds = flood.elapsed() / 1000 + 1;
    session.stopSession();

    const QStringList lines = log->matching(QStringLiteral("Receive command: "));
    log->stop();
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    EXPECT_LE(lines.size(), (seconds + 1) * UnaskedBytesLog::kLinesPerSecond + 1)
        << lines.size() << " lines in " << seconds << " s";
    for (const QString &line : lines) {
        EXPECT_LT(line.size(), 4 * UnaskedBytesLog::kShownBytes);
    }
}

// Replies to no current request pour in on the session connection: each
// keep-alive still finds its own reply, and the log keeps a few lines a
// second of what it skipped.
TEST_F(CastingSession, StaleReplyFloodLeavesTheKeepAliveAndTheLogShort)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open(1920, 1080, false));
    const std::shared_ptr<CapturedLog> log = CapturedLog::install(LogLevel::Trace);
    const QString ip = QStringLiteral("127.0.0.151");
    FakeSessionReceiver::Options o = liveOptions();
    o.listenControl = false;
    o.decode = false;
    FakeSessionReceiver receiver; // the video port
    ASSERT_TRUE(receiver.start(QHostAddress(ip), o));
    StaleReplyFlood control;
    ASSERT_TRUE(control.start(ip, 51040));
    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    StatusLog status;
    status.attach(&session);
    QElapsedTimer flood;
    flood.start();
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 15000));
    const int optionsBefore = control.options();
    EXPECT_TRUE(
        FakeSessionReceiver::waitFor([&] { return control.options() >= optionsBefore + 3; }, 30000))
        << "the keep-alive stopped under the flood";
    const qint64 seconds = flood.elapsed() / 1000 + 1;
    session.stopSession();
    control.stop();
    EXPECT_GT(control.staleBytes(), 1000000) << "the flood ran";

    const QStringList lines = log->lines();
    log->stop();
    LogHub::instance()->setLoggingLevel(LogLevel::Info);
    int flooded = 0;
    for (const QString &line : lines) {
        if (line.contains(QStringLiteral("Session control:"))) {
            ++flooded;
            EXPECT_LT(line.size(), 4 * UnaskedBytesLog::kShownBytes);
        }
    }
    // Two kinds of lines: skipped replies and drained bytes.
    EXPECT_LE(flooded, 2 * (seconds + 1) * UnaskedBytesLog::kLinesPerSecond + 2)
        << flooded << " lines in " << seconds << " s";
}

// Safe mode as it stands when the SETUP goes out: a report that came after
// the session was made but before its SETUP counts (frames go out as 259); one
// after the SETUP changes nothing for this session.
TEST_F(CastingSession, SafeModeIsTakenAsItStandsAtTheSetup)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open());
    const QString ip = QStringLiteral("127.0.0.152");
    FakeSessionReceiver::Options o = liveOptions();
    o.decode = false;
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress(ip), o));
    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.setSafeMode(true);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 10000));
    auto countOf = [&](uint16_t type) { return packetsOfType(receiver, type); };
    ASSERT_TRUE(FakeSessionReceiver::waitFor([&] { return countOf(VideoFrameSafe) >= 2; }, 10000));
    session.setSafeMode(false);
    const int safeFrames = countOf(VideoFrameSafe);
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&] { return countOf(VideoFrameSafe) >= safeFrames + 3; }, 10000));
    session.stopSession();
    EXPECT_EQ(countOf(VideoFrame), 0) << "plain frames in a safe-mode session";
}

// A report that reached the thread owning the session just before the
// SETUP went out (queued there, as the moderator channel hands it over,
// while that thread was starting the session) still counts: the SETUP waits
// until that thread has taken in what it was told before.
TEST_F(CastingSession, AReportQueuedJustBeforeTheSetupCounts)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open());
    const QString ip = QStringLiteral("127.0.0.154");
    FakeSessionReceiver::Options o = liveOptions();
    o.decode = false;
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress(ip), o));
    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    StatusLog status;
    status.attach(&session);
    QObject here;
    QMetaObject::invokeMethod(
        &here, [&session] { session.setSafeMode(true); }, Qt::QueuedConnection);
    session.startSession();
    auto countOf = [&](uint16_t type) { return packetsOfType(receiver, type); };
    // This thread's events run, as the program's loop runs them.
    ASSERT_TRUE(
        waitUntil([&] { return countOf(VideoFrameSafe) + countOf(VideoFrame) >= 2; }, 15000));
    session.stopSession();
    EXPECT_EQ(countOf(VideoFrame), 0) << "the report came too late for the SETUP";
    EXPECT_GE(countOf(VideoFrameSafe), 2);
}

// A report the owner's channel has received but not handed on yet (it waits
// for the channel's next pass, or for its pace) is handed on by the settle
// that runs right before the SETUP reads the safe mode.
TEST_F(CastingSession, AReportTheOwnerStillHoldsIsSettledBeforeTheSetup)
{
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open());
    const QString ip = QStringLiteral("127.0.0.155");
    FakeSessionReceiver::Options o = liveOptions();
    o.decode = false;
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress(ip), o));
    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    StatusLog status;
    status.attach(&session);
    // Held far beyond the SETUP unless it is settled.
    QTimer held;
    held.setSingleShot(true);
    QObject::connect(&held, &QTimer::timeout, [&session] { session.setSafeMode(true); });
    held.start(60000);
    session.setBeforeSetup([&held, &session] {
        if (held.isActive()) {
            held.stop();
            session.setSafeMode(true);
        }
    });
    session.startSession();
    auto countOf = [&](uint16_t type) { return packetsOfType(receiver, type); };
    ASSERT_TRUE(
        waitUntil([&] { return countOf(VideoFrameSafe) + countOf(VideoFrame) >= 2; }, 15000));
    session.stopSession();
    EXPECT_EQ(countOf(VideoFrame), 0) << "the held report missed the SETUP";
}

// The receiver closes only the video connection. At one frame a second the
// worker's next frame would find that out a second later; the sound and the
// pointer end with the connection instead, and the session reports the loss.
TEST_F(CastingSession, ClosedVideoConnectionEndsSoundAndPointerWithIt)
{
    PulseDaemon sound;
    ASSERT_TRUE(sound.start({{"speakers", "Speakers"}}));
    PatternWindow pattern;
    ASSERT_TRUE(pattern.open(1920, 1080, false));
    const QString ip = QStringLiteral("127.0.0.153");
    FakeAudioReceiver audio;
    ASSERT_TRUE(audio.bind(ip));
    FakeAudioReceiver pointer;
    ASSERT_TRUE(pointer.bind(ip, 51050));
    FakeSessionReceiver::Options o;
    o.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "1280"},
                                              {"casting_win_height", "720"},
                                              {"Framerate", "1"},
                                              {"feature", "1"}});
    o.portsReplyBody = FakePlist::portsReply(audio.port(), 0, 51050);
    o.decode = false;
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress(ip), o));
    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    StatusLog status;
    status.attach(&session);
    session.startSession();
    ASSERT_TRUE(status.waitFor(0, 15000));
    ASSERT_TRUE(sound.playTone(440.0, 0.3, 30000));
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [&] { return !pointer.receive(1, 20).empty() && !audio.receive(1, 20).empty(); }, 10000))
        << "pointer and sound datagrams while casting";
    // Just after a frame, so that the next one is a second away.
    const size_t packets = receiver.packets().size();
    ASSERT_TRUE(
        FakeSessionReceiver::waitFor([&] { return receiver.packets().size() > packets; }, 5000));

    receiver.closeVideo();
    QElapsedTimer sinceClose;
    sinceClose.start();
    pointer.drain();
    audio.drain();
    ASSERT_TRUE(status.waitFor(ConnectionLost, 8000));
    qint64 lastPointer = -1;
    qint64 lastSound = -1;
    while (sinceClose.elapsed() < 1500) {
        if (!pointer.receive(64, 5).empty()) {
            lastPointer = sinceClose.elapsed();
        }
        if (!audio.receive(64, 5).empty()) {
            lastSound = sinceClose.elapsed();
        }
    }
    session.stopSession();
    sound.stop();
    EXPECT_EQ(status.snapshot(), (QList<int>{0, ConnectionLost}));
    EXPECT_LT(lastPointer, 500) << "the pointer went on after the video connection closed";
    EXPECT_LT(lastSound, 500) << "the sound went on after the video connection closed";
    EXPECT_TRUE(requestsOf(receiver, "TEARDOWN").empty());
}
