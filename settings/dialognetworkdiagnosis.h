#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVector>

class PingBarChart;
class PingWorker;
class QLabel;
class QPushButton;

// A small frameless window that measures the round trip between the PC and
// the connected receiver: the latest value, the minimum, average and peak of
// the last 28 samples, and a bar chart of them.
//
// Samples come from one of two sources. In ICMP_PING mode a PingWorker sends
// one echo a second to the target while the dialog is visible. When the
// receiver does not answer ICMP (two failed echoes before any reply since
// the target was set), the dialog switches to HEARTBEAT_RTT mode for the
// rest of the connection and takes the heartbeat's round-trip times handed
// to pushHeartbeatRtt(). A failed echo counts as a 900 ms sample.
//
// GUI thread only; the worker's results arrive queued.
class DialogNetworkDiagnosis : public QDialog
{
    Q_OBJECT
public:
    enum DataSourceMode { ICMP_PING, HEARTBEAT_RTT };

    static constexpr int kMaxSamples = 28;
    static constexpr int kFallbackThreshold = 2;
    static constexpr int kBlinkIntervalMs = 700;
    static constexpr int kVerdictMinSamples = 5;

    explicit DialogNetworkDiagnosis(QWidget *parent = nullptr);
    ~DialogNetworkDiagnosis() override;

    // The UI scale factor: font sizes, and a width of 407 x factor + 20
    // pixels, kept within 396..572.
    void setScale(float factor);
    // Back to ICMP_PING without target or samples; the worker stops.
    void resetForNewConnection();
    // A heartbeat round trip; taken only in HEARTBEAT_RTT mode.
    void pushHeartbeatRtt(int ms);
    // The receiver to ping: only a whole dotted quad (the trimmed text).
    void setPingTarget(const QString &ip);

    // The live dot, the status dot and the verdict label: the form has none.
    // Whoever places them in a form hands them here (not owned; they must
    // outlive the dialog or be handed back as null first).
    void setIndicators(QWidget *liveDot, QWidget *statusDot, QLabel *verdictLabel);

    DataSourceMode dataSourceMode() const { return m_fallenBack ? HEARTBEAT_RTT : ICMP_PING; }
    QString pingTarget() const { return m_pingTarget; }
    int failureStreak() const { return m_failureStreak; }
    bool hadReply() const { return m_hadReply; }
    bool blinkOn() const { return m_blinkOn; }
    const QVector<int> &samples() const { return m_samples; }
    // Null until the first ping starts.
    PingWorker *worker() const { return m_worker; }
    PingBarChart *chart() const { return m_chart; }

public slots:
    void onPingSucceeded(int ms);
    void onPingFailed(int ms);
    // Takes any value above 0 whatever the mode.
    void onRttUpdated(int ms);
    void onBlinkTimeout();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildForm();
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildStatisticsRow();
    QWidget *buildLegendRow();
    void startPingIfNeeded();
    void stopPing();
    // recordSample, the chart, and the blink restarted.
    void addSample(int ms);
    void recordSample(int ms);
    void updateVerdict(int average, int peak, int spread);
    void resetIndicators();
    void applyVerdictFont();

    PingBarChart *m_chart = nullptr;
    QLabel *m_latencyValue = nullptr;
    QLabel *m_unitLabel = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_legend = nullptr;
    QLabel *m_minValue = nullptr;
    QLabel *m_avgValue = nullptr;
    QLabel *m_peakValue = nullptr;
    QWidget *m_qualityBar = nullptr;
    QPushButton *m_closeButton = nullptr;

    QWidget *m_liveDot = nullptr;
    QWidget *m_statusDot = nullptr;
    QLabel *m_verdictLabel = nullptr;

    QVector<int> m_samples;
    float m_scale = 1.0f;
    QTimer m_blinkTimer;
    bool m_blinkOn = true;
    bool m_dragging = false;
    QPoint m_dragOffset;

    PingWorker *m_worker = nullptr; // child of the dialog
    QString m_pingTarget;
    int m_failureStreak = 0;
    bool m_hadReply = false;
    bool m_fallenBack = false;
};
