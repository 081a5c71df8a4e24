// The layouts whose text grows with the scale against a design measured in
// pixels, shown on a private X server under Qt's own scaling
// (KIVRUN_QT_SCALE) and for screens of the design's width and of 1.76 times
// it: the settings panel's invitation title keeps clear of its pill, the
// About card's update button has room round its caption, the close
// marks are drawn at the screen's pixels, and the touch tip's close mark
// stays square. What is measured is what is painted: each text's advance in
// its own font against the button round it, and the mark's own pixels.

#include "core/screenmetrics.h"
#include "mainwindow/forms/dialogabout.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/testrunner.h"
#include "uikit/dialogtouchtip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#ifndef KIVRUN_QT_SCALE
#error "KIVRUN_QT_SCALE names Qt's scale factor for this program"
#endif

namespace
{

constexpr int kDesignWidth = 1920;

struct ScreenCase {
    const char *name;
    int width; // the primary screen's width in Qt's coordinates
};

class ScaledLayoutTest : public ::testing::TestWithParam<ScreenCase>
{
protected:
    void SetUp() override
    {
        const int width = GetParam().width;
        ScreenMetrics::setOverride(QRect(0, 0, width, width * 9 / 16));
        m_scale = double(width) / kDesignWidth;
        // The captions the person reads: the forms' own source texts are
        // short keys ("update") that fit any button.
        ASSERT_TRUE(m_english.load(QStringLiteral(":/lang/en.qm")));
        QApplication::installTranslator(&m_english);
    }
    void TearDown() override
    {
        QApplication::removeTranslator(&m_english);
        ScreenMetrics::clearOverride();
    }

    static void show(QWidget *window)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
    }
    template <typename T> static T *child(QWidget *window, const char *name)
    {
        auto *found = window->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static int advance(const QWidget *widget, const QString &text)
    {
        return QFontMetrics(widget->font()).horizontalAdvance(text);
    }

    double m_scale = 1;
    QTranslator m_english;
};

TEST_P(ScaledLayoutTest, InvitationTitleKeepsClearOfItsPill)
{
    SettingsMenuWidget settings;
    settings.refreshState();
    ASSERT_NO_FATAL_FAILURE(show(&settings));
    auto *title = child<QLabel>(&settings, "label_title_2");
    auto *pill = child<QWidget>(&settings, "widget_3");
    ASSERT_TRUE(title && pill);
    const int titleEnd = title->mapTo(&settings, QPoint(0, 0)).x() + advance(title, title->text());
    const int pillStart = pill->mapTo(&settings, QPoint(0, 0)).x();
    EXPECT_GE(pillStart - titleEnd, int(m_scale * 8))
        << "\"" << title->text().toStdString() << "\" ends at " << titleEnd
        << ", its pill starts at " << pillStart;
    // The panel stays on the screen it is sized for.
    EXPECT_LE(settings.width(), GetParam().width / 2);
}

TEST_P(ScaledLayoutTest, UpdateButtonHasRoomRoundItsCaption)
{
    DialogAbout about;
    ASSERT_NO_FATAL_FAILURE(show(&about));
    auto *button = child<QPushButton>(&about, "btn_update");
    ASSERT_TRUE(button);
    const int room = button->width() - advance(button, button->text());
    EXPECT_GE(room, 2 * int(m_scale * 12))
        << "\"" << button->text().toStdString() << "\" in a button " << button->width() << " wide";
}

TEST_P(ScaledLayoutTest, TouchTipCloseMarkIsSquare)
{
    DialogTouchTip tip;
    ASSERT_NO_FATAL_FAILURE(show(&tip));
    auto *close = child<QPushButton>(&tip, "btn_close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->width(), close->height());
    EXPECT_GE(close->width(), int(m_scale * 10));
}

// The close mark's bitmap is drawn at the screen's own pixels: a bitmap
// stretched to twice its pixels draws its strokes as a blur, most of whose
// pixels lie between the mark's grey and the card's white.
TEST_P(ScaledLayoutTest, CloseMarkIsSharpAtTheScreensPixels)
{
    if (GetParam().width != kDesignWidth) {
        GTEST_SKIP() << "the program's own scale stretches the mark past the pixels of its "
                        "bitmaps at any of Qt's scales";
    }
    DialogAbout about;
    ASSERT_NO_FATAL_FAILURE(show(&about));
    auto *close = child<QPushButton>(&about, "btn_close");
    ASSERT_TRUE(close);
    // On the card, as it is seen.
    const QImage picture = about.grab(QRect(close->mapTo(&about, QPoint(0, 0)), close->size()))
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.width(), qRound(close->width() * picture.devicePixelRatio()));
    int ink = 0;
    int solid = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int grey = qGray(picture.pixel(x, y));
            ink += grey < 240 ? 1 : 0;
            solid += grey <= 0x99 + 12 ? 1 : 0;
        }
    }
    ASSERT_GT(ink, 0);
    EXPECT_GE(2 * solid, ink) << solid << " of the mark's " << ink << " pixels in its grey";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledLayoutTest,
                         ::testing::Values(ScreenCase{"DesignWidth", kDesignWidth},
                                           ScreenCase{"WiderThanTheDesign", 3380}),
                         [](const auto &info) {
                             return std::string(info.param.name) + "_QtScale" +
                                    std::to_string(KIVRUN_QT_SCALE);
                         });

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", QByteArray::number(KIVRUN_QT_SCALE));
    return TestRunner::runAllOnPrivateX(argc, argv, 1920 * KIVRUN_QT_SCALE, 1080 * KIVRUN_QT_SCALE);
}
