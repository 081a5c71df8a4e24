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

int runAllOnPrivateX(int argc, char **argv, int width, int height, QString *display)
{
    TestEnvironment::setUpPrivateHome();
    XvfbServer privateServer;
    if (!privateServer.start(width, height)) {
        std::fprintf(stderr, "could not start a private Xvfb\n");
        TestEnvironment::tearDownPrivateHome();
        return 1;
    }
    if (display) {
        *display = privateServer.display();
    }
    qputenv("DISPLAY", privateServer.display().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    const int result = runInApplication(argc, argv);
    TestEnvironment::tearDownPrivateHome();
    return result;
}

} // namespace TestRunner
