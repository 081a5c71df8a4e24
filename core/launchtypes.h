#pragma once

#include <QString>

// What the client is asked to do when it is started from a desktop launcher
// or by a forwarded instance message.
enum LaunchMode {
    LaunchShareScreen = 1,
    LaunchTvMirror = 2,
    LaunchShareExtendScreen = 3,
    LaunchShareApp = 4,
    LaunchShareFile = 5,
    LaunchDizuActivation = 6,
};

// The launch request read from the command line or from a forwarded
// instance message.
struct ShortcutInfor {
    QString targetIp; // the receiver to connect to, empty when none
    int launchMode =
        0;       // 1 share screen, 2 TV mirror, 3 extended screen, 4 window, 5 file, 6 activation
    QString pin; // the receiver password given with "pin:"
    bool fromShortcut = false;
};

// The receiver connected to.
struct ConnectedServer {
    QString name;
    QString ip;
    QString spare;
    QString password; // never logged
};
