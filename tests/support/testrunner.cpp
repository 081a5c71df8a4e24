/*
 * Sets up a private home and a Qt platform, runs the gtest cases under a QApplication, and removes
 * the home again. Both outer mains end in runInApplication(), whose QApplication picks its
 * platform from the environment as it is made, so the variables are set before that call.
 */
#include "tests/support/testrunner.h"

#include "tests/support/testenvironment.h"
#include "tests/support/xvfbserver.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace TestRunner
{

int runInApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

int runAll(int argc, char **argv)
{
    TestEnvironment::setUpPrivateHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int result = runInApplication(argc, argv);
    TestEnvironment::tearDownPrivateHome();
    return result;
}

int runAllOnPrivateX(int argc, char **argv, int width, int height, QString *display,
                     bool offscreenWithoutServer)
{
    TestEnvironment::setUpPrivateHome();
    // Listing the tests needs no screen, so it neither waits for a server nor fails for want of
    // one.
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || qstrcmp(argv[i], "--gtest_list_tests") == 0;
    }
    XvfbServer privateServer;
    if (!listing && privateServer.start(width, height)) {
        if (display) {
            *display = privateServer.display();
        }
        qputenv("DISPLAY", privateServer.display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (listing || offscreenWithoutServer) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        std::fprintf(stderr, "could not start a private Xvfb\n");
        TestEnvironment::tearDownPrivateHome();
        return 1;
    }
    const int result = runInApplication(argc, argv);
    // The QApplication ended with runInApplication(), so no Qt connection is open when its server
    // goes.
    privateServer.stop();
    TestEnvironment::tearDownPrivateHome();
    return result;
}

} // namespace TestRunner
