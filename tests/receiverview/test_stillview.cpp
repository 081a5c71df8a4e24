#include "receiverview/desktop_preview.h"

#include "core/screenmetrics.h"
#include "core/tickclock.h"
#include "discovery/mylineedit.h"
#include "receiverview/desktop_eventhelper.h"
#include "receiverview/desktop_preview_toolbar.h"
#include "receiverview/fragmentassembler.h"
#include "receiverview/imageloader.h"
#include "receiverview/previewdrawwidget.h"
#include "receiverview/stillpicturedecodequeue.h"
#include "receiverview/viewplacement.h"
#include "tests/receiverview/stillpicturebytes.h"
#include "tests/support/capturedlog.h"
#include "tests/support/lookuprecorder.h"
#include "tests/support/netnamespace.h"
#include "tests/support/processmemory.h"
#include "tests/support/waituntil.h"
#include "uikit/dialogpublic.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Nothing listens here: the worker's thread ends at once and then keeps what
// is queued, so its queue shows what the view sent.
const QString kReceiver = QStringLiteral("127.0.0.179");

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs) {
        QTest::qWait(10);
    }
    return condition();
}

using StillPictureBytes::png;

QLabel *imageLabel(desktop_preview &view)
{
    return view.findChild<QLabel *>(QStringLiteral("imageLabel"));
}

bool dialogShows(DialogPublic *dialog, const QString &text)
{
    if (!dialog || !dialog->isVisible()) {
        return false;
    }
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisible()) {
            return true;
        }
    }
    return false;
}

class StillView : public ::testing::Test
{
protected:
    void SetUp() override { ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080)); }
    void TearDown() override
    {
        ScreenMetrics::clearOverride();
        TickClock::reset();
    }
    // Starts the view and waits for its worker to give up connecting.
    void start(desktop_preview &view, const QString &localIp = QStringLiteral("127.0.0.1"))
    {
        view.startPreview(kReceiver, localIp, false, false);
        ASSERT_TRUE(view.eventHelper());
        ASSERT_TRUE(waitFor([&] { return !view.eventHelper()->isThreadRunning(); }, 5000));
    }
    QList<QByteArray> sent(desktop_preview &view) { return view.eventHelper()->queuedMessages(); }
};

struct GeometryCase {
    const char *name;
    QRect screen;
    QRect window;
};

class StillViewGeometry : public ::testing::TestWithParam<GeometryCase>
{
protected:
    void TearDown() override { ScreenMetrics::clearOverride(); }
};

