#pragma once

#include "core/loghub.h"

// Qt's own messages (the toolkit's warnings, and its debug output) go to the
// logger's echo on standard error, which never waits for a reader: without
// this, Qt writes them to standard error itself and waits there, so that one
// warning into a full pipe would freeze the thread that gave it. They reach
// that echo alone, never the log file, as the toolkit's debug output never
// did; the logger's threshold applies, and its line form ("WARN  <time>
// <category>: <text>"). A fatal message is written whatever the threshold,
// and Qt then ends the process as before.
namespace QtMessageRoute
{
// From now on, for the rest of the process (any thread).
void install(const DestinationPtr &echo);
} // namespace QtMessageRoute
