/*
 * Shows the round-trip time to the receiver as a live value, a bar chart, statistics and a worded
 * verdict. Ping results come from a worker that runs for a visible window with a target; if the
 * first pings all fail, the dialog stops it and takes heartbeat times instead. Accepted times pass
 * through addSample, which updates the sample window, the chart and the live dot. The live dot,
 * status dot and verdict label are handed in from outside through setIndicators and may be absent.
 */
#include "settings/dialognetworkdiagnosis.h"

#include "core/ipv4text.h"
#include "core/loghub.h"
#include "settings/latencyscale.h"
#include "settings/pingbarchart.h"
#include "settings/pingworker.h"
#include "uikit/cardwindowclip.h"
#include "uikit/dialogcard.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace
{
const QString kFontFamily = QStringLiteral("Microsoft YaHei");
const QString kLatencyStyle = QStringLiteral("color: %1; font-family: 'Microsoft YaHei'; "
                                             "font-weight: bold; background: transparent;");
const QString kQualityBarStyle = QStringLiteral("background: %1; border-radius: 2px;");
const QString kStatusDotStyle = QStringLiteral("background: %1; border-radius: 5px;");
const QString kValueStyle = QStringLiteral("color: #1D1D1F; font-family: 'Microsoft YaHei'; "
                                           "font-weight: 500; background: transparent;");
const QString kCaptionStyle =
    QStringLiteral("color: #AEAEB2; font-family: 'Microsoft YaHei'; background: transparent;");
const QString kNoValue = QStringLiteral("--");

constexpr int kDesignWidth = 407;
constexpr int kMinWidth = 396;
constexpr int kMaxWidth = 572;
constexpr int kChartHeight = 108;
constexpr int kShadowSteps = 10;
constexpr int kCardRadius = 10;
static_assert(kShadowSteps == DialogCard::kInset, "the shadow fills the card's margin");

// Sizes are design pixels times the scale, rounded: 15 at scale 1.5 gives 22.5 and so 23. The
// lower bound of 1 is needed because Qt rejects a pixel size of zero or less.
QFont pixelFont(double designPixels, float scale, bool bold = false)
{
    QFont font(kFontFamily);
    font.setPixelSize(qMax(1, qRound(designPixels * scale)));
    font.setBold(bold);
    return font;
}

QLabel *makeLabel(const QString &text, const QString &style, Qt::Alignment alignment,
                  QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setAlignment(alignment);
    return label;
}

// The verdict rules, first match wins.
struct Verdict {
    QColor color;
    QString text;
};

// The order matters, since a later rule relies on the earlier ones having failed. An average of 95
// with a spread of 105 gets the red jitter text, not the "elevated" one. The limits are exclusive:
// a peak of 125 with an average of 60 and a spread of exactly 70 passes the spread rule and is
// reported as a spike.
Verdict verdictFor(int average, int peak, int spread)
{
    using namespace LatencyScale;
    if (average > 150) {
        return {kHigh, DialogNetworkDiagnosis::tr("Average latency is very high (%1 ms) - screen "
                                                  "casting will likely stutter. ")
                           .arg(average)};
    }
    if (spread > 100) {
        return {kHigh, DialogNetworkDiagnosis::tr("Severe jitter detected (%1 ms spread) - heavy "
                                                  "wireless interference. Casting will be "
                                                  "significantly impacted.")
                           .arg(spread)};
    }
    if (average > 90) {
        return {kRaised, DialogNetworkDiagnosis::tr("Average latency is elevated (%1 ms) - "
                                                    "occasional stutters may occur. ")
                             .arg(average)};
    }
    if (spread > 70) {
        return {kRaised, DialogNetworkDiagnosis::tr("Unstable latency (%1 ms spread) - wireless "
                                                    "network is inconsistent and may cause screen "
                                                    "casting stutters.")
                             .arg(spread)};
    }
    if (peak > 120) {
        return {kRaised, DialogNetworkDiagnosis::tr("Latency spike detected (%1 ms peak) - "
                                                    "occasional lag may occur. ")
                             .arg(peak)};
    }
    // From here on the colour stays the same and only the wording changes. Either value alone is
    // enough to lose the better text: an average of 20 with a spread of 45 is merely "acceptable".
    if (average > 50 || spread > 40) {
        return {kGood, DialogNetworkDiagnosis::tr("Latency is acceptable.")};
    }
    if (average > 25 || spread > 20) {
        return {kGood, DialogNetworkDiagnosis::tr("Good - network is stable.")};
    }
    return {kGood, DialogNetworkDiagnosis::tr("Excellent - very low latency and highly stable.")};
}
} // namespace