TEST_P(StillViewGeometry, NormalWindowFollowsThePrimaryScreen)
{
    ScreenMetrics::setOverride(GetParam().screen);
    desktop_preview view;
    EXPECT_EQ(view.geometry(), GetParam().window);
    EXPECT_EQ(view.windowSize(), GetParam().window.size());
    EXPECT_FALSE(view.fullScreenButton()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, StillViewGeometry,
    ::testing::Values(GeometryCase{"FullHd", {0, 0, 1920, 1080}, {480, 270, 960, 540}},
                      GeometryCase{"Laptop", {0, 0, 1366, 768}, {203, 114, 960, 540}},
                      GeometryCase{"JustAbove", {0, 0, 1921, 1080}, {320, 180, 1280, 720}},
                      GeometryCase{"Wide2560", {0, 0, 2560, 1440}, {427, 240, 1706, 959}}),
    [](const ::testing::TestParamInfo<GeometryCase> &info) {
        return std::string(info.param.name);
    });

struct PlacementCase {
    const char *name;
    QRect wanted;
    QVector<QRect> areas;
    QRect placed;
};

class ViewPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(ViewPlacement, StaysInAnAreaOrKeepsItsNormalPlace)
{
    const PlacementCase &c = GetParam();
    EXPECT_EQ(placeViewInAreas(c.wanted, QSize(300, 300), c.areas), c.placed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewPlacement,
    ::testing::Values(
        PlacementCase{"NoAreas", {480, 270, 960, 540}, {}, {480, 270, 960, 540}},
        PlacementCase{
            "AlreadyInside", {480, 270, 960, 540}, {{0, 0, 1920, 1080}}, {480, 270, 960, 540}},
        // Left of a window's controls on a 1920 x 1080 screen: moved, not shrunk.
        PlacementCase{"MovedLeft", {480, 270, 960, 540}, {{0, 0, 1143, 870}}, {183, 270, 960, 540}},
        // The same on 1366 x 768: the room is narrower than the window.
        PlacementCase{"ShrunkLeft", {203, 114, 960, 540}, {{0, 0, 866, 715}}, {0, 140, 866, 487}},
        PlacementCase{
            "WholeBeatsNearer",
            {480, 270, 960, 540},
            {{0, 0, 900, 1080}, {0, 1000, 1920, 80}, {1000, 0, 920, 1080}, {0, 0, 1920, 600}},
            {480, 60, 960, 540}},
        PlacementCase{"NearerOfTwoWhole",
                      {480, 270, 960, 540},
                      {{0, 0, 1920, 560}, {0, 500, 1920, 580}},
                      {480, 500, 960, 540}},
        PlacementCase{"TooSmallEverywhere",
                      {480, 270, 960, 540},
                      {{0, 0, 400, 1080}, {0, 0, 1920, 200}},
                      {480, 270, 960, 540}}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) {
        return std::string(info.param.name);
    });

// The owner's areas decide each normal geometry, and the picture bound
// follows the size; without areas the normal place comes back.
TEST_F(StillView, NormalGeometryFollowsTheOwnersAreas)
{
    desktop_preview view;
    QVector<QRect> areas{QRect(0, 0, 700, 1080)};
    view.setPlacementAreas([&areas] { return areas; });
    view.showNormalWindow();
    const QRect placed(0, 343, 700, 393);
    EXPECT_EQ(view.geometry(), placed);
    EXPECT_EQ(view.windowSize(), placed.size());
    areas.clear();
    view.showNormalWindow();
    EXPECT_EQ(view.geometry(), QRect(480, 270, 960, 540));
}

TEST_F(StillView, ServerRotationIsUprightAndAppliedAgainLater)
{
    desktop_preview view;
    view.show();
    view.resetServerRotation(90);
    EXPECT_EQ(view.geometry(), QRect(684, 50, 551, 980));
    EXPECT_TRUE(view.fullScreenButton()->isHidden());
    EXPECT_FALSE(view.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(view.windowFlags() & Qt::WindowMinimizeButtonHint);
    view.resize(400, 400);
    // The second application, 1000 ms later, restores the size.
    EXPECT_TRUE(waitFor([&] { return view.size() == QSize(551, 980); }, 4000));
    view.setRotation(0);
    EXPECT_TRUE(view.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// A still picture as the receiver sends it: three reply datagrams (the
// 44-byte header, then a third of the bytes each).
QList<QByteArray> pictureDatagrams(const QByteArray &bytes)
{
    QList<QByteArray> datagrams;
    const int step = (bytes.size() + 2) / 3;
    for (int index = 0; index < 3; ++index) {
        const QByteArray payload = bytes.mid(index * step, step);
        QByteArray datagram(FragmentAssembler::kHeaderSize, '\0');
        const auto put = [&datagram](int offset, qint32 value) {
            StillPictureBytes::putBigEndian(datagram, offset, quint32(value));
        };
        put(0, 1); // a picture fragment
        put(16, bytes.size());
        put(20, index);
        put(24, 2); // the last index
        put(36, payload.size());
        put(40, 7);
        datagrams.append(datagram + payload);
    }
    return datagrams;
}

// A receiver on UDP 48689 of its own loopback address that answers every
// request for a picture with the one it holds. The receiver's fixed port is
// never bound in the host's network, where a client on the same desktop may
// hold it: its cases need a network namespace.
class PictureReceiver
{
public:
    explicit PictureReceiver(const QString &address) : mAddress(address)
    {
        EXPECT_TRUE(mSocket.bind(QHostAddress(address), 48689))
            << mSocket.errorString().toStdString();
        // The process's one fragment collection starts afresh, so that what
        // an earlier case left in it spoils no picture here.
        FragmentAssembler::processState() = FragmentAssembler();
    }
    // Answers the requests that wait on `socket` with that picture.
    static void answerWith(QUdpSocket &socket, const QByteArray &picture)
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram request = socket.receiveDatagram();
            for (const QByteArray &datagram : pictureDatagrams(picture)) {
                socket.writeDatagram(datagram, request.senderAddress(), request.senderPort());
            }
        }
    }
    const QString &address() const { return mAddress; }
    void hold(const QByteArray &picture) { mPicture = picture; }
    int answered() const { return mAnswered; }
    // Answers requests until the condition holds; its last answer.
    bool serveUntil(const std::function<bool()> &condition)
    {
        return waitUntil([&] {
            while (mSocket.hasPendingDatagrams()) {
                const QNetworkDatagram request = mSocket.receiveDatagram();
                for (const QByteArray &datagram : pictureDatagrams(mPicture)) {
                    mSocket.writeDatagram(datagram, request.senderAddress(), request.senderPort());
                }
                ++mAnswered;
            }
            return condition();
        });
    }

private:
    QString mAddress;
    QUdpSocket mSocket;
    QByteArray mPicture;
    int mAnswered = 0;
};

QSize shownSize(desktop_preview &view)
{
    return imageLabel(view)->pixmap(Qt::ReturnByValue).size();
}

// Pictures from the receiver are decoded on the view's decode thread, not
// the window's, and come back to the label: a picture wider than the window
// scaled to exactly its size, a narrower one as it is; what does not decode
// leaves the last picture.
TEST_F(StillView, PicturesFromTheReceiverAreDecodedOffTheWindowsThread)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    desktop_preview view;
    view.showPicture(png(1280, 720));
    EXPECT_TRUE(imageLabel(view)->pixmap(Qt::ReturnByValue).isNull()) << "shown without a loader";
    EXPECT_FALSE(view.decodeQueue()->isBusy());

    PictureReceiver receiver(QStringLiteral("127.0.0.182"));
    receiver.hold(png(1280, 720));
    view.startPreview(receiver.address(), QStringLiteral("127.0.0.1"), false, false);
    ASSERT_TRUE(receiver.serveUntil([&] { return shownSize(view) == QSize(960, 540); }));
    QThread *decoder = view.decodeQueue()->lastDecoderThread();
    ASSERT_TRUE(decoder);
    EXPECT_NE(decoder, QThread::currentThread());
    EXPECT_NE(decoder, qApp->thread());

    receiver.hold(png(800, 600));
    ASSERT_TRUE(receiver.serveUntil([&] { return shownSize(view) == QSize(800, 600); }));
    receiver.hold("not a picture");
    const int before = receiver.answered();
    ASSERT_TRUE(receiver.serveUntil([&] { return receiver.answered() >= before + 5; }));
    EXPECT_EQ(shownSize(view), QSize(800, 600));
    view.stopPreview();
}

// A receiver that answers every request with a picture whose header names a
// size far above the bound, or with a JPEG of a thousand scans, then with a
// good one: the view shows nothing of the first two (one Warn line each,
// however often they come) and then the third.
TEST_F(StillView, PicturesBeyondTheBoundsFromTheReceiverAreNeverDecoded)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    PictureReceiver receiver(QStringLiteral("127.0.0.181"));
    const auto log = CapturedLog::install(LogLevel::Debug);
    desktop_preview view;
    view.startPreview(receiver.address(), QStringLiteral("127.0.0.1"), false, false);

    const struct {
        QByteArray picture;
        QString refusal;
    } hostile[] = {
        {StillPictureBytes::pngClaiming(60000, 60000),
         QStringLiteral("picture refused, its header names 60000x60000")},
        {StillPictureBytes::corpusPicture("regression-jpeg-1000-scans"),
         QStringLiteral("picture refused, it has more than 32 scans")},
    };
    for (const auto &h : hostile) {
        SCOPED_TRACE(h.refusal.toStdString());
        receiver.hold(h.picture);
        const int before = receiver.answered();
        ASSERT_TRUE(receiver.serveUntil(
            [&] { return receiver.answered() >= before + 6 && log->count(h.refusal) > 0; }));
        EXPECT_TRUE(imageLabel(view)->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_EQ(log->count(h.refusal, LogLevel::Warn), 1);
    }
    receiver.hold(StillPictureBytes::png(640, 360));
    ASSERT_TRUE(receiver.serveUntil([&] { return !shownSize(view).isEmpty(); }));
    EXPECT_EQ(shownSize(view), QSize(640, 360));
    view.stopPreview();
    log->stop();
}

// A receiver that floods the picture channel for two seconds with junk,
// its one picture repeated and pictures nobody asked for, all as fast as
// taken: only the pictures asked for are decoded (every one was, 60 a
// second), the window's thread keeps running its timers, the view shows
// the picture the receiver then answers with, and it stops at once.
TEST_F(StillView, AFloodOfDatagramsLeavesTheWindowResponsive)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    QUdpSocket fake;
    ASSERT_TRUE(fake.bind(QHostAddress(QStringLiteral("127.0.0.183")), 48689))
        << fake.errorString().toStdString();
    FragmentAssembler::processState() = FragmentAssembler();
    desktop_preview view;
    view.startPreview(QStringLiteral("127.0.0.183"), QStringLiteral("127.0.0.1"), false, false);
    ASSERT_TRUE(fake.waitForReadyRead(5000));
    const QNetworkDatagram first = fake.receiveDatagram();
    QList<QByteArray> flood;
    for (int i = 0; i < 8; ++i) {
        flood += pictureDatagrams(png(40 + i, 30));
        flood += pictureDatagrams(png(40, 30));
        flood += QByteArray(i * 100, char(i));
    }
    // Only what was asked for reaches the decode: one picture a request.
    int decoded = 0;
    QObject::connect(view.decodeQueue(), &StillPictureDecodeQueue::decoded,
                     [&decoded](const StillPictureDecoder::Result &) { ++decoded; });
    QElapsedTimer beat;
    beat.start();
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestGap = qMax(longestGap, beat.restart()); });
    ticks.start();
    const qint64 before = ownStatusMiB("VmRSS:");
    ASSERT_TRUE(resetPeakMemory());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000) {
        for (const QByteArray &datagram : qAsConst(flood)) {
            fake.writeDatagram(datagram, first.senderAddress(), first.senderPort());
        }
        while (fake.hasPendingDatagrams()) {
            fake.receiveDatagram();
        }
        QTest::qWait(1);
    }
    EXPECT_LE(decoded, 2000 / ImageLoader::kRequestIntervalMs + ImageLoader::kMaxAskedPictures + 2);
    PictureReceiver::answerWith(fake, png(320, 200));
    ASSERT_TRUE(waitFor(
        [&] {
            PictureReceiver::answerWith(fake, png(320, 200));
            return shownSize(view) == QSize(320, 200);
        },
        10000));
    ticks.stop();
    EXPECT_LT(longestGap, 1000);
    EXPECT_LT(ownStatusMiB("VmHWM:") - before, 128);
    clock.restart();
    view.stopPreview();
    EXPECT_LT(clock.elapsed(), 1500);
}

