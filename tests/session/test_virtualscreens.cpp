// The extended and the dual screen through the real layers: a wide private X
// screen whose right half the substitute driver plays as the virtual monitor,
// the session's default parts, and the fake receiver decoding what arrives.
// And a driver that answers only on change: a stop or a re-initialisation
// during a pending frame wait still returns.

#include "capture/virtualmonitor.h"
#include "capture/virtualmonitorcontrol.h"
#include "connection/socketporttool.h"
#include "core/settingsfiles.h"
#include "platform/displaytopology.h"
#include "platform/virtualdisplayprotocol.h"
#include "session/desktop_manager.h"
#include "session/desktop_rtsp.h"
#include "session/mirrorpacket.h"
#include "tests/capture/xscene.h"
#include "tests/session/silentdisplaydriver.h"
#include "tests/session/streampictures.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/xvfbserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

namespace
{

constexpr uint32_t kLeftColour = 0xC03020;  // the primary monitor's half
constexpr uint32_t kRightColour = 0x2060D0; // the virtual monitor's half
constexpr int kWaitMs = 30000;

using Picture = StreamPicture;

bool near(uint32_t a, uint32_t b)
{
    return nearColour(a, b);
}

int countOf(const FakeSessionReceiver &receiver, uint16_t type)
{
    return packetCount(receiver.packets(), type);
}

FakeSessionReceiver::Options receiverAsking(const char *width, const char *height)
{
    FakeSessionReceiver::Options o;
    o.setupReplyBody = FakePlist::setupReply({{"casting_win_width", width},
                                              {"casting_win_height", height},
                                              {"Framerate", "15"},
                                              {"feature", "1"}});
    o.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    return o;
}

// A private 3840x1080 screen, its halves in two colours; the settings and
// the process-wide device are put back after each test.
class WideScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xvfb.start(3840, 1080)) << "no private X server";
        m_savedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_xvfb.display().toLocal8Bit());
        m_scene = std::make_unique<XScene>(m_xvfb.display());
        ASSERT_TRUE(m_scene->isOpen());
        m_scene->addWindow(QRect(0, 0, 1920, 1080), kLeftColour);
        m_scene->addWindow(QRect(1920, 0, 1920, 1080), kRightColour);
        m_scene->warpPointer(3839, 1079);
        SettingsFiles::writeSetting("HardwareEncode", "0");
        socketPortTool::instance()->resetPorts();
    }
    void TearDown() override
    {
        destroyVirtualMonitor();
        SettingsFiles::writeSetting("extend_screen_enable", 0);
        SettingsFiles::writeSetting("dual_screen_mirror_enable", 0);
        if (m_driver.state() != QProcess::NotRunning) {
            m_driver.terminate();
            m_driver.waitForFinished(5000);
        }
        m_scene.reset();
        if (m_xvfb.isRunning()) {
            qputenv("DISPLAY", m_savedDisplay);
        }
    }

    // The substitute driver on the right half, as the README starts it.
    bool startDriver()
    {
        m_driver.setProgram(QStringLiteral(KIVRUN_VDISPLAY_PATH));
        m_driver.setArguments({QStringLiteral("--rect"), QStringLiteral("1920,0,1920x1080")});
        m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The driver draws on this test's server only, and goes with the
        // test process even when that one crashes.
        QProcessEnvironment env = DaemonProcess::privateEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_xvfb.display());
        m_driver.setProcessEnvironment(env);
        m_driver.start();
        if (!m_driver.waitForStarted(5000)) {
            return false;
        }
        return FakeSessionReceiver::waitFor(
            [] { return QFile::exists(VirtualDisplayProtocol::statePath()); }, 5000);
    }

    XvfbServer m_xvfb;
    QByteArray m_savedDisplay;
    std::unique_ptr<XScene> m_scene;
    DaemonProcess m_driver;
};

// A cast that runs until the receiver holds what `done` asks for.
void castUntil(const QString &ip, const FakeSessionReceiver::Options &options,
               FakeSessionReceiver *receiver, const std::function<bool()> &done)
{
    ASSERT_TRUE(receiver->start(QHostAddress(ip), options));
    desktop_rtsp session(ip.toLatin1(), 0, false, false);
    session.startSession();
    EXPECT_TRUE(FakeSessionReceiver::waitFor(done, kWaitMs));
    session.stopSession();
}

} // namespace

// The extended screen: the receiver sees the virtual monitor, the right half.
TEST_F(WideScreen, TheExtendedScreenCastsTheVirtualMonitor)
{
    ASSERT_TRUE(startDriver());
    ASSERT_EQ(createVirtualMonitor(), 0);
    SettingsFiles::writeSetting("extend_screen_enable", 1);
    FakeSessionReceiver receiver;
    castUntil(QStringLiteral("127.0.0.170"), receiverAsking("1920", "1080"), &receiver,
              [&] { return receiver.decodedFrames() >= 5; });

    const std::vector<Picture> pictures = decodeStream(receiver.packets(), VideoConfig, VideoFrame);
    ASSERT_GE(pictures.size(), 5u);
    for (const Picture &picture : pictures) {
        EXPECT_EQ(picture.size, QSize(1920, 1080));
        EXPECT_TRUE(near(picture.mean, kRightColour)) << std::hex << picture.mean;
    }
    EXPECT_EQ(countOf(receiver, ExtendFrame), 0);
    EXPECT_EQ(receiver.decodeErrors(), 0);
}

