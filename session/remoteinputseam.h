#pragma once

#include "session/extendstream.h"

// Puts remote input (pointercontrl) and the dual-screen extend stream behind
// the casting session's seams. Call once at start-up, before any session
// starts. The extend stream needs the virtual monitor's grabber factory (null
// result: no virtual monitor).
namespace RemoteInputSeam
{
void installRemoteInput();
void installExtendStream(ExtendStream::GrabberFactory grabbers);
} // namespace RemoteInputSeam
