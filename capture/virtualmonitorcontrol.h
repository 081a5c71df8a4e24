#pragma once

class CUsbDevice;

// The process-wide virtual-monitor device and its wrappers. The handle is
// written by the GUI thread (create, destroy) and the video worker (plug in,
// plug out, which may clear it); the callers keep these apart in time.
// Each wrapper logs (Debug) and times itself.

// The device, or null when none is open.
CUsbDevice *virtualMonitorDevice();

int createVirtualMonitor();  // 0, or -1 when the driver is not ready
int plugInVirtualMonitor();  // 0, or -1 (the device is then gone)
int plugOutVirtualMonitor(); // 0, or -1 (the device is then gone)
int destroyVirtualMonitor(); // 0
// 0 when the monitor has (or now has) that size, -1 when there is no virtual
// monitor or the change failed.
int SetMonitorResolution(int width, int height);
// Picks the largest mode of the table that fits the request (portrait
// requests get 1080 x 1920); nothing below 1024 x 768. Returns 0.
int fitMonitorResolution(int width, int height);
