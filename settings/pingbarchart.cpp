/*
 * Draws the stored samples as bars on a rounded value axis. Each change only asks for an update(),
 * and paintEvent() derives the whole picture from m_samples, m_scale and the widget's size. The
 * scale affects just the fonts; margins, gaps and the label box are fixed pixels.
 */
#include "settings/pingbarchart.h"

#include "settings/latencyscale.h"

#include <QFont>
#include <QPainter>
#include <QSizePolicy>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kLeftMargin = 6;
constexpr int kBarGap = 3;
constexpr int kMinBarWidth = 4;
constexpr int kMinBarHeight = 3;
constexpr int kMaxBarRadius = 3;
constexpr int kNewestLighterFactor = 120;
constexpr int kLabelDarkerFactor = 130;

QFont chartFont(double designPixels, float scale)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    // QFont takes only pixel sizes above zero, hence the least of 1; 9 at scale 1.5 is 13.5 and
    // becomes 14.
    font.setPixelSize(qMax(1, int(std::lround(designPixels * scale))));
    return font;
}
} // namespace

PingBarChart::PingBarChart(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PingBarChart::addSample(int ms)
{
    m_samples.append(ms);
    while (m_samples.size() > kMaxSamples) {
        m_samples.removeFirst();
    }
    update();
}

void PingBarChart::clearSamples()
{
    m_samples.clear();
    update();
}

void PingBarChart::setScale(float scale)
{
    m_scale = scale;
    update();
}

int PingBarChart::scaleMaximum(const QVector<int> &samples)
{
    int top = 200;
    for (int sample : samples) {
        top = std::max(top, sample);
    }
    // The division drops the remainder before 1 is added, so 230 gives 250 and 250 gives 300: the
    // largest sample stays below the top of the axis.
    return (top / 50 + 1) * 50;
}

void PingBarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int width = this->width();
    const int height = this->height();

    painter.setPen(Qt::NoPen);
    painter.setBrush(LatencyScale::kChartBackground);
    painter.drawRoundedRect(QRectF(0, 0, width, height), 6, 6);

    if (m_samples.isEmpty()) {
        painter.setPen(LatencyScale::kPlaceholder);
        painter.setFont(chartFont(11, m_scale));
        painter.drawText(rect(), Qt::AlignCenter, tr("Waiting for data..."));
        return;
    }

    const int count = m_samples.size();
    const int maximum = scaleMaximum(m_samples);
    // The count + 3 gaps are the count - 1 between the bars and 12 pixels for the two side
    // margins. At width 400 with 28 samples, (400 - 93) / 28 gives 10.
    const int barWidth = std::max(kMinBarWidth, (width - kBarGap * (count + 3)) / count);
    const int radius = std::min(barWidth / 2, kMaxBarRadius);
    const int floor = height - 2;
    painter.setFont(chartFont(9, m_scale));

    for (int i = 0; i < count; ++i) {
        const int sample = m_samples.at(i);
        const int x = kLeftMargin + i * (barWidth + kBarGap);
        // A sample of 100 with maximum 250 and floor 98 gives 39 pixels; the least height keeps a
        // sample of 0 visible.
        const int barHeight =
            std::max(kMinBarHeight, int(double(sample) / double(maximum) * double(floor)));
        const int top = floor - barHeight;
        QColor color = LatencyScale::colorForLatency(sample);
        const bool isNewest = i == count - 1;
        if (isNewest) {
            color = color.lighter(kNewestLighterFactor);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(x, top, barWidth, barHeight), radius, radius);
        if (isNewest) {
            painter.setPen(color.darker(kLabelDarkerFactor));
            // The box is wider than the bar by 12 pixels on either side, as a number can be wider
            // than its bar, and it stops at the top edge.
            painter.drawText(QRect(x - 12, std::max(0, top - 16), barWidth + 24, 14),
                             Qt::AlignCenter, QString::number(sample));
        }
    }

    // Half a pixel down, so that the antialiased line fills row `floor`
    // exactly instead of blurring over two rows.
    painter.setPen(QPen(LatencyScale::kBaseline, 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QLineF(kLeftMargin, floor + 0.5, width - kLeftMargin, floor + 0.5));
}
