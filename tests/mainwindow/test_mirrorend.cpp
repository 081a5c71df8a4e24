// How a TV mirror ends and how the person stops it, on the whole window in
// the program's own order: built, shown where the program shows it, the
// address typed, the TV-mirror card and Stop Mirroring pressed. The X server
// is private and has no window manager, so every window lies where the
// program put it and a click lands on whatever is mapped on top there.

#include "tests/mainwindow/castingfixture.h"
#include "tests/mainwindow/screenpicture.h"

#include "core/screenmetrics.h"
#include "core/startupservices.h"
#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_v2.h"
#include "receiverview/videopreview.h"
#include "receiverview/videopreviewimpl.h"
#include "receiverview/videopreviewserver.h"
#include "tests/support/fakeaudioreceiver.h"
#include "tests/support/keyboardwalk.h"
#include "tests/support/xtestclient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpSocket>
#include <QTest>

#include <plist/plist.h>

#include <functional>
#include <string>

#include <X11/keysym.h>

namespace
{

// The body of a receiver's TEARDOWN that ends its mirror: {"streams":
// [{"type": 119}]} as a binary property list.
QByteArray teardownOfTheMirror()
{
    plist_t root = plist_new_dict();
    plist_t streams = plist_new_array();
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, "type", plist_new_uint(119));
    plist_array_append_item(streams, stream);
    plist_dict_set_item(root, "streams", streams);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    const QByteArray body(bytes, int(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return body;
}

// Requests that were on their way when the view stopped, taken until the
// picture port has been quiet for `quietMs` (a view that keeps asking is
// caught by what follows, so the taking is bounded).
void takeUntilQuiet(FakeAudioReceiver &pictures, int quietMs)
{
    for (int i = 0; i < 20 && !pictures.receive(1, quietMs).empty(); ++i) {
    }
}

// True once `view` has held its place and size for `quietMs`: its
// placements (the second comes 100 ms after its start, or after it leaves
// full screen) are done.
bool heldStill(const QWidget *view, int quietMs)
{
    QRect last = view->frameGeometry();
    QElapsedTimer still;
    still.start();
    return waitUntil(
        [&] {
            if (view->frameGeometry() != last) {
                last = view->frameGeometry();
                still.restart();
            }
            return still.elapsed() >= quietMs;
        },
        5000);
}

// A left click through the X server at the centre of `widget`: it lands on
// whatever is mapped on top there, as a person's does.
bool clickOnScreen(const QWidget *widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    XTestClient pointer;
    if (!pointer.isOpen()) {
        ADD_FAILURE() << "no pointer on the X server";
        return false;
    }
    pointer.moveTo(centre.x(), centre.y());
    pointer.click(1);
    return true;
}

// One suite name per screen, so that ctest keeps the programs' cases apart.
#ifndef KIVRUN_MIRROR_END_SUITE
#define KIVRUN_MIRROR_END_SUITE MirrorEndTest
#endif

class KIVRUN_MIRROR_END_SUITE : public XcbCastingFixture
{
protected:
    // The screen the program reads is the private server's own, not the
    // test PC's 1920x1080: a full-screen view sized to a larger screen than
    // the one shown puts its own controls out of a person's reach.
    void SetUp() override
    {
        XcbCastingFixture::SetUp();
        ScreenMetrics::setOverride(QGuiApplication::primaryScreen()->geometry());
    }
    // As the program's main does it: built, placed, shown.
    void launch()
    {
        window = std::make_unique<OvelaClientMain>();
        window->move(
            startWindowPosition(QGuiApplication::primaryScreen()->geometry(), window->size()));
        window->show();
        ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    }
    // Connected over the moderator channel, TV mirror allowed with touch.
    void connectWithMirror(bool previewV2)
    {
        ASSERT_TRUE(startMirrorReceiver(previewV2));
        launch();
        auto *field = page()->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"));
        ASSERT_NE(field, nullptr);
        window->activateWindow();
        field->setFocus();
        ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
        QTest::keyClicks(field, receiver.ip());
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] {
            return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED) &&
                   page() == form().page_connected;
        }));
        ASSERT_TRUE(
            waitUntil([this] { return window->receiverState().mirrorMode == MirrorMode::Touch; }));
    }
    template <typename T = QWidget> T *named(const char *name)
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    // A left click in the middle of a shown widget of the window.
    bool click(const char *name)
    {
        QWidget *widget = named(name);
        if (!widget || !widget->isVisible()) {
            ADD_FAILURE() << name << " is not shown";
            return false;
        }
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        return true;
    }
    int textCommands(const QByteArray &command)
    {
        int count = 0;
        for (const FakeTextRequest &request : receiver.textChannel().requests()) {
            count += request.command == command ? 1 : 0;
        }
        return count;
    }
    void snapshot(const char *name)
    {
        saveScreenPicture(QStringLiteral("mirrorend_%1_%2")
                              .arg(QLatin1String(name), QLatin1String(KIVRUN_SCREEN_NAME)));
    }
    static QRect globalRect(const QWidget *widget)
    {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
    // The still-picture view runs and Full Screen is pressed: the running
    // view goes full screen, and no other view comes up. `stop` then ends
    // the mirror as a person or the receiver does: no window stays full
    // screen and no further picture is asked for.
    void fullScreenThenStop(const std::function<void(desktop_preview *)> &stop)
    {
        FakeAudioReceiver pictures;
        ASSERT_TRUE(pictures.bind(QString::fromLatin1(kReceiverIp), 48689));
        connectWithMirror(false);
        ASSERT_TRUE(click("widget_17"));
        auto *still = dynamic_cast<desktop_preview *>(window->previewControl());
        ASSERT_NE(still, nullptr);
        ASSERT_TRUE(waitUntil([&] { return still->isVisible(); }));
        ASSERT_FALSE(pictures.receive(1, 3000).empty()) << "the view asked for no picture";

        // Full Screen lies clear of the view: the real pointer presses it.
        ASSERT_TRUE(heldStill(still, 300));
        QWidget *fullScreen = named("actionFullScreenButton_2");
        ASSERT_FALSE(still->frameGeometry().intersects(globalRect(fullScreen)));
        ASSERT_TRUE(clickOnScreen(fullScreen));
        ASSERT_TRUE(waitUntil([&] { return still->isFullScreen(); }));
        EXPECT_EQ(fullScreenWindows(), QList<QWidget *>{still});
        // The whole screen, also where no window manager makes it so.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_TRUE(waitUntil([&] { return still->frameGeometry().contains(screen); }))
            << still->frameGeometry().width() << "x" << still->frameGeometry().height() << "+"
            << still->frameGeometry().x() << "+" << still->frameGeometry().y();
        snapshot("still_view_full_screen");

        stop(still);
        ASSERT_TRUE(waitUntil([&] { return !still->isPreviewing(); }, 5000));
        EXPECT_TRUE(waitUntil([&] { return fullScreenWindows().isEmpty(); }))
            << fullScreenWindows().size() << " window(s) still full screen";
        takeUntilQuiet(pictures, 300);
        EXPECT_TRUE(pictures.receive(1, 1500).empty()) << "pictures are still asked for";
        snapshot("still_view_full_screen_stopped");
    }
    static QList<QWidget *> fullScreenWindows()
    {
        QList<QWidget *> found;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->isFullScreen()) {
                found << top;
            }
        }
        return found;
    }
    // The TV-mirror card opens the still-picture view: it lies clear of the
    // window's controls, and Stop Mirroring, clicked at its centre through
    // the X server, stops the mirror.
    void openStillViewAndStopItWithAClick(const char *picture)
    {
        ASSERT_TRUE(click("widget_17"));
        ASSERT_EQ(page(), form().page_mirror_preview);
        auto *still = dynamic_cast<desktop_preview *>(window->previewControl());
        ASSERT_NE(still, nullptr);
        ASSERT_TRUE(waitUntil([&] { return still->isVisible(); }));
        ASSERT_TRUE(heldStill(still, 300));
        snapshot((std::string(picture) + "_open").c_str());

        const QRect view = still->frameGeometry();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(view));
        for (const char *control :
             {"actionStopSharingButton_2", "actionFullScreenButton_2", "btn_close", "btn_min"}) {
            QWidget *widget = named(control);
            ASSERT_NE(widget, nullptr) << control;
            EXPECT_FALSE(view.intersects(globalRect(widget))) << control << " lies under the view";
        }

        ASSERT_TRUE(clickOnScreen(named("actionStopSharingButton_2")));
        ASSERT_TRUE(waitUntil([&] { return !still->isPreviewing(); }, 5000))
            << "the click did not reach Stop Mirroring";
        EXPECT_EQ(page(), form().page_connected);
        EXPECT_FALSE(still->isVisible());
        EXPECT_FALSE(window->tvMirrorTimer().isActive());
        snapshot((std::string(picture) + "_stopped").c_str());
    }
};