namespace
{

// Keeps the size of every picture the view's decode queue delivers.
void recordDelivered(desktop_preview &view, QList<QSize> &delivered)
{
    QObject::connect(view.decodeQueue(), &StillPictureDecodeQueue::decoded,
                     [&delivered](const StillPictureDecoder::Result &result) {
                         delivered.append(result.image.size());
                     });
}

} // namespace

// A picture that decodes when the view stops is not shown; one that waits
// behind a decode gives way to a newer one, undecoded.
TEST_F(StillView, StalePicturesAreDropped)
{
    desktop_preview view;
    QList<QSize> delivered;
    recordDelivered(view, delivered);
    start(view);
    view.showPicture(png(640, 360));
    view.stopPreview();
    ASSERT_TRUE(waitUntil([&] { return !view.decodeQueue()->isBusy(); }));
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(imageLabel(view)->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(imageLabel(view)->text(), QStringLiteral("Loading..."));

    start(view);
    for (const QSize &size : {QSize(300, 200), QSize(400, 300), QSize(500, 400)}) {
        view.showPicture(png(size.width(), size.height()));
    }
    ASSERT_TRUE(waitUntil([&] { return !view.decodeQueue()->isBusy(); }));
    EXPECT_EQ(delivered, (QList<QSize>{{300, 200}, {500, 400}}));
    EXPECT_EQ(shownSize(view), QSize(500, 400));
    view.stopPreview();
}

// A view that goes away while its picture decodes neither waits for it nor
// gets it: the decode thread goes on to the next view's picture.
TEST_F(StillView, AViewClosedWhileItsPictureDecodesDoesNotWait)
{
    auto view = std::make_unique<desktop_preview>();
    start(*view);
    view->showPicture(png(4000, 4000));
    view.reset();
    desktop_preview next;
    start(next);
    next.showPicture(png(320, 200));
    EXPECT_TRUE(waitUntil([&] { return shownSize(next) == QSize(320, 200); }));
    next.stopPreview();
}

// The hostile pictures as the receivers sent them, each through the
// view: a picture comes back (or is refused with its Warn line) within a
// generous time, and the memory the decode takes stays near what the
// picture's pixels take. Before, the JPEG held the decoder 21 s, the GIF
// 30 s, the PNG of compressed zeros inflated to its end, and an 8192x8192
// picture of sixteen bits a channel took a second copy of 512 MiB to fit.
TEST_F(StillView, HostilePicturesAreDecodedWithinTheirPixelsCost)
{
    const auto log = CapturedLog::install(LogLevel::Debug);
    const QByteArray jpeg = StillPictureBytes::smallJpeg();
    const QByteArray progressive = StillPictureBytes::largeProgressiveJpeg();
    const struct {
        const char *name;
        QByteArray bytes;
        QSize shown;                    // empty: refused
        qint64 peakMiB;                 // what the decode may take above what the process held
        int seconds;                    // within which it comes back
        bool mayRunOutOfBudget = false; // costs about its budget: shown or refused
    } cases[] = {
        {"JPEG behind 100 000 comments",
         StillPictureBytes::jpegBehindSegments(jpeg, 0xfe, 100000),
         {16, 16},
         64,
         5},
        {"JPEG behind 100 000 Exif segments",
         StillPictureBytes::jpegBehindSegments(jpeg, 0xe1, 100000),
         {16, 16},
         64,
         5},
        {"JPEG behind 100 000 APP2 segments",
         StillPictureBytes::jpegBehindSegments(jpeg, 0xe2, 100000),
         {16, 16},
         64,
         5},
        {"1x1 PNG of 1 MiB of compressed zeros",
         StillPictureBytes::zeroPng(1, 1, 8, 0, qint64(1) << 30),
         {},
         64,
         5},
        {"1x1 GIF of 1 MiB of growing codes",
         StillPictureBytes::gifGrowingString(700000),
         {1, 1},
         64,
         5},
        {"8192x8192 PNG of 16-bit RGBA",
         StillPictureBytes::zeroPng(8192, 8192, 16, 6, qint64(8192) * (1 + 8192 * 8)),
         {960, 540},
         800,
         30,
         true},
        {"8192x8192 progressive JPEG", progressive, {960, 540}, 320, 30},
    };
    desktop_preview view;
    start(view);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view.showPicture(png(2, 2));
        ASSERT_TRUE(waitFor([&] { return shownSize(view) == QSize(2, 2); }, 10000));
        const qint64 before = ownStatusMiB("VmRSS:");
        ASSERT_TRUE(resetPeakMemory());
        QElapsedTimer clock;
        clock.start();
        view.showPicture(c.bytes);
        ASSERT_TRUE(waitFor([&] { return !view.decodeQueue()->isBusy(); }, 60000));
        EXPECT_LT(clock.elapsed(), c.seconds * 1000);
        QTest::qWait(20); // the delivery's queued call
        EXPECT_LT(ownStatusMiB("VmHWM:") - before, c.peakMiB);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(shownSize(view), QSize(2, 2));
        } else if (c.mayRunOutOfBudget) {
            EXPECT_TRUE(shownSize(view) == c.shown || shownSize(view) == QSize(2, 2));
        } else {
            EXPECT_EQ(shownSize(view), c.shown);
        }
    }
    EXPECT_EQ(log->count(QStringLiteral("picture refused, its compressed rows hold more than its "
                                        "1x1 pixels"),
                         LogLevel::Warn),
              1);
    view.stopPreview();
    log->stop();
}

