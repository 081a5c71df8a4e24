// The program's entry: prepares the process, decides whether this copy runs
// or hands its arguments to the copy that already runs, then runs the window.

#include "core/appdatapaths.h"
#include "core/exitdeadline.h"
#include "core/ipv4text.h"
#include "core/logdestination.h"
#include "core/loghub.h"
#include "core/qtmessageroute.h"
#include "core/quitsignals.h"
#include "core/secrettext.h"
#include "core/singleapplication.h"
#include "core/startupservices.h"
#include "mainwindow/ovelaclientmain.h"
#include "platform/cpuinfo.h"
#include "platform/crashhandler.h"
#include "platform/crashinfor.h"
#include "platform/processpriority.h"
#include "platform/windowfront.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <memory>

namespace
{

const char kRunningCopyKey[] = "com.ovela.pc";
constexpr int kGuardTimeoutMs = 100;
constexpr qint64 kLogMaximumBytes = 0x1400000; // 20 MiB
constexpr int kLogBackups = 4;
constexpr int kTakeOverPollMs = 200;
// From the quit on, the process is gone within this, whatever a receiver
// does.
constexpr int kQuitDeadlineMs = 3000;
// How long a start waits for a copy that is ending to let the gate go; past
// its own deadline such a copy is gone.
constexpr int kEndingCopyWaitMs = kQuitDeadlineMs + 2000;
constexpr unsigned long kGatePollMs = 20;

QString currentThreadText()
{
    return QString::number(quintptr(QThread::currentThreadId()));
}

void onInstanceMessage(OvelaClientMain *window, quint32 instanceId, const QByteArray &message)
{
    LOG_DEBUG() << "the id is::" << instanceId
                << " the message:" << redactPinArguments(QString::fromUtf8(message));
    if (message.startsWith("startArg")) {
        window->raise();
        window->activateWindow();
        window->showNormal();
        QByteArray text = message;
        const int zero = text.indexOf('\0');
        if (zero >= 0) {
            text.truncate(zero);
        }
        window->dealInstanceMessage(QString::fromUtf8(text));
    } else if (message == "restore") {
        window->raise();
        window->activateWindow();
        window->showNormal();
        LOG_DEBUG() << "another copy was started, restoring the window; thread"
                    << currentThreadText();
    } else if (message.startsWith("exit_old_process:")) {
        LOG_DEBUG() << "new process started, exiting old process...";
        QTimer::singleShot(100, qApp, [] { QCoreApplication::quit(); });
    }
}

// The running-copy gate, taken when it is free. One that cannot be held here
// (its file a link, a FIFO, the folder read-only ...) is said once; the
// guard's socket alone then tells whether a copy runs.
GateState takeGate()
{
    static bool reported = false;
    QString reason;
    const GateState state = takeFirstInstanceGate(QString::fromLatin1(kRunningCopyKey), &reason);
    if (state == GateState::Failed && !reported) {
        reported = true;
        LOG_ERROR().noquote() << QStringLiteral("single-instance gate: %1; whether another "
                                                "copy runs is told by the guard's socket alone")
                                     .arg(reason);
    }
    return state;
}

// A copy that quits stops answering on the guard's socket at once but holds
// the gate until its window is gone: a start in between is the guard's
// primary, finds the gate held and waits for it here (bounded), rather than
// handing its arguments to the copy that is ending.
bool waitForEndingCopy()
{
    LOG_INFO() << "another copy of the client is ending; waiting for it to let the gate go";
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kEndingCopyWaitMs) {
        QThread::msleep(kGatePollMs);
        if (takeGate() != GateState::HeldByAnother) {
            return true;
        }
    }
    return false;
}

