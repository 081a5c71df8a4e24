/*
 * Answers whether the driver still has to be installed, from three facts: the service, the Windows
 * version and the device list. Each fact comes from the matching function in s_queries when one is
 * set, else from the built-in answer. The adapter test has getDeviceClassInfo() build a text list
 * of the devices and searches it for the adapter's name.
 */
#include "capture/driversupportcheck.h"

#include "core/loghub.h"
#include "platform/deviceclasslist.h"
#include "platform/qtservicecontroller.h"

#include <cstring>

namespace
{
constexpr const char *kAdapterName = "Ovela Virtual Monitor Assistant V4";
constexpr const char *kServiceName = "VSystemRemoteService";

DriverSupportQueries s_queries;
} // namespace

void DriverSupportCheck::setSystemQueries(DriverSupportQueries queries)
{
    s_queries = std::move(queries);
}

bool DriverSupportCheck::isRemoteServiceInstalled()
{
    if (s_queries.isRemoteServiceInstalled) {
        return s_queries.isRemoteServiceInstalled();
    }
    return QtServiceController(QLatin1String(kServiceName)).isInstalled();
}

bool DriverSupportCheck::isWin10After15062()
{
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    if (s_queries.ntVersionNumbers) {
        s_queries.ntVersionNumbers(&major, &minor, &build);
    } else {
        // The platform answers as Windows 10 build 19045 does, with the
        // flags a release build carries in the upper bits.
        major = 10;
        minor = 0;
        build = 0xF0000000u | 19045u;
    }
    // Drops the flags: 0xF0004A65 becomes 0x4A65, which is 19045.
    build &= 0xFFFF;
    return major == 10 && build >= 15063;
}

bool DriverSupportCheck::isDriverInstallNeeded()
{
    if (!isRemoteServiceInstalled()) {
        return true;
    }
    // Before build 15063 a missing adapter does not count, and the devices are not listed.
    return isWin10After15062() && !isVirtualMonitorAdapterListed();
}

bool DriverSupportCheck::isVirtualMonitorAdapterListed()
{
    char buffer[1024] = {};
    // The result is not looked at: an error leaves the zeroed buffer empty, which reads as no
    // adapter.
    getDeviceClassInfo(2, 0, -1, buffer, sizeof(buffer));
    const QString text = QString::fromLocal8Bit(buffer);
    LOG_DEBUG() << "deviceInfo = " << text;
    return text.contains(QLatin1String(kAdapterName));
}

int DriverSupportCheck::getDeviceClassInfo(int classIndex, int reserved, int, char *text,
                                           int textBytes)
{
    if (classIndex == -1 || reserved == -1) {
        return -1;
    }
    if (!text || textBytes <= 0) {
        return -2;
    }
    bool ok = false;
    const QStringList devices = s_queries.deviceDescriptions
                                    ? s_queries.deviceDescriptions(classIndex, &ok)
                                    : presentDeviceDescriptions(classIndex, &ok);
    if (!ok) {
        return 87; // ERROR_INVALID_PARAMETER: no such class
    }
    // Lines are appended, so text must already be zero-terminated.
    size_t used = std::strlen(text);
    for (const QString &device : devices) {
        const QByteArray line = device.toLocal8Bit() + '\n';
        // The 1 is for the terminating zero: with 10 of 16 bytes used, a line of 5 bytes with its
        // newline fits, one of 6 does not.
        if (used + static_cast<size_t>(line.size()) + 1 > static_cast<size_t>(textBytes)) {
            break; // the list is cut here: what follows counts as missing
        }
        std::memcpy(text + used, line.constData(), static_cast<size_t>(line.size()));
        used += static_cast<size_t>(line.size());
        text[used] = '\0';
    }
    return 0;
}