// Pictures as an ordinary encoder writes them at the largest sizes, made by
// zlib here, are shown while every processor is busy with other work: a
// busy 4K screen (4-bit noise in each channel, every row Paeth, level 6:
// 16 MB) and an all-zero 8192x8192 RGBA picture (level 9: 261 KB). Both
// ran out of a budget that their own checks spent too, each time they came.
TEST_F(StillView, PicturesAnEncoderWritesShowOnABusyMachine)
{
    quint32 noise = 4711;
    const auto random = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return uchar(noise >> 16);
    };
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"3840x2160 busy screen", StillPictureBytes::encodedPng(3840, 2160, 2, 4, 6,
                                                                [&](int, QByteArray &row) {
                                                                    for (char &c : row) {
                                                                        c = char(random() & 0x0f);
                                                                    }
                                                                })},
        {"8192x8192 RGBA of zeros",
         StillPictureBytes::encodedPng(8192, 8192, 6, 0, 9, [](int, QByteArray &) {})},
    };
    EXPECT_GT(cases[0].bytes.size(), 14 * 1000 * 1000);
    EXPECT_LT(cases[1].bytes.size(), 300 * 1000);
    const auto log = CapturedLog::install(LogLevel::Debug);
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    // Two threads of work beside the decode: the suite's other tests
    // load the rest of the machine.
    for (int i = 0; i < 2; ++i) {
        load.emplace_back([&busy] {
            volatile quint64 spin = 0;
            while (busy.load(std::memory_order_relaxed)) {
                spin = spin * 6364136223846793005ull + 1;
            }
        });
    }
    desktop_preview view;
    start(view);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view.showPicture(png(2, 2));
        ASSERT_TRUE(waitFor([&] { return shownSize(view) == QSize(2, 2); }, 10000));
        view.showPicture(c.bytes);
        EXPECT_TRUE(waitFor([&] { return !view.decodeQueue()->isBusy(); }, 120000));
        QTest::qWait(20); // the delivery's queued call
        EXPECT_EQ(shownSize(view), QSize(960, 540));
    }
    busy = false;
    for (std::thread &thread : load) {
        thread.join();
    }
    EXPECT_EQ(log->count(QStringLiteral("picture refused")), 0)
        << log->matching(QStringLiteral("picture refused")).join('\n').toStdString();
    view.stopPreview();
    log->stop();
}

