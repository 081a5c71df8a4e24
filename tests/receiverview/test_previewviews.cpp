// The TV-mirror viewer: its loading statuses and reconnects, the toolbar and
// keyboard choices at a start, mouse input while touch is or is not allowed,
// the geometry of the free window, embedding and full screen, the bars and
// the texts. The hub is the test hub on loopback; the worker talks to a
// loopback address where nothing listens (its thread ends at once and keeps
// what is queued, so the queue shows what the view sent) or to the fake text
// channel.

#include "receiverview/desktop_preview_v2.h"

#include "core/screenmetrics.h"
#include "discovery/mylineedit.h"
#include "receiverview/desktop_eventhelper.h"
#include "receiverview/desktop_preview_controlbar.h"
#include "receiverview/desktop_preview_statusbar.h"
#include "receiverview/desktop_preview_toolbar.h"
#include "receiverview/previewdrawwidget.h"
#include "tests/receiverview/returnhubtesthelpers.h"
#include "tests/support/faketextchannelreceiver.h"
#include "tests/support/lookuprecorder.h"
#include "uikit/dialogpublic.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// A start with kLocal as the local address has a receiver that differs from this PC. Passing
// kSilentReceiver as the local address too makes the two equal, which the view treats as mirroring
// itself.
const QString kSilentReceiver = QStringLiteral("127.0.0.194");
const QString kLocal = QStringLiteral("127.0.0.1");

// The start command in the form the settings ask for.
QByteArray startCommand()
{
    desktop_eventhelper helper(QStringLiteral("127.0.0.194"));
    helper.sendStartTvMirror();
    // value(0) gives an empty array when nothing was queued, where first() would not be allowed.
    return helper.queuedMessages().value(0);
}

// qWait() runs the event loop, so timers and queued signals go on while waiting. The condition is
// tested once more at the end, so one that came true during the last wait still counts.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs) {
        QTest::qWait(10);
    }
    return condition();
}

// Accepts a null dialog, since a view that has shown no message may have none. Both the dialog and
// the label with exactly this text must be visible.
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

// Fixes the screen at 1920 by 1080, because window positions and touch coordinates in the tests
// are exact pixels. kStart is built with the fixture object, before SetUp runs.
class PreviewViewV2 : public ::testing::Test
{
protected:
    const QByteArray kStart = startCommand();
    void SetUp() override
    {
        ASSERT_TRUE(testHub());
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        // The throttle is shared by the whole process; a fresh one keeps touch moves of an earlier
        // test from affecting this one.
        desktop_eventhelper::touchMoveThrottle() = ReceiverTextCommand::TouchMoveThrottle();
    }
    void TearDown() override { ScreenMetrics::clearOverride(); }

    // Starts a free view and waits for its worker to give up connecting.
    static void start(desktop_preview_v2 &view, const QString &localIp = kLocal,
                      bool isWindows = false, bool noToolbar = false)
    {
        // Every start through this helper sets the pause to 1 ms, so a test that needs a longer
        // pause must set it after the call.
        view.setReconnectPauseMs(1);
        view.startPreview(kSilentReceiver, localIp, isWindows, noToolbar);
        settle(view);
    }
    static void settle(desktop_preview_v2 &view)
    {
        // A failed ASSERT leaves only this function, not the test that called it. The null check
        // has to come first because the wait below dereferences the worker.
        ASSERT_TRUE(view.eventHelper());
        ASSERT_TRUE(waitFor([&] { return !view.eventHelper()->isThreadRunning(); }, 5000));
    }
    // What the view queued after its start command. The worker may give up
    // connecting and discard its queue before or after the view queues the
    // start command (both happen inside startPreview), so that one command
    // is not looked at here; what comes after the settle always stays.
    QList<QByteArray> sent(desktop_preview_v2 &view) const
    {
        // This is a local copy, so taking the start command off it leaves the worker's own queue
        // as it was.
        QList<QByteArray> messages = view.eventHelper()->queuedMessages();
        if (!messages.isEmpty() && messages.first() == kStart) {
            messages.removeFirst();
        }
        return messages;
    }
};

