// The program's entry: prepares the process, decides whether this copy runs
// or hands its arguments to the copy that already runs, then runs the window.

#include "core/appdatapaths.h"
#include "core/exitdeadline.h"
#include "core/freedmemory.h"
#include "core/ipv4text.h"
#include "core/localsocketconnect.h"
#include "core/logdestination.h"
#include "core/loghub.h"
#include "core/qtmessageroute.h"
#include "core/quitsignals.h"
#include "core/screenmetrics.h"
#include "core/secrettext.h"
#include "core/singleapplication.h"
#include "core/startupservices.h"
#include "mainwindow/ovelaclientmain.h"
#include "platform/cpuinfo.h"
#include "platform/crashhandler.h"
#include "platform/crashinfor.h"
#include "platform/displaytopology.h"
#include "platform/processpriority.h"
#include "platform/x11display.h"
#include "uikit/screenfollower.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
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
// How long a start waits for the copy that holds the gate to answer on the
// guard's socket (it is still starting) or to let the gate go (it is ending);
// past its own deadline such a copy is gone.
constexpr int kGateHolderWaitMs = kQuitDeadlineMs + 2000;
constexpr unsigned long kGatePollMs = 50;

QString currentThreadText()
{
    return QString::number(quintptr(QThread::currentThreadId()));
}

void onInstanceMessage(OvelaClientMain *window, quint32 instanceId, const QByteArray &message)
{
    LOG_DEBUG() << "the id is::" << instanceId
                << " the message:" << redactPinArguments(QString::fromUtf8(message));
    if (message.startsWith("startArg")) {
        window->bringBackWithKeyboard();
        QByteArray text = message;
        const int zero = text.indexOf('\0');
        if (zero >= 0) {
            text.truncate(zero);
        }
        window->dealInstanceMessage(QString::fromUtf8(text));
    } else if (message == "restore") {
        window->bringBackWithKeyboard();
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
    Refused,    // another copy runs and neither takes them nor ends
};

// Without a gate the guard tells alone: this copy runs when it serves, or
// when nobody does (its socket could not be made either: copies then cannot
// meet, and each runs by itself).
bool runsByGuard(const SingleApplication &app)
{
    return app.isPrimary() || !LocalSocketConnect::someoneListens(SingleApplication::serverName());
}

// Another copy runs: this start hands its arguments to it and never touches
// the guard's socket. The copy that holds the gate may not listen yet (it is
// starting) or any more (it is ending, and stopped taking starts before its
// window goes): both are waited for, within a bound, and a gate let go makes
// this start run by itself with its own arguments.
StartDecision handOver(SingleApplication &app, const StartArguments &arguments)
{
    LOG_DEBUG() << "ScreenMain already start..." << currentThreadText();
    const QByteArray message =
        arguments.hasAddress ? arguments.joined.toUtf8() : QByteArrayLiteral("restore");
    bool saidWaiting = false;
    bool saidDropped = false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        switch (app.deliverMessage(message, kGuardTimeoutMs)) {
        case SingleApplication::Delivery::Taken:
            return StartDecision::HandedOver;
        case SingleApplication::Delivery::Unanswered:
            // Sent again, it could be taken twice.
            LOG_ERROR() << "another copy of the client holds the single-instance gate and does "
                           "not answer: this copy does not start (that copy may still read "
                           "this start's arguments later)";
            return StartDecision::Refused;
        case SingleApplication::Delivery::Dropped:
            if (!saidDropped) {
                saidDropped = true;
                LOG_INFO() << "the running copy of the client did not take this start's "
                              "arguments";
            }
            break;
        case SingleApplication::Delivery::NobodyListens:
            break;
        }
        const GateState gate = takeGate();
        if (gate != GateState::HeldByAnother) {
            // Its holder is gone: the guard's socket is taken only where
            // nobody listens on it any more.
            app.tryBecomePrimary();
            if (gate == GateState::Taken || runsByGuard(app)) {
                return StartDecision::Run;
            }
        }
        if (waited.elapsed() >= kGateHolderWaitMs) {
            LOG_ERROR() << "another copy of the client holds the single-instance gate and does "
                           "not answer: this copy does not start";
            return StartDecision::Refused;
        }
        if (!saidWaiting) {
            saidWaiting = true;
            LOG_INFO() << "another copy of the client holds the single-instance gate but does "
                          "not take starts; waiting for it to answer or to let the gate go";
        }
        QThread::msleep(kGatePollMs);
    }
}