// Behind the JPEG of 100 000 comments, a picture sent 200 ms later shows
// at once (it waited 14 s).
TEST_F(StillView, APictureBehindAHostileOneShowsSoon)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    const QByteArray hostile = StillPictureBytes::jpegBehindSegments(
        StillPictureBytes::written(image, "jpeg"), 0xfe, 100000);
    desktop_preview view;
    start(view);
    QElapsedTimer clock;
    clock.start();
    view.showPicture(hostile);
    QTest::qWait(200);
    view.showPicture(png(320, 200));
    ASSERT_TRUE(waitFor([&] { return shownSize(view) == QSize(320, 200); }, 30000));
    EXPECT_LT(clock.elapsed(), 5000);
    view.stopPreview();
}

// Two hostile pictures in a row, then a normal one 1.5 s later: the first
// gives way to the second, the second is kept until its budget ends, and
// the normal one shows soon after (it waited 58 s behind two GIFs whose
// 65535x65535 frames were walked into a 1x1 screen). The bound here is
// generous; bench_stillpictures has the figures.
TEST_F(StillView, APictureBehindHostileOnesShowsSoonWhateverTheirFormat)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } hostile[] = {
        {"GIF frames of 65535x65535 on a 1x1 screen",
         StillPictureBytes::gifGrowingString(700000, QSize(1, 1), QSize(65535, 65535))},
        {"8192x8192 CMYK JPEGs of 32 arithmetic-coded scans",
         StillPictureBytes::corpusPicture("regression-jpeg-cmyk-32-arithmetic-scans")},
        {"4096x4096 GIFs with a clear code before each pixel",
         StillPictureBytes::gifClearBeforeEveryPixel(4096)},
    };
    desktop_preview view;
    start(view);
    for (const auto &h : hostile) {
        SCOPED_TRACE(h.name);
        ASSERT_FALSE(h.bytes.isEmpty());
        view.showPicture(png(2, 2));
        ASSERT_TRUE(waitFor([&] { return shownSize(view) == QSize(2, 2); }, 10000));
        view.showPicture(h.bytes);
        view.showPicture(h.bytes);
        QTest::qWait(1500);
        QElapsedTimer clock;
        clock.start();
        view.showPicture(png(320, 200));
        ASSERT_TRUE(waitFor([&] { return shownSize(view) == QSize(320, 200); }, 60000));
        // The second CMYK JPEG may take 3.6 s of work, what an ordinary
        // progressive JPEG of its size needs on a loaded machine, and then
        // libjpeg ends the scan it is in and its output.
        EXPECT_LT(clock.elapsed(), 16000);
    }
    view.stopPreview();
}