// Status 0 is a time-out. The first two each replace the worker after a pause; the third stops the
// preview and emits the signal. Each worker but the last gets a marker key, so an empty queue
// afterwards proves that a new worker came and not the old one again.
TEST_F(PreviewViewV2, TwoReconnectsThenTheThirdTimeOutStops)
{
    desktop_preview_v2 view;
    QSignalSpy gaveUp(&view, &desktop_preview_v2::previewStopByTimeoutSignal);
    start(view);
    view.eventHelper()->sendKeyEvent(4); // marks the first worker's queue
    ASSERT_EQ(sent(view), (QList<QByteArray>{"KEYEVENT\r\n4\r\n"}));

    // The pause is a timer: the time-out returns at once, the old worker
    // gone, and the new one comes when the pause is over.
    view.setReconnectPauseMs(300);
    // The clock starts before the time-out, so it covers the whole pause. The bound of 250 ms for
    // a 300 ms pause leaves room for a timer that fires a little early.
    QElapsedTimer clock;
    clock.start();
    view.SLOT_VideoLoadingStatus(0);
    EXPECT_EQ(view.reconnectCount(), 1);
    EXPECT_FALSE(view.eventHelper());
    EXPECT_TRUE(view.reconnectTimer()->isActive());
    ASSERT_TRUE(waitFor([&] { return view.eventHelper() != nullptr; }, 5000));
    EXPECT_GE(clock.elapsed(), 250);
    settle(view);
    EXPECT_EQ(sent(view), QList<QByteArray>{}) << "a new worker with a fresh start";
    // Marks the second worker in the same way, for the check after the next reconnect.
    view.eventHelper()->sendKeyEvent(3);

    view.SLOT_VideoLoadingStatus(2); // a picture does not reset the count
    EXPECT_TRUE(view.loadingLabel()->isHidden());
    view.SLOT_VideoLoadingStatus(0);
    EXPECT_EQ(view.reconnectCount(), 2);
    ASSERT_TRUE(waitFor([&] { return view.eventHelper() != nullptr; }, 5000));
    settle(view);
    EXPECT_EQ(sent(view), QList<QByteArray>{});
    EXPECT_TRUE(view.isPreviewing());
    EXPECT_EQ(gaveUp.count(), 0);

    // The count reaches 3 and no worker follows, so the signal that was still at 0 above must now
    // have come exactly once.
    view.SLOT_VideoLoadingStatus(0);
    EXPECT_EQ(view.reconnectCount(), 3);
    EXPECT_FALSE(view.isPreviewing());
    EXPECT_FALSE(view.eventHelper());
    EXPECT_EQ(gaveUp.count(), 1) << "the view says it gave up";
}

// A stop, or a new start, while a reconnect waits for its pause: the pause
// ends with nothing started (a stopped view stays stopped, a new start keeps
// its one worker).
TEST_F(PreviewViewV2, AStopOrStartDuringThePauseIsNotUndoneByIt)
{
    desktop_preview_v2 view;
    start(view);
    view.setReconnectPauseMs(100);
    view.SLOT_VideoLoadingStatus(0);
    ASSERT_TRUE(view.reconnectTimer()->isActive());
    view.stopPreview();
    EXPECT_FALSE(view.reconnectTimer()->isActive());
    // Waits well past the 100 ms pause with events running, so a reconnect that had survived the
    // stop would show up here.
    QTest::qWait(250);
    EXPECT_FALSE(view.eventHelper());
    EXPECT_FALSE(view.isPreviewing());

    start(view);
    // Set again because start() has just put the pause back to 1 ms, which could run out before
    // the new start below.
    view.setReconnectPauseMs(100);
    view.SLOT_VideoLoadingStatus(0);
    ASSERT_FALSE(view.eventHelper());
    // Called directly, not through start(), so that the 100 ms pause is kept while the new start
    // overtakes the waiting reconnect.
    view.startPreview(kSilentReceiver, kLocal, false, false);
    desktop_eventhelper *worker = view.eventHelper();
    ASSERT_TRUE(worker);
    QTest::qWait(250);
    // Comparing pointers shows that the worker was not replaced; checking for non-null alone would
    // miss a second one.
    EXPECT_EQ(view.eventHelper(), worker) << "the pause made a second worker";
    EXPECT_EQ(view.reconnectCount(), 0);
    view.stopPreview();
}

