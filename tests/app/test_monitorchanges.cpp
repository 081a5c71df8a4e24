// The real Kivrun casting the screen while a person pulls the projector and
// plugs it back, changes its mode and pulls the panel beside it, on a private
// Xorg with two RandR outputs (the dummy video driver), under each of Qt's
// scaling variables: the same process goes on without a crash report, and
// the receiver gets frames before, during and after each change, of the
// monitor that is the desktop then. Against fake receivers on 127.0.0.2 in the
// test's own home and network namespace.

#include "tests/app/realclient.h"
#include "tests/support/netnamespace.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/testrunner.h"
#include "tests/support/twooutputxserver.h"
#include "tests/support/waituntil.h"

#include <QImage>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{

const char kReceiverIp[] = "127.0.0.2";
// The projector, primary at the desktop's origin, and the panel right of it.
const QRect kProjector(0, 0, 3840, 2160);
const QRect kPanel(3840, 0, 1920, 1080);
constexpr QRgb kProjectorColour = 0x2060C0;
constexpr QRgb kPanelColour = 0xD08020;

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// One colour over each monitor, raised over the client's own windows once
// they are up (no window manager restacks them), so that the receiver's
// picture tells which monitor it shows.
class MonitorColours
{
public:
    explicit MonitorColours(const QString &display)
        : m_display(XOpenDisplay(display.toLatin1().constData()))
    {
    }
    bool isOpen() const { return m_display != nullptr; }
    void cover(const QRect &rect, QRgb rgb)
    {
        Display *dpy = m_display.get();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = rgb & 0xFFFFFF;
        const Window window =
            XCreateWindow(dpy, DefaultRootWindow(dpy), rect.x(), rect.y(), unsigned(rect.width()),
                          unsigned(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(dpy, window);
        XSync(dpy, False);
        m_windows.push_back(window);
    }
    void raise()
    {
        for (const Window window : m_windows) {
            XRaiseWindow(m_display.get(), window);
        }
        XSync(m_display.get(), False);
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
    std::vector<Window> m_windows;
};

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

struct Scaling {
    const char *name;
    std::vector<std::pair<const char *, const char *>> variables;
};

class MonitorChangesTest : public ::testing::TestWithParam<Scaling>, protected RealClient
{
protected:
    MonitorChangesTest() : RealClient(kReceiverIp) {}
    void SetUp() override
    {
        prepareRealClient();
        if (!m_server.start()) {
            KIVRUN_SKIP_UNLESS_CI("no Xorg with the dummy video driver (xserver-xorg-video-dummy)");
        }
    }
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << logText().right(6000).toStdString() << '\n';
        }
        endAll();
        m_server.stop();
    }

    void layOut(const std::vector<TwoOutputXServer::Output> &outputs)
    {
        ASSERT_TRUE(m_server.setOutputs(outputs)) << m_server.lastError().toStdString();
    }
    // Until the receiver has decoded a few new frames and the last one shows
    // `rgb` in its bottom-left corner: the cast goes on, from the monitor of
    // that colour.
    void waitForFramesOf(QRgb rgb, const char *what)
    {
        const int before = session.decodedFrames();
        QRgb seen = 0;
        const bool shown = waitUntil(
            [&] {
                if (client->state() != QProcess::Running) {
                    return true;
                }
                const QImage frame = session.lastDecodedFrame();
                if (frame.isNull() || session.decodedFrames() < before + 3) {
                    return false;
                }
                seen = frame.pixel(frame.width() / 20, frame.height() * 9 / 10);
                return near(seen, rgb);
            },
            30000);
        ASSERT_EQ(client->state(), QProcess::Running)
            << what << ": the client ended, status " << client->exitStatus() << ", code "
            << client->exitCode();
        ASSERT_TRUE(shown) << what << ": frames " << before << " -> " << session.decodedFrames()
                           << ", last corner " << std::hex << seen << ", wanted " << rgb;
    }

    TwoOutputXServer m_server;
};

} // namespace

// Each change in turn in one cast: the cast monitor pulled and plugged back,
// its mode changed and back, the other monitor pulled and plugged back.
TEST_P(MonitorChangesTest, TheCastGoesOnInTheSameProcess)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const TwoOutputXServer::Output projectorOn{"DUMMY1", kProjector, true};
    const TwoOutputXServer::Output panelOn{"DUMMY0", kPanel, false};
    ASSERT_NO_FATAL_FAILURE(layOut({panelOn, projectorOn}));
    MonitorColours colours(m_server.display());
    ASSERT_TRUE(colours.isOpen());
    colours.cover(kProjector, kProjectorColour);
    colours.cover(kPanel, kPanelColour);

    ASSERT_TRUE(receiver.start()) << receiver.errorString().toStdString();
    ASSERT_TRUE(
        session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), liveSessionOptions()));
    QProcessEnvironment scaling;
    for (const auto &variable : GetParam().variables) {
        scaling.insert(QString::fromLatin1(variable.first), QString::fromLatin1(variable.second));
    }
    ASSERT_NO_FATAL_FAILURE(startRealClient(
        m_server.display(), {QString::fromLatin1(kReceiverIp), QStringLiteral("sharescreen")},
        scaling));
    const qint64 pid = client->processId();
    ASSERT_NO_FATAL_FAILURE(waitForCast());
    colours.raise();
    ASSERT_NO_FATAL_FAILURE(waitForFramesOf(kProjectorColour, "before"));

    const struct {
        const char *name;
        std::vector<TwoOutputXServer::Output> change;
        QRgb during;
        std::vector<TwoOutputXServer::Output> back;
    } steps[] = {
        {"the cast projector pulled", {{"DUMMY1", QRect(), false}}, kPanelColour, {projectorOn}},
        {"the cast projector in another mode",
         {{"DUMMY1", QRect(0, 0, 1920, 1080), true}},
         kProjectorColour,
         {projectorOn}},
        {"the panel pulled", {{"DUMMY0", QRect(), false}}, kProjectorColour, {panelOn}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_NO_FATAL_FAILURE(layOut(step.change));
        ASSERT_NO_FATAL_FAILURE(waitForFramesOf(step.during, "during"));
        ASSERT_NO_FATAL_FAILURE(layOut(step.back));
        ASSERT_NO_FATAL_FAILURE(waitForFramesOf(kProjectorColour, "after"));
        EXPECT_EQ(client->processId(), pid);
    }
    EXPECT_TRUE(crashFiles().isEmpty()) << crashFiles().join(' ').toStdString();
    EXPECT_EQ(session.decodeErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    App, MonitorChangesTest,
    ::testing::Values(Scaling{"Unscaled", {}}, Scaling{"ScaleFactor2", {{"QT_SCALE_FACTOR", "2"}}},
                      Scaling{"ScreenScaleFactors",
                              {{"QT_AUTO_SCREEN_SCALE_FACTOR", "0"},
                               {"QT_SCREEN_SCALE_FACTORS", "DUMMY0=1;DUMMY1=2"}}}),
    [](const ::testing::TestParamInfo<Scaling> &info) { return std::string(info.param.name); });

int main(int argc, char **argv)
{
    // A cast goes on only while the PC has a usable address.
    NetNamespace::enterWithWiredAdapter();
    // This process draws nothing: each case starts the X server it casts.
    return TestRunner::runAll(argc, argv);
}
