#pragma once

#include <QStringList>

// The present devices of one device class, by description, from sysfs and
// /proc: 0 mouse and 4 keyboard (input devices by their handlers), 1 system
// (none are listed), 2 USB (product names), 3 network (interfaces), 5 media
// (sound cards). ok is false for an unknown class.
QStringList presentDeviceDescriptions(int classIndex, bool *ok);
