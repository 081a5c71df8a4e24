// The whole main window, built as the program builds it, in a network
// namespace of its own (loopback only) with a private home: its meta-object,
// its connections and timers, the welcome page and the start-up one-shot,
// the pinned reconnect, the client name, sizes and form scaling, the click
// filter, the ten presses and the lock and sleep notices.

#include "mainwindow/ovelaclientmain.h"

#include "connection/connectserverhelper.h"
#include "core/appdatapaths.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "core/tickclock.h"
#include "discovery/discovereddevice.h"
#include "platform/loginsessionmonitor.h"
#include "tests/mainwindow/testpc.h"
#include "tests/support/fakelogind.h"
#include "tests/support/fakeopener.h"
#include "tests/support/netnamespace.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/waituntil.h"
#include "ui_ovelaclientmain.h"
#include "uikit/dialogowner.h"

#include <QDir>
#include <QHostInfo>
#include <QLabel>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A Qt message handler is a plain function with no context argument, so what it records has to
// live at file scope. The list lasts for the whole process, hence a test clears it before
// installing the handler.
QStringList s_connectWarnings;

// The severity is ignored: a failed text connection is recognised by the words "QObject::connect"
// in its message. Whatever does not match is dropped without being printed, so the handler belongs
// around construction alone and not around a whole test.
void recordConnectWarnings(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Qt's own tray icon looks for a tray signal that only the xcb platform
    // has; that one is not ours.
    if (message.contains(QLatin1String("QObject::connect")) &&
        !message.contains(QLatin1String("QPlatformNativeInterface::systemTrayWindowChanged"))) {
        s_connectWarnings << message;
    }
}

// A TCP listener on a receiver's fixed text-channel port at one loopback
// address: counts the connection attempts that reach it and drops each.
class ReceiverPort
{
public:
    // The result of listen() is kept instead of asserted, since a fatal gtest assertion cannot be
    // used in a constructor. Tests check isListening() first, because a port that failed to bind
    // would also report 0 connections and make a "nothing connected" check pass for nothing.
    explicit ReceiverPort(const char *address)
    {
        m_listening = m_server.listen(QHostAddress(QString::fromLatin1(address)), 8121);
        // The lambda captures this without a context object. That holds because the sender is a
        // member: the connection ends with m_server and cannot outlive the counter it writes to.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Several connections can be pending when the signal is handled, so the queue is
            // drained and each of them is counted.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->abort();
                // The socket is still a child of the server, so it is released once control is
                // back in the event loop, or with the server if that goes first.
                socket->deleteLater();
            }
        });
    }
    bool isListening() const { return m_listening; }
    // Counts connections, not distinct attempts by the user: two connections from the same client
    // give 2. It grows only while the event loop runs.
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    bool m_listening = false;
    int m_connections = 0;
};

DiscoveredDeviceBatch batch(const QStringList &addresses)
{
    auto devices = std::make_shared<DiscoveredDeviceList>();
    int index = 0;
    for (const QString &address : addresses) {
        devices->append({QStringLiteral("Room %1").arg(++index), address, QStringLiteral("0x1")});
    }
    return devices;
}

// Only writes the setting. Written before build(), the window finds it by itself; for a window
// that already exists, loadPinnedReceiver() has to follow. The address goes into the JSON text
// unescaped, so it must be a plain address without quotes or backslashes.
void pinReceiver(const char *address)
{
    SettingsFiles::writeKivrun(
        QStringLiteral("/other/pinnedAssociation"),
        QStringLiteral("{\"ip\":\"%1\",\"name\":\"Pinned\"}").arg(QLatin1String(address)));
}

// Waits until the connection coordinator has no attempt running.
void waitForIdleCoordinator()
{
    // The coordinator is a single instance that outlives each window, so an attempt still running,
    // or its count of failures, would leak into the next case. The check is not fatal: the count
    // is reset even when the wait times out.
    EXPECT_TRUE(waitUntil([] { return !ConnectServerHelper::instance()->isBusy(); }));
    ConnectServerHelper::instance()->resetConnectFailedCount();
}