// The gate, taken before the guard (`gate`), decides which copy runs.
StartDecision decideStart(SingleApplication &app, const StartArguments &arguments, GateState gate)
{
    if (arguments.hasRestart) {
        LOG_DEBUG() << "notify old process to exit";
        app.sendMessage(QByteArrayLiteral("exit_old_process:"), kGuardTimeoutMs);
        LOG_DEBUG() << "sent exit message to old process";
        // Taken at once when the old copy has already let it go.
        takeGate();
        return StartDecision::Restart;
    }
    // A gate of this copy's own runs it; one that cannot be held here leaves
    // it to the guard, whose socket nobody listened on.
    if (gate == GateState::Taken || (gate == GateState::Failed && runsByGuard(app))) {
        return StartDecision::Run;
    }
    return handOver(app, arguments);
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

    const QRect primary = ScreenMetrics::primaryScreenGeometry();
    const QRect screen = primary.isEmpty() ? QRect(0, 0, 1920, 1080) : primary;
    const QPoint position = startWindowPosition(screen, window->size());

    window->dealStartArgs(argc, argv);
    window->move(position);
    window->show();
    window->bringBackWithKeyboard();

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

    // What the process's normal end removes, the deadline removes too; the
    // guard's socket only where nobody listens on it (this copy stopped
    // serving at its quit, and another may serve there by now).
    ExitDeadline::enable(kQuitDeadlineMs, [] {
        releaseFirstInstance();
        const QString socket = SingleApplication::serverName();
        if (!LocalSocketConnect::someoneListens(socket)) {
            QLocalServer::removeServer(socket);
        }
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
    FreedMemory::setUpAllocator();
    CrashHandler::installCrashFilter();
    // The bearer layer's background polling stays off. Qt reads the value as
    // its poll timer's interval, and a negative one (the usual way to say
    // "never") makes the timer warn at every start: the longest interval a
    // timer takes, about 24 days, never comes round either.
    qputenv("QT_BEARER_POLL_TIMEOUT", "2147483647");

    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    LogDestinations log = startLog();

    // The gate first: a copy that finds it held by another never serves the
    // guard's key, so a start can never take the running copy's socket.
    const GateState gate = takeGate();
    int guardOptions = SingleApplication::UserOnly;
    if (gate == GateState::HeldByAnother) {
        guardOptions |= SingleApplication::StaySecondary;
    }
    auto app = std::make_unique<SingleApplication>(argc, argv, true, guardOptions, kGuardTimeoutMs);
    // Every way out: the log's destinations let go, the gate, then the
    // application and its guard.
    const auto teardown = qScopeGuard([&log, &app] {
        // What places held back and never said since goes out last.
        LogSiteBudget::writeWaitingCounts(true);
        log.file.reset();
        log.debug.reset();
        releaseFirstInstance();
        app.reset();
    });
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The window and its dialogs are laid out on the monitors a cast reads,
    // and follow them as they change.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        DisplayTopology::becomeScreenSource();
        // When the X server goes, the client ends at once (see there).
        endQtDisplayOnServerLoss();
    }
    ScreenChanges::instance();
    ScreenFollower::install();
    // Qt's shared pool (smooth scaling of the previews, concurrent work)
    // takes as many threads as the cores this copy may run on.
    QThreadPool::globalInstance()->setMaxThreadCount(allowedCoreCount());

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
    switch (decideStart(*app, arguments, gate)) {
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
