// The video view offscreen, with frames pushed from worker threads as the
// screen decoder pushes them: loading reports, frame-size reports, the
// time-out racing the first frame, painting and deletion while frames flow.

#include "receiverview/airplay/airplay_raopservice.h"
#include "receiverview/videooutput.h"
#include "receiverview/videopreview.h"
#include "receiverview/videopreviewimpl.h"
#include "tests/receiverview/returnhubtesthelpers.h"
#include "tests/receiverview/returnvideotesthelpers.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
struct ViewReports {
    explicit ViewReports(VideoPreview *view)
    {
        QObject::connect(view, &VideoPreview::VideoLoadingStatus, &context,
                         [this](int status) { statuses.append(status); });
        QObject::connect(view, &VideoPreview::FrameInfoChanged, &context,
                         [this](int w, int h, bool portrait) {
                             infos.append(QString("%1x%2 %3").arg(w).arg(h).arg(portrait));
                         });
        QObject::connect(view, &VideoPreview::OrientationChanged, &context,
                         [this](bool portrait) { orientations.append(portrait); });
    }
    QObject context;
    QList<int> statuses;
    QStringList infos;
    QList<bool> orientations;
};

// Pushes frames as the screen decoder does: on another thread, through the
// render path's direct connection.
void pushFromWorker(VideoPreviewImpl *path, const VideoFrame &frame, int count = 1)
{
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            emit path->signalRenderFrame(frame);
        }
    });
    worker.join();
}
} // namespace

TEST(VideoPreview, NewViewDrawsAtOnceWithoutStatus)
{
    testHub();
    VideoPreview view;
    ViewReports reports(&view);
    pushFromWorker(view.renderPath(), solidYuvFrame(64, 48, Qt::red));
    ASSERT_TRUE(waitUntil([&] { return view.renderPath()->output()->currentFrame().isValid(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.statuses.isEmpty());
    EXPECT_EQ(reports.infos, QStringList{"64x48 0"});
}

TEST(VideoPreview, SwitchingOnTwiceReportsLoadedThenWaitingAgain)
{
    testHub();
    VideoPreview view;
    ViewReports reports(&view);
    view.setTvMirrorReady(QStringLiteral("127.0.0.9"), true);
    view.setTvMirrorReady(QStringLiteral("127.0.0.9"), true);
    EXPECT_EQ(reports.statuses, (QList<int>{1, 2, 1}));
    pushFromWorker(view.renderPath(), solidYuvFrame(64, 48, Qt::red));
    ASSERT_TRUE(waitUntil([&] { return reports.statuses.size() == 4; }));
    EXPECT_EQ(reports.statuses.last(), 2);
}

TEST(VideoPreview, PortraitFramesReportTheirSizeOnceAndOffForgetsIt)
{
    testHub();
    VideoPreview view;
    ViewReports reports(&view);
    view.setTvMirrorReady(QStringLiteral("127.0.0.9"), true);
    pushFromWorker(view.renderPath(), solidYuvFrame(1080, 1920, Qt::blue), 3);
    ASSERT_TRUE(waitUntil([&] { return reports.statuses.size() >= 2; }));
    QTest::qWait(1);
    EXPECT_EQ(reports.infos, QStringList{"1080x1920 1"});
    EXPECT_EQ(reports.orientations, QList<bool>{true});
    view.setTvMirrorReady(QStringLiteral("127.0.0.9"), false);
    EXPECT_EQ(reports.infos, (QStringList{"1080x1920 1", "0x0 0"}));
    EXPECT_EQ(reports.orientations, (QList<bool>{true, false}));
    EXPECT_EQ(reports.statuses, (QList<int>{1, 2, 3}));
}

TEST(VideoPreview, FrameAfterTimeoutStillReportsLoaded)
{
    testHub();
    VideoPreview view;
    ViewReports reports(&view);
    view.renderPath()->setLoadingTimeoutMs(20);
    view.setTvMirrorReady(QStringLiteral("127.0.0.9"), true);
    ASSERT_TRUE(waitUntil([&] { return reports.statuses.size() == 2; }));
    EXPECT_EQ(reports.statuses, (QList<int>{1, 0}));
    pushFromWorker(view.renderPath(), solidYuvFrame(64, 48, Qt::red));
    ASSERT_TRUE(waitUntil([&] { return reports.statuses.size() == 3; }));
    EXPECT_EQ(reports.statuses.last(), 2);
}

TEST(VideoPreview, TimeoutOvertakenByTheFirstFrameReportsNothing)
{
    testHub();
    VideoPreview view;
    ViewReports reports(&view);
    const VideoFrame frame = solidYuvFrame(32, 32, Qt::green);
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE(run);
        reports.statuses.clear();
        view.renderPath()->setLoadingTimeoutMs(run % 3);
        view.setTvMirrorReady(QStringLiteral("127.0.0.9"), true);
        std::thread worker([&] { emit view.renderPath()->signalRenderFrame(frame); });
        // Lets the time-out fire while the frame may still be on its way.
        QCoreApplication::processEvents();
        worker.join();
        ASSERT_TRUE(waitUntil([&] { return reports.statuses.contains(2); }));
        QTest::qWait(5);
        const int loaded = reports.statuses.indexOf(2);
        EXPECT_FALSE(reports.statuses.mid(loaded).contains(0));
        view.setTvMirrorReady(QStringLiteral("127.0.0.9"), false);
        QCoreApplication::processEvents();
    }
}

TEST(VideoPreview, GrabShowsTheFramesColour)
{
    testHub();
    VideoPreview view;
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(
        waitUntil([&] { return view.renderPath()->output()->drawableSize() == view.size(); }));
    pushFromWorker(view.renderPath(), solidYuvFrame(160, 90, QColor(200, 30, 30)));
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = view.grab().toImage();
        const QRgb centre = shot.pixel(shot.width() / 2, shot.height() / 2);
        const QRgb corner = shot.pixel(shot.width() - 1, shot.height() - 1);
        return qRed(centre) > 170 && qGreen(centre) < 70 && qRed(corner) > 170;
    }));
}