// Two cases where a time-out leaves the worker alone. A hidden view still counts the time-out,
// whereas a cleared preview flag stops even the counting; in both the worker stays.
TEST_F(PreviewViewV2, TimeOutsWhileHiddenOrWithTheFlagClearedDoNotReconnect)
{
    desktop_preview_v2 view;
    start(view);
    view.hide();
    view.SLOT_VideoLoadingStatus(0);
    EXPECT_EQ(view.reconnectCount(), 1) << "counted";
    desktop_eventhelper *worker = view.eventHelper();
    view.eventHelper()->sendKeyEvent(4);
    // The marker key goes into the queue after the time-out and is found there alone, so the view
    // still has a worker that takes commands.
    EXPECT_EQ(sent(view), (QList<QByteArray>{"KEYEVENT\r\n4\r\n"})) << "same worker";

    start(view); // a new start resets the count and sets the flag again
    EXPECT_EQ(view.reconnectCount(), 0);
    EXPECT_EQ(view.eventHelper(), worker) << "an existing worker is reused";
    view.setPreviewFlag(false);
    // Status 1 shows the loading label and status 0 hides it again, even while the cleared flag
    // prevents the reconnect.
    view.SLOT_VideoLoadingStatus(1);
    EXPECT_FALSE(view.loadingLabel()->isHidden());
    view.SLOT_VideoLoadingStatus(0);
    EXPECT_TRUE(view.loadingLabel()->isHidden());
    EXPECT_EQ(view.reconnectCount(), 0);
    EXPECT_TRUE(view.isPreviewing());
    // 9 is a status the view has no action for; it must not end the preview.
    view.SLOT_VideoLoadingStatus(9);
    EXPECT_TRUE(view.isPreviewing());
    view.stopPreview();
}

TEST_F(PreviewViewV2, TheReceiverEndingTheStreamStopsTheViewWithTheStopCommand)
{
    FakeTextChannelReceiver fake(QHostAddress(QStringLiteral("127.0.0.193")));
    fake.setLineCount("TVMirrorStart", 1);
    fake.setLineCount("TVMirrorStop", 1);
    ASSERT_TRUE(fake.start()) << fake.errorString().toStdString();
    desktop_preview_v2 view;
    QSignalSpy byServer(&view, &desktop_preview_v2::previewStopByServerSignal);
    view.startPreview(QStringLiteral("127.0.0.193"), kLocal, false, false);
    // The start command has to arrive before the stream is ended, so that start and stop are read
    // from the same connection and in this order.
    ASSERT_TRUE(waitFor([&] { return fake.receivedBytes(1) == kStart; }, 5000))
        << fake.receivedBytes(1).toStdString();
    // Status 4 means the receiver ended the stream: the view stops at once, without the reconnects
    // a time-out would get, and reports it through a signal of its own.
    view.SLOT_VideoLoadingStatus(4);
    EXPECT_EQ(byServer.count(), 1);
    EXPECT_FALSE(view.isPreviewing());
    EXPECT_FALSE(view.eventHelper());
    // Waiting for the connection to close ensures that the last bytes have arrived before they are
    // compared.
    EXPECT_TRUE(waitFor([&] { return fake.closedConnectionCount() == 1; }, 5000));
    EXPECT_EQ(fake.receivedBytes(1), kStart + "TVMirrorStop\r\n0\r\n");
}

