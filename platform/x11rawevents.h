#pragma once

// Xlib stays out of this header: its macros (Bool, Status, None) break Qt headers.
struct _XDisplay;

// Selects one XInput raw event (XI_RawMotion, XI_RawButtonPress ...) on the
// root window of display, from every master device. Raw events reach every
// client that selects them only from XInput 2.1 on (before, a grab kept them
// from all but the grabbing client), so 2.2 is asked for and required.
// Returns the extension's opcode, which the events carry, or -1 without it.
int selectRootRawEvent(_XDisplay *display, int rawEvent);
