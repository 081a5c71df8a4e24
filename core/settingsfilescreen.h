#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Keeps a settings file (Qt's INI format) from ending the client. Qt's INI
// reader turns a value written as @Variant(...) or @DateTime(...) into a
// variant by deserialising the bytes inside, and it converts every value of
// a section as soon as one of them is read, or all of them before a write:
// a count in those bytes makes it allocate gigabytes and throw, at every
// start. The client only ever writes text, numbers and flags, so the screen
// takes every such value out of the file, whole line, before Qt reads it;
// the rest of the file is left byte for byte. The value then reads as
// absent, and one log line names the file and the keys. Any thread.
namespace SettingsFileScreen
{

struct Finding {
    int start = 0;  // the line (with what continues it) of the value
    int length = 0; // ... up to, not including, its line end
    QString key;    // as the file spells it, section first ("other/k")
};

// Values of an INI text that Qt's reader would deserialise.
QList<Finding> deserialisedValues(const QByteArray &bytes);

// Takes such values out of the file at path (under the same lock file that
// QSettings takes for its writes). True when the file is now safe for
// QSettings: it held none, it was rewritten without them, or it does not
// exist. False when it holds them and could not be rewritten: it must then
// not be opened with QSettings.
bool clear(const QString &path);

} // namespace SettingsFileScreen
