/*
 * Lists the hardware present at the moment of the call by reading small text files and directories
 * under /sys and /proc. One reader per kind of source builds the list, and
 * presentDeviceDescriptions picks the reader by class number. Nothing is kept between calls. A
 * source that cannot be opened gives an empty list while ok stays true.
 */
#include "platform/deviceclasslist.h"

#include <QDir>
#include <QFile>

namespace
{

QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readLine(512)).trimmed();
}

// Entries without a product text are left out: interface directories such as 1-1:1.0 have no such
// file. Two equal devices give two equal texts.
QStringList usbDevices()
{
    QStringList list;
    const QDir dir(QStringLiteral("/sys/bus/usb/devices"));
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString product = readLine(dir.filePath(entry + QStringLiteral("/product")));
        if (!product.isEmpty()) {
            list.append(product);
        }
    }
    return list;
}

// Compares the start of whole tokens, so "mouse" finds mouse0 in "event5 mouse0", but not a token
// that has the word further in.
bool hasHandler(const QString &handlers, const QString &prefix)
{
    for (const QString &token : handlers.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (token.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

QStringList inputDevices(const QString &handler)
{
    QStringList list;
    QFile file(QStringLiteral("/proc/bus/input/devices"));
    if (!file.open(QIODevice::ReadOnly)) {
        return list;
    }
    QString name;
    // Blocks of "X: ..." lines; the name comes before the handlers.
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // The name is held until the block's handler line decides whether the device belongs. The
        // prefixes are 8 and 12 characters long, hence the two offsets.
        if (line.startsWith(QLatin1String("N: Name="))) {
            name = line.mid(8).trimmed();
            if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
                name = name.mid(1, name.size() - 2);
            }
        } else if (line.startsWith(QLatin1String("H: Handlers=")) &&
                   hasHandler(line.mid(12), handler)) {
            list.append(name);
        }
    }
    return list;
}

QStringList soundCards()
{
    QStringList list;
    QFile file(QStringLiteral("/proc/asound/cards"));
    if (!file.open(QIODevice::ReadOnly)) {
        return list;
    }
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // The first " - " counts, so the sample line below gives "HDA Intel PCH" and a later dash
        // stays in the description.
        const int dash = line.indexOf(QLatin1String(" - "));
        // " 0 [PCH   ]: HDA-Intel - HDA Intel PCH": the card's line, not the
        // indented second line.
        if (dash > 0 && line.contains(QLatin1String("]:"))) {
            list.append(line.mid(dash + 3).trimmed());
        }
    }
    return list;
}

} // namespace

QStringList presentDeviceDescriptions(int classIndex, bool *ok)
{
    *ok = true;
    switch (classIndex) {
    case 0:
        return inputDevices(QStringLiteral("mouse"));
    case 1:
        return QStringList();
    case 2:
        return usbDevices();
    case 3:
        return QDir(QStringLiteral("/sys/class/net"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    case 4:
        return inputDevices(QStringLiteral("kbd"));
    case 5:
        return soundCards();
    default:
        *ok = false;
        return QStringList();
    }
}
