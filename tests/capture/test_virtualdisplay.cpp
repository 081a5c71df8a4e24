// The virtual display client against the substitute driver on a wide private
// Xvfb (its right half plays the virtual monitor), and the mode table
// through a fake topology.

#include "capture/desktop_excapture.h"
#include "capture/virtualdisplayexports.h"
#include "capture/virtualmonitor.h"
#include "capture/virtualmonitorcontrol.h"
#include "platform/displaytopology.h"
#include "platform/virtualdisplayprotocol.h"
#include "tests/capture/xscene.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/platformfakes.h"
#include "tests/support/testrunner.h"
#include "tests/support/xvfbserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

TEST(VirtualMonitorModes, FitPicksTheLargestModeThatFits)
{
    FakeDisplayTopology topology;
    DisplayMonitor virtualMonitor{"vdisplay", VirtualDisplayProtocol::kDeviceString,
                                  "Ovela",    QRect(1920, 0, 800, 600),
                                  false,      true};
    topology.m_monitors.append(virtualMonitor);
    struct Case {
        int width, height;
        QSize expected; // empty: nothing set
    } cases[] = {{1920, 1080, {1920, 1080}}, {1700, 1000, {1600, 900}}, {1000, 700, {}},
                 {1080, 1920, {1080, 1920}}, {1366, 768, {1366, 768}},  {800, 600, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        topology.m_modesSet.clear();
        EXPECT_EQ(fitMonitorResolution(c.width, c.height), 0);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(topology.m_modesSet.isEmpty());
        } else {
            ASSERT_EQ(topology.m_modesSet.size(), 1);
            EXPECT_EQ(topology.m_modesSet.first(), c.expected);
        }
    }
    // The same size is success without a change; a refused change is a failure.
    EXPECT_EQ(SetMonitorResolution(800, 600), 0);
    topology.m_acceptModes = false;
    EXPECT_EQ(SetMonitorResolution(1280, 720), -1);
    topology.m_monitors.clear();
    EXPECT_EQ(SetMonitorResolution(1280, 720), -1);
}

TEST(VirtualMonitorRect, LastActiveMatchWinsAndPrimaryCounts)
{
    FakeDisplayTopology topology;
    topology.m_monitors.append(
        DisplayMonitor{"screen", "screen", "screen", QRect(0, 0, 1920, 1080), true, true});
    int w = 7, h = 7, x = 7, y = 7;
    getVirtualMonitorRect(w, h, x, y);
    EXPECT_EQ(QRect(x, y, w, h), QRect(7, 7, 7, 7)); // untouched when absent
    EXPECT_TRUE(isVirtualMonitorPrimaryOrMissing());
    topology.m_monitors.append(DisplayMonitor{"v", VirtualDisplayProtocol::kDeviceString, "Ovela",
                                              QRect(1920, 0, 1280, 720), false, true});
    w = h = x = y = 0;
    getVirtualMonitorRect(w, h, x, y);
    EXPECT_EQ(QRect(x, y, w, h), QRect(1920, 0, 1280, 720));
    EXPECT_FALSE(isVirtualMonitorPrimaryOrMissing());
    topology.m_monitors[1].geometry = QRect(0, 0, 1280, 720);
    EXPECT_TRUE(isVirtualMonitorPrimaryOrMissing());
}

TEST(VirtualDisplayExports, NullHandlesAreBadHandles)
{
    MonitorImage image{};
    EXPECT_EQ(WaitforMonitorImage(nullptr, &image), 3);
    EXPECT_EQ(PlugInMonitor(nullptr), 3);
    EXPECT_EQ(PlugOutMonitor(nullptr), 3);
    EXPECT_EQ(CancelWaitMonitorImage(nullptr), 3);
    EXPECT_EQ(DestroyMonitorDevice(nullptr), 3);
}

class SubstituteDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_server.start(3840, 1080)) {
            KIVRUN_NO_PRIVATE_X();
        }
        qputenv("DISPLAY", m_server.display().toLocal8Bit());
        m_scene = std::make_unique<XScene>(m_server.display());
        ASSERT_TRUE(m_scene->isOpen());
        m_scene->addWindow(QRect(0, 0, 3840, 1080), 0x000000);
        // The process-wide topology learns that an earlier case's monitor
        // left the desktop at its next look, as the client's does: look once
        // now, with no driver running, so this case starts unextended.
        DisplayTopology::instance()->screens();
    }
    void TearDown() override
    {
        destroyVirtualMonitor();
        if (m_driver.state() != QProcess::NotRunning) {
            m_driver.terminate();
            m_driver.waitForFinished(5000);
        }
    }
    bool startDriver(const QStringList &arguments = {})
    {
        m_driver.setProgram(QStringLiteral(KIVRUN_VDISPLAY_PATH));
        m_driver.setArguments(arguments);
        m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The driver draws on this test's server only, and goes with the
        // test process even when that one crashes.
        QProcessEnvironment env = DaemonProcess::privateEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_server.display());
        m_driver.setProcessEnvironment(env);
        m_driver.start();
        if (!m_driver.waitForStarted(5000)) {
            return false;
        }
        // Ready once its state file exists.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            if (QFile::exists(VirtualDisplayProtocol::statePath())) {
                return true;
            }
            QThread::msleep(10);
        }
        return false;
    }
    XvfbServer m_server;
    std::unique_ptr<XScene> m_scene;
    DaemonProcess m_driver;
};

TEST_F(SubstituteDriverTest, WithoutTheDriverTheDeviceIsNotReady)
{
    EXPECT_EQ(isMonitorDriverReady(), 0);
    EXPECT_EQ(createVirtualMonitor(), -1);
    EXPECT_EQ(virtualMonitorDevice(), nullptr);
    EXPECT_EQ(plugInVirtualMonitor(), -1);
}

