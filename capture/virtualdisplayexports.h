#pragma once

#include "capture/cusbdevice.h"

// The virtual-monitor functions that the executable exports under these
// names. Results: 0 success, 1 failure, 2 no frame, 3 bad handle, 4 the
// wait was cancelled.
extern "C" {
int isMonitorDriverReady();
CUsbDevice *CreateMonitorDevice();
int PlugInMonitor(CUsbDevice *device);
int PlugOutMonitor(CUsbDevice *device);
// Blocks until the driver hands out a frame or the wait is cancelled.
int WaitforMonitorImage(CUsbDevice *device, MonitorImage *image);
// Ends a pending wait from any thread; takes no lock.
int CancelWaitMonitorImage(CUsbDevice *device);
// Waits until no frame waiter is left inside the device, then frees it.
int DestroyMonitorDevice(CUsbDevice *device);
}
