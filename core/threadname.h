#pragma once

#include <cstddef>

// Linux shows a thread's name (ps -L, top -H, gdb, /proc/<pid>/task/*/comm)
// in at most this many characters; longer names are cut.
constexpr size_t kMaxThreadNameLength = 15;

// Names the calling thread. For a std::thread, call it first thing in the
// thread's body; a QThread takes its object name instead (set it before
// start()). Every worker of the client is named "kv-" plus what it does.
void nameCurrentThread(const char *name);
