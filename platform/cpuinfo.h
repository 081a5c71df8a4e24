#pragma once

#include <QString>

// The processor's name as the system reports it, followed by a blank and its
// clock in whole MHz ("<name> 2904MHz"); empty when nothing can be read.
QString getCpuName();
// The same from the text of a /proc/cpuinfo (for tests).
QString cpuNameFromCpuinfo(const QByteArray &cpuinfo);

// The processors this process may run on (its affinity mask, as taskset or a
// container's CPU set leave it), at least 1; the machine's count when the
// mask cannot be read. What thread pools are sized by: Qt's own count is the
// machine's, whatever the mask.
int allowedCoreCount();