// A receiver of the newer preview that never sends its return stream: the
// view tries three times and gives up; the window leaves the mirror page,
// its clock stops and the person is told why. The GUI thread never sleeps
// between the tries: the clock keeps ticking through the pauses.
TEST_F(KIVRUN_MIRROR_END_SUITE, AMirrorThatGivesUpReturnsToTheConnectedPageWithItsMessage)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    connectWithMirror(true);
    // The loading time-out of the video view, shortened from its 10 s.
    form().widget_view_video->videoPreview()->renderPath()->setLoadingTimeoutMs(1500);

    ASSERT_TRUE(click("widget_17"));
    ASSERT_EQ(page(), form().page_mirror_preview);
    auto *view = dynamic_cast<desktop_preview_v2 *>(window->previewControl());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isPreviewing());
    EXPECT_TRUE(window->tvMirrorTimer().isActive());

    // While the view pauses between two tries, the window's event loop runs.
    ASSERT_TRUE(waitUntil([&] { return view->reconnectTimer()->isActive(); }, 5000));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    ASSERT_TRUE(waitUntil([&] { return !view->reconnectTimer()->isActive(); }, 5000));
    tick.stop();
    EXPECT_GE(ticks, 5) << "the GUI thread stood still during the pause";
    snapshot("mirror_retrying");

    ASSERT_TRUE(waitUntil([&] { return page() == form().page_connected; }, 15000));
    EXPECT_FALSE(view->isPreviewing());
    EXPECT_EQ(view->reconnectCount(), 3);
    EXPECT_EQ(shownMessage(),
              QStringLiteral("TV Mirror ended: no picture came from the Receiver."));
    EXPECT_FALSE(window->tvMirrorTimer().isActive());
    EXPECT_EQ(form().mirrorPreviewElapsedLabel->text(), QStringLiteral("00:00"));
    EXPECT_FALSE(form().actionFullScreenButton_2->isChecked());
    EXPECT_TRUE(waitUntil([&] { return textCommands("TVMirrorStop") == 1; }, 5000))
        << "the receiver was not told to stop";
    EXPECT_EQ(textCommands("TVMirrorStart"), 3);
    snapshot("mirror_gave_up");
}

