// Receivers announced at once to the device page's panel, as the window runs
// it: the application's own style sheet (every new row's widget is styled
// with it) and the panel's merge, a slice a pass of the event loop. Prints,
// for 250 and for 1000 receivers in one batch, how long until the list held
// what it takes, how many rows it shows, and the longest time the thread was
// held between two passes of its event loop (what a window manager's ping
// waits for). Goal: no pass holds the thread longer than kGoalHoldMs, however
// many come at once.
//
//   bench_devicelist

#include "core/startupservices.h"
#include "discovery/deviceswidget.h"
#include "discovery/oveladevicelistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace
{
// The longest a pass may hold the window's thread.
constexpr qint64 kGoalHoldMs = 100;

DiscoveredDeviceList receivers(int count)
{
    DiscoveredDeviceList batch;
    for (int i = 0; i < count; ++i) {
        // Names out of order, so rows land all over the list.
        batch.append(
            {QStringLiteral("Room %1").arg((i * 7919) % count),
             QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256),
             QStringLiteral("0x1f")});
    }
    return batch;
}

// The longest hold of the thread while `count` receivers are announced.
qint64 announce(int count)
{
    const DiscoveredDeviceList batch = receivers(count);
    DevicesWidget panel;
    panel.resize(924, 520);
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel)) {
        return -1;
    }
    auto *list = panel.findChild<OvelaDeviceListView *>(QStringLiteral("listWidget"));

    QElapsedTimer sincePass;
    qint64 longestMs = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, sincePass.elapsed());
        sincePass.restart();
    });
    QElapsedTimer clock;
    clock.start();
    sincePass.start();
    probe.start();
    panel.updateDevices(&batch);
    while (panel.queuedRecords() > 0) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    longestMs = std::max(longestMs, sincePass.elapsed());
    const qint64 shownMs = clock.elapsed();
    probe.stop();
    std::printf("%4d receivers: %d listed after %lld ms, the thread held %lld ms at most\n", count,
                list->count(), static_cast<long long>(shownMs), static_cast<long long>(longestMs));
    return list->count() == std::min(count, OvelaDeviceListView::kMaxRows) ? longestMs : -1;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The connection statistics file goes to the test location, never the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    loadStyleSheet(QStringLiteral("blue"));
    const qint64 few = announce(250);
    const qint64 many = announce(1000);
    if (few < 0 || many < 0) {
        std::printf("rows missing\n");
        return 1;
    }
    const qint64 longest = std::max(few, many);
    std::printf("the longest hold: %lld ms (goal %lld ms)\n", static_cast<long long>(longest),
                static_cast<long long>(kGoalHoldMs));
    return longest <= kGoalHoldMs ? 0 : 1;
}