// The window is not built in SetUp(), because tests first write settings, override the screen size
// or open ports that construction or the start-up timers depend on. Each test calls build() when
// its surroundings are ready.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { setUpTestPc(); }
    void TearDown() override
    {
        TickClock::reset(); // a test's source may capture its own locals
        // The window goes before the test surroundings are taken down, so its destructor still
        // runs inside them. Left to the fixture's own destructor, it would be destroyed only after
        // tearDownTestPc().
        window.reset();
        tearDownTestPc();
    }

    // The new window is constructed before the assignment destroys an old one, so a second build()
    // would briefly have two main windows alive. Tests that build repeatedly call window.reset()
    // in between.
    OvelaClientMain &build()
    {
        window = std::make_unique<OvelaClientMain>();
        return *window;
    }
    // Dereferences the window, so it is valid only between build() and window.reset().
    Ui_OvelaClientMain &form() { return *window->form(); }

    std::unique_ptr<OvelaClientMain> window;
};

} // namespace

// The two signals and 101 slots in their fixed order: text connections and
// meta-object indexes rely on it.
TEST_F(MainWindowTest, SignalsAndSlotsInTheirOrder)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    // The signatures are in the normalised form that moc stores: no spaces, and a const reference
    // written as the bare type. A default argument takes an extra, shorter entry right after the
    // full one, so adding or removing a default shifts every later index, as adding a slot does.
    const char *expected[] = {
        "signalNotifyStatus(int)",
        "report_connected_signal()",
        "exitApp()",
        "OnWindowMirrorSelected(HWND)",
        "deviceAvailableList(DiscoveredDeviceBatch)",
        "crossDeviceAvailableList(DiscoveredDeviceBatch)",
        "on_btn_voice_clicked()",
        "showSettingsPanel(QWidget*)",
        "onSettingsMenuActionTriggered(int)",
        "showChangeNameDialog()",
        "dealVolume(int)",
        "onActionShareAudioClicked(bool)",
        "on_btn_close_clicked()",
        "on_btn_min_clicked()",
        "on_clicked_connect_device(QString,bool,QString,bool,bool,bool,bool,QString,bool,bool,int)",
        "on_clicked_connect_device(QString,bool,QString,bool,bool,bool,bool,QString,bool,bool)",
        "saveConnectData(QString,bool,QString,bool,bool)",
        "startConnectDevices(QString,bool,QString,bool,bool,QString,bool)",
        "updateLayoutStatus(int)",
        "updateLoading(QString)",
        "checkNetwork()",
        "dealCMD(short,short)",
        "dealCMD(short,QString)",
        "dealCMD(short)",
        "on_btn_settings_2_clicked()",
        "startMirror()",
        "stopMirror()",
        "playFile()",
        "on_btn_screen_share_clicked()",
        "requestScreenShareAuthorization()",
        "bringBackUnlessShown()",
        "startSelectedSharingWithoutAuthorization()",
        "on_btn_tv_mirror_clicked()",
        "on_btn_disconnect_device_clicked()",
        "mirroringStatus(int)",
        "on_btn_share_stop_clicked()",
        "on_btn_share_pause_clicked(bool)",
        "showMessage(QString,QString)",
        "requestTimeoutEvent()",
        "cancelRequestEvent()",
        "denyInviteCastEvent()",
        "allowInviteCastEvent()",
        "requestInviteCastTimoutEvent()",
        "restoreMainWindow()",
        "systemTrayIconActivated(QSystemTrayIcon::ActivationReason)",
        "showAboutDialog()",
        "disconnectServer()",
        "changeNameEvent()",
        "enterIPErrorEvent()",
        "showEmptyEvent()",
        "showHistoryEvent(bool)",
        "updateFullScreenUI()",
        "on_btn_fullscreen_clicked()",
        "setMirrorScreen()",
        "setExtendScreen()",
        "setDualScreenMirror()",
        "setAppScreen()",
        "onLanguageTriggered()",
        "connectManagerUpdateUI(int)",
        "showIPConnectHistoryEvent(QString)",
        "hideIPConnectHistoryEvent()",
        "ipHistoryItemClickEvent(QString)",
        "devicesWidgetConnecttingEvent()",
        "dismissLoadingDialogEvent()",
        "connectLimitEvent()",
        "connectFailedRetryEvent()",
        "inviteCastAcceptEvent()",
        "inviteCastNeedAuthEvent()",
        "cancelReconnectEvent()",
        "onHeartbeatRttUpdated(int)",
        "refreshNetworkIndicatorIfStale()",
        "onMirrorStatsUpdated(int,int,int,int)",
        "checkUpdateEvent()",
        "alreadyNewestVerson()",
        "newVersionEvent()",
        "doSayByebye()",
        "on_btn_shortcut_clicked()",
        "enableVirtualSound()",
        "openDrawBoard(bool)",
        "enableTouchBack()",
        "shortCutKeyPressedCtrlE()",
        "shortCutKeyPressedCtrlP()",
        "on_btn_upload_clicked()",
        "shortCutKeyMute()",
        "dealServerStopPreview()",
        "updaterNetworkErrorEvent()",
        "on_btn_doc_clicked()",
        "doPlayFile()",
        "shortCutSetting()",
        "showLogDir()",
        "disableHeartbeatSecends()",
        "on_btn_draw_clicked()",
        "on_btn_camera_clicked()",
        "camera_connected_slot()",
        "camera_disconnect_slot()",
        "report_camera_exit_slot()",
        "camera_support_slot(bool)",
        "dealDizuRequestAgain()",
        "camera_restart_slot()",
        "slotFirstTouch()",
        "slotRepairTouch()",
        "onSelectTabChanged(int)",
        "onFrameInfoChanged(int,int,bool)",
        "mousePressSlot(int,int)",
    };
    const QMetaObject &meta = OvelaClientMain::staticMetaObject;
    const int count = int(sizeof(expected) / sizeof(expected[0]));
    // methodOffset() skips the methods inherited from the base classes, leaving the 2 signals and
    // 101 slots declared here. The check is fatal because the loop below indexes by the expected
    // count and would run past the end of a shorter table.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), count);
    int signalCount = 0;
    for (int i = 0; i < count; ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(method.methodSignature().toStdString(), expected[i]) << "index " << i;
        signalCount += method.methodType() == QMetaMethod::Signal ? 1 : 0;
    }
    EXPECT_EQ(signalCount, 2);
    build();
    // A type name is registered at run time, so this is asked only once a window has been built.
    // An unregistered name gives UnknownType, and a queued or text-based call with an HWND
    // argument needs the name to be known.
    EXPECT_NE(QMetaType::type("HWND"), int(QMetaType::UnknownType));
}

