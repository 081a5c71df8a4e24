#pragma once

#include <QString>

// What the client is asked to do once it is connected, when it was started
// from a desktop launcher, from the command line or by a forwarded instance
// message.
enum LaunchMode : int {
    LaunchNone = 0,
    LaunchShareScreen = 1,       // "sharescreen"
    LaunchTvMirror = 2,          // "tvmirror"
    LaunchShareExtendScreen = 3, // "shareextendscreen"
    LaunchShareApp = 4,          // "shareapp"
    LaunchShareFile = 5,         // "sharefile"
    LaunchDizuActivation = 6,    // "byomactivation"
};

// The pending launch request. The empty request (all defaults) asks for
// nothing.
struct ShortcutInfor {
    bool hasTarget = false;       // a receiver address was given
    bool fromShortcut = false;    // the word "shortcut" was present
    LaunchMode mode = LaunchNone; // the action to perform once connected
    QString ip;                   // the target receiver's address
    QString pin;                  // the receiver password from "pin:"; never logged
};

// The receiver connected to.
struct ConnectedServer {
    QString name;
    QString ip;
    QString spare;
    QString password; // never logged
};