DialogNetworkDiagnosis::DialogNetworkDiagnosis(QWidget *parent) : QDialog(parent)
{
    // Without a frame the system offers no title bar to drag, so the mouse handlers below move the
    // window. The translucent background lets the painted shadow blend with what lies behind.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    CardWindowClip::install(this, DialogCard::kInset, kCardRadius);
    LOG_INFO() << "[netDiag] DialogNetworkDiagnosis ctor: data-source mode = ICMP_PING";
    buildForm();
    m_blinkTimer.setInterval(kBlinkIntervalMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &DialogNetworkDiagnosis::onBlinkTimeout);
    // Runs for the whole life of the dialog, hidden or not; onBlinkTimeout decides whether the dot
    // may show.
    m_blinkTimer.start();
}

DialogNetworkDiagnosis::~DialogNetworkDiagnosis()
{
    // The worker is a child and would be deleted only by the QObject destructor, after this
    // class's members are gone. Stopping it here ends its work while the dialog is still whole.
    if (m_worker) {
        m_worker->stopAndWait();
    }
}

void DialogNetworkDiagnosis::buildForm()
{
    auto *outer = new QVBoxLayout(this);
    // Room for the drawn shadow.
    outer->setContentsMargins(DialogCard::kInset, DialogCard::kInset, DialogCard::kInset,
                              DialogCard::kInset);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("netDiagCard"));
    card->setStyleSheet(
        QStringLiteral("QWidget#netDiagCard {  background: white;  border-radius: %1px;}")
            .arg(kCardRadius));
    outer->addWidget(card);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(buildHeader());
    cardLayout->addWidget(buildBody());
}

QWidget *DialogNetworkDiagnosis::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("netDiagHeader"));
    header->setFixedHeight(44);
    // The top corners repeat kCardRadius as a literal 10px. Change both together, or the header's
    // corners no longer follow the card's.
    header->setStyleSheet(QStringLiteral(
        "QWidget#netDiagHeader {  background: #F4F6F6;  border-top-left-radius: 10px;  "
        "border-top-right-radius: 10px;}"));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 0, 10, 0);

    auto *title = makeLabel(tr("Network Diagnostics"),
                            QStringLiteral("color: #1D1D1F;font-family: 'Microsoft YaHei';"
                                           "font-weight: bold;background: transparent;"),
                            Qt::AlignLeft | Qt::AlignVCenter, header);
    title->setObjectName(QStringLiteral("netDiagTitle"));
    layout->addWidget(title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch();

    m_closeButton = new QPushButton(QStringLiteral("\u00d7"), header);
    m_closeButton->setObjectName(QStringLiteral("netDiagClose"));
    m_closeButton->setFixedSize(28, 28);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setStyleSheet(
        QStringLiteral("QPushButton {  background: #DCDCE0;  border-radius: 14px;  color: #555;  "
                       "font-size: 15px;  border: none;  padding: 0;}"
                       "QPushButton:hover { background: #C8C8CC; }"
                       "QPushButton:pressed { background: #B0B0B5; }"));
    // Closing only hides: the samples, the target and the worker object are kept, and hideEvent
    // stops the pings until the window is shown again.
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(m_closeButton);
    return header;
}

