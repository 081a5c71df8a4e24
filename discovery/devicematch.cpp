/*
 * Answers, by linear search, whether a list already holds a given receiver and where an entry with
 * its address but other details stands. The two contains functions look for agreement, the two
 * index functions for a difference under the same address.
 */
#include "discovery/devicematch.h"

bool containsDevice(const DiscoveredDeviceList &devices, const DiscoveredDevice &device)
{
    for (const DiscoveredDevice &entry : devices) {
        if (entry.ip == device.ip && entry.sn == device.sn && entry.name == device.name) {
            return true;
        }
    }
    return false;
}

bool containsDeviceByIpAndName(const DiscoveredDeviceList &devices, const DiscoveredDevice &device)
{
    for (const DiscoveredDevice &entry : devices) {
        if (entry.ip == device.ip && entry.name == device.name) {
            return true;
        }
    }
    return false;
}

int indexOfChangedDevice(const DiscoveredDeviceList &devices, const DiscoveredDevice &device)
{
    for (int i = 0; i < devices.size(); ++i) {
        const DiscoveredDevice &entry = devices.at(i);
        // Entries that match fully are passed over: with an identical entry at 0 and a renamed one
        // at 1, the result is 1.
        if (entry.ip == device.ip && (entry.name != device.name || entry.sn != device.sn)) {
            return i;
        }
    }
    return -1;
}

int indexOfRenamedDevice(const DiscoveredDeviceList &devices, const DiscoveredDevice &device)
{
    for (int i = 0; i < devices.size(); ++i) {
        const DiscoveredDevice &entry = devices.at(i);
        if (entry.ip == device.ip && entry.name != device.name) {
            return i;
        }
    }
    return -1;
}
