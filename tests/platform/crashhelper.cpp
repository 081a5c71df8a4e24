// A small program for the crash tests. "crash <restartAfterMs>" installs the
// crash filter and faults for real; without arguments it is the fresh copy
// that a crash starts: it posts the pending report and ends.

#include "platform/crashhandler.h"
#include "platform/crashinfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstring>
#include <sys/resource.h>

extern "C" __attribute__((noinline, visibility("default"))) void kivrunTestCrashHere(int *target)
{
    *target = 42; // the fault under test
}

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "crash") == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        CrashHandler::installCrashFilter(atoi(argv[2]));
        int *volatile target = reinterpret_cast<int *>(0x10);
        kivrunTestCrashHere(target);
        return 0;
    }
    QCoreApplication app(argc, argv);
    CrashInfor *infor = CrashInfor::postPendingCrashReport(&app);
    if (!infor) {
        return 0;
    }
    QObject::connect(infor, &CrashInfor::uploadFinished, &app, &QCoreApplication::quit);
    QTimer::singleShot(15000, &app, &QCoreApplication::quit);
    return app.exec();
}
