#pragma once

#include <QVector>
#include <QWidget>

// The latency chart of the network diagnosis: one bar per sample, oldest on
// the left, the newest lighter and labelled with its value. It holds the same
// window of samples as the dialog, which feeds it in parallel. GUI thread.
class PingBarChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxSamples = 28;

    explicit PingBarChart(QWidget *parent = nullptr);

    // Appends one sample in milliseconds, keeping at most 28; repaints.
    void addSample(int ms);
    void clearSamples();
    void setScale(float scale);

    const QVector<int> &samples() const { return m_samples; }

    // The top of the value axis for these samples: 200 or the largest
    // sample, rounded up past the next multiple of 50 (at least 250).
    static int scaleMaximum(const QVector<int> &samples);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<int> m_samples;
    float m_scale = 1.0f;
};
