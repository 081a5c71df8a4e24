// The screen metrics that the kit and the dialogs read.

#include "tests/support/waituntil.h"
#include "tests/uikit/screenoverride.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ScreenMetrics, UiScaleFactor)
{
    struct Case {
        QSize screen;
        double factor;
        double scaled13;
    };
    const Case cases[] = {
        {{1920, 1080}, 1.0, 13},      {{3840, 2160}, 2.0, 26},
        {{1440, 900}, 0.75, 9.75},    {{1080, 1920}, 1.0, 13},
        {{2160, 3840}, 2.0, 26},      {{1366, 768}, 1366 / 1920.0, 13 * 1366 / 1920.0},
        {{1200, 1200}, 0.625, 8.125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.width());
        ScreenOverride screen(c.screen.width(), c.screen.height());
        EXPECT_DOUBLE_EQ(ScreenMetrics::uiScaleFactor(), c.factor);
        EXPECT_DOUBLE_EQ(ScreenMetrics::uiScaled(13), c.scaled13);
        EXPECT_EQ(ScreenMetrics::screenMaxSide(), qMax(c.screen.width(), c.screen.height()));
    }
    // 640 wide: 3 x 640 / 1920 is exactly 1, where 3 x (640 / 1920) need
    // not be.
    ScreenOverride screen(640, 480);
    EXPECT_EQ(static_cast<int>(ScreenMetrics::uiScaled(3)), 1);
}

TEST(ScreenMetrics, SeveralScreens)
{
    {
        ScreenOverride screens(QVector<QRect>{{0, 0, 1920, 1080}, {1920, 0, 1440, 900}});
        EXPECT_EQ(ScreenMetrics::screenCount(), 2);
        EXPECT_EQ(ScreenMetrics::primaryScreenGeometry(), QRect(0, 0, 1920, 1080));
        EXPECT_EQ(ScreenMetrics::screenGeometry(1), QRect(1920, 0, 1440, 900));
        EXPECT_EQ(ScreenMetrics::screenGeometry(2), QRect(0, 0, 1920, 1080)) << "none: primary";
        EXPECT_EQ(ScreenMetrics::screenGeometry(-1), QRect(0, 0, 1920, 1080));

        QWidget window;
        window.setGeometry(2000, 100, 400, 300);
        QWidget child(&window);
        child.setGeometry(10, 10, 50, 50);
        EXPECT_EQ(ScreenMetrics::screenNumber(&window), 1);
        EXPECT_EQ(ScreenMetrics::screenNumber(&child), 1);
        window.move(-5000, -5000);
        EXPECT_EQ(ScreenMetrics::screenNumber(&window), 0) << "off every screen: the primary";
        EXPECT_EQ(ScreenMetrics::screenNumber(nullptr), 0);
    }
    // Without the override: the platform's own screens.
    QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(ScreenMetrics::primaryScreenGeometry(), primary->geometry());
    EXPECT_EQ(ScreenMetrics::screenCount(), QGuiApplication::screens().size());
    EXPECT_EQ(ScreenMetrics::screenGeometry(0), primary->geometry());

    // The single-rect form keeps working; an empty rect clears.
    ScreenMetrics::setOverride(QRect(0, 0, 2560, 1440));
    EXPECT_EQ(ScreenMetrics::screenCount(), 1);
    EXPECT_DOUBLE_EQ(ScreenMetrics::uiScaleFactor(), 2560 / 1920.0);
    ScreenMetrics::setOverride(QRect());
    EXPECT_EQ(ScreenMetrics::primaryScreenGeometry(), primary->geometry());
}

// The display layer's monitors as the source: the screens are its monitors,
// the primary first, each in Qt's coordinates (at the offscreen platform's
// ratio of 1 the same rectangles); an override stands for the geometry only,
// the pixels stay the monitors'; a source that reports nothing leaves Qt's
// screens.
TEST(ScreenMetrics, MonitorSource)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    QVector<QRect> monitors{{0, 0, 640, 600}, {640, 0, 160, 600}};
    ScreenMetrics::setMonitorSource([&monitors] { return monitors; });
    EXPECT_EQ(ScreenMetrics::screenCount(), 2);
    EXPECT_EQ(ScreenMetrics::primaryScreenGeometry(), QRect(0, 0, 640, 600));
    EXPECT_EQ(ScreenMetrics::screenGeometry(1), QRect(640, 0, 160, 600));
    EXPECT_EQ(ScreenMetrics::screenPixels(1), QRect(640, 0, 160, 600));
    EXPECT_DOUBLE_EQ(ScreenMetrics::uiScaleFactor(), 640 / 1920.0);
    {
        ScreenOverride screen(1920, 1080);
        EXPECT_EQ(ScreenMetrics::primaryScreenGeometry(), QRect(0, 0, 1920, 1080));
        EXPECT_EQ(ScreenMetrics::screenCount(), 1);
        EXPECT_EQ(ScreenMetrics::primaryScreenPixels(), QRect(0, 0, 640, 600))
            << "a picture is read from the real monitor";
    }
    // A change of the monitors shows once the source's answer is old.
    monitors = {{640, 0, 160, 600}, {0, 0, 640, 600}};
    EXPECT_TRUE(waitUntil(
        [] { return ScreenMetrics::primaryScreenPixels() == QRect(640, 0, 160, 600); }, 3000));
    monitors.clear();
    EXPECT_TRUE(waitUntil(
        [&] { return ScreenMetrics::primaryScreenGeometry() == primary->geometry(); }, 3000));
    EXPECT_EQ(ScreenMetrics::screenCount(), QGuiApplication::screens().size());
    ScreenMetrics::setMonitorSource({});
    EXPECT_EQ(ScreenMetrics::primaryScreenPixels(), primary->geometry());
}