// Text connections fail with a warning only: construction makes none.
TEST_F(MainWindowTest, ConstructionConnectsEverythingAndStartsItsTimers)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    s_connectWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordConnectWarnings);
    build();
    // The previous handler is put back before the check, so that the output of the rest of this
    // test and of later tests is printed again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(s_connectWarnings.isEmpty()) << s_connectWarnings.join('\n').toStdString();

    // The states are read straight after construction, before this test lets the event loop run,
    // so no timeout has had a chance to start or stop another timer. The cast and TV mirror timers
    // have their intervals set but are not yet running.
    struct Case {
        const char *name;
        const QTimer *timer;
        int intervalMs;
        bool active;
        bool singleShot;
    } cases[] = {
        {"thumbnail", &window->thumbnailTimer(), 2000, true, false},
        {"cast", &window->castTimer(), 1000, false, false},
        {"tv mirror", &window->tvMirrorTimer(), 1000, false, false},
        {"stale check", &window->staleCheckTimer(), 1500, true, false},
        {"network check", window->networkCheckTimer(), 3000, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.timer, nullptr);
        EXPECT_EQ(c.timer->interval(), c.intervalMs);
        EXPECT_EQ(c.timer->isActive(), c.active);
        EXPECT_EQ(c.timer->isSingleShot(), c.singleShot);
    }
    ASSERT_NE(window->connectRetryTimer(), nullptr);
    EXPECT_TRUE(window->connectRetryTimer()->isSingleShot());
    EXPECT_FALSE(window->connectRetryTimer()->isActive());

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kivrun"));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    // Both settings start every run at 0.
    EXPECT_FALSE(OvelaClientMain::getComplexNetworkSupport());
    // The fallback is 1, so a key that was not written would fail here: the 0 has to be really
    // stored in the settings during construction.
    EXPECT_EQ(SettingsFiles::readSetting(QStringLiteral("tvmirror_cross_network_mode"), 1).toInt(),
              0);
}

