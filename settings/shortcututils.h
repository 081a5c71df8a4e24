#pragma once

#include "core/launchtypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Desktop launchers that start the client on a receiver with one feature.
// Only the launcher written last is kept: its path is stored under
// "/other/ShortcutPath" of Kivrun.ini, and the next one deletes it. GUI
// thread. No instance is made: the class is the translation context of the
// file-name prefixes.
class ShortcutUtils : public QObject
{
    Q_OBJECT
public:
    // Writes "<prefix><name part>.desktop" into the user's desktop folder for
    // the receiver's name, address and PIN code (`server.password`) and the
    // feature `request.mode` (an unknown mode counts as screen
    // sharing); true when the launcher was written. The PIN stays in the
    // launcher, which is readable by its owner only, and is never logged.
    static bool createDesktopShortcut(const ConnectedServer &server, ShortcutInfor request);
    // The main window's name for createDesktopShortcut; the flag is not used.
    static bool createShortcutWithInfor(const ConnectedServer &server, const ShortcutInfor &request,
                                        bool fromLaunchRequest);

    // Writes a launcher at `linkPath` that runs `target` with `arguments` (each
    // one argument) in `workingFolder`. A launcher has no hotkey and no show
    // command: both are accepted and ignored. The file is created owner-only
    // (0700, the execute bit is what desktops want) under a temporary name and
    // renamed into place, so a reader never sees half of it. False, logged,
    // when it cannot be written.
    static bool createShellLink(const QString &target, const QStringList &arguments,
                                const QString &workingFolder, quint16 hotkey,
                                const QString &description, int showCommand,
                                const QString &linkPath);

    // "/other/ShortcutPath": the launcher written last, empty when none.
    static QString getShortcutPath();
    static void setShortcutPath(const QString &path);

    // The rules of the launcher's lines, shared with its tests.
    // A receiver's name made one file-name component: "/", "\" and the other
    // characters that Windows forbids, and control characters, become "_".
    static QString toFileNamePart(const QString &name);
    // A Desktop Entry string value: "\" doubled, CR, LF and tab written as
    // their escapes, so the value stays on its line.
    static QString escapeValue(const QString &text);
    // The Exec value: each argument double-quoted with '"', '`', '$' and '\'
    // escaped, then escaped as a string value, '%' doubled.
    static QString execLine(const QStringList &arguments);

private:
    ShortcutUtils() = default;
};