QWidget *DialogNetworkDiagnosis::buildBody()
{
    auto *body = new QWidget;
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(18, 12, 18, 16);
    layout->setSpacing(8);

    auto *valueRow = new QWidget(body);
    // Presses on the number fall through to the widgets behind it and reach the dialog, so the
    // window can be dragged there too. The statistics row does the same.
    valueRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *valueLayout = new QHBoxLayout(valueRow);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->setSpacing(0);
    valueLayout->setAlignment(Qt::AlignCenter);
    valueLayout->addSpacing(6);
    m_latencyValue = makeLabel(kNoValue,
                               QStringLiteral("color: #1D1D1F; font-family: 'Microsoft YaHei'; "
                                              "font-weight: bold; background: transparent;"),
                               Qt::AlignRight | Qt::AlignVCenter, valueRow);
    m_latencyValue->setObjectName(QStringLiteral("netDiagLatency"));
    valueLayout->addWidget(m_latencyValue, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_unitLabel = makeLabel(
        QStringLiteral(" ms"),
        QStringLiteral("color: #6E6E73; font-family: 'Microsoft YaHei'; background: transparent;"),
        Qt::AlignLeft | Qt::AlignBottom, valueRow);
    m_unitLabel->setObjectName(QStringLiteral("netDiagUnit"));
    valueLayout->addWidget(m_unitLabel, 0, Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(valueRow, 0, Qt::AlignHCenter);

    m_caption =
        makeLabel(tr("Round-trip Time (Lower is better)"), kCaptionStyle, Qt::AlignCenter, body);
    m_caption->setObjectName(QStringLiteral("netDiagCaption"));
    layout->addWidget(m_caption);
    layout->addSpacing(4);

    m_chart = new PingBarChart(body);
    m_chart->setObjectName(QStringLiteral("netDiagChart"));
    m_chart->setFixedHeight(kChartHeight);
    layout->addWidget(m_chart);
    layout->addSpacing(4);

    layout->addWidget(buildStatisticsRow());

    m_qualityBar = new QWidget(body);
    m_qualityBar->setObjectName(QStringLiteral("netDiagQualityBar"));
    m_qualityBar->setFixedHeight(4);
    // Neutral grey until the first sample colours it; resetForNewConnection returns to the same
    // colour.
    m_qualityBar->setStyleSheet(kQualityBarStyle.arg(QStringLiteral("#E5E5EA")));
    layout->addWidget(m_qualityBar);
    layout->addSpacing(4);

    layout->addWidget(buildLegendRow());
    layout->addSpacing(10);
    return body;
}

QWidget *DialogNetworkDiagnosis::buildStatisticsRow()
{
    // Created without a parent; the body's layout takes ownership when buildBody adds the row.
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(0);

    // Builds one value-over-caption column and returns only the value label, which recordSample
    // later fills. The equal stretch of 1 gives the three columns the same share of the width,
    // while the separators get none.
    const auto addColumn = [row, layout](const QString &caption, const QString &name) {
        auto *column = new QWidget(row);
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(3);
        columnLayout->setAlignment(Qt::AlignCenter);
        QLabel *value = makeLabel(kNoValue, kValueStyle, Qt::AlignCenter, column);
        value->setObjectName(name);
        columnLayout->addWidget(value, 0, Qt::AlignHCenter);
        columnLayout->addWidget(makeLabel(caption, kCaptionStyle, Qt::AlignCenter, column), 0,
                                Qt::AlignHCenter);
        layout->addWidget(column, 1);
        return value;
    };
    const auto addSeparator = [row, layout] {
        auto *line = new QWidget(row);
        line->setStyleSheet(QStringLiteral("background: #E5E5EA; max-width: 1px;"));
        layout->addWidget(line);
    };
    m_minValue = addColumn(tr("Min"), QStringLiteral("netDiagMin"));
    addSeparator();
    m_avgValue = addColumn(tr("Avg"), QStringLiteral("netDiagAvg"));
    addSeparator();
    m_peakValue = addColumn(tr("Peak"), QStringLiteral("netDiagPeak"));
    return row;
}

QWidget *DialogNetworkDiagnosis::buildLegendRow()
{
    auto *row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch();
    auto *dot = new QWidget(row);
    dot->setFixedSize(7, 7);
    dot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 3px;").arg(LatencyScale::kHigh.name()));
    layout->addWidget(dot, 0, Qt::AlignVCenter);
    m_legend = makeLabel(
        tr("Red = High latency"),
        QStringLiteral("color: #8E8E93; font-family: 'Microsoft YaHei'; background: transparent;"),
        Qt::AlignVCenter, row);
    m_legend->setObjectName(QStringLiteral("netDiagLegend"));
    layout->addWidget(m_legend, 0, Qt::AlignVCenter);
    return row;
}

// Applies one factor to the fonts, the chart and the window width. It is kept in m_scale because a
// verdict label handed over later needs it too.
void DialogNetworkDiagnosis::setScale(float factor)
{
    m_scale = factor;
    m_chart->setScale(factor);
    m_latencyValue->setFont(pixelFont(38, factor, true));
    m_unitLabel->setFont(pixelFont(16, factor));
    m_caption->setFont(pixelFont(11, factor));
    m_legend->setFont(pixelFont(9, factor));
    for (QLabel *value : {m_minValue, m_avgValue, m_peakValue}) {
        value->setFont(pixelFont(15, factor, true));
    }
    applyVerdictFont();
    // At factor 1 the width is 407 + 20 = 427. Factor 0.9 gives 386 and is raised to 396; factor
    // 1.5 gives 631 and is cut to 572. Fonts are not clamped, so beyond these limits they change
    // while the width stands still.
    setFixedWidth(std::clamp(qRound(kDesignWidth * factor) + 20, kMinWidth, kMaxWidth));
    // The new fonts change the size hints, so the layout is brought up to date before adjustSize
    // takes the height from it.
    layout()->activate();
    adjustSize();
}

// Takes the indicators that live outside this dialog's own form; null is allowed for each. They
// start in the "checking" state even when samples already exist, and the next sample that yields a
// verdict fills them.
void DialogNetworkDiagnosis::setIndicators(QWidget *liveDot, QWidget *statusDot,
                                           QLabel *verdictLabel)
{
    m_liveDot = liveDot;
    m_statusDot = statusDot;
    m_verdictLabel = verdictLabel;
    applyVerdictFont();
    resetIndicators();
}

// Called from both setScale and setIndicators, so the label gets its font whichever of the two
// comes first.
void DialogNetworkDiagnosis::applyVerdictFont()
{
    if (!m_verdictLabel) {
        return;
    }
    m_verdictLabel->setFont(pixelFont(12, m_scale));
    m_verdictLabel->setWordWrap(true);
    // Reserves four lines, so verdicts of different lengths do not make the surroundings jump. It
    // has to follow setFont, as the line spacing comes from the new font: a spacing of 16 gives 70
    // pixels.
    m_verdictLabel->setMinimumHeight(m_verdictLabel->fontMetrics().lineSpacing() * 4 + 6);
}

void DialogNetworkDiagnosis::resetIndicators()
{
    if (m_liveDot) {
        m_liveDot->hide();
    }
    if (m_verdictLabel) {
        m_verdictLabel->setText(tr("Checking network quality..."));
    }
    if (m_statusDot) {
        m_statusDot->setStyleSheet(kStatusDotStyle.arg(QStringLiteral("#C7C7CC")));
    }
}

// Returns the dialog to its state before any measurement. The worker is stopped first, so that it
// does not go on pinging the old receiver while the state is cleared.
void DialogNetworkDiagnosis::resetForNewConnection()
{
    if (m_worker) {
        m_worker->stopAndWait();
    }
    // With no target, showing the window starts no ping until setPingTarget names one. It also
    // makes the same address count as new, so a reconnect tries ICMP again even after a fallback.
    m_pingTarget.clear();
    m_failureStreak = 0;
    m_hadReply = false;
    m_fallenBack = false;
    m_samples.clear();
    m_chart->clearSamples();
    // The latency value keeps the colour of its last sample.
    for (QLabel *label : {m_latencyValue, m_minValue, m_avgValue, m_peakValue}) {
        label->setText(kNoValue);
    }
    m_qualityBar->setStyleSheet(kQualityBarStyle.arg(QStringLiteral("#E5E5EA")));
    resetIndicators();
}

// Entry for heartbeat times, which count only after the fallback. Until then they are dropped, so
// that the two sources do not mix in one chart.
void DialogNetworkDiagnosis::pushHeartbeatRtt(int ms)
{
    if (!m_fallenBack) {
        // Shared by all dialogs of the process, and exchange returns the old value, so just the
        // first ignored push writes the warning.
        static std::atomic<bool> s_warned{false};
        if (!s_warned.exchange(true)) {
            LOG_WARN() << "[netDiag] heartbeat RTT push ignored (mode=ICMP_PING)."
                       << "Heartbeat times are taken only after the fallback to HEARTBEAT_RTT;"
                       << "this warning is logged once.";
        }
        return;
    }
    if (ms > 0) {
        addSample(ms);
    }
}

// Stores the receiver's address and starts pinging if the window is visible. Empty or invalid text
// changes nothing: an earlier target stays in force, and so does a ping already running.
void DialogNetworkDiagnosis::setPingTarget(const QString &ip)
{
    const QString target = ip.trimmed();
    if (target.isEmpty()) {
        LOG_WARN() << "[netDiag] setPingTarget: empty IP, ignored";
        return;
    }
    if (!isValidIp(target)) {
        LOG_WARN() << "[netDiag] setPingTarget: not an IPv4 address =" << ip
                   << "; ICMP ping cannot start";
        return;
    }
    // Only a different address earns a new try with ICMP. Setting the same one again keeps the
    // failure count and the fallback, so repeated calls do not restart a ping that the receiver
    // does not answer.
    if (target != m_pingTarget) {
        m_failureStreak = 0;
        m_hadReply = false;
        m_fallenBack = false;
    }
    m_pingTarget = target;
    LOG_INFO() << "[netDiag] setPingTarget target=" << target
               << "visible=" << (isVisible() ? "true" : "false")
               << "fallenBack=" << (m_fallenBack ? "true" : "false");
    // A hidden window just remembers the target; showEvent starts the ping later.
    if (isVisible()) {
        startPingIfNeeded();
    }
}

// Common start for showEvent and setPingTarget. It does nothing without a target or after the
// fallback, so both may call it without checking first.
void DialogNetworkDiagnosis::startPingIfNeeded()
{
    if (m_pingTarget.isEmpty()) {
        return;
    }
    if (m_fallenBack) {
        LOG_INFO() << "[netDiag] startPingIfNeeded skipped (already fallen back to HEARTBEAT_RTT)";
        return;
    }
    // Made once, on first need, and reused afterwards, so the signals are connected a single time
    // and no result arrives twice.
    if (!m_worker) {
        m_worker = new PingWorker(this);
        // Queued, so the results are handled in the dialog's event loop and the widgets are
        // touched on its thread only, wherever the worker emits.
        connect(m_worker, &PingWorker::pingResult, this, &DialogNetworkDiagnosis::onPingSucceeded,
                Qt::QueuedConnection);
        connect(m_worker, &PingWorker::pingFailed, this, &DialogNetworkDiagnosis::onPingFailed,
                Qt::QueuedConnection);
        LOG_INFO() << "[netDiag] PingWorker created (mode=ICMP_PING), target=" << m_pingTarget;
    }
    m_worker->startWithTarget(m_pingTarget);
}

// Leaves the target and the failure state alone, so the next showEvent resumes where this one
// stopped.
void DialogNetworkDiagnosis::stopPing()
{
    if (m_worker && m_worker->isRunning()) {
        LOG_INFO() << "[netDiag] PingWorker stop (window hidden)";
        m_worker->stopAndWait();
    }
}

void DialogNetworkDiagnosis::onPingSucceeded(int ms)
{
    m_failureStreak = 0;
    // Set even when the time is 0 ms and is not charted: the reply still proves that the receiver
    // answers ICMP, which rules out the fallback for this target.
    m_hadReply = true;
    if (ms > 0) {
        addSample(ms);
    }
}

// A failed ping can still carry an approximate time, which is charted like a reply, so a bad
// connection shows up as high bars rather than as a gap.
void DialogNetworkDiagnosis::onPingFailed(int ms)
{
    if (ms > 0) {
        addSample(ms);
    }
    // The fallback is meant for receivers that never answer. Once a reply has come, later failures
    // are only charted and never counted.
    if (m_fallenBack || m_hadReply) {
        return;
    }
    ++m_failureStreak;
    LOG_INFO() << "[netDiag] ping failure streak=" << m_failureStreak
               << "threshold=" << kFallbackThreshold << "approxLatencyMs=" << ms;
    if (m_failureStreak >= kFallbackThreshold) {
        LOG_WARN() << "[netDiag] receiver does not respond to ICMP echo (first"
                   << kFallbackThreshold
                   << "pings all timed out); falling back to HEARTBEAT_RTT data source for this "
                      "connection";
        // Set before the worker is stopped. Failures still waiting in the event queue then return
        // at the check above and do not log or trigger the fallback again.
        m_fallenBack = true;
        if (m_worker && m_worker->isRunning()) {
            m_worker->stopAndWait();
        }
    }
}

// Takes a time whatever the current source is, unlike pushHeartbeatRtt, which waits for the
// fallback.
void DialogNetworkDiagnosis::onRttUpdated(int ms)
{
    if (ms > 0) {
        addSample(ms);
    }
}

void DialogNetworkDiagnosis::onBlinkTimeout()
{
    // The phase advances even without a dot or samples; the dot itself stays hidden until there is
    // something to report.
    m_blinkOn = !m_blinkOn;
    if (m_liveDot) {
        m_liveDot->setVisible(m_blinkOn && !m_samples.isEmpty());
    }
}

// The callers pass only values above zero, and the statistics rely on that. Restarting the blink
// phase shows the dot at once with each sample, and the next timeout hides it.
void DialogNetworkDiagnosis::addSample(int ms)
{
    recordSample(ms);
    m_chart->addSample(ms);
    m_blinkOn = true;
    if (m_liveDot) {
        m_liveDot->show();
    }
}

// Keeps the newest kMaxSamples values and computes the statistics afresh from them, so an old
// spike leaves the peak and the spread as soon as it drops out.
void DialogNetworkDiagnosis::recordSample(int ms)
{
    m_samples.append(ms);
    while (m_samples.size() > kMaxSamples) {
        m_samples.removeFirst();
    }
    // The value just appended keeps the list from being empty, so first() and the division below
    // are valid.
    int minimum = m_samples.first();
    int maximum = m_samples.first();
    qint64 sum = 0;
    for (int sample : qAsConst(m_samples)) {
        minimum = qMin(minimum, sample);
        maximum = qMax(maximum, sample);
        sum += sample;
    }
    // Integer division rounds down: 20, 25, 30 and 36 ms add up to 111 and give an average of 27.
    // With a spread of 16 that reads "Good - network is stable."
    const int average = int(sum / m_samples.size());

    m_latencyValue->setText(QString::number(ms));
    // The big number takes the colour of this one sample, the quality bar below that of the
    // average, so the two may differ after a single slow reply.
    m_latencyValue->setStyleSheet(kLatencyStyle.arg(LatencyScale::colorForLatency(ms).name()));
    m_minValue->setText(LatencyScale::formatMs(minimum));
    m_avgValue->setText(LatencyScale::formatMs(average));
    m_peakValue->setText(LatencyScale::formatMs(maximum));
    m_qualityBar->setStyleSheet(
        kQualityBarStyle.arg(LatencyScale::colorForLatency(average).name()));
    // With fewer samples the indicators keep their previous state, because one or two values say
    // little about jitter.
    if (m_samples.size() >= kVerdictMinSamples) {
        updateVerdict(average, maximum, maximum - minimum);
    }
}

// Dot and label are checked separately, as setIndicators may have been given just one of them.
void DialogNetworkDiagnosis::updateVerdict(int average, int peak, int spread)
{
    const Verdict verdict = verdictFor(average, peak, spread);
    if (m_statusDot) {
        m_statusDot->setStyleSheet(kStatusDotStyle.arg(verdict.color.name()));
    }
    if (m_verdictLabel) {
        m_verdictLabel->setText(verdict.text);
    }
}

// Together with hideEvent this ties pinging to visibility: no ping traffic is produced for a
// window that nobody sees.
void DialogNetworkDiagnosis::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    startPingIfNeeded();
}

void DialogNetworkDiagnosis::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    stopPing();
}