// The welcome page for three seconds, then the device page and bottom bar 1;
// the 2200 ms one-shot finds the welcome page and connects nothing, even with
// a pinned receiver and a lone listed one.
TEST_F(MainWindowTest, WelcomePageThenDevicePageWithoutAnAutomaticConnection)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    pinReceiver("127.0.0.3");
    ReceiverPort pinned("127.0.0.3");
    ReceiverPort lone("127.0.0.1");
    ASSERT_TRUE(pinned.isListening() && lone.isListening());
    build();
    QSignalSpy attempts(ConnectServerHelper::instance(), &ConnectServerHelper::connecttingSignal);
    EXPECT_EQ(form().stackedWidget->currentWidget(), form().page_welcome);
    EXPECT_EQ(form().stackedWidget_buttom->currentWidget(), form().buttomPage0);
    window->deviceAvailableList(batch({QStringLiteral("127.0.0.1")}));

    ASSERT_TRUE(waitUntil(
        [&] { return form().stackedWidget_buttom->currentWidget() == form().buttomPage1; }));
    EXPECT_EQ(form().stackedWidget->currentWidget(), form().page_devices);
    // The bottom bar changes at 3000 ms, after the 2200 ms one-shot has had its turn. The extra
    // 200 ms gives a connection started late the time to reach one of the ports before the zeros
    // are checked.
    QTest::qWait(200);
    EXPECT_EQ(attempts.size(), 0);
    EXPECT_EQ(pinned.connections() + lone.connections(), 0);
    EXPECT_FALSE(window->isConnectingByUser());
}