// A copy started with "--restart" runs before the old copy has let go of the
// gates; it takes them over once the old copy has ended, so that later
// starts are forwarded to it.
void takeOverGatesWhenFree(SingleApplication *app)
{
    auto *timer = new QTimer(app);
    timer->setInterval(kTakeOverPollMs);
    QObject::connect(timer, &QTimer::timeout, app, [app, timer] {
        const bool gate = takeGate() != GateState::HeldByAnother;
        const bool guard = gate && app->tryBecomePrimary();
        if (gate && guard) {
            LOG_DEBUG() << "the old process has ended; this copy now holds the gates";
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// The log comes before the guard: choosing the runtime folder for the
// guard's socket may already have something to say (a folder that is not
// ours alone), and the log folder needs no application object.
struct LogDestinations {
    DestinationPtr file;
    DestinationPtr debug;
};

LogDestinations startLog()
{
    const QString folder = getAppDataPath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);
    LogDestinations log;
    log.file = LogDestinationFactory::makeFileDestination(folder + QStringLiteral("/Kivrun.txt"),
                                                          true, kLogMaximumBytes, kLogBackups);
    log.debug = LogDestinationFactory::makeDebugOutputDestination();
    LogHub::instance()->addDestination(log.debug);
    LogHub::instance()->addDestination(log.file);
    // Qt's own warnings, from the application object's on, go to the echo
    // on standard error only, which never waits for a reader.
    QtMessageRoute::install(log.debug);
    return log;
}

// What the command line asks of this start.
struct StartArguments {
    // "startArg" and "&&" before each argument: what a running copy is handed.
    QString joined = QStringLiteral("startArg");
    bool hasAddress = false;
    bool hasRestart = false;
};

StartArguments scanArguments(int argc, char **argv)
{
    StartArguments arguments;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromUtf8(argv[i]);
        arguments.joined += QStringLiteral("&&") + arg;
        if (isValidIp(arg)) {
            arguments.hasAddress = true;
        }
        if (arg == QLatin1String("--restart")) {
            arguments.hasRestart = true;
        }
        LOG_INFO() << " i::" << i << " arg::" << redactPinArguments(arg);
    }
    return arguments;
}

enum class StartDecision {
    Run,        // this copy runs the window
    Restart,    // runs the window beside the old copy until that one is gone
    HandedOver, // the running copy took this start's arguments
    Refused,    // another copy holds the gate and neither takes them nor ends
};

StartDecision decideStart(SingleApplication &app, const StartArguments &arguments)
{
    if (arguments.hasRestart) {
        LOG_DEBUG() << "notify old process to exit";
        app.sendMessage(QByteArrayLiteral("exit_old_process:"), kGuardTimeoutMs);
        LOG_DEBUG() << "sent exit message to old process";
        // Taken at once when the old copy has already let it go.
        takeGate();
        return StartDecision::Restart;
    }
    const GateState gate = takeGate();
    if (gate == GateState::HeldByAnother && app.isPrimary()) {
        if (waitForEndingCopy()) {
            return StartDecision::Run;
        }
        LOG_ERROR() << "another copy of the client holds the single-instance gate and does "
                       "not answer: this copy does not start";
        return StartDecision::Refused;
    }
    // A gate of this copy's own runs it; one that cannot be held here leaves
    // it to the guard.
    if (gate == GateState::Taken || app.isPrimary()) {
        return StartDecision::Run;
    }
    LOG_DEBUG() << "ScreenMain already start..." << currentThreadText();
    if (app.sendMessage(arguments.hasAddress ? arguments.joined.toUtf8()
                                             : QByteArrayLiteral("restore"),
                        kGuardTimeoutMs)) {
        return StartDecision::HandedOver;
    }
    // Not taken: the running copy quit before it read them. This start
    // runs by itself, with its own arguments, once that copy is gone.
    LOG_INFO() << "the running copy of the client did not take this start's arguments";
    if (waitForEndingCopy() && app.tryBecomePrimary()) {
        return StartDecision::Run;
    }
    LOG_ERROR() << "another copy of the client holds the single-instance gate and "
                   "neither takes this start's arguments nor ends: this copy does "
                   "not start";
    return StartDecision::Refused;
}

// Builds, places and shows the main window, runs the event loop and ends the
// window; the loop's result.
int runWindow(SingleApplication &app, int argc, char **argv, bool restart)
{
    cleanupOldDumps(getAppDataPath());
    CrashInfor::postPendingCrashReport(&app);
    // SIGTERM, SIGINT and SIGHUP quit as the window's Quit does, also one
    // that comes while the window is still being made: it is kept until the
    // window is there. The notifier stays past the window, so a second
    // signal during the end does not cut it short.
    OvelaClientMain *windowPointer = nullptr;
    int pendingSignal = 0;
    bool quitting = false;
    const auto quit = [&windowPointer, &pendingSignal, &quitting](int signalNumber) {
        if (quitting) {
            return;
        }
        if (!windowPointer) {
            pendingSignal = signalNumber;
            return;
        }
        quitting = true;
        LOG_INFO().noquote() << QuitSignals::signalName(signalNumber)
                             << "received: the client quits";
        windowPointer->exitApp();
    };
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, quit);
    LOG_INFO() << "Ovela Client Start by EXE";
    auto window = std::make_unique<OvelaClientMain>();

    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 1920, 1080);
    const QPoint position = startWindowPosition(screen, window->size());

    window->dealStartArgs(argc, argv);
    window->move(position);
    window->show();
    bringWindowToFront(quintptr(window->winId()), false);

    windowPointer = window.get();
    if (pendingSignal != 0) {
        // From the event loop: an exit asked before it runs is lost.
        QTimer::singleShot(0, windowPointer, [quit, pendingSignal] { quit(pendingSignal); });
    }
    QObject::connect(
        &app, &SingleApplication::receivedMessage, windowPointer,
        [windowPointer](quint32 instanceId, const QByteArray &message) {
            onInstanceMessage(windowPointer, instanceId, message);
        },
        Qt::DirectConnection);
    if (restart && !app.isPrimary()) {
        takeOverGatesWhenFree(&app);
    }

    // What the process's normal end removes, the deadline removes too.
    ExitDeadline::enable(kQuitDeadlineMs, [] {
        releaseFirstInstance();
        QLocalServer::removeServer(SingleApplication::serverName());
    });

    raiseProcessPriority();
    const int exitCode = QApplication::exec();
    windowPointer = nullptr;
    window.reset();
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    CrashHandler::installCrashFilter();
    // The bearer layer's background polling stays off. Qt reads the value as
    // its poll timer's interval, and a negative one (the usual way to say
    // "never") makes the timer warn at every start: the longest interval a
    // timer takes, about 24 days, never comes round either.
    qputenv("QT_BEARER_POLL_TIMEOUT", "2147483647");

    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    LogDestinations log = startLog();

    auto app = std::make_unique<SingleApplication>(argc, argv, true, SingleApplication::UserOnly,
                                                   kGuardTimeoutMs);
    // Every way out: the log's destinations let go, the gate, then the
    // application and its guard.
    const auto teardown = qScopeGuard([&log, &app] {
        log.file.reset();
        log.debug.reset();
        releaseFirstInstance();
        app.reset();
    });
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    QApplication::setQuitOnLastWindowClosed(false);

    loadStyleSheet(QStringLiteral("blue"));
    loadTranslation();
    screenDialogSettings();

    LOG_INFO() << "************************************************************************";
    LOG_INFO() << "Ovela Client Start"
               << "ver::"
               << "4.6.1027";
    LOG_DEBUG() << "a.isPrimary " << (app->isPrimary() ? "true" : "false");
    LOG_DEBUG() << "a.isSecondary " << (app->isSecondary() ? "true" : "false");
    LOG_DEBUG() << "cpu info " << getCpuName();

    const StartArguments arguments = scanArguments(argc, argv);
    switch (decideStart(*app, arguments)) {
    case StartDecision::Run:
    case StartDecision::Restart:
        return runWindow(*app, argc, argv, arguments.hasRestart);
    case StartDecision::HandedOver:
        return -1;
    case StartDecision::Refused:
        return 1;
    }
    return 1;
}
