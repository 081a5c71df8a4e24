#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

// For a case that needs something of the machine (an X server, dbus-daemon):
// on a developer's machine that lacks it the case skips with the reason;
// under CI, which .ci/run marks with CI and which has everything, the same
// lack fails the case, so a broken install step cannot pass as skipped.
#define KIVRUN_SKIP_UNLESS_CI(reason)                                                              \
    do {                                                                                           \
        if (qEnvironmentVariableIsSet("CI")) {                                                     \
            FAIL() << reason;                                                                      \
        }                                                                                          \
        GTEST_SKIP() << reason;                                                                    \
    } while (0)
