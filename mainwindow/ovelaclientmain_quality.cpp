// Network state and connection quality: the 3 s check for a usable local
// address (layout codes 13 and 14) and the grade of the connection to the
// receiver from heartbeat round-trip times and casting statistics, kept while
// the connected page shows.

#include "mainwindow/ovelaclientmain.h"

#include "discovery/devicenotfoundwidget.h"
#include "settings/dialognetworkdiagnosis.h"
#include "ui_ovelaclientmain.h"

#include <QLabel>
#include <QStackedWidget>

namespace
{
// Watches the local address and grades the connection, keeping the grade in mNetQuality. An
// address check updates the labels each time but reports a layout status only when availability
// flips. Round-trip times and mirror figures arrive separately, and each can lead to a new level,
// though only while the connected page is current. When the samples go stale on that page, the
// level drops to 0.
constexpr int kChecksBeforeLost = 3;
}

void OvelaClientMain::checkNetwork()
{
    const QString type = mHardInfo.getNetworkType();
    mLocalIp = mHardInfo.getLocalIp();
    QString longText;
    QString shortText;
    bool networkError = false;
    if (type == QLatin1String("Ethernet")) {
        longText = tr("current network is Ethernet");
        shortText = tr("Ethernet");
    } else if (type == QLatin1String("NULL")) {
        longText = tr("network error");
        shortText = QStringLiteral("network error");
        networkError = true;
    } else {
        longText = tr("current network %1").arg(type);
        shortText = type;
    }
    if (mLocalIp.isEmpty()) {
        // Only an empty address counts towards a lost network. A type of "NULL" with an address
        // present shows the error but resets the count.
        ++mNetworkCheckCount;
        longText = tr("network error");
        networkError = true;
    } else {
        mNetworkCheckCount = 0;
    }
    if (ui) {
        ui->bottomNetworkLabel->setText(shortText);
        // The form's dot and Wi-Fi glyph: green for a usable network, red
        // (the glyph struck through) for an error.
        ui->bottomNetworkStatusDotLabel->setStyleSheet(
            QStringLiteral("#bottomNetworkStatusDotLabel{background:none;border-radius:0px;"
                           "border-image:url(:/Norvane/res/Norvane/%1.png);}")
                .arg(QLatin1String(networkError ? "RedEllipse" : "GreenEllipse")));
        ui->label_wifi->setStyleSheet(
            QStringLiteral("#label_wifi{background:none;border-radius:0px;"
                           "border-image:url(:/Norvane/res/Norvane/%1.png);}")
                .arg(QLatin1String(networkError ? "WifiError" : "Wifi")));
    }
    // The hint is passed on only when the text differs from the last one, so repeated checks do
    // not set it again.
    if (longText != mNetworkText) {
        mNetworkText = longText;
        if (mNotFoundWidget) {
            mNotFoundWidget->setHintText(longText);
        }
    }
    // Empty addresses on checks one and two still count as available; the third in a row reports
    // the loss. A single check that finds an address resets the count and reports recovery at
    // once.
    const bool available = mNetworkCheckCount < kChecksBeforeLost;
    if (available != mNetworkUp) {
        mNetworkUp = available;
        emitStatus(available ? LayoutStatus::STATUS_NETWORK_OK : LayoutStatus::STATUS_NETWORK_LOST);
    }
}

void OvelaClientMain::onHeartbeatRttUpdated(int rttMs)
{
    // Accepts 1 to 4999 ms; 0 and 5000 are dropped before they can reach the grade or the
    // diagnosis dialog.
    if (rttMs < 1 || rttMs > 4999) {
        return;
    }
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_connected) {
        return;
    }
    if (mNetworkDiagnosisDialog) {
        mNetworkDiagnosisDialog->pushHeartbeatRtt(rttMs);
    }
    const NetQuality::Result result = mNetQuality.addRtt(rttMs, mHandshake != nullptr);
    updateNetworkQuality(result.level, result.rttDecision);
}

void OvelaClientMain::onMirrorStatsUpdated(int frameCount, int fpsTarget, int avgSendTimeMs,
                                           int bitrateKBps)
{
    NetQuality::MirrorStats stats;
    stats.frameCount = frameCount;
    stats.fpsTarget = fpsTarget;
    stats.avgSendTimeMs = avgSendTimeMs;
    stats.bitrateKBps = bitrateKBps;
    // Recorded before the page test, so figures that arrive while another page shows are still
    // handed over.
    mNetQuality.recordMirrorStats(stats);
    if (!ui || ui->stackedWidget->currentWidget() != ui->page_connected) {
        return;
    }
    const NetQuality::Result result = mNetQuality.applyMirrorCap(mHandshake != nullptr);
    // Unlike a round-trip sample, mirror figures set the level only when the cap changed it.
    if (result.changed) {
        updateNetworkQuality(result.level, result.rttDecision);
    }
}

void OvelaClientMain::refreshNetworkIndicatorIfStale()
{
    if (ui && ui->stackedWidget->currentWidget() == ui->page_connected && mNetQuality.isStale()) {
        updateNetworkQuality(0, -1);
    }
}

void OvelaClientMain::resetNetworkQuality()
{
    mNetQuality.reset();
}

void OvelaClientMain::updateNetworkQuality(int level, int rttMs)
{
    Q_UNUSED(rttMs)
    mNetQuality.setLevel(level);
}
