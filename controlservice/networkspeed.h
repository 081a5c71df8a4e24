#pragma once

#include <QByteArray>

// A throughput counter for the control service's connections: the bytes of
// every chunk are summed over windows of 1000 ms on the tick clock; the
// first chunk after a window has ended prints the window's total to standard
// output as "network speed bytes: %d kb/s" (total / 1024), starts a new
// window and is not counted itself. Process-wide state, unguarded: call it
// from one thread.
void countNetworkSpeed(QByteArray chunk);
