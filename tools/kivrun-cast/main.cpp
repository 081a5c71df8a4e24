// kivrun-cast: one casting session from the command line.
//
//   kivrun-cast <receiver-ip> [--window ID] [--password TEXT] [--seconds N] [--direct]
//
// Connects as the client does (text channel, port report, password check),
// keeps the connection alive (heartbeat; moderator channel or legacy
// keep-alive), then casts the desktop or one window until Ctrl-C, the time
// limit, the receiver's stop command or the session's own end.

#include "connection/connectserverhelper.h"
#include "connection/desktop_connect_manager_old.h"
#include "connection/desktop_heartbeat.h"
#include "connection/messenger.h"
#include "connection/protocolconstants.h"
#include "connection/socketporttool.h"
#include "core/ipv4text.h"
#include "session/desktop_audio.h"
#include "session/desktop_rtsp.h"
#include "session/mirrorstatemanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{

int s_signalPipe[2] = {-1, -1};

// Only writes one byte: the main thread does the stopping.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_signalPipe[1], &byte, 1);
}

void out(const QString &text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

void usage()
{
    std::fprintf(stderr, "usage: kivrun-cast <receiver-ip> [--window ID] [--password TEXT] "
                         "[--seconds N] [--direct]\n");
}

struct Arguments {
    QString ip;
    HWND window = 0;
    QString password;
    bool hasPassword = false;
    int seconds = 0;
    bool direct = false;
};

bool parseArguments(const QStringList &args, Arguments *a)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        auto next = [&](QString *value) {
            if (i + 1 >= args.size()) {
                return false;
            }
            *value = args.at(++i);
            return true;
        };
        QString value;
        if (arg == "--window") {
            bool ok = false;
            if (!next(&value)) {
                return false;
            }
            a->window = HWND(value.toULong(&ok, 0));
            if (!ok || a->window == 0) {
                return false;
            }
        } else if (arg == "--password") {
            if (!next(&a->password)) {
                return false;
            }
            a->hasPassword = true;
        } else if (arg == "--seconds") {
            bool ok = false;
            if (!next(&value)) {
                return false;
            }
            a->seconds = value.toInt(&ok);
            if (!ok || a->seconds < 1) {
                return false;
            }
        } else if (arg == "--direct") {
            a->direct = true;
        } else if (a->ip.isEmpty() && !arg.startsWith("--")) {
            a->ip = arg.trimmed();
        } else {
            return false;
        }
    }
    return !a->ip.isEmpty();
}

