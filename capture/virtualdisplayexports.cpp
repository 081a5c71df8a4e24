/*
 * Wraps the virtual-display device class in C functions that take a raw device pointer and turn
 * its bools into result codes. A device comes from CreateMonitorDevice, is passed to the plug and
 * wait calls, and ends in DestroyMonitorDevice, after which the pointer must not be used again.
 */
#include "capture/virtualdisplayexports.h"

#include "capture/displayhandler.h"
#include "platform/virtualdisplayprotocol.h"

#define KIVRUN_EXPORT __attribute__((visibility("default"), used))

extern "C" {

KIVRUN_EXPORT int isMonitorDriverReady()
{
    CUsbDevice *device = CreateMonitorDevice();
    if (!device) {
        return 0;
    }
    DestroyMonitorDevice(device);
    return 1;
}

KIVRUN_EXPORT CUsbDevice *CreateMonitorDevice()
{
    auto *device = new CUsbDevice();
    if (!device->Open()) {
        delete device;
        return nullptr;
    }
    return device;
}

KIVRUN_EXPORT int PlugInMonitor(CUsbDevice *device)
{
    if (!device) {
        return 3;
    }
    return device->PlugIn() ? 0 : 1;
}

KIVRUN_EXPORT int PlugOutMonitor(CUsbDevice *device)
{
    if (!device) {
        return 3;
    }
    return device->PlugOut() ? 0 : 1;
}

KIVRUN_EXPORT int WaitforMonitorImage(CUsbDevice *device, MonitorImage *image)
{
    if (!device || !image) {
        return 3;
    }
    DisplayHandler handler;
    // A monitor that is missing or inactive gives 2 without waiting; when Init() itself fails, the
    // check is skipped and the wait goes ahead.
    if (handler.Init() && !(handler.isPresent() && handler.isActive())) {
        return 2;
    }
    // enter() and leave() bracket the wait, so a path added between them must still reach leave().
    device->enter();
    int result = 0;
    if (device->WaitforImage(image)) {
        result = image->pixels ? 0 : 2;
    } else {
        result = CUsbDevice::lastError() == VirtualDisplayProtocol::kStatusOperationAborted ? 4 : 1;
    }
    device->leave();
    return result;
}

KIVRUN_EXPORT int CancelWaitMonitorImage(CUsbDevice *device)
{
    if (!device) {
        return 3;
    }
    device->cancel();
    return 0;
}

KIVRUN_EXPORT int DestroyMonitorDevice(CUsbDevice *device)
{
    if (!device) {
        return 3;
    }
    device->Close();
    delete device;
    return 0;
}

} // extern "C"
