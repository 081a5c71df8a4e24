#include "settings/latencyscale.h"
#include "settings/pingbarchart.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace
{

constexpr int kHeight = 108;
constexpr int kFloor = kHeight - 2; // the baseline's row

QImage render(PingBarChart &chart, int width, std::initializer_list<int> samples)
{
    chart.resize(width, kHeight);
    for (int sample : samples) {
        chart.addSample(sample);
    }
    QImage image(width, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    chart.render(&image);
    return image;
}

// Colours compared as 8-bit RGB: QColor keeps 16 bits a channel, which
// lighter() and darker() fill differently from a pixel read back.
QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000u;
}

// The number of rows, upwards from the one above the baseline, that hold
// `colour` in column x.
int columnHeight(const QImage &image, int x, const QColor &colour)
{
    int rows = 0;
    for (int y = kFloor - 1; y >= 0 && at(image, x, y) == colour.rgb(); --y) {
        ++rows;
    }
    return rows;
}

TEST(PingBarChartTest, EmptyChartShowsThePlaceholder)
{
    PingBarChart chart;
    const QImage image = render(chart, 300, {});
    const QRgb background = LatencyScale::kChartBackground.rgb();
    EXPECT_EQ(at(image, 150, 10), background);
    EXPECT_EQ(at(image, 150, kFloor), background); // no baseline
    // The text sits in the middle, in the placeholder grey (the darkest of
    // its antialiased pixels is the pen's own colour or close to it).
    int darkest = 255;
    QColor darkestColour;
    for (int y = 30; y < 80; ++y) {
        for (int x = 20; x < 280; ++x) {
            const QColor pixel(at(image, x, y));
            if (pixel.red() < darkest) {
                darkest = pixel.red();
                darkestColour = pixel;
            }
        }
    }
    ASSERT_LT(darkest, 230) << "no text drawn";
    EXPECT_NEAR(darkestColour.red(), 174, 12);
    EXPECT_NEAR(darkestColour.blue(), 178, 12);
    for (int x = 20; x < 280; ++x) {
        EXPECT_EQ(at(image, x, 5), background);
        EXPECT_EQ(at(image, x, 100), background);
    }
}

// The scale maximum, read from the height of the first (not the newest,
// unlabelled) bar: height = trunc(sample / maximum * 106).
TEST(PingBarChartTest, ScaleMaximumFromTheLargestSample)
{
    struct Case {
        int largest;
        int maximum;
    } cases[] = {{10, 250}, {199, 250}, {200, 250}, {201, 250}, {250, 300}, {873, 900}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.largest);
        PingBarChart chart;
        const QImage image = render(chart, 400, {c.largest, 10});
        EXPECT_EQ(PingBarChart::scaleMaximum({c.largest, 10}), c.maximum);
        const int barWidth = (400 - 3 * 5) / 2;
        const int expected = int(double(c.largest) / c.maximum * kFloor);
        EXPECT_EQ(columnHeight(image, 6 + barWidth / 2, LatencyScale::colorForLatency(c.largest)),
                  expected);
    }
}

TEST(PingBarChartTest, NarrowChartKeepsBarsFourWideAndThreeHigh)
{
    PingBarChart chart;
    // 28 samples in 80 pixels: (80 - 93) / 28 would be no width at all.
    std::initializer_list<int> samples = {80, 1, 80, 1, 80, 1, 80, 1, 80, 1, 80, 1, 80, 1,
                                          80, 1, 80, 1, 80, 1, 80, 1, 80, 1, 80, 1, 80, 1};
    const QImage image = render(chart, 80, samples);
    const QRgb background = LatencyScale::kChartBackground.rgb();
    const QRgb raised = LatencyScale::kRaised.rgb();
    const QRgb good = LatencyScale::kGood.rgb();
    // Bars at 6 + i * 7, as far as the widget reaches.
    for (int i = 0; 6 + i * 7 + 4 < 80 - 6; ++i) {
        SCOPED_TRACE(i);
        const int x = 6 + i * 7;
        if (i % 2 == 0) {
            const int row = kFloor - 20; // in the straight part of a 33-pixel bar
            for (int dx = 0; dx < 4; ++dx) {
                EXPECT_EQ(at(image, x + dx, row), raised) << dx;
            }
            EXPECT_EQ(at(image, x - 1, row), background);
            EXPECT_EQ(at(image, x + 4, row), background);
            // trunc(80 / 250 * 106) = 33 rows; the rounded corners take two at each end.
            EXPECT_EQ(at(image, x + 1, kFloor - 3), raised);
            EXPECT_EQ(at(image, x + 1, kFloor - 31), raised);
            EXPECT_EQ(at(image, x + 1, kFloor - 34), background);
        } else {
            // A 1 ms sample is a 3-pixel stub: its middle row is solid.
            EXPECT_EQ(at(image, x + 1, kFloor - 2), good);
            EXPECT_EQ(at(image, x + 2, kFloor - 2), good);
            EXPECT_EQ(at(image, x + 1, kFloor - 4), background);
        }
    }
}

TEST(PingBarChartTest, FillColoursNewestLighterAndBaseline)
{
    PingBarChart chart;
    const int width = 300;
    const QImage image = render(chart, width, {30, 70, 120});
    const int barWidth = (width - 3 * 6) / 3; // 94
    ASSERT_EQ(barWidth, 94);
    const int middle = kFloor - 10;
    EXPECT_EQ(at(image, 6 + barWidth / 2, middle), LatencyScale::kGood.rgb());
    EXPECT_EQ(at(image, 6 + (barWidth + 3) + barWidth / 2, middle), LatencyScale::kRaised.rgb());
    const QColor newestColour = LatencyScale::kHigh.lighter(120);
    const QRgb newest = newestColour.rgb();
    const int newestX = 6 + 2 * (barWidth + 3);
    EXPECT_EQ(at(image, newestX + barWidth / 2, middle), newest);
    // trunc(120 / 250 * 106) = 50 rows; its label sits above it in the darkened colour.
    EXPECT_EQ(columnHeight(image, newestX + 10, newestColour), 50);
    const int labelTop = kFloor - 50 - 16;
    bool labelSeen = false;
    for (int y = labelTop; y < labelTop + 14 && !labelSeen; ++y) {
        for (int x = newestX - 12; x < std::min(width, newestX + barWidth + 12); ++x) {
            if (qRed(at(image, x, y)) < 200) {
                labelSeen = true;
                break;
            }
        }
    }
    EXPECT_TRUE(labelSeen);

    // The baseline: row 106 from x 6 to width - 6, between the bars too.
    const QRgb baseline = LatencyScale::kBaseline.rgb();
    for (int x : {6, 6 + barWidth + 1, 150, width - 7}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(image, x, kFloor), baseline);
        EXPECT_EQ(at(image, x, kFloor + 1), LatencyScale::kChartBackground.rgb());
    }
    EXPECT_EQ(at(image, 6 + barWidth + 1, kFloor - 1), LatencyScale::kChartBackground.rgb());
    EXPECT_NE(at(image, width - 4, kFloor), baseline);
}

TEST(PingBarChartTest, KeepsTwentyEightSamplesAndClears)
{
    PingBarChart chart;
    for (int i = 1; i <= 30; ++i) {
        chart.addSample(i);
    }
    ASSERT_EQ(chart.samples().size(), 28);
    EXPECT_EQ(chart.samples().first(), 3);
    chart.clearSamples();
    EXPECT_TRUE(chart.samples().isEmpty());
}

} // namespace
