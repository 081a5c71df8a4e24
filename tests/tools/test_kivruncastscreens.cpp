// kivrun-cast as a user runs it on a private X screen: the extended and the
// dual screen set up as the README says (a wide screen, the substitute
// driver on its right half, the setting switched on in settings.ini), with
// the fake receiver decoding what arrives; and remote input following the
// touch-back setting.

#include "core/appdatapaths.h"
#include "core/settingsfiles.h"
#include "platform/virtualdisplayprotocol.h"
#include "session/mirrorpacket.h"
#include "tests/capture/xscene.h"
#include "tests/session/streampictures.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/fakeinputreceiver.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/xvfbserver.h"

#include <QFile>
#include <QPoint>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

// Last: its macros clash with the names above.
#include <X11/Xlib.h>

namespace
{

constexpr uint32_t kLeftColour = 0xC03020;  // the primary monitor's half
constexpr uint32_t kRightColour = 0x2060D0; // the virtual monitor's half
constexpr int kWaitMs = 30000;

QString castLog()
{
    QFile file(getAppDataPath() + QStringLiteral("/kivrun-cast.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// kivrun-cast (or the driver) on the test's own X screen.
void startOn(QProcess *process, const QString &display, const QString &program,
             const QStringList &arguments, const QString &qtPlatform = QStringLiteral("xcb"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qtPlatform);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
}

// Ctrl-C, as the user ends the cast; the exit status.
int interruptAndWait(QProcess *process)
{
    ::kill(pid_t(process->processId()), SIGINT);
    if (!process->waitForFinished(kWaitMs)) {
        process->kill();
        process->waitForFinished(5000);
        return -1;
    }
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

FakeSessionReceiver::Options receiverOptions()
{
    FakeSessionReceiver::Options o;
    o.setupReplyBody = FakePlist::setupReply({{"casting_win_width", "1920"},
                                              {"casting_win_height", "1080"},
                                              {"Framerate", "15"},
                                              {"feature", "1"}});
    o.portsReplyBody = FakePlist::portsReply(0, 0, 0);
    return o;
}

struct ScreenCase {
    const char *name;
    const char *setting;
    const char *ip;
    uint32_t mainColour; // what the main stream shows
    bool extendStream;   // the virtual monitor goes out as a second stream
    const char *logLine; // the capture method
};

void PrintTo(const ScreenCase &c, std::ostream *os)
{
    *os << c.name;
}

class CastScreens : public ::testing::TestWithParam<ScreenCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xvfb.start(3840, 1080)) << "no private X server";
        m_scene = std::make_unique<XScene>(m_xvfb.display());
        ASSERT_TRUE(m_scene->isOpen());
        m_scene->addWindow(QRect(0, 0, 1920, 1080), kLeftColour);
        m_scene->addWindow(QRect(1920, 0, 1920, 1080), kRightColour);
        m_scene->warpPointer(3839, 1079);
        m_scene->sync();
        QFile::remove(getAppDataPath() + QStringLiteral("/kivrun-cast.txt"));
    }
    void TearDown() override
    {
        for (QProcess *process : {&m_cast, &m_driver}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
        SettingsFiles::writeSetting(QStringLiteral("extend_screen_enable"), 0);
        SettingsFiles::writeSetting(QStringLiteral("dual_screen_mirror_enable"), 0);
    }

    XvfbServer m_xvfb;
    std::unique_ptr<XScene> m_scene;
    DaemonProcess m_driver;
    DaemonProcess m_cast;
};

} // namespace

// The README's commands: the driver on the right half, the setting on, then
// the cast. The extended screen shows the virtual monitor; the dual screen
// shows the primary monitor on the main stream and the virtual one on the
// extend stream.
TEST_P(CastScreens, SendsTheMonitorsTheSettingNames)
{
    const ScreenCase &c = GetParam();
    startOn(&m_driver, m_xvfb.display(), QStringLiteral(KIVRUN_VDISPLAY_PATH),
            {QStringLiteral("--rect"), QStringLiteral("1920,0,1920x1080")});
    ASSERT_TRUE(m_driver.waitForStarted(5000));
    ASSERT_TRUE(FakeSessionReceiver::waitFor(
        [] { return QFile::exists(VirtualDisplayProtocol::statePath()); }, 5000));
    // settings.ini as a user edits it by hand.
    QFile settings(settingsIniPath());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(QByteArray("[General]\nHardwareEncode=0\n") + c.setting + "=1\n");
    settings.close();
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress(QLatin1String(c.ip)), receiverOptions()));

    startOn(&m_cast, m_xvfb.display(), QStringLiteral(KIVRUN_CAST_PATH),
            {QStringLiteral("--direct"), QLatin1String(c.ip)});
    ASSERT_TRUE(m_cast.waitForStarted(5000));
    EXPECT_TRUE(FakeSessionReceiver::waitFor(
        [&] {
            return receiver.decodedFrames() >= 5 &&
                   (!c.extendStream || packetCount(receiver.packets(), ExtendFrame) >= 5);
        },
        kWaitMs));
    EXPECT_EQ(interruptAndWait(&m_cast), 0);

