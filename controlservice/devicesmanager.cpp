/*
 * Merges discovery batches into one name-sorted receiver list and ages it with a timer. Reports go
 * both into the list and into a record of what was seen since the last check; the check removes
 * what is listed but unseen and starts a new record. One mutex guards both lists, as queries may
 * come from other threads.
 */
#include "controlservice/devicesmanager.h"

#include "core/unaskedbyteslog.h"
#include "discovery/desktop_mdns.h"
#include "discovery/devicematch.h"

#include <QJsonObject>
#include <QMutexLocker>

#include <atomic>

namespace
{
std::atomic<DevicesManager *> s_instance{nullptr};
QMutex s_instanceMutex;
} // namespace

DevicesManager *DevicesManager::instance()
{
    if (!s_instance.load()) {
        QMutexLocker lock(&s_instanceMutex);
        // Two threads may both have found null above; the second to get the lock must not create
        // another instance.
        if (!s_instance.load()) {
            s_instance = new DevicesManager;
        }
    }
    return s_instance.load();
}

DevicesManager::DevicesManager()
    : QObject(nullptr), collator(QLocale(QLocale::Chinese, QLocale::AnyCountry)),
      discovery(std::make_unique<desktop_mdns>()),
      dropped(std::make_unique<UnaskedBytesLog>(
          "control service: more receivers than it holds, dropped:", LogLevel::Info))
{
    connect(&staleTimer, &QTimer::timeout, this, &DevicesManager::clearUselessDevices);
    staleTimer.start(staleIntervalMs);
    discovery->startThread();
    connect(discovery.get(), &desktop_mdns::notifyResults, this, &DevicesManager::updateDeviceList);
}

DevicesManager::~DevicesManager() = default;

void DevicesManager::setStaleIntervalMs(int ms)
{
    staleIntervalMs = ms;
    staleTimer.start(staleIntervalMs);
}

void DevicesManager::updateDeviceList(DiscoveredDeviceBatch batch)
{
    if (!batch) {
        return;
    }
    QMutexLocker lock(&mutex);
    for (const DiscoveredDevice &device : *batch) {
        const int changed = indexOfChangedDevice(devices, device);
        if (changed >= 0) {
            devices.removeAt(changed);
        }
        // Checked after the removal above, so a changed receiver finds room in a list of 256, now
        // 255; listed receivers pass even when full.
        const bool full = devices.size() >= kMaxDevices || seenDevices.size() >= kMaxSeenRecords;
        if (full && !containsDevice(devices, device)) {
            dropped->note((device.ip + QLatin1Char(' ') + device.name).toUtf8());
            continue;
        }
        if (!containsDevice(seenDevices, device) && seenDevices.size() < kMaxSeenRecords) {
            seenDevices.append(device);
        }
        if (!containsDevice(devices, device)) {
            int at = 0;
            // Stops at the first name not sorting before the new one: B goes to index 1 between A
            // and C, and an equal name goes ahead of the older entry.
            while (at < devices.size() && collator.compare(devices.at(at).name, device.name) < 0) {
                ++at;
            }
            devices.insert(at, device);
        }
    }
}

void DevicesManager::clearUselessDevices()
{
    QMutexLocker lock(&mutex);
    // Backwards, so that a removal does not shift the entries still to be checked.
    for (int i = devices.size() - 1; i >= 0; --i) {
        if (!containsDevice(seenDevices, devices.at(i))) {
            devices.removeAt(i);
        }
    }
    // Starts a new interval: with checks every 10 s, a receiver last reported 1 s after a check
    // survives the next one and goes at the one after, 19 s after that report.
    seenDevices.clear();
}

void DevicesManager::getDeviceList(int *length, QJsonArray *data)
{
    QMutexLocker lock(&mutex);
    if (length) {
        *length = devices.size();
    }
    if (data) {
        for (const DiscoveredDevice &device : devices) {
            QJsonObject entry;
            entry.insert(QStringLiteral("name"), device.name);
            entry.insert(QStringLiteral("ip"), device.ip);
            data->append(entry);
        }
    }
}

bool DevicesManager::findDevice(const QString &ip, DiscoveredDevice *record)
{
    QMutexLocker lock(&mutex);
    for (const DiscoveredDevice &device : devices) {
        if (device.ip == ip) {
            if (record) {
                *record = device;
            }
            return true;
        }
    }
    return false;
}