// Covers the last two arguments of startPreview: a Windows receiver loses only the Back button,
// while noToolbar removes the toolbar and its handle. The key catcher is hidden in the second
// start because receiver and local address are equal.
TEST_F(PreviewViewV2, ToolbarAndKeyboardFollowTheStart)
{
    desktop_preview_v2 view;
    start(view, kLocal, true, false);
    QPushButton *back = view.toolbar()->findChild<QPushButton *>(QStringLiteral("btnBack"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isHidden()) << "a Windows receiver has no Back";
    EXPECT_TRUE(view.toolbarHandle()->isVisible());
    EXPECT_TRUE(view.keyCatcher()->isVisible());
    // Text set in the catcher is sent as one CONTENT command and the field is emptied straight
    // away, so the next input does not repeat it.
    view.keyCatcher()->setText(QStringLiteral("ab"));
    EXPECT_TRUE(view.keyCatcher()->text().isEmpty());
    QTest::keyClick(view.keyCatcher(), Qt::Key_Return);
    // The list stands in its own parentheses because the macro would otherwise split it at its
    // commas.
    EXPECT_EQ(sent(view),
              (QList<QByteArray>{"CONTENT\r\n1\r\n2 ab\r\n\r\n", "KEYEVENT\r\n66\r\n\r\n"}));
    view.stopPreview();

    start(view, kSilentReceiver, false, true);
    EXPECT_FALSE(view.toolbarHandle()->isVisible());
    EXPECT_FALSE(view.toolbar()->isVisible());
    EXPECT_FALSE(view.keyCatcher()->isVisible()) << "the receiver is this PC";
    // The keys go to the view itself, as the catcher is hidden, and must not reach the queue
    // either.
    QTest::keyClicks(&view, QStringLiteral("ab"));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(sent(view), QList<QByteArray>{});
    view.stopPreview();
}

TEST_F(PreviewViewV2, MouseAndMenuCodesOnlyWhileTouchIsAllowed)
{
    desktop_preview_v2 view;
    start(view);
    // The queue shows {640,360}, the middle of a 1280 by 720 area, not window pixels. In a free
    // window of 960 by 540 the point clicked is (480,270), scaled by 4/3.
    const QPoint middle(view.width() / 2, view.height() / 2);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, middle);
    // A left click queues code 0 on press and 1 on release. A right click also begins with code 0,
    // but its second command is the long press, so no code 1 follows.
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, middle);
    EXPECT_EQ(sent(view),
              (QList<QByteArray>{"MIRRORTOUCHEVENT\r\n0\r\n{640,360}\r\n",
                                 "MIRRORTOUCHEVENT\r\n1\r\n{640,360}\r\n",
                                 "MIRRORTOUCHEVENT\r\n0\r\n{640,360}\r\n",
                                 "SWICHEVENT\r\n1\r\n\r\nTOUCHLOGNPRESS\r\n{640,360}\r\n"}));

    view.stopPreview();
    // Stopping and starting gives a new worker, so the four commands above are not in the queue
    // checked below.
    start(view);
    view.setTouchEnable(false);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, middle);
    const QString refusal = QStringLiteral("Server has disabled this feature!");
    view.setPreviewFlag(false);
    view.onMenuClicked(1);
    EXPECT_FALSE(dialogShows(view.messageDialog(), refusal)) << "silent without the flag";
    view.setPreviewFlag(true);
    for (int hint : {1, 2, 8, 32}) {
        // The dialog is hidden before each code, so every one of them has to bring up the refusal
        // itself and cannot pass on the message left by the one before.
        if (view.messageDialog()) {
            view.messageDialog()->hide();
        }
        view.onMenuClicked(hint);
        EXPECT_TRUE(dialogShows(view.messageDialog(), refusal)) << hint;
    }
    EXPECT_FALSE(view.drawLayer()->isVisible());
    EXPECT_EQ(sent(view), QList<QByteArray>{});

    view.setTouchEnable(true);
    // With touch allowed, code 8 shows the drawing layer and queues DRAW 1, code 16 queues DRAW 0,
    // and code 2 is a plain key event with key 3.
    view.onMenuClicked(8);
    EXPECT_TRUE(view.drawLayer()->isVisible());
    view.onMenuClicked(16);
    view.onMenuClicked(2);
    EXPECT_EQ(sent(view),
              (QList<QByteArray>{"DRAW\r\n1\r\n\r\n", "DRAW\r\n0\r\n\r\n", "KEYEVENT\r\n3\r\n"}));
    view.stopPreview();
}

