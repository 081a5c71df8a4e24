// Starts real Kivrun processes in this test's private home and network
// namespace (the copies broadcast and dial the addresses they are given) and
// checks how copies hand over: forwarding, restart and recovery from a killed
// copy; and that the window's close request ends the program cleanly.

#include "core/settingsfiles.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testenvironment.h"
#include "tests/support/testrunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <csignal>
#include <memory>

// Last: Xlib's macros clash with names in the headers above.
#include "tests/support/programwindow.h"

namespace
{

QString logPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/Kivrun/Kivrun/Kivrun.txt";
}

QString logText()
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

bool waitForLog(const QString &needle, int fromOccurrence = 1, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (logText().count(needle) >= fromOccurrence) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

QString s_display;

std::unique_ptr<QProcess> startKivrun(const QStringList &arguments, bool onScreen = false)
{
    // Gone with this test process, also when it crashes.
    auto process = std::make_unique<DaemonProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", onScreen ? "xcb" : "offscreen");
    if (onScreen) {
        environment.insert("DISPLAY", s_display);
    }
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(KIVRUN_BINARY), arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
}

// A copy that forwards its arguments: it must end by itself with status 255.
int runForwardingCopy(const QStringList &arguments)
{
    auto process = startKivrun(arguments);
    if (!process->waitForFinished(15000)) {
        process->kill();
        process->waitForFinished();
        return -1000;
    }
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -2000;
}

void stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

const QString kRunning = QStringLiteral("Ovela Client Start by EXE");

// The client's log lives in the process's private home: each case reads
// only what its own copies wrote.
class Startup : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(logPath()); }
};

} // namespace

TEST_F(Startup, SecondCopyForwardsAnAddressOrRestoreAndEndsWith255)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto primary = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));

    EXPECT_EQ(runForwardingCopy({"127.0.0.2"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&127.0.0.2\""));

    EXPECT_EQ(runForwardingCopy({"tvmirror", "10.0.0.7"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&tvmirror&&10.0.0.7\""));

    EXPECT_EQ(runForwardingCopy({"tvmirror"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"restore\""));

    EXPECT_EQ(logText().count(kRunning), 1);
    EXPECT_EQ(primary->state(), QProcess::Running);
    stop(*primary);
}

TEST_F(Startup, PinCodesNeverReachTheLog)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto primary = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    EXPECT_EQ(runForwardingCopy({"pin:918273", "127.0.0.2"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&pin:***&&127.0.0.2\""));
    EXPECT_FALSE(logText().contains("918273"));
    stop(*primary);
}

TEST_F(Startup, RestartEndsTheOldCopyAndTakesItsPlace)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto old = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));

    auto restarted = startKivrun({"--restart"});
    ASSERT_TRUE(old->waitForFinished(15000));
    EXPECT_EQ(old->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(old->exitCode(), 0);
    ASSERT_TRUE(waitForLog(kRunning, 2));
    EXPECT_EQ(restarted->state(), QProcess::Running);
    ASSERT_TRUE(waitForLog("this copy now holds the gates"));

    // A later start is forwarded to the restarted copy.
    EXPECT_EQ(runForwardingCopy({"127.0.0.3"}), 255);
    ASSERT_TRUE(waitForLog("the message: \"startArg&&127.0.0.3\""));
    EXPECT_EQ(logText().count(kRunning), 2);
    stop(*restarted);
}

TEST_F(Startup, ACopyKilledOutrightDoesNotBlockTheNextStart)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    auto first = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning));
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished(5000);

    auto second = startKivrun({});
    ASSERT_TRUE(waitForLog(kRunning, 2));
    EXPECT_EQ(logText().count("a.isPrimary  true"), 2);

    EXPECT_EQ(runForwardingCopy({}), 255);
    ASSERT_TRUE(waitForLog("the message: \"restore\""));
    stop(*second);
}

// The window manager's close request on the real window ends the program with
// 0 within 5 s; the threads the window never deletes do not crash the exit.
TEST_F(Startup, ACloseRequestEndsTheProgramWithZero)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_FALSE(s_display.isEmpty());
    // A named PC: a fresh one asks for a name in a modal dialog, which holds
    // the window's close request back.
    SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    auto process = startKivrun({}, true);
    ASSERT_TRUE(waitForLog(kRunning));
    std::unique_ptr<Display, DisplayCloser> display(
        XOpenDisplay(s_display.toLocal8Bit().constData()));
    ASSERT_NE(display, nullptr);
    Window window = 0;
    QElapsedTimer waited;
    waited.start();
    while (window == 0 && waited.elapsed() < 15000) {
        window = findWindowNamed(display.get(), DefaultRootWindow(display.get()), "Kivrun");
        QThread::msleep(50);
    }
    ASSERT_NE(window, 0u);
    // Let start-up's one-shots pass, so that the exit meets every worker.
    QThread::msleep(3500);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XFlush(display.get());

    ASSERT_TRUE(process->waitForFinished(5000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_TRUE(logText().contains("Application exit requested"));
}

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