// The receiver ends its return stream itself: a TEARDOWN of the mirror on
// the built-in receiver's session port, from the receiver's own address.
// The window goes back to the connected page with the receiver's reason.
TEST_F(KIVRUN_MIRROR_END_SUITE, TheReceiversStopReturnsToTheConnectedPage)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    connectWithMirror(true);
    ASSERT_TRUE(click("widget_17"));
    ASSERT_EQ(page(), form().page_mirror_preview);
    auto *view = dynamic_cast<desktop_preview_v2 *>(window->previewControl());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isPreviewing());

    // The built-in receiver listens as in a freshly started client: the
    // process's first window took its ports, and the fixture gave them back.
    giveBackBuiltInReceiverPorts();
    ASSERT_NE(VideoPreviewServer::existing(), nullptr);
    VideoPreviewServer::existing()->startService();

    QTcpSocket session;
    ASSERT_TRUE(session.bind(QHostAddress(QString::fromLatin1(kReceiverIp))));
    session.connectToHost(QHostAddress::LocalHost, 51040);
    ASSERT_TRUE(waitUntil([&] { return session.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray body = teardownOfTheMirror();
    session.write("TEARDOWN rtsp://127.0.0.1/1 RTSP/1.0\r\nCSeq: 1\r\nContent-Type: "
                  "application/x-apple-binary-plist\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(waitUntil([&] { return page() == form().page_connected; }, 5000));
    EXPECT_FALSE(view->isPreviewing());
    EXPECT_EQ(shownMessage(), QStringLiteral("Screen record of the Receiver is occupied"));
    EXPECT_FALSE(window->tvMirrorTimer().isActive());
    EXPECT_EQ(form().mirrorPreviewElapsedLabel->text(), QStringLiteral("00:00"));
    EXPECT_TRUE(waitUntil([&] { return textCommands("TVMirrorStop") == 1; }, 5000));
}

// The still-picture view is open and no window manager places windows: the
// view lies clear of the window's controls, and Stop Mirroring, clicked at
// its centre through the X server, stops the mirror.
TEST_F(KIVRUN_MIRROR_END_SUITE, StopMirroringAboveTheStillViewStopsTheMirror)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeAudioReceiver pictures; // the receiver's still-picture port
    ASSERT_TRUE(pictures.bind(QString::fromLatin1(kReceiverIp), 48689));
    connectWithMirror(false);
    openStillViewAndStopItWithAClick("still_view");
}

// The same after a cast came and went: the cast minimises the window and
// its end brings it back, and the view still lies clear of its controls.
TEST_F(KIVRUN_MIRROR_END_SUITE, AfterACastTheStillViewStaysClearOfStopMirroring)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeAudioReceiver pictures;
    ASSERT_TRUE(pictures.bind(QString::fromLatin1(kReceiverIp), 48689));
    ASSERT_TRUE(startSession());
    connectWithMirror(false);
    receiver.moderator().pushLine(R"({"castMode":1})");
    ASSERT_TRUE(waitUntil([&] { return window->receiverState().castMode == CastMode::Free; }));
    ASSERT_TRUE(castLive());
    ASSERT_TRUE(stopByBar());
    ASSERT_TRUE(
        waitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
    openStillViewAndStopItWithAClick("after_cast");
}
// Full Screen with a still-picture receiver, then the way out a person has
// while the view covers the window and its Stop Mirroring: Escape, typed on
// the X server, takes the view back to its window, and Stop Mirroring, clear
// of it again, is clicked with the real pointer.
TEST_F(KIVRUN_MIRROR_END_SUITE, StopMirroringEndsTheStillViewInFullScreen)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    fullScreenThenStop([this](desktop_preview *still) {
        KeyboardWalk keys;
        ASSERT_TRUE(keys.isOpen());
        QWidget *stop = named("actionStopSharingButton_2");
        ASSERT_TRUE(still->frameGeometry().intersects(globalRect(stop)))
            << "the full-screen view leaves Stop Mirroring uncovered";
        ASSERT_TRUE(keys.tap(XK_Escape, still));
        ASSERT_TRUE(waitUntil([&] { return !still->isFullScreen(); }))
            << "Escape did not leave full screen";
        ASSERT_TRUE(heldStill(still, 300));
        ASSERT_FALSE(still->frameGeometry().intersects(globalRect(stop)))
            << "back in its window, the view still covers Stop Mirroring";
        ASSERT_TRUE(clickOnScreen(stop));
    });
}

// The same with the view's own way out: its Full Screen button, on top of
// the full-screen view, clicked with the real pointer.
TEST_F(KIVRUN_MIRROR_END_SUITE, FullScreenTwiceThenAClickOnStopMirroringEndsTheStillView)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    fullScreenThenStop([this](desktop_preview *still) {
        auto *own = still->findChild<QPushButton *>(QStringLiteral("btn_resize"));
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(own->isVisible());
        ASSERT_TRUE(clickOnScreen(own));
        ASSERT_TRUE(waitUntil([&] { return !still->isFullScreen(); }));
        ASSERT_TRUE(heldStill(still, 300));
        QWidget *stop = named("actionStopSharingButton_2");
        ASSERT_FALSE(still->frameGeometry().intersects(globalRect(stop)));
        ASSERT_TRUE(clickOnScreen(stop));
    });
}

// The receiver ends the connection while the still view is full screen.
TEST_F(KIVRUN_MIRROR_END_SUITE, TheReceiverGoingAwayEndsTheStillViewInFullScreen)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    fullScreenThenStop([this](desktop_preview *) {
        receiver.moderator().pushLine(R"({"disconnectClient":"N"})");
        ASSERT_TRUE(waitUntil([&] { return window->messenger() == nullptr; }));
    });
}

} // namespace