// With the English catalogue, the view shows every text in its English form,
// the refusal too, which the view looks up in its own translation context.
TEST_F(PreviewViewV2, TextsComeFromTheEnglishCatalogue)
{
    const QString catalogue = QStringLiteral(":/lang/en.qm");
    QTranslator english;
    ASSERT_TRUE(english.load(catalogue));
    QCoreApplication::installTranslator(&english);
    {
        // The recorder comes before the view, so texts looked up while the view is being built are
        // recorded too. The inner block destroys the view and then the recorder before the
        // translator is removed.
        LookupRecorder recorder;
        desktop_preview_v2 view;
        start(view);
        auto *stop = view.controlBar()->findChild<QLabel *>(QStringLiteral("label_2"));
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
        view.setTouchEnable(false);
        view.setPreviewFlag(true);
        view.onMenuClicked(1);
        EXPECT_TRUE(
            dialogShows(view.messageDialog(), QStringLiteral("Server has disabled this feature!")));
        // The refusal reads the same without a catalogue, so the dialog check alone would not show
        // that it was translated. This check requires the lookup, with the view's class name as
        // context.
        EXPECT_TRUE(
            recorder.wasLookedUp("desktop_preview_v2", "Server has disabled this feature!"));
        // Compares every recorded lookup with the catalogue, so a text added to the view without
        // an English entry fails here and is printed by name.
        const QStringList missing = recorder.missingFrom(catalogue);
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
        view.stopPreview();
    }
    QCoreApplication::removeTranslator(&english);
}

// One row of the geometry test: the screen to pretend, the rotation to set, and the exact window
// expected from them.
struct GeometryCase {
    const char *name;
    QRect screen;
    int rotation;
    QRect window;
};

// Sets no screen in SetUp, as each case brings its own, but still clears the override so it does
// not leak into other tests.
class PreviewViewV2Geometry : public ::testing::TestWithParam<GeometryCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(testHub()); }
    void TearDown() override { ScreenMetrics::clearOverride(); }
};

TEST_P(PreviewViewV2Geometry, FreeWindowFollowsThePrimaryScreenAndTheRotation)
{
    ScreenMetrics::setOverride(GetParam().screen);
    desktop_preview_v2 view;
    view.setRotation(GetParam().rotation);
    view.showNormalWindow();
    EXPECT_EQ(view.geometry(), GetParam().window);
    // A rotation of 90 means an upright window, which offers neither the full-screen button nor
    // the maximise button. The minimise button is there in both forms.
    const bool upright = GetParam().rotation == 90;
    EXPECT_EQ(view.fullScreenButton()->isHidden(), upright);
    EXPECT_EQ(bool(view.windowFlags() & Qt::WindowMaximizeButtonHint), !upright);
    EXPECT_TRUE(view.windowFlags() & Qt::WindowMinimizeButtonHint);
}

// The windows are centred, with halves cut off: for 2560 by 1440, (2560 - 1706) / 2 is 427 and
// (1440 - 959) / 2 is 240. The upright one leaves 50 pixels above and below, so it is 980 high,
// and 980 * 9 / 16 gives the width of 551.
INSTANTIATE_TEST_SUITE_P(
    Screens, PreviewViewV2Geometry,
    ::testing::Values(GeometryCase{"FullHd", {0, 0, 1920, 1080}, 0, {480, 270, 960, 540}},
                      GeometryCase{"Wide2560", {0, 0, 2560, 1440}, 0, {427, 240, 1706, 959}},
                      GeometryCase{"Upright", {0, 0, 1920, 1080}, 90, {684, 50, 551, 980}}),
    [](const ::testing::TestParamInfo<GeometryCase> &info) {
        // The name becomes part of the test's name, so it must be unique and made of letters and
        // digits only.
        return std::string(info.param.name);
    });