// A decode that runs long gives way to a newer picture once it has had its
// grace, and the one after it runs to its end, so that pictures that all
// take long still show; the view's end stops a decode at once.
TEST_F(StillView, ALongDecodeGivesWayToANewerPictureAndToTheViewsEnd)
{
    // Seconds to inflate and decode, to the end of its rows.
    const QByteArray slow =
        StillPictureBytes::zeroPng(8192, 8192, 16, 6, qint64(8192) * (1 + 8192 * 8));
    desktop_preview view;
    QList<QSize> delivered;
    recordDelivered(view, delivered);
    start(view);
    view.showPicture(slow);
    QTest::qWait(200);
    view.showPicture(png(320, 200));
    ASSERT_TRUE(waitFor([&] { return !view.decodeQueue()->isBusy(); }, 60000));
    EXPECT_EQ(delivered, (QList<QSize>{{320, 200}}));

    // Two slow ones: the first gives way, the second is kept to its end (its
    // picture, or its refusal once it has taken its budget), and the small
    // one behind it waits for it.
    delivered.clear();
    view.showPicture(slow);
    QTest::qWait(200);
    view.showPicture(slow);
    ASSERT_TRUE(waitFor([&] { return delivered.isEmpty() && view.decodeQueue()->isBusy(); }, 100));
    QTest::qWait(StillPictureDecodeQueue::kNewerPictureGraceMs + 200);
    view.showPicture(png(320, 200));
    ASSERT_TRUE(waitFor([&] { return !view.decodeQueue()->isBusy(); }, 60000));
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_TRUE(delivered[0] == QSize(960, 540) || delivered[0].isEmpty()) << "not kept";
    EXPECT_EQ(delivered[1], QSize(320, 200));

    delivered.clear();
    view.showPicture(slow);
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    view.stopPreview();
    ASSERT_TRUE(waitFor([&] { return !view.decodeQueue()->isBusy(); }, 60000));
    EXPECT_LT(clock.elapsed(), 1500) << "the decode ran on after the view's end";
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(StillView, PreviewingFromStartToStopWithoutAPicture)
{
    desktop_preview view;
    EXPECT_FALSE(view.isPreviewing());
    start(view);
    EXPECT_TRUE(view.isPreviewing());
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.imageLoader()->isThreadRunning());
    EXPECT_EQ(view.drawLayer()->commandSender(), view.eventHelper());
    view.stopPreview();
    EXPECT_FALSE(view.isPreviewing());
    EXPECT_FALSE(view.eventHelper());
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(view.drawLayer()->commandSender(), nullptr);
    EXPECT_EQ(imageLabel(view)->text(), QStringLiteral("Loading..."));
}

