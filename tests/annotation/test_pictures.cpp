// Pictures of the annotation toolbars and windows on a real X server, written
// as test artefacts: each window by grab() and the whole screen with all of
// them shown. The checks sample pixels that only the right images in the
// right places give.
//
// Its own main: it starts a private Xvfb of the size that
// KIVRUN_PICTURE_SCREEN names (1920x1080 when unset), so the windows neither
// disturb nor see the tests on the shared display, and it picks the X
// platform before the application object exists.

#include "annotation/drawboardtoolbar.h"
#include "annotation/drawdesktoptoolbar.h"
#include "annotation/drawerasertoolbar.h"
#include "annotation/drawpenstyletoolbar.h"
#include "annotation/drawwindow/drawcontrolsimpledialog.h"
#include "annotation/drawwindow/drawcontrolsimpledialogtool.h"
#include "annotation/drawwindow/drawwindow.h"
#include "annotation/drawwindow/openwindow.h"
#include "annotation/drawwindow/remotedesktopwidget.h"
#include "annotation/drawwindow/remotedrawtoolbar.h"
#include "core/screenmetrics.h"
#include "tests/annotation/annotationtestsupport.h"
#include "tests/support/testrunner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

QString pictureFolder()
{
    const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR);
    QDir().mkpath(folder);
    return folder;
}

QString screenTag()
{
    const QSize size = ScreenMetrics::primaryScreenGeometry().size();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

void skipWithoutX()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return;
    }
    if (qEnvironmentVariableIsSet("CI")) {
        FAIL() << "no private Xvfb could be started";
    }
    GTEST_SKIP() << "no private Xvfb could be started (is Xvfb installed?)";
}

// Shows `window`, waits until the server has it on screen and saves its
// picture as <name>-<screen>.png.
QImage showAndGrab(QWidget *window, const char *name)
{
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 5000)) << name;
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    picture.save(pictureFolder() +
                 QStringLiteral("/%1-%2.png").arg(QLatin1String(name), screenTag()));
    return picture;
}

// The colour at the middle of a child widget, in the window's own picture.
QRgb middleOf(const QImage &picture, QWidget *window, const char *child)
{
    auto *widget = window->findChild<QWidget *>(QLatin1String(child));
    EXPECT_NE(widget, nullptr) << child;
    const QPoint middle = widget->mapTo(window, widget->rect().center());
    return picture.pixel(middle);
}

// The whole screen once `ready` holds for it, bounded in time.
QImage grabScreenWhen(const std::function<bool(const QImage &)> &ready)
{
    QElapsedTimer clock;
    clock.start();
    QImage screen;
    do {
        QCoreApplication::processEvents();
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_ARGB32);
        if (ready(screen)) {
            break;
        }
        QTest::qWait(50); // a pause between polls; the X server paints on its own time
    } while (clock.elapsed() < 5000);
    return screen;
}

} // namespace

TEST(AnnotationPictures, ToolBarsAndWindowsOnTheScreen)
{
    skipWithoutX();
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/lang/en.qm")));
    QCoreApplication::installTranslator(&english);
    const QRect screenRect = ScreenMetrics::primaryScreenGeometry();

    auto penStyle = std::make_unique<DrawPenStyleToolBar>(nullptr);
    const QImage penPicture = showAndGrab(penStyle.get(), "pen-style-toolbar");
    EXPECT_EQ(penStyle->findChild<QLabel *>("label_rgba")->text(), QStringLiteral("Opacity"));
    EXPECT_EQ(middleOf(penPicture, penStyle.get(), "btn_color_6"), qRgb(255, 0, 0));
    EXPECT_EQ(middleOf(penPicture, penStyle.get(), "btn_color_4"), qRgb(81, 225, 10));
    EXPECT_EQ(penPicture.pixel(penPicture.width() / 2, 3), qRgb(255, 255, 255));

    auto board = std::make_unique<DrawBoardToolBar>(nullptr);
    board->setPenColorIcon(QColor(255, 0, 0));
    board->drawCursorChange(false);
    const QImage boardPicture = showAndGrab(board.get(), "board-toolbar");
    // The checked red pen sits on the light blue tile of its checked look.
    const QPoint penCorner = board->findChild<QWidget *>("btn_open")->geometry().topLeft();
    EXPECT_EQ(boardPicture.pixel(penCorner + QPoint(8, 8)), qRgb(0xdf, 0xe7, 0xfd));

    auto eraser = std::make_unique<DrawEraserToolBar>(nullptr);
    eraser->on_btn_eraser_clean_clicked(true);
    showAndGrab(eraser.get(), "eraser-toolbar");

    auto desktop = std::make_unique<DrawDesktopToolBar>(nullptr);
    desktop->setPenColorIcon(QColor(18, 68, 235));
    desktop->move(desktop->x() - desktop->width() - 40, desktop->y());
    showAndGrab(desktop.get(), "desktop-draw-toolbar");

    auto drawWindow = std::make_unique<DrawWindow>(nullptr);
    auto *strip = drawWindow->findChild<DrawControlSimpleDialog *>();
    strip->move(60, screenRect.height() / 2);
    const QImage stripPicture = showAndGrab(strip, "pen-strip");
    QTest::mouseClick(strip->findChild<QPushButton *>("btn_pen"), Qt::LeftButton);
    auto *picker = strip->findChild<DrawControlSimpleDialogTool *>();
    driveToEnd(runningAnimation(picker, "geometry"));
    const QImage pickerPicture = showAndGrab(picker, "pen-picker");
    EXPECT_EQ(middleOf(pickerPicture, picker, "btn_color_2"), qRgb(255, 0, 0));
    EXPECT_EQ(stripPicture.pixel(2, 2), qRgb(45, 45, 45)) << "the handle's dark square";

    auto open = std::make_unique<OpenWindow>(nullptr);
    open->move(60, screenRect.height() / 2 + 120);
    showAndGrab(open.get(), "open-button");

    auto view = std::make_unique<RemoteDesktopWidget>(nullptr);
    view->showWindow(true);
    view->showToolBar();
    driveToEnd(runningAnimation(view.get(), "pos"));
    showAndGrab(view.get(), "desktop-view");

    auto drawToolBar = std::make_unique<RemoteDrawToolBar>(nullptr);
    drawToolBar->move(screenRect.width() / 2, 40);
    showAndGrab(drawToolBar.get(), "side-draw-toolbar");

    // The first row of swatches: the eraser toolbar covers part of the second,
    // as on the overlay, which never shows both.
    const QPoint blueSwatch =
        penStyle->mapToGlobal(penStyle->findChild<QWidget *>("btn_color_2")->geometry().center());
    const QRgb blue = qRgb(18, 68, 235);
    const QImage screen =
        grabScreenWhen([&](const QImage &picture) { return picture.pixel(blueSwatch) == blue; });
    screen.save(pictureFolder() + QStringLiteral("/screen-%1.png").arg(screenTag()));
    EXPECT_EQ(screen.pixel(blueSwatch), blue) << "the toolbar reached the screen";
}

int main(int argc, char **argv)
{
    QSize screen(1920, 1080);
    const QStringList named = qEnvironmentVariable("KIVRUN_PICTURE_SCREEN").split(QLatin1Char('x'));
    if (named.size() == 2 && named.at(0).toInt() > 0 && named.at(1).toInt() > 0) {
        screen = QSize(named.at(0).toInt(), named.at(1).toInt());
    }
    return TestRunner::runAllOnPrivateX(argc, argv, screen.width(), screen.height(), nullptr, true);
}
