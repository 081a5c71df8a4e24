// The real Kivrun laid out on the screens a cast reads: on a private Xorg
// with two RandR outputs (the dummy video driver), the main window moved onto
// a monitor of another scale is laid out for that scale and stays on it, and
// the casting bar sits at the top centre of the cast screen, the primary one,
// also once another monitor is made primary, between casts and during one,
// under each of Qt's scaling variables; on an Xvfb screen split into two
// RandR monitors, the window opens on the first, the one cast, and the bar
// sits on it. Seen as another client of the X server sees the program's
// windows; against fake receivers on 127.0.0.2 in the test's own home and
// network namespace.

#include "tests/app/realclient.h"
#include "tests/support/netnamespace.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/testrunner.h"
#include "tests/support/twooutputxserver.h"
#include "tests/support/waituntil.h"
#include "tests/support/xvfbserver.h"

#include <QImage>

#include "tests/support/programwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

const char kReceiverIp[] = "127.0.0.2";
const char kBarName[] = "Casting Bar";

// The program's main window: named as the program, larger than its small
// helper windows.
bool isMainWindowSize(int width, int height)
{
    return width >= 400 && height >= 250;
}

// What the screen shows in `rect`.
QImage grabRoot(Display *display, const QRect &rect)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), rect.x(), rect.y(),
                              unsigned(rect.width()), unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!image) {
        return QImage();
    }
    QImage picture(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < rect.width(); ++x) {
            line[x] = QRgb(image->f.get_pixel(image, x, y)) | 0xFF000000u;
        }
    }
    image->f.destroy_image(image); // XDestroyImage, whose header clashes with Qt's
    return picture;
}

// The mean difference of the grey levels of two pictures of one size, in
// its top and bottom strips: the title bar, the search field and the bottom
// bar, and not what the device list animates between them.
double meanDifference(const QImage &a, const QImage &b)
{
    long sum = 0;
    long count = 0;
    for (int y = 0; y < a.height(); ++y) {
        if (y > a.height() * 15 / 100 && y < a.height() * 88 / 100) {
            continue;
        }
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
            ++count;
        }
    }
    return count ? double(sum) / count : 0;
}

std::string text(const QRect &rect)
{
    return QStringLiteral("%1x%2+%3+%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y())
        .toStdString();
}

class ScreenLayoutTest : public ::testing::Test, protected RealClient
{
protected:
    ScreenLayoutTest() : RealClient(kReceiverIp) {}
    void SetUp() override { prepareRealClient(); }
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << logText().right(6000).toStdString() << '\n';
        }
        endAll();
        // The connection before its server.
        connection.reset();
        xvfb.reset();
    }

    void open(const QString &display)
    {
        connection.reset(XOpenDisplay(display.toLatin1().constData()));
        ASSERT_TRUE(connection) << "cannot open " << display.toStdString();
    }
    Display *dpy() const { return connection.get(); }
    // The shown window of that name whose size `accepts` takes, once there.
    Window waitForWindow(const char *name, const std::function<bool(int, int)> &accepts)
    {
        Window found = 0;
        waitUntil(
            [&] {
                found = findShownWindow(dpy(), DefaultRootWindow(dpy()), name, accepts);
                return found != 0 || client->state() != QProcess::Running;
            },
            20000);
        EXPECT_NE(found, 0u) << "no shown window \"" << name << "\"";
        return found;
    }
    // What the screen shows in `rect` once it no longer changes (the window
    // past its welcome page, drawn at its scale).
    QImage settledPicture(const QRect &rect)
    {
        QImage last = grabRoot(dpy(), rect);
        for (int tries = 0; tries < 30; ++tries) {
            waitUntil([] { return false; }, 500);
            const QImage now = grabRoot(dpy(), rect);
            if (meanDifference(last, now) < 0.5) {
                return now;
            }
            last = now;
        }
        return last;
    }
    QRect barRect()
    {
        const Window bar = findShownWindow(dpy(), DefaultRootWindow(dpy()), kBarName,
                                           [](int, int) { return true; });
        return bar ? windowOnRoot(dpy(), bar) : QRect();
    }
    // The bar in the middle of the top edge of `screen`, in the X server's
    // pixels, once it is there.
    void expectBarOn(const QRect &screen, const char *what)
    {
        QRect bar;
        const bool placed = waitUntil(
            [&] {
                bar = barRect();
                return !bar.isEmpty() && bar.top() == screen.top() && screen.contains(bar) &&
                       std::abs(bar.center().x() - screen.center().x()) <= 2;
            },
            10000);
        EXPECT_TRUE(placed) << what << ": the bar at " << text(bar) << ", the cast screen "
                            << text(screen);
    }
    // One cast that the receiver starts with its heartbeat's command, live
    // once the receiver decodes new frames.
    void startCast()
    {
        const int before = session.decodedFrames();
        receiver.heartbeat().pushCommand(768);
        ASSERT_TRUE(waitUntil([&] { return session.decodedFrames() > before + 3; }, 30000))
            << "no cast started";
    }
    void stopCast()
    {
        const int teardowns = teardownCount();
        receiver.heartbeat().pushCommand(769);
        ASSERT_TRUE(waitUntil([&] { return teardownCount() > teardowns; }, 10000))
            << "the cast did not end";
    }
    int teardownCount() const
    {
        int count = 0;
        for (const FakeSessionReceiver::Request &request : session.requests()) {
            count += request.method == QLatin1String("TEARDOWN") ? 1 : 0;
        }
        return count;
    }
    void startConnected(const QString &display, const QProcessEnvironment &scaling = {})
    {
        ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
        ASSERT_TRUE(
            session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), liveSessionOptions()));
        ASSERT_NO_FATAL_FAILURE(
            startRealClient(display, {QString::fromLatin1(kReceiverIp)}, scaling));
        ASSERT_NO_FATAL_FAILURE(allowCasting());
    }

    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<Display, DisplayCloser> connection;
};