TEST_F(PreviewViewV2, EmbedsInItsPageAndComesBackFromFullScreen)
{
    QWidget mainWindow;
    QWidget *page = new QWidget(&mainWindow);
    page->resize(640, 438);
    // The view belongs to its page, and the page to the main window on the stack, so nothing is
    // deleted by hand.
    auto *view = new desktop_preview_v2(page);
    view->setMainWindow(&mainWindow);
    EXPECT_TRUE(view->isEmbedded());
    EXPECT_EQ(view->container(), page);
    EXPECT_EQ(view->minimumSize(), QSize(320, 180));
    EXPECT_TRUE(view->fullScreenButton()->isHidden());
    EXPECT_TRUE(view->toolbarHandle()->isHidden());

    QSignalSpy restored(view, &desktop_preview_v2::restoreToMirrorPreview);
    view->toggleFullscreen();
    EXPECT_TRUE(view->isFullScreenMode());
    EXPECT_FALSE(view->isEmbedded());
    // In full screen the view has no parent and is a window of its own. Restoring it gives it back
    // to the page, which then owns it again.
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_TRUE(view->controlBar()->isVisible());
    EXPECT_TRUE(view->statusBar()->isVisible());
    // Code 64 leaves full screen. The signal, the parent and the page's size are all checked,
    // since the view must fit its page again and not keep the screen's size.
    view->onMenuClicked(64);
    EXPECT_EQ(restored.count(), 1);
    EXPECT_FALSE(view->isFullScreenMode());
    EXPECT_TRUE(view->isEmbedded());
    EXPECT_EQ(view->parentWidget(), page);
    EXPECT_EQ(view->size(), page->size());
    EXPECT_FALSE(view->controlBar()->isVisible());
}

// To be embedded, a view needs both a main window and a page between itself and that window. Each
// of the three views lacks one part: no parent at all, the main window itself as parent, or no
// main window.
TEST_F(PreviewViewV2, AViewWithoutAContainerOrMainWindowIsNotEmbedded)
{
    QWidget mainWindow;
    desktop_preview_v2 free;
    free.setMainWindow(&mainWindow);
    EXPECT_FALSE(free.isEmbedded());
    auto *child = new desktop_preview_v2(&mainWindow);
    child->setMainWindow(&mainWindow); // its parent is the main window itself
    EXPECT_FALSE(child->isEmbedded());
    auto *orphan = new desktop_preview_v2(new QWidget(&mainWindow));
    orphan->setMainWindow(nullptr);
    EXPECT_FALSE(orphan->isEmbedded());
}

TEST_F(PreviewViewV2, StopCodeLeavesFullScreenThenStopsThenReports)
{
    QWidget mainWindow;
    auto *view = new desktop_preview_v2(new QWidget(&mainWindow));
    view->setMainWindow(&mainWindow);
    mainWindow.show();
    view->startPreview(kSilentReceiver, kLocal, false, false);
    settle(*view);
    EXPECT_TRUE(view->isPreviewing());
    EXPECT_EQ(view->receiverAddress(), kSilentReceiver);
    view->toggleFullscreen();
    ASSERT_TRUE(view->isFullScreenMode());

    int reports = 0;
    // The lambda runs inside onMenuClicked, as soon as the signal is emitted, so its checks see
    // the state at that moment. Full screen must be left, the preview stopped and the worker gone
    // before the report goes out, not just by the time the call returns.
    QObject::connect(view, &desktop_preview_v2::stopAndBackToConnected, [&] {
        ++reports;
        EXPECT_FALSE(view->isFullScreenMode());
        EXPECT_TRUE(view->isEmbedded());
        EXPECT_FALSE(view->isPreviewing());
        EXPECT_FALSE(view->eventHelper());
    });
    view->onMenuClicked(128);
    EXPECT_EQ(reports, 1);
    // After the stop there is no worker to take the key; the code must be ignored without a crash
    // or a second report.
    view->onMenuClicked(1); // no worker: dropped
    EXPECT_EQ(reports, 1);
}

