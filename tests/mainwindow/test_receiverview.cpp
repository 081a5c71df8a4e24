// The main window's receiver-view side on a private X server: the embedded
// TV-mirror view's fit, the captions, the receiver's camera and the
// thumbnail of what is cast.

#include "tests/mainwindow/windowfixture.h"

#include "receiverview/desktop_preview_v2.h"
#include "session/desktop_rtsp.h"
#include "tests/support/skipunlessci.h"

#include <QDir>
#include <QGuiApplication>
#include <QWindow>

namespace
{

// The expected rectangles come from scaling the frame until it touches the 1000x600 container,
// dropping fractions and centring the rest. 1080x1920 is limited by height: 600 / 1920 x 1080 =
// 337.5, so 337 wide, and (1000 - 337) / 2 gives x = 331. 1920x1080 is limited by width: 562 high,
// with y = (600 - 562) / 2 = 19. A height of 0 has no shape to keep and yields the whole
// container.
TEST(FitFrame, KeepsTheFrameShapeInsideTheContainer)
{
    const struct {
        int width;
        int height;
        bool portrait;
        QRect target;
    } cases[] = {
        {1080, 1920, true, QRect(331, 0, 337, 600)},
        {1920, 1080, false, QRect(0, 19, 1000, 562)},
        {1920, 0, false, QRect(0, 0, 1000, 600)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OvelaClientMain::fitFrame(c.width, c.height, c.portrait, QSize(1000, 600)),
                  c.target)
            << c.width << "x" << c.height;
    }
}

class ReceiverViewTest : public WindowFixture
{
protected:
    // The disconnect stops the connection's workers (the camera monitor
    // among them) before the window goes.
    void TearDown() override
    {
        // A test that ended before build() has no window to raise the state on.
        if (window) {
            raise(LayoutStatus::STATUS_DISCONNECTED);
        }
        WindowFixture::TearDown();
    }
    // Searches the window's whole widget tree by object name; the callers use the result
    // unchecked, so the name must exist there.
    QLabel *label(const char *name)
    {
        return window->findChild<QLabel *>(QString::fromLatin1(name));
    }
};

TEST_F(ReceiverViewTest, EmbeddedViewIsFittedOnlyWhileEmbedded)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    QWidget *container = form().widget_view_video_main;
    QWidget *view = form().widget_view_video;
    container->resize(1000, 600);
    window->onFrameInfoChanged(1080, 1920, true);
    EXPECT_EQ(view->geometry(), QRect(331, 0, 337, 600));

    // A frame without a width leaves the last good rectangle in place, where fitFrame itself
    // answers a zero height with the whole container.
    window->onFrameInfoChanged(0, 1080, false);
    EXPECT_EQ(view->geometry(), QRect(331, 0, 337, 600));

    // Without a parent the view is a top-level widget. Had the next frame been applied, its
    // geometry would have become (0, 19, 1000, 562).
    view->setParent(nullptr);
    window->onFrameInfoChanged(1920, 1080, false);
    EXPECT_EQ(view->geometry(), QRect(331, 0, 337, 600));
    EXPECT_EQ(log->count(QStringLiteral("skip embedded geometry update because preview is "
                                        "detached from page_mirror_preview"),
                         LogLevel::Debug),
              1);
    // Back under the container, so that the view is destroyed with the window's widget tree again.
    view->setParent(container);
}

// No receiver: every caption names "-".
TEST_F(ReceiverViewTest, CaptionsWithoutAReceiver)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    // Two dashes, because this caption has two fields to fill and each falls back on its own.
    EXPECT_EQ(label("livePreviewSharingLabel")->text(), QStringLiteral("Sharing to - -"));
    EXPECT_EQ(label("livePreviewFooterLabel")->text(), QStringLiteral("Sharing to: -"));
    EXPECT_EQ(label("mirrorPreviewFooterLabel")->text(), QStringLiteral("Mirroring from: -"));
    EXPECT_EQ(label("approvalMessageLabel")->text(), QStringLiteral("Waiting for - to approve..."));
    EXPECT_EQ(label("livePreviewDestinationValueLabel")->text(), QStringLiteral("-"));
    EXPECT_EQ(label("livePreviewDestinationIpLabel")->text(), QStringLiteral("-"));
    EXPECT_EQ(label("mirrorPreviewFromValueLabel")->text(), QStringLiteral("-"));
    // These last two describe this side of the cast, so they hold text even with no receiver.
    EXPECT_EQ(label("livePreviewNameValueLabel")->text(), QStringLiteral("Desk"));
    EXPECT_EQ(label("livePreviewSourceValueLabel")->text(), QStringLiteral("Display"));
}

// Two presses within 50 ms open the camera path once; without a virtual
// camera the open fails and the user is told.
TEST_F(ReceiverViewTest, TwoCameraPressesOpenTheCameraOnce)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    ASSERT_TRUE(connectTyped());
    // Called back to back with no event loop in between, so the second press arrives before any
    // timer can fire. Both are logged as clicks, but only one may go on to make the camera ready.
    window->on_btn_camera_clicked();
    window->on_btn_camera_clicked();
    EXPECT_EQ(log->count(QStringLiteral("btn_camera clicked true"), LogLevel::Info), 2);
    // The log is counted only after the timer has stopped and the message has come; counted
    // earlier, the open might not have happened yet.
    ASSERT_TRUE(waitUntil([this] { return !window->cameraConnectedTimer()->isActive(); }));
    ASSERT_TRUE(waitUntil([this] { return !shownMessage().isEmpty(); }));
    EXPECT_EQ(log->count(QStringLiteral("set camera ready:true")), 1);
    EXPECT_EQ(log->count(QStringLiteral("camera open fail"), LogLevel::Error), 1);
    EXPECT_EQ(shownMessage(), QStringLiteral("camera open fail"));
}