// With the device page already showing at 2200 ms: the pinned receiver is
// tried first and alone; without one, only a lone listed receiver whose
// address ends in ".1" is connected.
TEST_F(MainWindowTest, StartupOneShotOnTheDevicePage)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    struct Case {
        const char *name;
        const char *pinned; // nullptr: none
        QStringList listed;
        int pinnedAttempts;
        int loneAttempts;
    } cases[] = {
        {"pinned and a lone .1", "127.0.0.3", {"127.0.0.1"}, 1, 0},
        {"a lone .1", nullptr, {"127.0.0.1"}, 0, 1},
        {"a lone .10", nullptr, {"127.0.0.10"}, 0, 0},
        {"two, one of them .1", nullptr, {"127.0.0.1", "127.0.0.21"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the pin that an earlier case wrote; otherwise the cases without a pinned
        // receiver would still find one. This also removes the client name, which is written again
        // because an empty name makes the window ask for a new one.
        removeSettingsFiles();
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
        if (c.pinned) {
            pinReceiver(c.pinned);
        }
        // All three ports listen in every case, including those a case expects to stay untouched,
        // so a connection to the wrong receiver is counted instead of merely being refused.
        ReceiverPort pinned("127.0.0.3");
        ReceiverPort lone("127.0.0.1");
        ReceiverPort ten("127.0.0.10");
        ASSERT_TRUE(pinned.isListening() && lone.isListening() && ten.isListening());
        build();
        // Leaves the welcome page by hand before the 2200 ms one-shot fires, which is the
        // condition under which it may connect. The bottom bar is not touched, so its change still
        // marks the later one-shot.
        form().stackedWidget->setCurrentWidget(form().page_devices);
        window->deviceAvailableList(batch(c.listed));

        // The welcome one-shot (3000 ms) comes after the start-up one (2200).
        ASSERT_TRUE(waitUntil(
            [&] { return form().stackedWidget_buttom->currentWidget() == form().buttomPage1; }));
        // At most one of the two expectations is 1, so the sum is 0 or 1 and tells whether there
        // is a connection to wait for. With 0 there is no event to wait on, so a fixed pause gives
        // a wrong attempt time to show.
        const int expected = c.pinnedAttempts + c.loneAttempts;
        if (expected > 0) {
            EXPECT_TRUE(
                waitUntil([&] { return pinned.connections() + lone.connections() >= expected; }));
        } else {
            QTest::qWait(300);
        }
        // The count is reduced to 0 or 1, so that repeated connections to the same address still
        // count as one attempted receiver.
        EXPECT_EQ(pinned.connections() > 0 ? 1 : 0, c.pinnedAttempts);
        EXPECT_EQ(lone.connections() > 0 ? 1 : 0, c.loneAttempts);
        EXPECT_EQ(ten.connections(), 0);
        // Only the pinned receiver marks the connection as the user's. The lone ".1" case does
        // connect, yet the flag stays false.
        EXPECT_EQ(window->isConnectingByUser(), c.pinned != nullptr);
        // The coordinator must be idle before the window goes, or the next case would start with
        // it still busy on this receiver.
        waitForIdleCoordinator();
        window.reset();
    }
}

TEST_F(MainWindowTest, ConnectLastDeviceStartsOneAttemptPerRun)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    QSignalSpy attempts(ConnectServerHelper::instance(), &ConnectServerHelper::connecttingSignal);
    window->connectLastDevice(); // nothing pinned: nothing happens, nothing is set
    EXPECT_EQ(attempts.size(), 0);
    EXPECT_FALSE(window->isConnectingByUser());

    pinReceiver("127.0.0.3");
    ReceiverPort pinned("127.0.0.3");
    ASSERT_TRUE(pinned.isListening());
    // The window was built before the pin was written, so the setting has to be loaded again. The
    // earlier call with nothing pinned has not used up the one attempt of this run.
    window->loadPinnedReceiver();
    window->connectLastDevice();
    EXPECT_EQ(attempts.size(), 1);
    EXPECT_TRUE(window->isConnectingByUser());
    EXPECT_EQ(form().stackedWidget->currentWidget(), form().page_connected);
    // Waiting for the attempt to end gives the next call its meaning: it is refused because the
    // run has had its attempt, not because the coordinator is busy.
    waitForIdleCoordinator();
    window->connectLastDevice();
    EXPECT_EQ(attempts.size(), 1);
    EXPECT_EQ(pinned.connections(), 1);
}

TEST_F(MainWindowTest, EmptyClientNameBecomesTheHostNameAndAsksForANewOne)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QString());
    build();
    // The host name is cut to its first 13 characters: "conference-room-7" would be stored as
    // "conference-ro". The limit applies to this fallback only; the 16-character name further down
    // is kept whole.
    EXPECT_EQ(SettingsFiles::readKivrun(QStringLiteral("client_name"), QString()).toString(),
              QHostInfo::localHostName().left(13));
    // It waits for the window, so that it does not open under it.
    EXPECT_FALSE(window->changeNameDialog().isVisible());
    EXPECT_TRUE(window->dialogOwner()->isWaiting(&window->changeNameDialog()));
    window->show();
    EXPECT_TRUE(waitUntil([this] { return window->changeNameDialog().isVisible(); }));
    EXPECT_TRUE(window->changeNameDialog().isModal());
    window.reset();

    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Front desk PC 42"));
    build();
    EXPECT_EQ(SettingsFiles::readKivrun(QStringLiteral("client_name"), QString()).toString(),
              QStringLiteral("Front desk PC 42"));
    EXPECT_FALSE(window->changeNameDialog().isVisible());
}