class TwoOutputTest : public ScreenLayoutTest
{
protected:
    void SetUp() override
    {
        ScreenLayoutTest::SetUp();
        if (!server.start()) {
            KIVRUN_SKIP_UNLESS_CI("no Xorg with the dummy video driver (xserver-xorg-video-dummy)");
        }
        ASSERT_NO_FATAL_FAILURE(open(server.display()));
    }
    void TearDown() override
    {
        ScreenLayoutTest::TearDown();
        server.stop();
    }
    void layOut(const std::vector<TwoOutputXServer::Output> &outputs)
    {
        ASSERT_TRUE(server.setOutputs(outputs)) << server.lastError().toStdString();
    }

    TwoOutputXServer server;
};

// The panel is primary; the projector beside it has another scale.
struct ScaleMove {
    const char *name;
    const char *factors; // QT_SCREEN_SCALE_FACTORS
    QRect panel;
    QRect projector;
    double ratio; // the projector's scale over the panel's
};

class WindowScaleTest : public TwoOutputTest, public ::testing::WithParamInterface<ScaleMove>
{
};

struct Scaling {
    const char *name;
    std::vector<std::pair<const char *, const char *>> variables;
};

class BarPlaceTest : public TwoOutputTest, public ::testing::WithParamInterface<Scaling>
{
};

} // namespace

