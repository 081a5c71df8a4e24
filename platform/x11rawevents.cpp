/*
 * Checks that the server speaks XInput 2.2 or newer, then asks for the one raw event on the root
 * window.
 */
#include "platform/x11rawevents.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

int selectRootRawEvent(_XDisplay *display, int rawEvent)
{
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    // XIQueryVersion overwrites major and minor with what the server supports, hence the
    // comparison after the call.
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 2)) {
        return -1;
    }
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, rawEvent);
    XIEventMask eventMask;
    eventMask.deviceid = XIAllMasterDevices;
    eventMask.mask_len = sizeof(mask);
    eventMask.mask = mask;
    XISelectEvents(display, DefaultRootWindow(display), &eventMask, 1);
    return opcode;
}
