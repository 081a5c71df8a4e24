#pragma once

#include <QString>

#include <gtest/gtest.h>

// A PID namespace of the test process's own, with a /proc of its own, on top
// of the network namespace of tests/support/netnamespace.h. The port check
// walks every process of /proc and ends processes by name: inside, it sees
// only this test and its children, never another test's or the host's.
// An ordinary user makes both inside a user namespace of the process's own.
//
// The test process forks before anything else runs; the child is the first
// process of the new namespace (it dies with its parent, and its children
// with it) and runs the tests; the parent waits and passes its status on:
//
//   int main(int argc, char **argv) { return ProcessNamespace::runTests(argc, argv); }
namespace ProcessNamespace
{
int runTests(int argc, char **argv);
bool isPrivate();
QString failureReason();
} // namespace ProcessNamespace

// Skips the test with the reason when either namespace could not be made
// (fails under CI); the test never walks the host's processes.
#define KIVRUN_REQUIRE_PROCESS_NAMESPACE()                                                         \
    do {                                                                                           \
        KIVRUN_REQUIRE_NET_NAMESPACE();                                                            \
        if (!ProcessNamespace::isPrivate()) {                                                      \
            if (NetNamespace::mustSucceed()) {                                                     \
                FAIL() << "no process namespace: "                                                 \
                       << ProcessNamespace::failureReason().toStdString();                         \
            }                                                                                      \
            GTEST_SKIP() << "no process namespace: "                                               \
                         << ProcessNamespace::failureReason().toStdString();                       \
        }                                                                                          \
    } while (0)
