// kivrun-cast: one casting session from the command line (see --help).
//
// Connects as the client does (ReceiverConnection), casts the desktop or one
// window until Ctrl-C, --seconds, the receiver's stop or the session's own
// end, says goodbye, and ends with a status that names what happened
// (castexitstatus.h). Progress and errors go to standard error.

#include "capture/virtualmonitorcontrol.h"
#include "connection/socketporttool.h"
#include "core/appdatapaths.h"
#include "core/castsettings.h"
#include "core/inputsettings.h"
#include "core/logdestination.h"
#include "core/loghub.h"
#include "core/qtmessageroute.h"
#include "platform/x11display.h"
#include "session/capturechoice.h"
#include "session/desktop_rtsp.h"
#include "session/mirrorstatemanager.h"
#include "tools/kivrun-cast/castarguments.h"
#include "tools/kivrun-cast/castexitstatus.h"
#include "tools/kivrun-cast/receiverconnection.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

#include <termios.h>
#include <unistd.h>

namespace
{

constexpr qint64 kLogMaximumBytes = 0x1400000; // 20 MiB, as the client's log
constexpr int kLogBackups = 4;
// How long a lost session waits for the receiver's STOP_MIRROR, as the main
// window does before it offers a reconnect.
constexpr int kStopMirrorWaitMs = 1000;
// One step of a long --seconds wait: a day.
constexpr qint64 kLongestTimerStepMs = 24LL * 3600 * 1000;

int s_signalPipe[2] = {-1, -1};
bool s_verbose = false;

// Only writes one byte: the main thread does the stopping.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_signalPipe[1], &byte, 1);
}