// Receivers of product types 2, 3 and 4 get no camera monitor.
TEST_F(ReceiverViewTest, CameraMonitorOnlyForReceiversThatAllowIt)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const struct {
        const char *name;
        const char *key;
        QJsonValue value;
        bool monitor;
    } cases[] = {
        {"lite", "lite", 1, false},
        {"basic", "versionFeature", 2, false},
        {"sorvet", "flavor", QStringLiteral("sorvet"), false},
        {"other", "unrelated", 1, true},
    };
    // One window serves all four connections, so each pass has to end disconnected before the next
    // receiver starts.
    build();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeReceiver::Options options;
        options.extraInfo.insert(QString::fromLatin1(c.key), c.value);
        receiver.stop();
        ASSERT_TRUE(startReceiver(options));
        log->clear();
        ASSERT_TRUE(connectTyped());
        EXPECT_EQ(window->cameraMonitor() != nullptr, c.monitor);
        // The log line ties a missing monitor to the refusal; a null pointer alone could also mean
        // that the monitor was never reached.
        EXPECT_EQ(log->count(QStringLiteral("no allow to use camera"), LogLevel::Info),
                  c.monitor ? 0 : 1);
        raise(LayoutStatus::STATUS_DISCONNECTED);
        EXPECT_EQ(window->cameraMonitor(), nullptr);
    }
}

// A window of one colour being cast: its live picture in the thumbnail; once
// it is unmapped the thumbnail says so instead of showing a stale picture.
TEST_F(ReceiverViewTest, ThumbnailShowsTheCastWindowOrThatItIsMinimized)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        KIVRUN_SKIP_UNLESS_CI("needs an X server");
    }
    build();
    QWidget shared;
    shared.setWindowFlags(Qt::FramelessWindowHint);
    shared.setAutoFillBackground(true);
    QPalette palette = shared.palette();
    palette.setColor(QPalette::Window, QColor(200, 30, 40));
    shared.setPalette(palette);
    shared.setGeometry(100, 100, 320, 240);
    shared.show();
    ASSERT_TRUE(
        waitUntil([&] { return shared.isVisible() && shared.windowHandle()->isExposed(); }));

    // The session lives on this function's stack while the window holds a plain pointer to it.
    desktop_rtsp session("127.0.0.2", HWND(shared.winId()), false, false);
    window->setShareTarget(OvelaClientMain::ShareType::Window, HWND(shared.winId()), &session);
    form().stackedWidget->setCurrentWidget(form().page_live_preview);
    // The shared window spans x 100 to 419, so at x = 700 this one does not cover it; without
    // compositing, an X server cannot give back the covered parts of a window.
    window->move(700, 300);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); }));
    QLabel *thumbnail = window->livePreviewLabel();
    ASSERT_NE(thumbnail, nullptr);
    // An invalid colour stands for "no picture yet", which the wait below tests for with
    // isValid().
    const auto centreColour = [&]() -> QColor {
        const QPixmap picture = thumbnail->pixmap(Qt::ReturnByValue);
        if (picture.isNull()) {
            return QColor();
        }
        const QImage image = picture.toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    // The 2 s timer refreshes it too; asking directly is quicker.
    EXPECT_TRUE(waitUntil([&] {
        window->refreshSharePreviewNow();
        const QColor colour = centreColour();
        // Each channel may be off by up to 11, so red passes from 189 to 211, which leaves room
        // for scaling and colour conversion.
        return thumbnail->pixmap(Qt::ReturnByValue).width() > 200 && colour.isValid() &&
               qAbs(colour.red() - 200) < 12 && qAbs(colour.green() - 30) < 12 &&
               qAbs(colour.blue() - 40) < 12;
    })) << centreColour().name().toStdString();
    EXPECT_TRUE(thumbnail->text().isEmpty());
    // QPixmap::save does not create missing directories. The saved picture is for people to look
    // at; no check depends on it.
    QDir().mkpath(QStringLiteral(KIVRUN_PICTURE_DIR));
    window->grab().save(QStringLiteral(KIVRUN_PICTURE_DIR "/live_preview_window.png"));

    // Hiding unmaps the window but keeps its X id, so the share target still names an existing
    // window.
    shared.hide();
    EXPECT_TRUE(waitUntil([&] {
        window->refreshSharePreviewNow();
        return thumbnail->text() == QLatin1String("This app window is minimized.");
    }));
    EXPECT_TRUE(thumbnail->pixmap(Qt::ReturnByValue).isNull());
    // Drops the pointer to the session before the session goes out of scope; TearDown still raises
    // a disconnect on this window afterwards.
    window->setShareTarget(OvelaClientMain::ShareType::Screen, 0, nullptr);
}

} // namespace