TEST(VideoPreview, ViewDeletedWhileFramesFlowCrashesNothing)
{
    VideoPreviewServer *hub = testHub();
    const VideoFrame frame = solidYuvFrame(64, 48, Qt::red);
    for (int run = 0; run < 5; ++run) {
        auto view = std::make_unique<VideoPreview>();
        view->resize(64, 48);
        std::atomic<bool> running{true};
        std::atomic<int> pushed{0};
        // The hub hands frames to every registered render path, as the
        // screen decoder's thread does.
        std::thread decoder([&] {
            while (running) {
                hub->RenderFrame(frame);
                ++pushed;
            }
        });
        ASSERT_TRUE(waitUntil([&] { return pushed > 20; }));
        view.reset();
        const int after = pushed;
        ASSERT_TRUE(waitUntil([&] { return pushed > after + 20; }));
        running = false;
        decoder.join();
        QCoreApplication::processEvents();
    }
}

TEST(VideoPreview, CameraPathSwitchesTheHubAndReportsTheMissingCamera)
{
    VideoPreviewServer *hub = testHub();
    VideoPreview view;
    EXPECT_FALSE(view.setCameraReady(QStringLiteral("127.0.0.9"), true))
        << "no virtual camera here";
    EXPECT_TRUE(view.isCameraReady());
    EXPECT_EQ(hub->host(), QStringLiteral("127.0.0.9"));
    EXPECT_TRUE(view.setCameraReady(QStringLiteral("127.0.0.9"), false));
    EXPECT_FALSE(view.isCameraReady());
}

namespace
{
// Connects from `source` to the hub's built-in receiver on loopback.
std::unique_ptr<QTcpSocket> connectFrom(const char *source, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(QString::fromLatin1(source)));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket->waitForConnected(5000) ? std::move(socket) : nullptr;
}

bool closedByPeer(QTcpSocket &socket)
{
    return waitUntil([&socket] {
        socket.waitForReadyRead(10);
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
}

// Whether the session server lets `source` in: a request is answered, or
// the connection is closed without a reply. Either comes without a wait.
bool sessionAdmits(const char *source)
{
    const std::unique_ptr<QTcpSocket> session =
        connectFrom(source, dadozer_session_port(testHub()->service()));
    if (!session) {
        ADD_FAILURE() << "no connection from " << source;
        return false;
    }
    session->write("GET_PARAMETER rtsp://x/1 RTSP/1.0\r\nCSeq: 2\r\n\r\n");
    QByteArray reply;
    waitUntil([&] {
        session->waitForReadyRead(10);
        reply += session->readAll();
        return reply.contains("\r\n\r\n") || session->state() == QAbstractSocket::UnconnectedState;
    });
    return reply.startsWith("RTSP/1.0 200 OK");
}
} // namespace

TEST(VideoPreview, TheBuiltInReceiverLetsInOnlyTheReceiverOfAViewThatRuns)
{
    testHub();
    VideoPreview mirror; // the TV mirror's view
    VideoPreview camera; // the hidden camera view
    const char *const receiver = "127.0.0.31";
    EXPECT_FALSE(sessionAdmits(receiver)) << "before any view opened it";

    mirror.setTvMirrorReady(QString::fromLatin1(receiver), true);
    EXPECT_TRUE(sessionAdmits(receiver));
    const std::unique_ptr<QTcpSocket> stream =
        connectFrom(receiver, dadozer_stream_port(testHub()->service()));
    ASSERT_TRUE(stream);

    // The camera view runs and stops for the same receiver, as its hidden
    // viewer's stop does (both paths off, an empty address): the TV
    // mirror's allowance stays.
    camera.setCameraReady(QString::fromLatin1(receiver), true);
    camera.setCameraReady(QString(), false);
    camera.setTvMirrorReady(QString(), false);
    EXPECT_TRUE(sessionAdmits(receiver));
    EXPECT_EQ(stream->state(), QAbstractSocket::ConnectedState);

    // The camera view's own receiver is let in while its path is on only.
    camera.setCameraReady(QStringLiteral("127.0.0.32"), true);
    EXPECT_TRUE(sessionAdmits("127.0.0.32"));
    camera.setCameraReady(QString(), false);
    EXPECT_FALSE(sessionAdmits("127.0.0.32"));

    // Stop Mirroring: the receiver can no longer open a session or a
    // stream, and the stream it had open ends at its next packet.
    mirror.setTvMirrorReady(QString::fromLatin1(receiver), false);
    EXPECT_FALSE(sessionAdmits(receiver));
    const std::unique_ptr<QTcpSocket> late =
        connectFrom(receiver, dadozer_stream_port(testHub()->service()));
    ASSERT_TRUE(late);
    EXPECT_TRUE(closedByPeer(*late));
    stream->write(QByteArray(128, '\0'));
    EXPECT_TRUE(closedByPeer(*stream));

    // A view that goes while its path is on takes its allowance with it.
    {
        VideoPreview gone;
        gone.setTvMirrorReady(QStringLiteral("127.0.0.33"), true);
        EXPECT_TRUE(sessionAdmits("127.0.0.33"));
    }
    EXPECT_FALSE(sessionAdmits("127.0.0.33"));
}