TEST(MainWindowSize, FollowsTheLongerScreenSide)
{
    // The width is 0.44 of the longer side, truncated, but at least 960; the height is 0.625 of
    // that width, truncated again. So 2560 gives 1126.4, hence 1126, and 703.75, hence 703. At
    // 2183 the product is 960.52, which still truncates to 960, while 2200 gives 968 x 605.
    struct Case {
        int side;
        QSize size;
    } cases[] = {{1920, {960, 600}}, {2560, {1126, 703}}, {800, {960, 600}},
                 {2182, {960, 600}}, {2183, {960, 600}},  {2200, {968, 605}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(OvelaClientMain::windowSizeForScreenSide(c.side), c.size);
    }
}

TEST_F(MainWindowTest, SizeScaleAndDialogCentre)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    // The override has to come before build(), since the window takes its size and scale from the
    // screen during construction. The scale is the width over 960: 1126 / 960 = 1.1729.
    ScreenMetrics::setOverride(QRect(0, 0, 2560, 1440));
    build();
    EXPECT_EQ(window->size(), QSize(1126, 703));
    EXPECT_NEAR(window->uiScale(), 1.1729, 0.0001);

    window->move(100, 50);
    QWidget dialog;
    dialog.resize(320, 340);
    // x = 100 + (1126 - 320) / 2; y = trunc(50 + ((703 - 150 x 1.1729) - 340) x 0.5)
    EXPECT_EQ(window->getCenterPos(&dialog), QPoint(503, 143));
}

