#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

class FakeModeratorServer;

// What the whole-window benches share: a wait that keeps the GUI thread
// running, the heartbeat spacing as the fake receiver saw it, and a main
// that runs the bench in a network namespace and on an Xvfb of its own.
namespace WindowBench
{

// Runs the event loop until the condition holds; false when the time ran out.
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

// The gaps between the heartbeats that the moderator channel received from
// startMs to endMs, on FakeHeartbeatServer::clockMs().
std::vector<double> heartbeatGaps(const FakeModeratorServer &moderator, qint64 startMs,
                                  qint64 endMs);

// Fixed receiver ports: enters a network namespace of its own (before any
// thread starts), sets up a private home and a width x height Xvfb, runs the
// bench on it and tears all down. 2 without a namespace, 1 without a display.
int runOnPrivateDisplay(const char *benchName, int width, int height,
                        const std::function<int()> &run);

} // namespace WindowBench