// The dual screen: the main stream shows the primary monitor, the extend
// stream the virtual one, on one connection.
TEST_F(WideScreen, TheDualScreenCastsBothMonitors)
{
    ASSERT_TRUE(startDriver());
    ASSERT_EQ(createVirtualMonitor(), 0);
    SettingsFiles::writeSetting("dual_screen_mirror_enable", 1);
    FakeSessionReceiver receiver;
    castUntil(QStringLiteral("127.0.0.171"), receiverAsking("1920", "1080"), &receiver,
              [&] { return receiver.decodedFrames() >= 5 && countOf(receiver, ExtendFrame) >= 5; });

    const std::vector<Picture> main = decodeStream(receiver.packets(), VideoConfig, VideoFrame);
    ASSERT_GE(main.size(), 5u);
    for (const Picture &picture : main) {
        EXPECT_EQ(picture.size, QSize(1920, 1080));
        EXPECT_TRUE(near(picture.mean, kLeftColour)) << std::hex << picture.mean;
    }
    const std::vector<Picture> extend = decodeStream(receiver.packets(), ExtendConfig, ExtendFrame);
    ASSERT_GE(extend.size(), 5u);
    for (const Picture &picture : extend) {
        EXPECT_EQ(picture.size, QSize(1920, 1080));
        EXPECT_TRUE(near(picture.mean, kRightColour)) << std::hex << picture.mean;
    }
    EXPECT_EQ(receiver.decodeErrors(), 0);
}

// A receiver asking for 1280x720: the virtual monitor is fitted to it, and
// the main stream never shows the virtual monitor's area.
TEST_F(WideScreen, AfterFittingTheMainStreamNeverShowsTheVirtualArea)
{
    ASSERT_TRUE(startDriver());
    ASSERT_EQ(createVirtualMonitor(), 0);
    SettingsFiles::writeSetting("dual_screen_mirror_enable", 1);
    FakeSessionReceiver receiver;
    auto extendPictures = [&] {
        return decodeStream(receiver.packets(), ExtendConfig, ExtendFrame);
    };
    castUntil(QStringLiteral("127.0.0.172"), receiverAsking("1280", "720"), &receiver, [&] {
        if (receiver.decodedFrames() < 5 || countOf(receiver, ExtendFrame) < 3) {
            return false;
        }
        const std::vector<Picture> extend = extendPictures();
        return extend.size() >= 3 && extend.back().size == QSize(1280, 720);
    });

    const std::vector<Picture> main = decodeStream(receiver.packets(), VideoConfig, VideoFrame);
    ASSERT_GE(main.size(), 5u);
    for (const Picture &picture : main) {
        EXPECT_EQ(picture.size, QSize(1280, 720));
        EXPECT_TRUE(near(picture.mean, kLeftColour)) << std::hex << picture.mean;
        EXPECT_TRUE(near(picture.rightEdge, kLeftColour)) << std::hex << picture.rightEdge;
    }
    // The extend stream starts again at the fitted size.
    const std::vector<Picture> extend = extendPictures();
    ASSERT_FALSE(extend.empty());
    EXPECT_EQ(extend.back().size, QSize(1280, 720));
    EXPECT_TRUE(near(extend.back().mean, kRightColour)) << std::hex << extend.back().mean;
}

// The driver answers a frame wait only when its picture changes, and it
// never changes: a stop, and in the dual screen a re-initialisation, come
// back all the same.
TEST_F(WideScreen, AStopDuringAPendingMonitorWaitReturns)
{
    struct Case {
        const char *setting;
        const char *ip;
    } cases[] = {{"extend_screen_enable", "127.0.0.173"},
                 {"dual_screen_mirror_enable", "127.0.0.174"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        SilentDisplayDriver driver;
        ASSERT_TRUE(driver.start(QRect(1920, 0, 1920, 1080)));
        ASSERT_EQ(createVirtualMonitor(), 0);
        SettingsFiles::writeSetting(c.setting, 1);
        QTcpServer videoPort; // accepting is enough: nothing is read
        ASSERT_TRUE(videoPort.listen(QHostAddress(QLatin1String(c.ip)), 51030));

        auto worker = std::make_unique<desktop_manager>(QLatin1String(c.ip));
        worker->setReceiverParams(1920, 1080, 15, 0);
        worker->startWorker();
        ASSERT_TRUE(
            FakeSessionReceiver::waitFor([&] { return driver.waitsReceived() >= 1; }, kWaitMs));
        if (std::string(c.setting) == "dual_screen_mirror_enable") {
            // The worker rebuilds the extend stream: its thread is stopped
            // in the middle of a wait and starts waiting anew.
            const int before = driver.waitsReceived();
            worker->setReceiverParams(1280, 720, 15, 0);
            EXPECT_TRUE(FakeSessionReceiver::waitFor(
                [&] { return driver.waitsReceived() > before; }, kWaitMs));
        }
        auto stopped = std::async(std::launch::async, [&] { worker->stopWorker(); });
        const bool returned =
            stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the stop hangs in the frame wait";
        if (!returned) {
            driver.answerWaits(); // lets the stop finish, so the test can end
        }
        stopped.wait();
        worker.reset();
        destroyVirtualMonitor();
        SettingsFiles::writeSetting(c.setting, 0);
    }
}
