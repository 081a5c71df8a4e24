#pragma once

#include "discovery/discovereddevice.h"

// How the device list tells receivers apart. Every comparison is exact and
// case-sensitive; a cross-network record's empty feature word is a value
// like any other.
//
// An entry with the same address, feature word and name.
bool containsDevice(const DiscoveredDeviceList &devices, const DiscoveredDevice &device);
// An entry with the same address and name (the feature word is not looked at).
bool containsDeviceByIpAndName(const DiscoveredDeviceList &devices, const DiscoveredDevice &device);
// The index of the first entry with the same address whose name or feature
// word differs; -1 when there is none.
int indexOfChangedDevice(const DiscoveredDeviceList &devices, const DiscoveredDevice &device);
// The index of the first entry with the same address whose name differs;
// -1 when there is none.
int indexOfRenamedDevice(const DiscoveredDeviceList &devices, const DiscoveredDevice &device);
