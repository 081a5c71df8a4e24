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
//
// What a library prints by itself goes the same way, to the same echo:
// FFmpeg's log (handed over by its user through libraryMessage()) and
// libxkbcommon's, whose every context, Qt's keyboard's included, is given
// this route when it is made. A damaged stream or a keymap that is made
// again and again can give such messages without end: of each library at
// most kLibraryLinesPerSecond lines a second go out, the rest are counted,
// and the count goes out in front of the next line that may.
namespace QtMessageRoute
{
constexpr int kLibraryLinesPerSecond = 5;

// From now on, for the rest of the process (any thread).
void install(const DestinationPtr &echo);

// One message of a library ("FFmpeg", "xkbcommon"), any thread. Written as
// "<level> <time> <library>: <text>" when the threshold admits it and the
// library's second has room; dropped while no echo is installed.
void libraryMessage(const char *library, LogLevel level, const QString &text);
} // namespace QtMessageRoute