// Dragged onto the other monitor (moved by another client, as a manager
// moves it) and back: the window takes the new scale's pixels for its own
// size and is drawn as it was, only at that scale; it lies inside the
// monitor it went to. Before, it kept its pixels: on a monitor of scale 2
// half its layout showed, on one of scale 1 from scale 2 it was twice the
// size.
TEST_P(WindowScaleTest, TheWindowMovedOntoAnotherScaleIsLaidOutForIt)
{
    const ScaleMove &move = GetParam();
    ASSERT_NO_FATAL_FAILURE(layOut({{"DUMMY0", move.panel, true}, {"DUMMY1", move.projector}}));
    QProcessEnvironment scaling;
    scaling.insert(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"), QStringLiteral("0"));
    scaling.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QString::fromLatin1(move.factors));
    ASSERT_NO_FATAL_FAILURE(startRealClient(server.display(), {}, scaling));
    const Window window = waitForWindow("Kivrun", isMainWindowSize);
    ASSERT_NE(window, 0u);
    const QRect start = windowOnRoot(dpy(), window);
    ASSERT_TRUE(move.panel.contains(start)) << text(start);
    // Drawn, and past the welcome page: the devices page's bottom bar shows
    // Settings at its right end (clear of the window's rounded corner).
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage title =
                grabRoot(dpy(), QRect(start.left() + start.width() / 2, start.top() + 4, 1, 1));
            if (qGray(title.pixel(0, 0)) < 200) {
                return false;
            }
            const QImage corner =
                grabRoot(dpy(), QRect(start.left() + start.width() * 90 / 100,
                                      start.top() + start.height() * 93 / 100,
                                      start.width() * 8 / 100, start.height() * 4 / 100));
            for (int y = 0; y < corner.height(); ++y) {
                for (int x = 0; x < corner.width(); ++x) {
                    if (qGray(corner.pixel(x, y)) < 100) {
                        return true;
                    }
                }
            }
            return false;
        },
        20000))
        << "the window never left its welcome page";
    const QImage before = settledPicture(start);

    const struct {
        const char *name;
        QPoint to;
        QRect screen;
        double ratio;
    } steps[] = {
        {"onto the projector", move.projector.topLeft() + QPoint(100, 100), move.projector,
         move.ratio},
        {"back onto the panel", start.topLeft(), move.panel, 1.0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        XMoveWindow(dpy(), window, step.to.x(), step.to.y());
        XSync(dpy(), False);
        const QSize wanted = start.size() * step.ratio;
        QRect now;
        waitUntil(
            [&] {
                now = windowOnRoot(dpy(), window);
                return std::abs(now.width() - wanted.width()) <= 2 &&
                       std::abs(now.height() - wanted.height()) <= 2;
            },
            10000);
        ASSERT_LE(std::abs(now.width() - wanted.width()), 2)
            << "the window is " << text(now) << ", wanted " << wanted.width() << "x"
            << wanted.height();
        ASSERT_LE(std::abs(now.height() - wanted.height()), 2) << text(now);
        EXPECT_TRUE(step.screen.contains(now))
            << "the window " << text(now) << " runs off its monitor " << text(step.screen);
        const QImage shown = settledPicture(now).scaled(start.size(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation);
        const double difference = meanDifference(before, shown);
        EXPECT_LT(difference, 5.0) << "not laid out as before";
        EXPECT_EQ(client->state(), QProcess::Running);
    }
}

INSTANTIATE_TEST_SUITE_P(
    App, WindowScaleTest,
    ::testing::Values(ScaleMove{"OntoScale2", "DUMMY0=1;DUMMY1=2", QRect(0, 0, 1920, 1080),
                                QRect(1920, 0, 3840, 2160), 2.0},
                      ScaleMove{"OntoScale1", "DUMMY0=2;DUMMY1=1", QRect(0, 0, 3840, 2160),
                                QRect(3840, 0, 1920, 1080), 0.5}),
    [](const ::testing::TestParamInfo<ScaleMove> &info) { return std::string(info.param.name); });

// A cast with the panel primary, the projector made primary between casts,
// the panel again during the next: the bar sits at the top centre of the
// primary monitor each time. Before, it stayed where the first primary's
// width had put it.
TEST_P(BarPlaceTest, TheBarSitsAtTheCastScreensTopCentre)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QRect panel(0, 0, 1920, 1080);
    const QRect projector(1920, 0, 3840, 2160);
    ASSERT_NO_FATAL_FAILURE(layOut({{"DUMMY0", panel, true}, {"DUMMY1", projector}}));
    QProcessEnvironment scaling;
    for (const auto &variable : GetParam().variables) {
        scaling.insert(QString::fromLatin1(variable.first), QString::fromLatin1(variable.second));
    }
    ASSERT_NO_FATAL_FAILURE(startConnected(server.display(), scaling));

    ASSERT_NO_FATAL_FAILURE(startCast());
    expectBarOn(panel, "the first cast");
    ASSERT_NO_FATAL_FAILURE(stopCast());

    ASSERT_TRUE(server.setPrimary(QStringLiteral("DUMMY1"))) << server.lastError().toStdString();
    ASSERT_NO_FATAL_FAILURE(startCast());
    expectBarOn(projector, "a cast after the projector was made primary");

    ASSERT_TRUE(server.setPrimary(QStringLiteral("DUMMY0"))) << server.lastError().toStdString();
    expectBarOn(panel, "the panel made primary during the cast");
    EXPECT_EQ(client->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    App, BarPlaceTest,
    ::testing::Values(Scaling{"Unscaled", {}}, Scaling{"ScaleFactor2", {{"QT_SCALE_FACTOR", "2"}}},
                      Scaling{"ScreenScaleFactors",
                              {{"QT_AUTO_SCREEN_SCALE_FACTOR", "0"},
                               {"QT_SCREEN_SCALE_FACTORS", "DUMMY0=1;DUMMY1=2"}}}),
    [](const ::testing::TestParamInfo<Scaling> &info) { return std::string(info.param.name); });

// One 5760x2160 screen split into a 1920x1080 monitor and a 3840x2160 one
// beside it, as a person splits a wide display: the cast reads the first,
// and the window opens there, sized for it, and the bar sits on its top
// edge. Before, the window was sized for the whole screen (2534 pixels wide)
// and the bar centred on it.
TEST_F(ScreenLayoutTest, OnAScreenSplitIntoMonitorsTheWindowAndBarKeepToTheCastOne)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    xvfb = std::make_unique<XvfbServer>();
    if (!xvfb->start(5760, 2160)) {
        KIVRUN_NO_PRIVATE_X();
    }
    const QRect first(0, 0, 1920, 1080);
    QString error;
    ASSERT_TRUE(TwoOutputXServer::splitIntoMonitors(xvfb->display(),
                                                    {first, QRect(1920, 0, 3840, 2160)}, &error))
        << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(open(xvfb->display()));
    ASSERT_NO_FATAL_FAILURE(startConnected(xvfb->display()));
    const Window window = waitForWindow("Kivrun", isMainWindowSize);
    ASSERT_NE(window, 0u);
    const QRect shown = windowOnRoot(dpy(), window);
    EXPECT_TRUE(first.contains(shown)) << "the window " << text(shown);
    ASSERT_NO_FATAL_FAILURE(startCast());
    expectBarOn(first, "the cast");
}

int main(int argc, char **argv)
{
    // A cast goes on only while the PC has a usable address.
    NetNamespace::enterWithWiredAdapter();
    // This process draws nothing: each case starts the X server it shows.
    return TestRunner::runAll(argc, argv);
}
