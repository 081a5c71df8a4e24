// Receivers announced at once into the device list, shown as the window
// shows it: how long the merge and the layout after it hold the window's
// thread for 250 and for 1000 receivers, and the goal: a row costs the same
// however many come with it (before, each inserted row laid out every row
// again, and a thousand took the square of the time).
//
//   bench_devicelist

#include "discovery/oveladevicelistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

namespace
{
// A row among 1000 may cost at most this much more than a row among 250.
constexpr double kGoalRatio = 1.5;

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

// Milliseconds until `count` receivers announced at once are shown.
qint64 announce(int count)
{
    const DiscoveredDeviceList batch = receivers(count);
    OvelaDeviceListView view;
    view.resize(900, 400);
    view.show();
    QTest::qWaitForWindowExposed(&view);
    QElapsedTimer clock;
    clock.start();
    view.mergeDevices(batch);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const qint64 shownMs = clock.elapsed();
    clock.restart();
    view.mergeDevices(batch); // the next pass announces the same again
    QCoreApplication::processEvents();
    std::printf("%4d receivers: shown after %lld ms (%.2f ms a row), announced again %lld ms\n",
                count, static_cast<long long>(shownMs), double(shownMs) / count,
                static_cast<long long>(clock.elapsed()));
    return view.count() == count ? shownMs : -1;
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
    const qint64 few = announce(250);
    const qint64 many = announce(1000);
    if (few <= 0 || many < 0) {
        std::printf("rows missing\n");
        return 1;
    }
    const double ratio = (double(many) / 1000) / (double(few) / 250);
    std::printf("a row among 1000 costs %.2f times a row among 250 (goal %.1f)\n", ratio,
                kGoalRatio);
    return ratio <= kGoalRatio ? 0 : 1;
}