// Runs the event loop until done() is true or timeoutMs has passed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timeoutMs >= 0 && timer.elapsed() > timeoutMs) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One CHECKPASSWORD exchange on the text channel; true when accepted.
bool checkPassword(const QString &ip, const QString &password)
{
    const std::optional<QHostAddress> address = parseIpv4(ip);
    if (!address) {
        return false;
    }
    QTcpSocket socket;
    socket.connectToHost(*address, ProtocolConstants::kTextChannelPort);
    if (!socket.waitForConnected(3000)) {
        return false;
    }
    socket.write("CHECKPASSWORD\r\n" + password.toLocal8Bit() + "\r\n\r\n");
    socket.flush();
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (!reply.contains("success") && timer.elapsed() < 3000) {
        if (!socket.waitForReadyRead(reply.isEmpty() ? 3000 : 100)) {
            break;
        }
        reply += socket.readAll();
    }
    return reply.contains("success");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Arguments args;
    if (!parseArguments(app.arguments(), &args)) {
        usage();
        return 2;
    }
    if (!isValidIp(args.ip)) {
        std::fprintf(stderr, "kivrun-cast: not an IPv4 address: %s\n",
                     args.ip.toLocal8Bit().constData());
        return 2;
    }

    if (::pipe(s_signalPipe) != 0) {
        std::perror("kivrun-cast: pipe");
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    bool interrupted = false;
    QSocketNotifier signalNotifier(s_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&]() {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(s_signalPipe[0], &byte, 1);
        interrupted = true;
    });

    std::unique_ptr<desktop_heartbeat> heartbeat;
    std::unique_ptr<Messenger> messenger;
    std::unique_ptr<desktop_connect_manager_old> keepAlive;
    bool receiverStop = false;

    if (!args.direct) {
        // The connection step: server information, port report, password need.
        ConnectServerHelper *helper = ConnectServerHelper::instance();
        bool finished = false;
        bool found = false;
        bool moderator = false;
        bool needsPassword = false;
        QString name;
        QObject::connect(helper, &ConnectServerHelper::connect_device_signal, &app,
                         [&](QString, bool isModerator, QString receiverName, bool havePassword,
                             bool, bool, bool, QString, bool, bool, int) {
                             found = true;
                             moderator = isModerator;
                             needsPassword = havePassword;
                             name = receiverName;
                         });
        QObject::connect(helper, &ConnectServerHelper::connectFinishSignal, &app,
                         [&]() { finished = true; });
        QObject::connect(helper, &ConnectServerHelper::signalGetServerInforError, &app,
                         [&]() { finished = true; });
        QObject::connect(helper, &ConnectServerHelper::signalIPError, &app,
                         [&]() { finished = true; });
        helper->startConnectByCmd(args.ip, QString());
        waitUntil([&]() { return found || finished || interrupted; }, 15000);
        if (!found) {
            out(QStringLiteral("error: the receiver did not answer the connection request"));
            return 3;
        }
        out(QStringLiteral("connected: %1").arg(name));
        if (needsPassword) {
            if (!args.hasPassword) {
                out(QStringLiteral("error: the receiver needs a password (use --password)"));
                return 4;
            }
            if (!checkPassword(args.ip, args.password)) {
                out(QStringLiteral("error: the receiver refused the password"));
                return 4;
            }
            out(QStringLiteral("password accepted"));
        }

        heartbeat = std::make_unique<desktop_heartbeat>(args.ip.toLatin1().constData());
        QObject::connect(heartbeat.get(), &desktop_heartbeat::signalCmdFromAirplay, &app,
                         [&](int cmd) {
                             if (cmd == 35) {
                                 receiverStop = true;
                             }
                         });
        heartbeat->startThread();

        if (moderator) {
            messenger = std::make_unique<Messenger>(args.ip);
            bool handshake = false;
            int castMode = -1;
            int permission = -1;
            QObject::connect(messenger.get(), qOverload<short>(&Messenger::signalCmd), &app,
                             [&](short cmd) {
                                 if (cmd == CmdHandshakeDone) {
                                     handshake = true;
                                 }
                             });
            QObject::connect(messenger.get(), qOverload<short, short>(&Messenger::signalCmd), &app,
                             [&](short cmd, short value) {
                                 if (cmd == CmdCastMode) {
                                     castMode = value;
                                 } else if (cmd == CmdReplyCastRequest) {
                                     permission = value;
                                 }
                             });
            if (!waitUntil([&]() { return handshake || interrupted; }, 10000) || interrupted) {
                out(QStringLiteral("error: no handshake on the moderator channel"));
                heartbeat->stopThread();
                return 3;
            }
            waitUntil([&]() { return castMode >= 0 || interrupted; }, 2000);
            if (castMode == 0) {
                out(QStringLiteral("refused: casting is disabled on the receiver"));
                heartbeat->stopThread();
                return 5;
            }
            if (castMode == 2) {
                out(QStringLiteral("asking the receiver for permission..."));
                messenger->sendRequestCast();
                // The receiver's user answers; 11 s as the main window waits.
                waitUntil([&]() { return permission >= 0 || interrupted; }, 11000);
                if (permission != 1) {
                    out(permission < 0 ? QStringLiteral("refused: no answer to the cast request")
                                       : QStringLiteral("refused: the receiver denied casting"));
                    heartbeat->stopThread();
                    return 5;
                }
            }
        } else {
            keepAlive = std::make_unique<desktop_connect_manager_old>(args.ip);
            keepAlive->startThread();
        }
    } else {
        socketPortTool::instance()->resetPorts();
    }

    // The state-message client comes before the session.
    MirrorStateManager state(args.ip);
    desktop_rtsp session(args.ip.toLatin1(), args.window, false, false);
    int selfEnd = 1000; // none
    QObject::connect(&session, &desktop_rtsp::notifyStatus, &app, [&](int code) {
        out(QStringLiteral("status %1").arg(code));
        if (code != 0) {
            selfEnd = code;
        }
    });
    QObject::connect(&session, &desktop_rtsp::signalMirrorStats, &app,
                     [&](int frames, int fps, int sendMs, int kb) {
                         out(QStringLiteral("stats frames=%1 target=%2 send=%3ms kb=%4")
                                 .arg(frames)
                                 .arg(fps)
                                 .arg(sendMs)
                                 .arg(kb));
                     });
    if (heartbeat) {
        heartbeat->setCastingState(true);
    }
    session.startSession();
    const int limitMs = args.seconds > 0 ? args.seconds * 1000 : -1;
    waitUntil([&]() { return interrupted || receiverStop || selfEnd != 1000; }, limitMs);
    session.stopSession();
    if (heartbeat) {
        heartbeat->setCastingState(false);
    }

    int exitCode = 0;
    if (selfEnd != 1000) {
        switch (selfEnd) {
        case ControlConnectFailed:
            out(QStringLiteral("ended: the session-control connection failed"));
            break;
        case ConnectionLost:
            out(state.mirrorActive == 0 ? QStringLiteral("ended: stopped on the receiver")
                                        : QStringLiteral("ended: the connection was lost"));
            break;
        case VideoConnectFailed:
            out(QStringLiteral("ended: the video connection failed"));
            break;
        case CastWindowClosed:
            out(QStringLiteral("ended: the shared window was closed"));
            break;
        default:
            out(QStringLiteral("ended: status %1").arg(selfEnd));
            break;
        }
        exitCode = selfEnd == CastWindowClosed ? 0 : 1;
    } else if (receiverStop) {
        out(QStringLiteral("ended: the receiver stopped the cast"));
    } else {
        out(QStringLiteral("stopped"));
    }
    if (keepAlive) {
        keepAlive->stopThread();
    }
    messenger.reset();
    if (heartbeat) {
        heartbeat->stopThread();
    }
    return exitCode;
}
