// A whole fake receiver as a process of its own, for the tests that kill it
// (SIGKILL, as a receiver loses its power) or stop it (SIGSTOP) and start it
// again where it was:
//
//   kivrun_fake_receiver_process <address> <status file>
//
// On <address> it serves the text channel, the heartbeat and moderator
// servers on the receiver's own ports, and the session's three ports. Each
// moderator connection is allowed to cast (castMode 1) and asked for nothing
// else. Every 100 ms it writes what it got to <status file> (written aside,
// then renamed over it), one "name value" line each:
//
//   frames      frames decoded
//   sessions    sessions begun (their first SETUP)
//   teardowns   TEARDOWN requests
//   control     1 while a session connection is open
//   video       1 while a mirror-stream connection is open
//   moderator   moderator connections accepted
//   heartbeat   heartbeat connections accepted

#include "tests/support/fakereceiver.h"
#include "tests/support/fakesessionreceiver.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace
{

constexpr int kStatusMs = 100;

int sessionsBegun(const std::vector<FakeSessionReceiver::Request> &requests)
{
    // A session's first SETUP names its stream; the second asks for ports
    // (stream type 96).
    int begun = 0;
    for (const FakeSessionReceiver::Request &request : requests) {
        if (request.method != QLatin1String("SETUP")) {
            continue;
        }
        const QVariantMap body = FakePlist::decode(request.body).toMap();
        const QVariantMap stream = body.value(QStringLiteral("streams")).toList().value(0).toMap();
        begun += stream.value(QStringLiteral("type")).toULongLong() == 96 ? 0 : 1;
    }
    return begun;
}

int countOf(const std::vector<FakeSessionReceiver::Request> &requests, const char *method)
{
    int count = 0;
    for (const FakeSessionReceiver::Request &request : requests) {
        count += request.method == QLatin1String(method) ? 1 : 0;
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <address> <status file>\n", argv[0]);
        return 2;
    }
    const QString address = QString::fromLocal8Bit(argv[1]);
    const QString statusPath = QString::fromLocal8Bit(argv[2]);

    FakeReceiver receiver(address);
    FakeReceiver::Options options;
    options.fixedChannelPorts = true;
    if (!receiver.start(options)) {
        std::fprintf(stderr, "fake receiver: %s\n", qPrintable(receiver.errorString()));
        return 1;
    }
    receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}});
    FakeSessionReceiver session;
    if (!session.start(QHostAddress(address), liveSessionOptions())) {
        std::fprintf(stderr, "fake receiver: the session ports are taken\n");
        return 1;
    }

    int allowed = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        FakeModeratorServer &moderator = receiver.moderator();
        const int connections = moderator.connectionCount();
        if (connections > allowed) {
            // As a receiver that lets everyone cast says so to each.
            moderator.pushLine(R"({"castMode":1})");
            allowed = connections;
        }
        const std::vector<FakeSessionReceiver::Request> requests = session.requests();
        QSaveFile file(statusPath);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        QTextStream out(&file);
        out << "frames " << session.decodedFrames() << '\n'
            << "sessions " << sessionsBegun(requests) << '\n'
            << "teardowns " << countOf(requests, "TEARDOWN") << '\n'
            << "control " << (session.controlConnected() ? 1 : 0) << '\n'
            << "video " << (session.videoConnected() ? 1 : 0) << '\n'
            << "moderator " << connections << '\n'
            << "heartbeat " << receiver.heartbeat().connectionCount() << '\n';
        out.flush();
        file.commit();
    });
    report.start(kStatusMs);
    return application.exec();
}
