// The local control service as a program of its own, for tests: listens on
// 127.0.0.1 at a port the system picks and prints "<port> <token file>" on
// its first line of standard output; the log goes to standard error. It ends
// when the service's "stopRunning" ends its event loop, with that code.
// Started by the tests inside their own network namespace (the controller
// starts broadcast discovery), with their private home.

#include "controlservice/apimessagehandlers.h"
#include "controlservice/ovelatcpserver.h"
#include "core/logdestination.h"
#include "core/loghub.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivrun"));
    LogHub::instance()->addDestination(LogDestinationFactory::makeDebugOutputDestination());
    LogHub::instance()->setLoggingLevel(LogLevel::Trace);

    ApiMessageHandlers handlers;
    OvelaTCPServer server(&handlers);
    server.listen(0);
    if (!server.isListening() || handlers.tokenFilePath().isEmpty()) {
        std::fprintf(stderr, "harness: the service did not start\n");
        return 2;
    }
    std::printf("%d %s\n", int(server.serverPort()),
                handlers.tokenFilePath().toLocal8Bit().constData());
    std::fflush(stdout);
    const int code = app.exec();
    server.close();
    return code;
}
