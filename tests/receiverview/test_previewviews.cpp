// The TV-mirror viewer's window modes and reports, as the main window uses
// them: embedding in a page, full screen and back, the stop menu code, the
// frame reports, the texts and the camera path that cannot open.

#include "receiverview/desktop_preview_v2.h"

#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

TEST(PreviewViewV2, EmbedsInItsPageAndComesBackFromFullScreen)
{
    QWidget mainWindow;
    QWidget *page = new QWidget(&mainWindow);
    page->resize(640, 438);
    auto *view = new desktop_preview_v2(page);
    view->setMainWindow(&mainWindow);
    EXPECT_TRUE(view->isEmbedded());
    EXPECT_EQ(view->container(), page);
    EXPECT_EQ(view->minimumSize(), QSize(320, 180));

    QSignalSpy restored(view, &desktop_preview_v2::restoreToMirrorPreview);
    view->toggleFullscreen();
    EXPECT_TRUE(view->isFullScreenMode());
    EXPECT_FALSE(view->isEmbedded());
    EXPECT_EQ(view->parentWidget(), nullptr);
    view->onMenuClicked(64);
    EXPECT_EQ(restored.count(), 1);
    EXPECT_FALSE(view->isFullScreenMode());
    EXPECT_TRUE(view->isEmbedded());
    EXPECT_EQ(view->parentWidget(), page);
    EXPECT_EQ(view->size(), page->size());
}

TEST(PreviewViewV2, AViewWithoutAContainerOrMainWindowIsNotEmbedded)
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

TEST(PreviewViewV2, StopCodeLeavesFullScreenStopsAndReportsOnce)
{
    QWidget mainWindow;
    auto *view = new desktop_preview_v2(new QWidget(&mainWindow));
    view->setMainWindow(&mainWindow);
    mainWindow.show();
    view->startPreview(QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.9"), false, false);
    EXPECT_TRUE(view->isPreviewing());
    EXPECT_EQ(view->receiverAddress(), QStringLiteral("10.0.0.5"));
    view->toggleFullscreen();
    ASSERT_TRUE(view->isFullScreenMode());

    QSignalSpy back(view, &desktop_preview_v2::stopAndBackToConnected);
    view->onMenuClicked(128);
    EXPECT_EQ(back.count(), 1);
    EXPECT_FALSE(view->isFullScreenMode());
    EXPECT_TRUE(view->isEmbedded());
    EXPECT_FALSE(view->isPreviewing());
    view->onMenuClicked(1); // no worker: dropped
    EXPECT_EQ(back.count(), 1);
}

TEST(PreviewViewV2, FrameReportsTextsAndTheCamera)
{
    desktop_preview_v2 view;
    QSignalSpy frames(&view, &desktop_preview_v2::frameInfoChanged);
    view.refreshFrameInfo();
    EXPECT_EQ(frames.count(), 0) << "no frame known yet";
    view.onFrameInfoChanged(1080, 1920, true);
    view.refreshFrameInfo();
    ASSERT_EQ(frames.count(), 2);
    EXPECT_EQ(frames.at(1).at(0).toInt(), 1080);
    EXPECT_EQ(frames.at(1).at(1).toInt(), 1920);
    EXPECT_TRUE(frames.at(1).at(2).toBool());

    view.setElapsedTime(3725);
    EXPECT_EQ(view.elapsedTime(), QStringLiteral("62:05"));
    view.setElapsedTime(7);
    EXPECT_EQ(view.elapsedTime(), QStringLiteral("00:07"));
    view.setStatusTitle(QStringLiteral("Hall"));
    EXPECT_EQ(view.statusTitle(), QStringLiteral("Mirroring - Hall"));

    EXPECT_FALSE(view.setCameraReady(QStringLiteral("10.0.0.5"), true));
    EXPECT_FALSE(view.isCameraReady());
    EXPECT_TRUE(view.setCameraReady(QString(), false));
}

TEST(PreviewViewV2, TakesTheProcessWideTitleAndIconWhenSet)
{
    EXPECT_EQ(desktop_preview_v2().windowTitle(), QStringLiteral("Ovela"));
    tvMirrorTitle = QStringLiteral("Hall mirror");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(icon.save(folder.filePath(QStringLiteral("icon.png"))));
    tvMirrorIconPath = folder.filePath(QStringLiteral("icon.png"));
    desktop_preview_v2 view;
    tvMirrorTitle.clear();
    tvMirrorIconPath.clear();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Hall mirror"));
    EXPECT_FALSE(view.windowIcon().isNull());
}
