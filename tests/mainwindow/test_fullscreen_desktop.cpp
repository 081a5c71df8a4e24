// The ways out of the mirror views' full screen on a desktop whose window
// manager reparents and composites (metacity), in the program's own order:
// connected, the TV-mirror card, the window's Full Screen pressed with the
// pointer. Escape, pressed through XTest, leaves full screen in both views;
// the newer view's bars come back with a pointer move, which sends the
// receiver no touch; the still view's Full Screen button shows the way in
// until the view is full screen.

#include "receiverview/desktop_preview.h"
#include "receiverview/desktop_preview_controlbar.h"
#include "receiverview/desktop_preview_v2.h"
#include "tests/support/fakeaudioreceiver.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <X11/keysym.h>

#include "tests/mainwindow/desktopwindowfixture.h"

namespace
{

class FullScreenDesktopTest : public DesktopWindowFixture
{
protected:
    int touches()
    {
        int count = 0;
        for (const FakeTextRequest &request : receiver.textChannel().requests()) {
            count += request.command == "MIRRORTOUCHEVENT" ? 1 : 0;
        }
        return count;
    }
    void snapshot(const char *name)
    {
        saveScreenPicture(QStringLiteral("fullscreen_%1").arg(QLatin1String(name)));
    }
};

// The newer view: its bars hide after a while in full screen and a pointer
// move over the picture brings them back without a touch at the receiver;
// Escape leaves full screen and the window shows the mirror page again.
TEST_F(FullScreenDesktopTest, TheNewerViewsBarsComeBackOnAMoveAndEscapeLeaves)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(openMirrorView(true));
    auto *view = dynamic_cast<desktop_preview_v2 *>(window->previewControl());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(clickWithMouse(form().actionFullScreenButton_2));
    ASSERT_TRUE(waitUntil([&] { return view->isFullScreen() && view->isVisible(); }, 5000));
    auto *bar = view->findChild<desktop_preview_controlbar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }, 8000)) << "the bar never hid";

    const int touchesBefore = touches();
    const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
    // Two moves apart in time, so that neither is merged into the other
    // nor lands where the pointer already was.
    x.moveTo(middle.x() - 100, middle.y() - 100);
    QTest::qWait(100);
    x.moveTo(middle.x() + 37, middle.y() + 23);
    EXPECT_TRUE(waitUntil([&] { return bar->isVisible(); }, 3000))
        << "a pointer move did not bring the bar back";
    snapshot("newer_view_bar_after_a_move");
    QTest::qWait(300);
    EXPECT_EQ(touches(), touchesBefore) << "the move reached the receiver as a touch";
    // Left alone, it hides again: the resting pointer does not hold it.
    EXPECT_TRUE(waitUntil([&] { return !bar->isVisible(); }, 6000));

    x.tap(XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return !view->isFullScreen(); }, 5000))
        << "Escape did not leave full screen";
    EXPECT_TRUE(waitUntil([&] { return page() == form().page_mirror_preview; }, 5000));
    EXPECT_TRUE(view->isPreviewing());
    EXPECT_EQ(touches(), touchesBefore);
    snapshot("newer_view_after_escape");
    view->stopPreview();
}

// The still view: its Full Screen button shows the way in as it opens and
// the way out in full screen; Escape leaves full screen and the view goes
// on showing the receiver.
TEST_F(FullScreenDesktopTest, TheStillViewStartsWithTheRightPictureAndEscapeLeaves)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeAudioReceiver pictures;
    ASSERT_TRUE(pictures.bind(QString::fromLatin1(kReceiverIp), 48689));
    ASSERT_NO_FATAL_FAILURE(openMirrorView(false));
    auto *still = dynamic_cast<desktop_preview *>(window->previewControl());
    ASSERT_NE(still, nullptr);
    ASSERT_TRUE(waitUntil([&] { return still->isVisible(); }));
    auto *button = still->findChild<QPushButton *>(QStringLiteral("btn_resize"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->styleSheet().contains(QLatin1String("menu_fullscreen.png")))
        << button->styleSheet().toStdString();

    ASSERT_TRUE(clickWithMouse(form().actionFullScreenButton_2));
    ASSERT_TRUE(waitUntil([&] { return still->isFullScreen(); }, 5000));
    EXPECT_TRUE(button->styleSheet().contains(QLatin1String("menu_normal.png")))
        << button->styleSheet().toStdString();
    ASSERT_TRUE(waitUntil([&] { return still->windowHandle()->isExposed(); }));
    snapshot("still_view_full_screen");

    x.tap(XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return !still->isFullScreen(); }, 5000))
        << "Escape did not leave full screen";
    EXPECT_TRUE(still->isPreviewing());
    EXPECT_TRUE(button->styleSheet().contains(QLatin1String("menu_fullscreen.png")));
    snapshot("still_view_after_escape");
    still->stopPreview();
}

} // namespace
