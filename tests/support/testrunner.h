#pragma once

#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

// The mains of the test executables: every run is in a private home (see
// TestEnvironment) under a QApplication named as the client's.
namespace TestRunner
{
// Runs gtest under a QApplication; the home and the platform are already set.
int runInApplication(int argc, char **argv);
// The usual main: a private home, Qt's offscreen platform unless the test asked
// for another one.
int runAll(int argc, char **argv);
// For tests that need Qt's own windows on a real X server nobody else draws
// on: a private Xvfb of the given size, Qt's xcb platform on it. `display`,
// when given, receives the server's name before the first test runs. When
// gtest only lists the tests no server is started; when it cannot start, the
// run fails, or, with `offscreenWithoutServer`, runs on Qt's offscreen
// platform (where such tests skip).
int runAllOnPrivateX(int argc, char **argv, int width, int height, QString *display = nullptr,
                     bool offscreenWithoutServer = false);
} // namespace TestRunner

// For the cases of a program run by runAllOnPrivateX with
// `offscreenWithoutServer`: skips the case when no private X server could be
// started (fails under CI, where one must be).
#define KIVRUN_REQUIRE_PRIVATE_X()                                                                 \
    do {                                                                                           \
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {                             \
            if (qEnvironmentVariableIsSet("CI")) {                                                 \
                FAIL() << "no private Xvfb could be started";                                      \
            }                                                                                      \
            GTEST_SKIP() << "no private Xvfb could be started (is Xvfb installed?)";               \
        }                                                                                          \
    } while (0)

// For a case whose own private X server (an XvfbServer) did not start: skips
// it, or fails it under CI, where one must start.
#define KIVRUN_NO_PRIVATE_X()                                                                      \
    do {                                                                                           \
        if (qEnvironmentVariableIsSet("CI")) {                                                     \
            FAIL() << "Xvfb could not start";                                                      \
        }                                                                                          \
        GTEST_SKIP() << "Xvfb could not start (is Xvfb installed?)";                               \
    } while (0)