TEST_F(PreviewViewV2, BarsShowOnAClickAndHideLater)
{
    desktop_preview_v2 view;
    view.show();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(view.controlBar()->isVisible());
    EXPECT_TRUE(view.statusBar()->isVisible());
    EXPECT_TRUE(view.barHideTimer()->isActive());
    EXPECT_EQ(view.barHideTimer()->interval(), 3000);
    // The limit of 10 seconds is well above the 3-second interval, so a slow machine does not fail
    // the test.
    EXPECT_TRUE(waitFor([&] { return !view.controlBar()->isVisible(); }, 10000));
    EXPECT_FALSE(view.statusBar()->isVisible());
    // The bars sit bottom centre and top left, scaled by the screen.
    EXPECT_EQ(view.controlBar()->size(), QSize(168, 102));
    // In the 960 by 540 window this is (396, 414): centred across, and 24 pixels above the bottom
    // edge.
    EXPECT_EQ(view.controlBar()->pos(), QPoint((960 - 168) / 2, 540 - 102 - 24));
    EXPECT_EQ(view.statusBar()->pos(), QPoint(24, 24));
}

TEST_F(PreviewViewV2, FrameReportsTextsAndTheCamera)
{
    desktop_preview_v2 view;
    QSignalSpy frames(&view, &desktop_preview_v2::frameInfoChanged);
    view.refreshFrameInfo();
    EXPECT_EQ(frames.count(), 0) << "no frame known yet";
    view.onFrameInfoChanged(1080, 1920, true);
    view.refreshFrameInfo();
    // One signal comes from the change itself and one from the refresh, which repeats the last
    // known values; the checks below look at the repeated one.
    ASSERT_EQ(frames.count(), 2);
    EXPECT_EQ(frames.at(1).at(0).toInt(), 1080);
    EXPECT_EQ(frames.at(1).at(1).toInt(), 1920);
    EXPECT_TRUE(frames.at(1).at(2).toBool());

    // Minutes do not roll over into hours: 3725 seconds are 62 * 60 + 5, shown as 62:05. Both
    // parts are padded to two digits.
    view.setElapsedTime(3725);
    EXPECT_EQ(view.elapsedTime(), QStringLiteral("62:05"));
    view.setElapsedTime(7);
    EXPECT_EQ(view.elapsedTime(), QStringLiteral("00:07"));
    view.setStatusTitle(QStringLiteral("Hall"));
    EXPECT_EQ(view.statusTitle(), QStringLiteral("Mirroring - Hall"));

    // No virtual camera on this machine: opening the camera path fails.
    EXPECT_FALSE(view.setCameraReady(QStringLiteral("127.0.0.194"), true));
    // Switching the camera off succeeds even though it was never opened, and needs no address.
    EXPECT_TRUE(view.setCameraReady(QString(), false));
    EXPECT_FALSE(view.isCameraReady());
}

TEST_F(PreviewViewV2, PortraitFramesMakeTheFreeWindowUpright)
{
    desktop_preview_v2 view;
    view.show();
    view.onFrameOrientationChanged(true);
    // The same window as the upright case of the geometry test, but reached through the
    // orientation of the frames instead of setRotation().
    EXPECT_EQ(view.geometry(), QRect(684, 50, 551, 980));
    EXPECT_TRUE(view.fullScreenButton()->isHidden());
    EXPECT_FALSE(view.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Qt hides a widget when its window flags change, so the view has to show itself again after
    // switching the maximise button.
    EXPECT_TRUE(view.isVisible());
    view.onFrameOrientationChanged(false);
    EXPECT_EQ(view.geometry(), QRect(480, 270, 960, 540));
    EXPECT_TRUE(view.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(PreviewViewV2, TakesTheProcessWideTitleAndIconWhenSet)
{
    // With the global title empty, a view falls back to its built-in one. The temporary view is
    // gone again before the globals are set.
    EXPECT_EQ(desktop_preview_v2().windowTitle(), QStringLiteral("Ovela"));
    tvMirrorTitle = QStringLiteral("Hall mirror");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(icon.save(folder.filePath(QStringLiteral("icon.png"))));
    tvMirrorIconPath = folder.filePath(QStringLiteral("icon.png"));
    desktop_preview_v2 view;
    // Cleared right after the view is built, so later tests get the defaults; the checks below
    // thus also show that the view took title and icon in its constructor.
    tvMirrorTitle.clear();
    tvMirrorIconPath.clear();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Hall mirror"));
    EXPECT_FALSE(view.windowIcon().isNull());
}

} // namespace