    const auto packets = receiver.packets();
    const std::vector<StreamPicture> main = decodeStream(packets, VideoConfig, VideoFrame);
    ASSERT_GE(main.size(), 5u);
    for (const StreamPicture &picture : main) {
        EXPECT_EQ(picture.size, QSize(1920, 1080));
        EXPECT_TRUE(nearColour(picture.mean, c.mainColour)) << std::hex << picture.mean;
    }
    const std::vector<StreamPicture> extend = decodeStream(packets, ExtendConfig, ExtendFrame);
    if (c.extendStream) {
        ASSERT_GE(extend.size(), 5u);
        for (const StreamPicture &picture : extend) {
            EXPECT_EQ(picture.size, QSize(1920, 1080));
            EXPECT_TRUE(nearColour(picture.mean, kRightColour)) << std::hex << picture.mean;
        }
    } else {
        EXPECT_TRUE(extend.empty());
    }
    EXPECT_EQ(receiver.decodeErrors(), 0);
    const QString log = castLog();
    EXPECT_TRUE(log.contains(QLatin1String(c.logLine))) << c.logLine;
    EXPECT_TRUE(log.contains(QLatin1String("Create monitor success")));
    // Made at start-up, still there when the cast ended, destroyed at the end.
    EXPECT_TRUE(log.contains(QLatin1String("Destroy monitor device")));
    EXPECT_FALSE(log.contains(QLatin1String("Destroy monitor device1")));
}

INSTANTIATE_TEST_SUITE_P(
    ExtendedAndDual, CastScreens,
    ::testing::Values(ScreenCase{"Extended", "extend_screen_enable", "127.0.0.230", kRightColour,
                                 false, "Capture method: IDD (indirect display)"},
                      ScreenCase{"Dual", "dual_screen_mirror_enable", "127.0.0.231", kLeftColour,
                                 true, "Dual screen: extend capture via IDD"}),
    [](const ::testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

// Remote input reaches the desktop only while touch-back is on: the receiver
// moves the pointer to the middle of the screen.
TEST(CastTouchBack, RemoteInputFollowsTheSetting)
{
    struct Case {
        int touchBack;
        const char *ip;
    } cases[] = {{0, "127.0.0.232"}, {1, "127.0.0.233"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.touchBack);
        XvfbServer xvfb;
        ASSERT_TRUE(xvfb.start(1920, 1080)) << "no private X server";
        XScene scene(xvfb.display());
        ASSERT_TRUE(scene.isOpen());
        scene.warpPointer(10, 10);
        scene.sync();
        Display *display = XOpenDisplay(xvfb.display().toLocal8Bit().constData());
        ASSERT_NE(display, nullptr);
        auto pointer = [display] {
            Window root = 0;
            Window child = 0;
            int x = 0;
            int y = 0;
            int wx = 0;
            int wy = 0;
            unsigned int mask = 0;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy,
                          &mask);
            return QPoint(x, y);
        };

        SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), c.touchBack);
        FakeSessionReceiver receiver;
        ASSERT_TRUE(receiver.start(QHostAddress(QLatin1String(c.ip)), receiverOptions()));
        FakeInputReceiver input;
        ASSERT_TRUE(input.listen(QHostAddress(QLatin1String(c.ip)), 52020));
        DaemonProcess cast;
        startOn(&cast, xvfb.display(), QStringLiteral(KIVRUN_CAST_PATH),
                {QStringLiteral("--direct"), QLatin1String(c.ip)});
        ASSERT_TRUE(cast.waitForStarted(5000));
        ASSERT_TRUE(input.waitForClient(kWaitMs));
        ASSERT_TRUE(
            FakeSessionReceiver::waitFor([&] { return receiver.decodedFrames() >= 1; }, kWaitMs));
        ASSERT_TRUE(input.send(FakeInputReceiver::mouseMessage(2, 960, 540)));
        if (c.touchBack != 0) {
            EXPECT_TRUE(FakeSessionReceiver::waitFor([&] { return pointer() == QPoint(960, 540); },
                                                     kWaitMs))
                << pointer().x() << "," << pointer().y();
        } else {
            EXPECT_TRUE(FakeSessionReceiver::waitFor(
                [] { return castLog().contains("touch event the gTouchAble is false"); }, kWaitMs));
            EXPECT_EQ(pointer(), QPoint(10, 10));
        }
        EXPECT_EQ(interruptAndWait(&cast), 0);
        XCloseDisplay(display);
        QFile::remove(getAppDataPath() + QStringLiteral("/kivrun-cast.txt"));
    }
    SettingsFiles::writeSetting(QStringLiteral("touch_back_enable"), 1);
}

// Under Qt's offscreen platform the cast still measures and grabs the X
// screen: the sizes come from the display, not from Qt's screens.
TEST(CastOffscreen, SendsTheXScreen)
{
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start(1600, 900)) << "no private X server";
    XScene scene(xvfb.display());
    ASSERT_TRUE(scene.isOpen());
    scene.addWindow(QRect(0, 0, 1600, 900), kRightColour);
    scene.warpPointer(1599, 899);
    scene.sync();
    FakeSessionReceiver receiver;
    ASSERT_TRUE(receiver.start(QHostAddress(QStringLiteral("127.0.0.234")), receiverOptions()));
    DaemonProcess cast;
    startOn(&cast, xvfb.display(), QStringLiteral(KIVRUN_CAST_PATH),
            {QStringLiteral("--direct"), QStringLiteral("127.0.0.234")},
            QStringLiteral("offscreen"));
    ASSERT_TRUE(cast.waitForStarted(5000));
    EXPECT_TRUE(
        FakeSessionReceiver::waitFor([&] { return receiver.decodedFrames() >= 3; }, kWaitMs));
    EXPECT_EQ(interruptAndWait(&cast), 0);
    const std::vector<StreamPicture> pictures =
        decodeStream(receiver.packets(), VideoConfig, VideoFrame);
    ASSERT_GE(pictures.size(), 3u);
    for (const StreamPicture &picture : pictures) {
        EXPECT_EQ(picture.size, QSize(1600, 900));
        EXPECT_TRUE(nearColour(picture.mean, kRightColour)) << std::hex << picture.mean;
    }
}
