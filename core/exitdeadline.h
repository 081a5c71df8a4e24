#pragma once

#include <functional>

// The bound on the program's end. The program's main enables it; the quit
// step arms it. Armed, a watchdog thread waits: when the process has not
// ended `ms` later (a receiver or a worker that holds a join), it writes one
// Warn line, runs the program's last step (what must not be left behind,
// such as the single-instance gate), removes the files registered with
// ExitCleanup and ends the process with status 0, as the quit would have.
// Unless enabled (tests that drive a window in their own process), arming
// does nothing. Any thread; arming twice keeps the first deadline.
namespace ExitDeadline
{
void enable(int ms, std::function<void()> lastStep = {});
void arm();
} // namespace ExitDeadline
