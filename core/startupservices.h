#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QApplication;

// The "language" value of settings.ini, "system" when unset.
QString getLanguageSetting();
// The translation resource for a language code: ":/lang/<code>.qm" for the
// twelve shipped codes, ":/lang/en.qm" for "system" and anything else.
QString translationResourceFor(const QString &code);
// Installs the translation chosen by the language setting above the English
// one; false when the chosen resource could not be loaded (English texts are
// shown then).
bool loadTranslation();
// Applies ":/res/<theme>.css" to the whole application and the palette made
// from "#F0F0F0". A missing sheet gives an empty style sheet.
void loadStyleSheet(const QString &theme);

// Where start-up places the main window on the primary screen: centred
// across and about 75 pixels below the centre, from the screen's last pixel
// column and row (so a 960x600 window on 1920x1080 lands at 479,314).
QPoint startWindowPosition(const QRect &screen, const QSize &window);

// The running-copy gate: a per-user file "<key>.lock" in the runtime folder,
// held by the kernel's lock on it (flock) for as long as the holder runs, so
// that one left behind by a copy that died is simply taken, whatever it holds
// (an empty file included). No step waits: a FIFO or a device in its place is
// never read.
enum class GateState {
    Taken,         // this process holds the gate now
    HeldByAnother, // a live process holds it
    Failed,        // it cannot be held here at all: the reason says why
};
// Takes the gate named by key; on Failed, `reason` (when given) gets one line
// of why (the file is a link, a FIFO or a folder, the folder is read-only or
// full, ...). Asked again by the holder, it answers Taken.
GateState takeFirstInstanceGate(const QString &key, QString *reason = nullptr);
// 0 when this process now holds the gate named by key, -1 when it does not
// (another process holds it, or it cannot be held).
int isFirstInstance(const QString &key);
// Lets the gate go and removes its file (before a restart hands over to a new
// copy, or at exit).
void releaseFirstInstance();

// Records the program's own folder where its companion programs look for it
// (native settings of organisation "Ovela", value "path").
void saveInstallPath(const QString &path);

// Qt's file dialogs read the toolkit's own settings (QtProject.conf in the
// user's configuration folder) through QSettings: screens that file (see
// SettingsFileScreen) before any dialog can open, once at start.
void screenDialogSettings();

// Runs a program (never through a shell) and writes each non-empty line of
// its merged output as one Info line. Blocks the calling thread until the
// program has closed its output.
void runCommandAndLog(const QString &program, const QStringList &arguments);
// There is no firewall rule to query on this system: one log line says so.
void logFirewallRule();