// The font and size tables at the scales 1.0 and 1.5.
TEST_F(MainWindowTest, FormScale)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    // Pixel sizes at scale 1.0. The flag stands for the Qt 5 font weights: 75 is bold and 50 is
    // normal.
    struct Font {
        const char *name;
        int size;
        bool bold;
    } fonts[] = {
        {"welcomeTitleLabel", 32, true},
        {"welcomeSubtitleLabel", 16, false},
        {"connectingStatusLabel", 12, false},
        {"connectingDeviceNameLabel", 24, true},
        {"connectingDeviceIpLabel", 14, false},
        {"connectingCancelButton", 13, false},
        {"deviceActionPromptLabel", 11, false},
        {"mirrorPanelActionTitleLabel", 16, true},
        {"shareScreenActionDetailLabel", 13, false},
        {"connectedDisconnectButton", 13, true},
        {"deniedStatusLabel", 12, true},
        {"approvalMessageLabel", 14, false},
        {"deniedGoBackButton", 13, true},
        {"appTitleLabel", 13, true},
        {"label_select_title", 18, true},
        {"label_select_subtitle", 14, false},
        {"extendPreviewPlaceholderLabel", 18, true},
        {"selectConnectedDeviceLabel", 13, false},
        {"mirrorPreviewTitleLabel", 13, true},
        {"bottomNetworkLabel", 11, false},
        {"mirrorPreviewDeviceTitleLabel", 11, true},
        {"mirrorPreviewFromValueLabel", 14, false},
        {"startSharingButton", 13, false},
        {"mirrorPreviewElapsedLabel", 12, false},
        {"actionShareAudioButton_2", 13, true},
    };
    struct Size {
        const char *name;
        QSize size;
    } sizes[] = {
        {"connectingStatusDotLabel", {8, 8}},       {"bottomNetworkStatusDotLabel", {8, 8}},
        {"mirrorPreviewStatusDotLabel", {6, 6}},    {"livePreviewNameIconLabel", {28, 28}},
        {"mirrorPreviewDeviceIconLabel", {28, 28}}, {"livePreviewEditNameIconLabel", {20, 20}},
        {"selectTabBarWidget", {920, 48}},          {"selectBackIconLabel", {14, 5}},
    };
    // 1440 / 960 = 1.5 from a longer side of 3273 (x 0.44 = 1440.12).
    for (const int side : {1920, 3273}) {
        SCOPED_TRACE(side);
        ScreenMetrics::setOverride(QRect(0, 0, side, 1080));
        build();
        const double scale = window->uiScale();
        // An exact comparison works because the width is a whole number of pixels before it is
        // divided: 1440 / 960 is exactly 1.5, whereas the untruncated 1440.12 would not be.
        EXPECT_DOUBLE_EQ(scale, side == 1920 ? 1.0 : 1.5);
        for (const Font &f : fonts) {
            SCOPED_TRACE(f.name);
            auto *widget = window->findChild<QWidget *>(QLatin1String(f.name));
            ASSERT_NE(widget, nullptr);
            // Scaled sizes are truncated, not rounded: at 1.5 a 13 pixel font becomes 19 (from
            // 19.5) and an 11 pixel one 16 (from 16.5).
            EXPECT_EQ(widget->font().pixelSize(), int(f.size * scale));
            EXPECT_EQ(widget->font().weight(), f.bold ? 75 : 50);
        }
        for (const Size &s : sizes) {
            SCOPED_TRACE(s.name);
            auto *widget = window->findChild<QWidget *>(QLatin1String(s.name));
            ASSERT_NE(widget, nullptr);
            // Width and height are truncated separately, so {14, 5} at 1.5 becomes {21, 7}. Equal
            // minimum and maximum sizes then pin the widget, leaving the layout no room to stretch
            // it.
            const QSize scaled(int(s.size.width() * scale), int(s.size.height() * scale));
            EXPECT_EQ(widget->minimumSize(), scaled);
            EXPECT_EQ(widget->maximumSize(), scaled);
        }
        EXPECT_EQ(form().widget_7->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(form().widget_15->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        EXPECT_TRUE(form().actionShareAudioButton_2->styleSheet().contains(
            QLatin1String("QWidget#widget_main")));
        window.reset();
    }
}

// Left releases on the cards act and are consumed; other events and other
// widgets pass.
TEST_F(MainWindowTest, ClickFilterOnTheCards)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    QSignalSpy codes(window.get(), &OvelaClientMain::signalNotifyStatus);

    // The press and the right-button release come first to show that neither emits anything; the
    // action belongs to the left release alone, even without a press before it.
    QTest::mousePress(form().mirrorPanelActionTitleLabel, Qt::LeftButton);
    EXPECT_EQ(codes.size(), 0);
    QTest::mouseRelease(form().mirrorPanelActionTitleLabel, Qt::RightButton);
    EXPECT_EQ(codes.size(), 0);
    QTest::mouseRelease(form().mirrorPanelActionTitleLabel, Qt::LeftButton);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.at(0).at(0).toInt(), codeOf(LayoutStatus::STATUS_REQUEST_TV_MIRROR));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_REQUEST_TV_MIRROR));
    QTest::mouseRelease(form().widget_17, Qt::LeftButton);
    EXPECT_EQ(codes.size(), 2);

    EXPECT_FALSE(window->changeNameDialog().isVisible());
    QTest::mouseRelease(form().lp_edit_placeholder_wrap_4, Qt::LeftButton);
    EXPECT_TRUE(window->changeNameDialog().isVisible());
    // Hidden again so that the later check on this dialog can tell whether the two plain labels
    // opened it.
    window->changeNameDialog().hide();

    QTest::mouseRelease(form().connectedDeviceNameLabel, Qt::LeftButton);
    QTest::mouseRelease(form().livePreviewTitleLabel, Qt::LeftButton);
    EXPECT_EQ(codes.size(), 2);
    EXPECT_FALSE(window->changeNameDialog().isVisible());

    // The select page's back control returns to the connected page.
    form().stackedWidget->setCurrentWidget(form().page_select);
    QTest::mouseRelease(form().selectBackIconLabel, Qt::LeftButton);
    EXPECT_EQ(form().stackedWidget->currentWidget(), form().page_connected);
}

