// The password dialog's error mark on its retry page keeps its round shape
// at the screens people use most: the page's proportions give its cell a
// wide rectangle, and the mark is drawn as large as fits, centred in it.

#include "core/screenmetrics.h"
#include "prompts/dialogpassword.h"
#include "uikit/proportionalpicturelabel.h"

#include <QDir>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

TEST(DialogPasswordErrorIcon, KeepsItsAspectOnTheRetryPage)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1366, 768)}) {
        SCOPED_TRACE(screen.width());
        ScreenMetrics::setOverride(QRect(QPoint(0, 0), screen));
        DialogPassword dialog;
        dialog.showRetryPage();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto *stack = dialog.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("page_retry"));
        auto *icon = dialog.findChild<ProportionalPictureLabel *>(QStringLiteral("label_2"));
        ASSERT_NE(icon, nullptr);
        ASSERT_FALSE(icon->picture().isNull());
        // The cell is not square; the mark is.
        EXPECT_NE(icon->width(), icon->height());
        const QRect drawn = icon->pictureRect();
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(drawn.width(), drawn.height());
        EXPECT_EQ(qMin(icon->width(), icon->height()), drawn.width());
        EXPECT_TRUE(icon->rect().contains(drawn));
        EXPECT_LE(qAbs(drawn.center().x() - icon->rect().center().x()), 1);
        EXPECT_LE(qAbs(drawn.center().y() - icon->rect().center().y()), 1);
#ifdef KIVRUN_PICTURE_DIR
        QDir().mkpath(QStringLiteral(KIVRUN_PICTURE_DIR));
        dialog.grab().save(QStringLiteral(KIVRUN_PICTURE_DIR "/password-retry-%1x%2.png")
                               .arg(screen.width())
                               .arg(screen.height()));
#endif
        dialog.hide();
    }
    ScreenMetrics::clearOverride();
}
