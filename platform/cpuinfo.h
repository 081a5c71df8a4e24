#pragma once

#include <QString>

// The processor's name as the system reports it, followed by a blank and its
// clock in whole MHz ("<name> 2904MHz"); empty when nothing can be read.
QString getCpuName();
// The same from the text of a /proc/cpuinfo (for tests).
QString cpuNameFromCpuinfo(const QByteArray &cpuinfo);
