#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Keeps a settings file (Qt's INI format) from ending the client. Qt's INI
// reader turns a value written as @Variant(...) or @DateTime(...) into a
// variant by deserialising the bytes inside, and it converts every value of
// a section as soon as one of them is read, or all of them before a write:
// a count in those bytes makes it allocate gigabytes and throw, at every
// start. The client only ever writes text, numbers and flags, so the screen
// takes every such value out of the file, whole line, before Qt reads it;
// the rest of the file is left byte for byte. The value then reads as
// absent, and one log line names the file and a few of the keys. Any thread.
//
// Qt decodes a value's literal pieces as Latin-1, or as UTF-8 once a file
// with a byte-order mark was read through that QSettings object (then a mark
// at the start of each piece is dropped); which one applies depends on what
// else that object read, so a value counts when either reading deserialises.
//
// Only a regular file is read, and no more than its size: a FIFO, a device
// or a link to one is never opened for reading, so nothing can hold the
// start or fill the memory.
namespace SettingsFileScreen
{

// The most a settings file may hold for the screen to read it; a larger
// one is not read at all.
constexpr qint64 kMaximumFileBytes = 16 * 1024 * 1024;

struct Finding {
    int start = 0;  // the value's line, with its leading blanks and what continues it,
    int length = 0; // ... and its line end, so that no blank line stays behind
    QString key;    // as the file spells it, section first ("other/k")
};

// Values of an INI text that Qt's reader would deserialise, in file order.
QList<Finding> deserialisedValues(const QByteArray &bytes);

// The bytes without the findings' spans, in one pass.
QByteArray withoutFindings(const QByteArray &bytes, const QList<Finding> &findings);

enum class FileRead {
    Read,
    Absent,     // missing or unreadable: QSettings reads nothing from it either
    NotRegular, // a FIFO, a device, a folder, or a link to one
    TooLarge,   // larger than kMaximumFileBytes
};

// The file's bytes, if it is a regular file: a FIFO or a device is never
// opened for reading (a FIFO would wait for a writer, /dev/zero never ends),
// and no more than the size that the file had when it was opened is read.
// bytes is empty unless the result is Read.
FileRead readRegularFile(const QString &path, QByteArray *bytes);

// Takes such values out of the file at path (under the same lock file that
// QSettings takes for its writes). True when the file is now safe for
// QSettings: it held none, it was rewritten without them, or it does not
// exist. False when it must not be opened with QSettings: it holds such
// values and could not be rewritten, or it is no regular file (a FIFO there
// would hold QSettings for good), or it is larger than kMaximumFileBytes.
bool clear(const QString &path);

} // namespace SettingsFileScreen