TEST_F(MainWindowTest, TenPressesOpenTheLogFolder)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    uint32_t tick = 100000;
    // The source reads the local tick by reference, so the gaps between presses are exact and do
    // not depend on how fast the machine runs. TearDown() removes the source before the window is
    // destroyed.
    TickClock::setSource([&tick] { return tick; });
    FakeOpener opener;
    // How many times the folder was opened once the presses have settled.
    const auto opened = [&opener](int expected) {
        // The result of the wait is not checked here; the caller compares the returned count. The
        // pause afterwards catches an opening too many, and for an expected 0, where the wait
        // succeeds at once, it is the only time a wrong opening has to appear.
        waitUntil([&] { return opener.opened().size() >= expected; }, 3000);
        QTest::qWait(expected == 0 ? 300 : 100);
        return opener.opened().size();
    };
    build();
    // The clock moves before the press, so gapMs is the distance from the previous press to this
    // one.
    const auto press = [&](uint32_t gapMs) {
        tick += gapMs;
        QTest::mousePress(window.get(), Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    };

    // At the program's first presses ten suffice.
    for (int i = 0; i < 9; ++i) {
        press(100);
    }
    EXPECT_EQ(opened(0), 0);
    press(100);
    ASSERT_EQ(opened(1), 1);
    EXPECT_EQ(opener.opened().at(0), QDir(getAppDataPath()).absolutePath());

    // After a pause eleven, with gaps of 499 ms.
    press(5000);
    for (int i = 0; i < 9; ++i) {
        press(499);
    }
    EXPECT_EQ(opened(1), 1);
    press(499);
    EXPECT_EQ(opened(2), 2);

    // A gap of 500 ms starts again from 0.
    press(100);
    for (int i = 0; i < 8; ++i) {
        press(100);
    }
    // This press follows nine quick ones, so a gap of 500 ms that still counted would bring the
    // opening within the next few presses. Instead the series restarts, and it takes all ten
    // presses after this one.
    press(500);
    for (int i = 0; i < 9; ++i) {
        press(100);
    }
    EXPECT_EQ(opened(2), 2);
    press(100);
    EXPECT_EQ(opened(3), 3);
}

// A lock or the start of a sleep disconnects on the connected page only.
TEST_F(MainWindowTest, LockAndSleepDisconnectOnTheConnectedPageOnly)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    // Started before the loop, so that the bus is already there when each window sets up its
    // session monitor.
    FakeLogindBus bus;
    if (!bus.start()) {
        KIVRUN_SKIP_UNLESS_CI("dbus-daemon is not available");
    }
    struct Case {
        const char *name;
        bool lock;
        bool connectedPage;
    } cases[] = {
        {"lock, connected page", true, true},
        {"lock, live preview", true, false},
        {"sleep, connected page", false, true},
        {"sleep, live preview", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build();
        LoginSessionMonitor *monitor = window->loginSessionMonitor();
        ASSERT_NE(monitor, nullptr);
        ASSERT_TRUE(monitor->isWatching());
        form().stackedWidget->setCurrentWidget(c.connectedPage ? form().page_connected
                                                               : form().page_live_preview);
        // Shows that the notice really arrived. Without it, the live preview cases would pass just
        // as well if no lock or sleep had been heard at all.
        QSignalSpy heard(monitor, c.lock ? &LoginSessionMonitor::sessionLocked
                                         : &LoginSessionMonitor::aboutToSleep);
        // Until the subscription has reached the bus.
        ASSERT_TRUE(waitUntil([&] {
            // D-Bus does not keep a signal for later subscribers, so one sent too early is lost.
            // It is sent again about every 20 ms until heard; true is logind's value for going to
            // sleep, as false is for waking up.
            if (heard.isEmpty()) {
                c.lock ? bus.emitLock() : bus.emitPrepareForSleep(true);
                QTest::qWait(20);
            }
            return !heard.isEmpty();
        }));
        // Each case has a new window, whose status is -1 until something sets it, so -1 here means
        // that the notice changed nothing.
        EXPECT_EQ(window->layoutStatus(),
                  c.connectedPage ? codeOf(LayoutStatus::STATUS_DISCONNECTED) : -1);
        window.reset();
    }
}
