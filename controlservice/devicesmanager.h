#pragma once

#include "discovery/discovereddevice.h"

#include <QCollator>
#include <QJsonArray>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <memory>

class desktop_mdns;
class UnaskedBytesLog;

// The control service's own receiver list, fed by a broadcast discovery
// thread of its own: receivers in the order of their names (compared as the
// Chinese locale sorts them), each kept only while it is reported at least
// once between two stale checks (every 10 s). At most kMaxDevices receivers
// and kMaxSeenRecords reports between two checks: what a LAN announces
// beyond that is dropped through a log of a few lines a second.
//
// Lives on the thread that first asks for it, which needs an event loop (the
// discovery batches and the stale check arrive there); getDeviceList() and
// findDevice() may be called from any thread.
class DevicesManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStaleIntervalMs = 10000;
    static constexpr int kMaxDevices = 256;
    static constexpr int kMaxSeenRecords = 2 * kMaxDevices;

    static DevicesManager *instance();
    ~DevicesManager() override;

    // length = the number of listed receivers; data gets one {"name", "ip"}
    // object per receiver, in list order.
    void getDeviceList(int *length, QJsonArray *data);
    bool findDevice(const QString &ip, DiscoveredDevice *record);

    // Tests: a shorter stale check (restarts the timer).
    void setStaleIntervalMs(int ms);

public slots:
    // One discovery batch.
    void updateDeviceList(DiscoveredDeviceBatch batch);
    void clearUselessDevices();

private:
    DevicesManager();

    DiscoveredDeviceList devices;
    QMutex mutex;
    DiscoveredDeviceList seenDevices;
    QTimer staleTimer;
    int staleIntervalMs = kStaleIntervalMs;
    QCollator collator;
    std::unique_ptr<desktop_mdns> discovery;
    std::unique_ptr<UnaskedBytesLog> dropped;
};