TEST_F(StillView, MenuCodesWithTouchAllowed)
{
    desktop_preview view;
    start(view);
    for (int hint : {1, 2, 8}) {
        view.onMenuClicked(hint);
    }
    EXPECT_TRUE(view.drawLayer()->isVisible());
    view.onMenuClicked(32);
    view.onMenuClicked(16);
    EXPECT_FALSE(view.drawLayer()->isVisible());
    view.onMenuClicked(64);
    view.onMenuClicked(128);
    EXPECT_EQ(sent(view),
              (QList<QByteArray>{"KEYEVENT\r\n4\r\n", "KEYEVENT\r\n3\r\n", "DRAW\r\n1\r\n\r\n",
                                 "CLEAR\r\ntrue\r\n\r\n", "DRAW\r\n0\r\n\r\n"}));
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(view.messageDialog());
    view.stopPreview();
}

TEST_F(StillView, TouchNotAllowedRefusesMenuCommandsButNotTheMouse)
{
    desktop_preview view;
    start(view);
    view.setTouchEnable(false);
    const QString refusal = QStringLiteral("Server has disabled this feature!");
    for (int hint : {1, 2, 8, 32}) {
        view.onMenuClicked(hint);
        EXPECT_TRUE(dialogShows(view.messageDialog(), refusal)) << hint;
    }
    EXPECT_FALSE(view.drawLayer()->isVisible());
    EXPECT_TRUE(sent(view).isEmpty());
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(480, 270));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(480, 270));
    EXPECT_EQ(sent(view), (QList<QByteArray>{"MIRRORTOUCHEVENT\r\n0\r\n{640,360}\r\n",
                                             "MIRRORTOUCHEVENT\r\n1\r\n{640,360}\r\n"}));
    view.stopPreview();
}

