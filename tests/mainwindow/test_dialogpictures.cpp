// The casting bar and the small dialogs on a real X server. The bar's show
// asks the window manager for the above layer without taking the focus, as a
// second client listening on the root window sees; each window is grabbed
// and saved as a test artefact, and its pixels checked where only the right
// size and card give them.
//
// Its own main: a private Xvfb (1920x1080, no window manager), so the windows
// neither disturb nor see the tests on the shared display.

#include "core/screenmetrics.h"
#include "mainwindow/forms/dialogabout.h"
#include "mainwindow/forms/dialogchangename.h"
#include "mainwindow/forms/dialogtips.h"
#include "mainwindow/forms/mirrorbar.h"
#include "mainwindow/forms/widget_voice.h"
#include "tests/support/rootobserver.h"
#include "tests/support/testrunner.h"
#include "uikit/dialogpublic.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace
{

QString pictureFolder()
{
    const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR);
    QDir().mkpath(folder);
    return folder;
}

// Shows the window, waits until the server has it and saves its picture.
QImage showAndGrab(QWidget *window, const char *name)
{
    if (!window->isVisible()) {
        window->show();
    }
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 5000)) << name;
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    picture.save(pictureFolder() + QStringLiteral("/%1.png").arg(QLatin1String(name)));
    return picture;
}

// The painted card: white inside, faint shadow in the margin, nothing at the
// very corner.
void expectCard(const QImage &picture, QSize size)
{
    ASSERT_EQ(picture.size(), size);
    EXPECT_EQ(picture.pixel(12, size.height() / 2), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(size.width() - 13, size.height() - 13), qRgb(255, 255, 255));
    EXPECT_LT(qAlpha(picture.pixel(5, size.height() / 2)), 40);
    EXPECT_LT(qAlpha(picture.pixel(0, 0)), 10);
}

// The colour at a point of a child widget (its middle when `at` is null), in
// the window's own picture.
QRgb colourIn(const QImage &picture, QWidget *window, const char *child, QPoint at = QPoint())
{
    auto *widget = window->findChild<QWidget *>(QLatin1String(child));
    EXPECT_NE(widget, nullptr) << child;
    if (!widget) {
        return 0;
    }
    return picture.pixel(widget->mapTo(window, at.isNull() ? widget->rect().center() : at));
}

bool near(QRgb colour, int red, int green, int blue, int tolerance = 40)
{
    return qAbs(qRed(colour) - red) <= tolerance && qAbs(qGreen(colour) - green) <= tolerance &&
           qAbs(qBlue(colour) - blue) <= tolerance;
}

} // namespace

TEST(MirrorBarOnX, ShowBarAsksForAboveAndLeavesTheFocus)
{
    RootObserver observer;
    ASSERT_TRUE(observer.isOpen());
    QWidget focused;
    focused.setGeometry(200, 300, 300, 200);
    focused.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&focused));
    focused.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return observer.focus() == focused.winId(); }, 5000));

    MirrorBar bar;
    bar.setPausedState(false);
    bar.setAudioState(true);
    bar.setElapsedTime(QStringLiteral("00:42"));
    bar.showBar();
    EXPECT_TRUE(bar.testAttribute(Qt::WA_ShowWithoutActivating));
    // A window of its own in the above layer from its map on.
    EXPECT_EQ(bar.windowType(), Qt::Window);
    EXPECT_TRUE(bar.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(observer.focus(), focused.winId());
    EXPECT_EQ(bar.geometry(), QRect(682, 0, 556, 40));

    const QImage picture = showAndGrab(&bar, "mirrorbar");
    ASSERT_EQ(picture.size(), QSize(556, 40));
    // The Stop item's red, and the rounded body leaves the corners clear.
    auto *stop = bar.findChild<QWidget *>(QStringLiteral("widget_main_2"));
    ASSERT_NE(stop, nullptr);
    const QPoint stopEdge = stop->mapTo(&bar, QPoint(stop->width() - 3, stop->height() / 2));
    EXPECT_TRUE(near(picture.pixel(stopEdge), 0xA5, 0x0C, 0x2E))
        << std::hex << picture.pixel(stopEdge);
    EXPECT_LT(qAlpha(picture.pixel(1, 1)), 40);
    bar.hideBar();
    EXPECT_FALSE(bar.isVisible());

    // Folded, it keeps its place and shrinks to the time display.
    bar.findChild<QWidget *>(QStringLiteral("pushButton_fold"))->setProperty("checked", true);
    bar.on_pushButton_fold_clicked();
    bar.showBar();
    const QImage folded = showAndGrab(&bar, "mirrorbar-folded");
    EXPECT_EQ(folded.size(), QSize(136, 40));
    EXPECT_EQ(bar.x(), 682);
}

TEST(DialogsOnX, EachDialogIsGrabbedAtItsSize)
{
    DialogPublic message;
    message.showMessage(QString(), QStringLiteral("The receiver ended the cast."));
    expectCard(showAndGrab(&message, "dialogpublic-message"), QSize(370, 220));

    DialogPublic invitation;
    invitation.showInvitation(QString(), QStringLiteral("Room 204 invites you to share"));
    const QImage invited = showAndGrab(&invitation, "dialogpublic-invitation");
    expectCard(invited, QSize(370, 220));
    // Accept's blue at its left end, clear of the caption.
    auto *accept = invitation.findChild<QWidget *>(QStringLiteral("btn_ok"));
    ASSERT_NE(accept, nullptr);
    EXPECT_TRUE(near(colourIn(invited, &invitation, "btn_ok", QPoint(5, accept->height() / 2)),
                     0x00, 0x5E, 0xB8, 20));

    DialogChangeName rename;
    rename.loadName();
    rename.show();
    expectCard(showAndGrab(&rename, "dialogchangename"), QSize(320, 340));

    DialogAbout about;
    const QImage aboutPicture = showAndGrab(&about, "dialogabout");
    expectCard(aboutPicture, QSize(400, 430));
    // The product icon's blue above the white screen it shows.
    auto *icon = about.findChild<QWidget *>(QStringLiteral("label_5"));
    ASSERT_NE(icon, nullptr);
    const QPoint iconTop(icon->width() / 2, icon->height() / 8);
    EXPECT_TRUE(near(colourIn(aboutPicture, &about, "label_5", iconTop), 0, 95, 180, 70))
        << std::hex << colourIn(aboutPicture, &about, "label_5", iconTop);

    DialogTips tip;
    tip.setTipText(QStringLiteral("Current device is in exclusive fullscreen mode"));
    tip.showModal();
    const QImage tipPicture = showAndGrab(&tip, "dialogtips");
    ASSERT_EQ(tipPicture.size(), QSize(357, 40));
    EXPECT_TRUE(near(tipPicture.pixel(180, 3), 0, 0, 0, 20))
        << std::hex << tipPicture.pixel(180, 3);
    // The information icon's blue beside its white stem.
    EXPECT_TRUE(near(colourIn(tipPicture, &tip, "label", QPoint(3, 8)), 0, 94, 184, 60))
        << std::hex << colourIn(tipPicture, &tip, "label", QPoint(3, 8));
    tip.hide();

    widget_voice popup;
    popup.setScale(1.0f);
    popup.setVolume(60);
    popup.move(100, 100);
    const QImage popupPicture = showAndGrab(&popup, "widget_voice");
    ASSERT_EQ(popupPicture.size(), QSize(56, 180));
    EXPECT_EQ(popup.findChild<QLabel *>(QStringLiteral("labelVol"))->text(), QStringLiteral("60"));
    popup.hide();
}

int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080);
}
