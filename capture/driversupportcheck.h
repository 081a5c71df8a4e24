#pragma once

#include <QStringList>

#include <functional>

// What the driver check asks of the system. An empty member stands for the
// real query: the systemd unit of the service, the fixed Windows version the
// platform reports, and the device lists of sysfs and /proc.
struct DriverSupportQueries {
    std::function<bool()> isRemoteServiceInstalled;
    // As RtlGetNtVersionNumbers fills them (the build's upper bits carry flags).
    std::function<void(unsigned *major, unsigned *minor, unsigned *build)> ntVersionNumbers;
    // presentDeviceDescriptions() of platform/deviceclasslist.h.
    std::function<QStringList(int classIndex, bool *ok)> deviceDescriptions;
};

// Whether the extended screen can be used: the remote-control service and the
// virtual monitor's adapter. No UI, so that the headless control service asks
// the same questions as the install prompt.
class DriverSupportCheck
{
public:
    // The remote-control service is missing, or (Windows 10 build 15063 and
    // later) the virtual monitor's adapter is not among the USB devices.
    static bool isDriverInstallNeeded();
    static bool isVirtualMonitorAdapterListed();

    static bool isRemoteServiceInstalled();
    static bool isWin10After15062();
    // Appends a line per present device of the class to text (at most
    // textBytes bytes with the terminating zero): the list is cut at the
    // first line that does not fit. -1 for class or reserved -1, -2 for a
    // null text, else 0 or an error code.
    static int getDeviceClassInfo(int classIndex, int reserved, int memberIndex, char *text,
                                  int textBytes);

    // Tests: the system's answers (not thread-safe; set while no check runs).
    static void setSystemQueries(DriverSupportQueries queries);
};
