#include "platform/windowownerproperty.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace WindowOwnerProperty
{

namespace
{

// The bytes that `count` items of the property's format take, or 0 when the
// format is none of X's three or the count does not fit in what was handed.
size_t claimedBytes(const Raw &property)
{
    size_t item = 0;
    switch (property.format) {
    case 8:
        item = 1;
        break;
    case 16:
        item = sizeof(short);
        break;
    case 32:
        item = sizeof(long);
        break;
    default:
        return 0;
    }
    if (!property.data || property.count == 0 || property.count > property.bytes / item) {
        return 0;
    }
    return size_t(property.count) * item;
}

} // namespace

qint64 processId(const Raw &property, unsigned long cardinal)
{
    if (property.type != cardinal || property.format != 32 || claimedBytes(property) == 0) {
        return 0;
    }
    const auto *values = static_cast<const unsigned long *>(property.data);
    return qint64(values[0] & 0xffffffffUL);
}

QString clientMachine(const Raw &property, unsigned long string)
{
    if (property.type != string || property.format != 8) {
        return QString();
    }
    size_t length = claimedBytes(property);
    const auto *text = static_cast<const char *>(property.data);
    while (length > 0 && text[length - 1] == '\0') {
        --length;
    }
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\0') {
            return QString();
        }
    }
    // A host name is at most 255 bytes: a longer text names none.
    if (length == 0 || length > 255) {
        return QString();
    }
    return QString::fromLatin1(text, int(length));
}

bool namesThisProcess(qint64 processId, const QString &clientMachine)
{
    return processId != 0 && processId == QCoreApplication::applicationPid() &&
           clientMachine == QSysInfo::machineHostName();
}

} // namespace WindowOwnerProperty