void DialogNetworkDiagnosis::paintEvent(QPaintEvent *)
{
    // A soft shadow in the margin around the card: ten rounded outlines,
    // fading outwards. The card itself is a styled widget with rounded
    // corners, so only the shadow is painted here (DialogCard paints a
    // square card of its own).
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < kShadowSteps; ++i) {
        // The opacity falls from 13 at the card's edge to 4 at the outermost outline, out of 255.
        QColor color(0, 0, 0, 13 - i);
        painter.setPen(QPen(color, 1));
        // Runs from 10 down to 1, so each outline lies one pixel further out, and the radius grows
        // by the same step to keep the corners parallel. In a window 427 wide, the first outline
        // is 407 wide and the last 425.
        const int inset = DialogCard::kInset - i;
        painter.drawRoundedRect(QRectF(inset, inset, width() - 2 * inset, height() - 2 * inset),
                                10 + i, 10 + i);
    }
}

void DialogNetworkDiagnosis::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Distance from the window's corner to the pointer. With the window at (400, 250) and a
        // press at (500, 300) it is (100, 50); moving the pointer to (520, 310) puts the window at
        // (420, 260).
        m_dragOffset = event->globalPos() - pos();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void DialogNetworkDiagnosis::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no single button, so the held ones are tested. This also stops the window
    // from following the pointer if the release was missed.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void DialogNetworkDiagnosis::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of any button ends the drag, and a new left press is needed to go on.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