void say(const QString &text)
{
    std::fprintf(stderr, "kivrun-cast: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Qt's own messages (and the toolkit debug lines of the libraries) stay off
// the terminal unless asked for; they never go into the log file.
void onQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (s_verbose || type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

// The client's log form and rotation, in a file of the tool's own, so the
// two programs never rotate one file.
std::vector<DestinationPtr> startLog(bool verbose)
{
    const QString folder = getAppDataPath();
    QDir().mkpath(folder);
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);
    std::vector<DestinationPtr> destinations;
    destinations.push_back(LogDestinationFactory::makeFileDestination(
        folder + QStringLiteral("/kivrun-cast.txt"), true, kLogMaximumBytes, kLogBackups));
    if (verbose) {
        destinations.push_back(LogDestinationFactory::makeDebugOutputDestination());
    }
    for (const DestinationPtr &destination : destinations) {
        LogHub::instance()->addDestination(destination);
    }
    return destinations;
}

// A prompt without echo, when standard input is a terminal.
std::optional<QString> promptPassword(const QString &receiverName)
{
    if (!::isatty(STDIN_FILENO)) {
        return std::nullopt;
    }
    std::fprintf(stderr, "Password for %s: ", receiverName.toLocal8Bit().constData());
    std::fflush(stderr);
    termios saved{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, stdin) != nullptr;
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    std::fprintf(stderr, "\n");
    if (!read) {
        return std::nullopt;
    }
    QString text = QString::fromLocal8Bit(line);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    return text;
}

QString statusSentence(int code)
{
    switch (code) {
    case ControlConnectFailed:
        return QStringLiteral("the session-control connection to the receiver failed");
    case ConnectionLost:
        return QStringLiteral("the connection to the receiver was lost");
    case VideoConnectFailed:
        return QStringLiteral("the video connection to the receiver failed");
    case CastWindowClosed:
        return QStringLiteral("the shared window was closed");
    default:
        return QStringLiteral("the cast ended with an unknown status (%1)").arg(code);
    }
}

// One run: connecting, casting, ending.
class CastRun : public QObject
{
public:
    explicit CastRun(const CastArguments &arguments) : m_arguments(arguments) {}

    int exec()
    {
        if (m_arguments.direct) {
            socketPortTool::instance()->resetPorts();
            QTimer::singleShot(0, this, [this] { startCast(); });
        } else {
            connectReceiver();
        }
        m_loop.exec();
        if (m_session) {
            m_session->stopSession();
            m_session.reset();
        }
        if (m_connection) {
            m_connection->setCasting(false);
            m_connection->leave();
        }
        m_state.reset();
        return m_exitStatus;
    }

    void interrupt()
    {
        if (m_session) {
            finish(ExitStopped, QStringLiteral("stopped"));
        } else {
            finish(ExitInterrupted, QStringLiteral("interrupted before the cast started"));
        }
    }

private:
    void connectReceiver()
    {
        const std::optional<QString> given = m_arguments.password;
        m_connection =
            std::make_unique<ReceiverConnection>(m_arguments.ip, [given](const QString &name) {
                return given ? given : promptPassword(name);
            });
        ReceiverConnection *c = m_connection.get();
        connect(c, &ReceiverConnection::receiverFound, this, [](const QString &name, bool) {
            say(QStringLiteral("found the receiver \"%1\"").arg(name));
        });
        connect(c, &ReceiverConnection::passwordAccepted, this,
                [] { say(QStringLiteral("password accepted")); });
        connect(c, &ReceiverConnection::askingPermission, this,
                [] { say(QStringLiteral("asking the receiver for permission to cast...")); });
        connect(c, &ReceiverConnection::castAllowed, this, [this] { startCast(); });
        const QString ip = m_arguments.ip;
        connect(c, &ReceiverConnection::connectionRefused, this, [this, ip] {
            finish(
                ExitRefused,
                QStringLiteral("%1 refused the connection (nothing listens on port 8121)").arg(ip));
        });
        connect(c, &ReceiverConnection::noAnswer, this,
                [this](const QString &what) { finish(ExitNoAnswer, what); });
        connect(c, &ReceiverConnection::notAReceiver, this, [this, ip] {
            finish(ExitNotAReceiver, QStringLiteral("%1 answered, but not as a receiver").arg(ip));
        });
        connect(c, &ReceiverConnection::passwordMissing, this, [this] {
            finish(ExitPassword, QStringLiteral("the receiver asks for a password: give "
                                                "--password-file FILE or --password TEXT, or "
                                                "run on a terminal"));
        });
        connect(c, &ReceiverConnection::passwordEmpty, this, [this] {
            finish(ExitPassword, QStringLiteral("the receiver asks for a password, and no password "
                                                "was given (the one read is empty)"));
        });
        connect(c, &ReceiverConnection::passwordRefused, this, [this] {
            finish(ExitPassword, QStringLiteral("the receiver refused the password"));
        });
        connect(c, &ReceiverConnection::castingDisabled, this, [this] {
            finish(ExitCastingDisabled, QStringLiteral("casting is switched off on the receiver"));
        });
        connect(c, &ReceiverConnection::castRequestDenied, this, [this] {
            finish(ExitCastDenied, QStringLiteral("the receiver denied the cast request"));
        });
        connect(c, &ReceiverConnection::castRequestUnanswered, this, [this] {
            finish(ExitCastUnanswered, QStringLiteral("the cast request got no answer"));
        });
        // A report that comes after the cast was allowed still reaches a
        // session that has not sent its SETUP yet.
        connect(c, &ReceiverConnection::safeModeReported, this, [this](bool safeMode) {
            if (m_session) {
                m_session->setSafeMode(safeMode);
            }
        });
        connect(c, &ReceiverConnection::receiverStoppedCast, this,
                [this] { finish(ExitStopped, QStringLiteral("the receiver stopped the cast")); });
        connect(c, &ReceiverConnection::receiverDisconnected, this, [this] {
            finish(ExitCastBroke, QStringLiteral("the receiver ended the connection"));
        });
        say(QStringLiteral("connecting to %1").arg(ip));
        c->start();
    }

    void startCast()
    {
        if (m_exitStatus >= 0) {
            return;
        }
        const bool moderator = m_connection && m_connection->isModerator();
        const bool safeMode = m_connection && m_connection->isSafeMode();
        // The state-message client comes before the session, as in the client.
        m_state = std::make_unique<MirrorStateManager>(m_arguments.ip);
        // Without the moderator feature the receiver draws no pointer of its
        // own: it goes into the frames.
        m_session = std::make_unique<desktop_rtsp>(
            m_arguments.ip.toLatin1(), m_arguments.window,
            /*noCursorSender=*/!m_arguments.direct && !moderator, safeMode);
        connect(m_session.get(), &desktop_rtsp::notifyStatus, this,
                [this](int code) { onStatus(code); });
        if (m_connection) {
            m_session->setReceiverHeard(m_connection->receiverHeard());
            QPointer<ReceiverConnection> connection = m_connection.get();
            m_session->setBeforeSetup([connection] {
                if (connection) {
                    connection->settleReports();
                }
            });
            m_connection->setCasting(true);
        }
        m_session->startSession();
        if (m_arguments.seconds > 0) {
            m_castEnd.setRemainingTime(qint64(m_arguments.seconds) * 1000);
            waitForCastEnd();
        }
    }

    // A timer takes at most about 24 days: a longer --seconds waits in steps.
    void waitForCastEnd()
    {
        const qint64 remaining = m_castEnd.remainingTime();
        if (remaining <= 0) {
            finish(ExitStopped,
                   QStringLiteral("stopped after %1 seconds").arg(m_arguments.seconds));
            return;
        }
        QTimer::singleShot(int(qMin<qint64>(remaining, kLongestTimerStepMs)), this,
                           [this] { waitForCastEnd(); });
    }

    void onStatus(int code)
    {
        LOG_INFO() << "kivrun-cast: session status" << code;
        if (code == FirstFrameDelivered) {
            say(QStringLiteral("casting"));
            return;
        }
        if (code == ConnectionLost) {
            waitForStopMirror();
            return;
        }
        const int status = code == CastWindowClosed       ? ExitStopped
                           : code == ControlConnectFailed ? ExitSessionControl
                                                          : ExitCastBroke;
        finish(status, statusSentence(code));
    }

    // A receiver whose user stops the cast says STOP_MIRROR and closes; a
    // broken connection says nothing.
    void waitForStopMirror()
    {
        auto *poll = new QTimer(this);
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        connect(poll, &QTimer::timeout, this, [this, poll, started] {
            if (m_state && m_state->mirrorActive.load() == 0) {
                poll->deleteLater();
                finish(ExitStopped, QStringLiteral("the receiver stopped the cast"));
            } else if (started->elapsed() >= kStopMirrorWaitMs) {
                poll->deleteLater();
                finish(ExitCastBroke, statusSentence(ConnectionLost));
            }
        });
        poll->start(20);
    }

    void finish(int status, const QString &sentence)
    {
        if (m_exitStatus >= 0) {
            return;
        }
        m_exitStatus = status;
        LOG_INFO() << "kivrun-cast: ended:" << sentence << "exit status" << status;
        say(sentence);
        m_loop.quit();
    }

    CastArguments m_arguments;
    QDeadlineTimer m_castEnd;
    QEventLoop m_loop;
    int m_exitStatus = -1;
    std::unique_ptr<ReceiverConnection> m_connection;
    std::unique_ptr<MirrorStateManager> m_state;
    std::unique_ptr<desktop_rtsp> m_session;
};

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const CastArgumentsResult parsed = parseCastArguments(arguments);
    if (parsed.arguments.help) {
        std::fputs(castUsageText().toLocal8Bit().constData(), stdout);
        return ExitStopped;
    }
    if (!parsed.error.isEmpty()) {
        say(parsed.error);
        std::fprintf(stderr, "usage: kivrun-cast [options] <receiver-ip> (see --help)\n");
        return ExitUsage;
    }
    if (!openX11Display("kivrun-cast")) {
        say(QStringLiteral("no X display to cast (set DISPLAY, or run under xvfb-run)"));
        return ExitUsage;
    }

    s_verbose = parsed.arguments.verbose;
    qInstallMessageHandler(onQtMessage);
    QApplication app(argc, argv);
    // The client's name: its settings and its log folder.
    QCoreApplication::setApplicationName(QStringLiteral("Kivrun"));
    const std::vector<DestinationPtr> log = startLog(parsed.arguments.verbose);
    if (parsed.arguments.verbose) {
        // Asked for: Qt's and the libraries' own messages then take the
        // echo that never waits for standard error, bounded as the client's.
        QtMessageRoute::install(log.back());
    }
    LOG_INFO() << "************************************************************************";
    LOG_INFO() << "kivrun-cast start" << (parsed.arguments.direct ? "direct" : "") << "to"
               << parsed.arguments.ip;
    CastSettings::ensureClientName();
    // As the client's start-up wiring does: touch-back from its setting, and
    // the virtual-display driver's device, which a session with the extended
    // or dual screen plugs in (none when no driver runs).
    InputSettings::loadTouchAble();
    // A window that is not there would only end the cast after a whole
    // session set-up, as though the user had closed it.
    if (parsed.arguments.window != 0 && !CaptureChoice::windowExists(parsed.arguments.window)) {
        say(QStringLiteral("--window: there is no window 0x%1 (%2) on this display")
                .arg(QString::number(qulonglong(parsed.arguments.window), 16))
                .arg(qulonglong(parsed.arguments.window)));
        return ExitUsage;
    }

    if (::pipe(s_signalPipe) != 0) {
        say(QStringLiteral("cannot make the signal pipe: %1").arg(qt_error_string(errno)));
        return ExitCastBroke;
    }
    createVirtualMonitor();
    int status = ExitCastBroke;
    {
        CastRun run(parsed.arguments);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // A closed terminal ends the cast as Ctrl-C does, goodbye included.
        std::signal(SIGHUP, onSignal);
        QSocketNotifier signalNotifier(s_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&signalNotifier, &QSocketNotifier::activated, &run, [&run] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(s_signalPipe[0], &byte, 1);
            run.interrupt();
        });
        status = run.exec();
    }
    // The session, which plugs the monitor out at its end, is gone by now.
    destroyVirtualMonitor();
    LOG_INFO() << "kivrun-cast exit status" << status;
    return status;
}