// With the English catalogue, every text of the view has its English form,
// the refusal too, which the view looks up in its own translation context.
TEST_F(StillView, TextsComeFromTheEnglishCatalogue)
{
    const QString catalogue = QStringLiteral(":/lang/en.qm");
    QTranslator english;
    ASSERT_TRUE(english.load(catalogue));
    QCoreApplication::installTranslator(&english);
    {
        LookupRecorder recorder;
        desktop_preview view;
        start(view);
        view.setTouchEnable(false);
        view.onMenuClicked(1);
        EXPECT_TRUE(
            dialogShows(view.messageDialog(), QStringLiteral("Server has disabled this feature!")));
        EXPECT_TRUE(recorder.wasLookedUp("desktop_preview", "Server has disabled this feature!"));
        const QStringList missing = recorder.missingFrom(catalogue);
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
        view.stopPreview();
    }
    QCoreApplication::removeTranslator(&english);
}

TEST_F(StillView, DrawPermissionWithdrawnWhileDrawing)
{
    desktop_preview view;
    start(view);
    QTest::mouseClick(view.toolbar()->findChild<QPushButton *>(QStringLiteral("btnDraw")),
                      Qt::LeftButton);
    ASSERT_TRUE(view.drawLayer()->isVisible());
    view.setTouchEnable(false);
    view.checkDrawPermission();
    EXPECT_FALSE(view.drawLayer()->isVisible());
    EXPECT_FALSE(view.toolbar()->findChild<QPushButton *>(QStringLiteral("btnDraw"))->isChecked());
    EXPECT_EQ(sent(view), (QList<QByteArray>{"DRAW\r\n1\r\n\r\n", "DRAW\r\n0\r\n\r\n"}));
    EXPECT_TRUE(
        dialogShows(view.messageDialog(), QStringLiteral("Server has disabled this feature!")));
    view.stopPreview();
}

TEST_F(StillView, KeyCatcherHiddenWhenTheReceiverIsThisPc)
{
    desktop_preview view;
    start(view, kReceiver);
    EXPECT_FALSE(view.keyCatcher()->isVisible());
    view.stopPreview();
    start(view);
    EXPECT_TRUE(view.keyCatcher()->isVisible());
    view.keyCatcher()->setText(QStringLiteral("h\u00e9"));
    EXPECT_TRUE(view.keyCatcher()->text().isEmpty());
    EXPECT_EQ(sent(view), (QList<QByteArray>{"CONTENT\r\n1\r\n2 h\xc3\xa9\r\n\r\n"}));
    view.stopPreview();
}

TEST_F(StillView, HandleClickUnder200MsOpensTheToolbar)
{
    uint32_t now = 1000;
    TickClock::setSource([&now] { return now; });
    for (const uint32_t held : {199u, 200u}) {
        desktop_preview view;
        view.show();
        QPushButton *handle = view.toolbarHandle();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
        now += held;
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
        EXPECT_EQ(view.toolbar()->isVisible(), held < 200) << held;
        EXPECT_EQ(handle->isVisible(), held >= 200) << held;
    }
}

TEST_F(StillView, HandleDragStaysInside)
{
    desktop_preview view;
    view.show();
    QPushButton *handle = view.toolbarHandle();
    const QPoint inside(20, 40);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, inside);
    const auto dragTo = [&](int globalY) {
        QMouseEvent move(QEvent::MouseMove, inside,
                         QPointF(handle->mapToGlobal(inside).x(), globalY), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    };
    dragTo(100000);
    EXPECT_EQ(handle->y(), view.height() - handle->height());
    dragTo(-100000);
    EXPECT_EQ(handle->y(), 0);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, inside);
}

TEST_F(StillView, CloseStopsAndHides)
{
    desktop_preview view;
    start(view);
    int closed = 0;
    QObject::connect(&view, &desktop_preview::previewCloseSignal, [&closed] { ++closed; });
    view.close();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(view.isPreviewing());
    EXPECT_FALSE(view.isVisible());
}

} // namespace
