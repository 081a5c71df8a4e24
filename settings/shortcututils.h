#pragma once

#include <QString>

// What a desktop launcher for a receiver holds: the receiver, the launch
// mode's words and its password (never logged).
struct ShortcutTarget {
    QString name;
    QString ip;
    QString password;
    int launchMode = 0;
};

// Desktop launchers for a receiver. This version writes no file: it records
// the last request, for the callers' tests, and answers false.
namespace ShortcutUtils
{
bool createShortcutWithInfor(const ShortcutTarget &target, bool fromLaunchRequest);

// The last request and how many were made (tests).
ShortcutTarget lastRequest();
int requestCount();
void resetRequests();
} // namespace ShortcutUtils
