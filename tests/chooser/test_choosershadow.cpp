// The chooser's drop shadow over plain widgets (offscreen): a grey halo round
// what it surrounds and nowhere else, the same shadow reused by paints that
// changed nothing, and a halo that follows its content when told it moved
// and at once when the size changed.

#include "chooser/choosershadow.h"
#include "tests/support/waituntil.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class ChooserShadowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        fill(host.get(), Qt::white);
        layer = new QWidget(host.get());
        layer->setGeometry(0, 0, 400, 300);
        box = new QWidget(layer);
        fill(box, Qt::black);
        box->setGeometry(100, 100, 80, 60);
        shadow = new ChooserShadow(layer, Qt::gray, 8);
        host->show();
        ASSERT_TRUE(waitUntil([this] { return shadow->shadowsTaken() > 0; }));
    }

    static void fill(QWidget *widget, const QColor &color)
    {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    QImage picture() { return host->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // How much darker than the white ground the picture is there.
    static int darkness(const QImage &image, int x, int y) { return 255 - qRed(image.pixel(x, y)); }

    std::unique_ptr<QWidget> host;
    QWidget *layer = nullptr;
    QWidget *box = nullptr;
    ChooserShadow *shadow = nullptr;
};

TEST_F(ChooserShadowTest, HaloLiesRoundTheContentOnly)
{
    const QImage image = picture();
    EXPECT_EQ(darkness(image, 140, 130), 255) << "the content is drawn over its shadow";
    // Just outside each edge: a halo that fades with the distance.
    for (const QPoint &near :
         {QPoint(97, 130), QPoint(182, 130), QPoint(140, 97), QPoint(140, 162)}) {
        EXPECT_GT(darkness(image, near.x(), near.y()), 8) << near.x() << "," << near.y();
    }
    EXPECT_GT(darkness(image, 98, 130), darkness(image, 94, 130));
    // Far from it, the ground stays as it was.
    EXPECT_EQ(darkness(image, 60, 130), 0);
    EXPECT_EQ(darkness(image, 300, 250), 0);
}

TEST_F(ChooserShadowTest, PaintsThatChangeNothingReuseTheShadow)
{
    const int taken = shadow->shadowsTaken();
    for (int i = 0; i < 5; ++i) {
        box->update();
        picture();
    }
    EXPECT_EQ(shadow->shadowsTaken(), taken);
}

TEST_F(ChooserShadowTest, HaloFollowsMovedContentWhenTold)
{
    box->move(250, 180);
    // Several changes in a row are taken once, when the retake is due.
    shadow->contentChanged();
    shadow->contentChanged();
    const int taken = shadow->shadowsTaken();
    ASSERT_TRUE(waitUntil([&] { return shadow->shadowsTaken() > taken; }));
    EXPECT_EQ(shadow->shadowsTaken(), taken + 1);
    const QImage image = picture();
    EXPECT_GT(darkness(image, 247, 210), 8) << "no halo at the new place";
    EXPECT_EQ(darkness(image, 97, 130), 0) << "the halo stayed at the old place";
}

TEST_F(ChooserShadowTest, NewSizeIsTakenAtTheNextPaint)
{
    const int taken = shadow->shadowsTaken();
    layer->resize(360, 260);
    picture();
    EXPECT_GT(shadow->shadowsTaken(), taken);
}

} // namespace