TEST_F(SubstituteDriverTest, FramesOfTheRectangleAndAResolutionChange)
{
    ASSERT_TRUE(startDriver());
    EXPECT_EQ(isMonitorDriverReady(), 1);
    ASSERT_EQ(createVirtualMonitor(), 0);
    CUsbDevice *device = virtualMonitorDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(plugInVirtualMonitor(), 0);

    // Present but not yet part of the desktop: no frame, no wait.
    MonitorImage image{};
    EXPECT_EQ(WaitforMonitorImage(device, &image), 2);
    ASSERT_TRUE(DisplayTopology::instance()->extendDesktop());
    EXPECT_EQ(DisplayTopology::instance()->primaryRect(), QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(isVirtualMonitorPrimaryOrMissing());

    m_scene->addWindow(QRect(1920 + 100, 50, 40, 30), 0xFF0000);
    m_scene->addWindow(QRect(3840 - 10, 1080 - 10, 10, 10), 0x0000FF);
    {
        desktop_excapture grabber(device);
        ASSERT_EQ(grabber.bufferSize(), 1920 * 1080 * 4);
        uint8_t *frame = grabber.grab();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(framePixel(frame, 1920, 100, 50), 0xFF0000u);
        EXPECT_EQ(framePixel(frame, 1920, 139, 79), 0xFF0000u);
        EXPECT_EQ(framePixel(frame, 1920, 1919, 1079), 0x0000FFu);
        EXPECT_EQ(framePixel(frame, 1920, 99, 50), 0x000000u);

        // 1366 is not a multiple of 16: the driver's rows are padded.
        ASSERT_EQ(SetMonitorResolution(1366, 768), 0);
        EXPECT_EQ(grabber.grab(), nullptr); // the old size no longer matches
        // The smaller monitor still sits on the right half: the primary
        // monitor does not grow back over it.
        EXPECT_EQ(DisplayTopology::instance()->primaryRect(), QRect(0, 0, 1920, 1080));
    }
    desktop_excapture resized(device);
    ASSERT_EQ(resized.bufferSize(), 1366 * 768 * 4);
    uint8_t *frame = resized.grab();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(framePixel(frame, 1366, 100, 50), 0xFF0000u);
    EXPECT_EQ(framePixel(frame, 1366, 1365, 767), 0x000000u);
    ASSERT_EQ(WaitforMonitorImage(device, &image), 0);
    EXPECT_EQ(image.pitch, 1376 * 4);

    EXPECT_EQ(plugOutVirtualMonitor(), 0);
    EXPECT_EQ(WaitforMonitorImage(device, &image), 2);
}

// Wherever the driver plays its monitor, and whatever mode it is put in, the
// primary monitor keeps only what lies beside it.
TEST_F(SubstituteDriverTest, ThePrimaryMonitorLeavesTheVirtualOnesArea)
{
    struct Case {
        const char *rect;
        QSize mode; // empty: the rectangle's own size
        QRect virtualMonitor;
        QRect primary;
    } cases[] = {
        {"1920,0,1920x1080", {}, {1920, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {"1920,0,1920x1080", {1280, 720}, {1920, 0, 1280, 720}, {0, 0, 1920, 1080}},
        {"1920,0,1920x1080", {1024, 768}, {1920, 0, 1024, 768}, {0, 0, 1920, 1080}},
        {"0,540,3840x540", {}, {0, 540, 3840, 540}, {0, 0, 3840, 540}},
        {"2880,0,960x1080", {}, {2880, 0, 960, 1080}, {0, 0, 2880, 1080}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rect);
        ASSERT_TRUE(startDriver({QStringLiteral("--rect"), QLatin1String(c.rect)}));
        ASSERT_EQ(createVirtualMonitor(), 0);
        ASSERT_EQ(plugInVirtualMonitor(), 0);
        ASSERT_TRUE(DisplayTopology::instance()->extendDesktop());
        if (!c.mode.isEmpty()) {
            ASSERT_EQ(SetMonitorResolution(c.mode.width(), c.mode.height()), 0);
        }
        int w = 0, h = 0, x = 0, y = 0;
        getVirtualMonitorRect(w, h, x, y);
        EXPECT_EQ(QRect(x, y, w, h), c.virtualMonitor);
        const QList<DisplayMonitor> screens = DisplayTopology::instance()->screens();
        ASSERT_EQ(screens.size(), 2);
        EXPECT_EQ(screens.first().geometry, c.primary);
        EXPECT_FALSE(screens.first().geometry.intersects(c.virtualMonitor));
        EXPECT_EQ(plugOutVirtualMonitor(), 0);
        destroyVirtualMonitor();
        m_driver.terminate();
        ASSERT_TRUE(m_driver.waitForFinished(5000));
    }
}

TEST_F(SubstituteDriverTest, CancelEndsAWaitAndDestroyWaitsForTheWaiter)
{
    // One frame a second: a wait lasts long enough to be cancelled.
    ASSERT_TRUE(startDriver({QStringLiteral("--fps"), QStringLiteral("1")}));
    ASSERT_EQ(createVirtualMonitor(), 0);
    CUsbDevice *device = virtualMonitorDevice();
    ASSERT_EQ(plugInVirtualMonitor(), 0);
    ASSERT_TRUE(DisplayTopology::instance()->extendDesktop());

    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        std::atomic<int> result{-1};
        std::atomic<bool> started{false};
        std::thread waiter([&] {
            MonitorImage image{};
            started = true;
            result = WaitforMonitorImage(device, &image);
        });
        while (!started) {
            QThread::msleep(1);
        }
        QThread::msleep(150);
        QElapsedTimer timer;
        timer.start();
        if (destroy) {
            // Returns only once the waiter has left the device (freeing it
            // earlier would have the waiter read freed memory).
            EXPECT_EQ(destroyVirtualMonitor(), 0);
        } else {
            EXPECT_EQ(CancelWaitMonitorImage(device), 0);
        }
        waiter.join();
        EXPECT_LT(timer.elapsed(), 900);
        EXPECT_EQ(result.load(), 4);
    }
    EXPECT_EQ(virtualMonitorDevice(), nullptr);
}

} // namespace
