/*
 * Reads the processor's name and clock from /proc/cpuinfo and, separately, counts the cores open
 * to this process. getCpuName() loads the file and leaves the parsing to cpuNameFromCpuinfo(),
 * which stops at the end of the first block that holds a name.
 */
#include "platform/cpuinfo.h"

#include <QFile>
#include <QThread>

#include <sched.h>

QString cpuNameFromCpuinfo(const QByteArray &cpuinfo)
{
    QString name;
    QString mhz;
    bool haveName = false;
    for (const QByteArray &rawLine : cpuinfo.split('\n')) {
        const int colon = rawLine.indexOf(':');
        if (colon < 0) {
            if (haveName) {
                break; // the end of the first processor's block
            }
            continue;
        }
        const QByteArray key = rawLine.left(colon).trimmed();
        const QByteArray value = rawLine.mid(colon + 1).trimmed();
        if (key == "model name" && name.isEmpty()) {
            name = QString::fromUtf8(value);
            haveName = true;
        } else if (key == "cpu MHz" && mhz.isEmpty()) {
            bool ok = false;
            const double value_mhz = value.toDouble(&ok);
            if (ok) {
                // Cuts the fraction instead of rounding: "2903.998" becomes "2903".
                mhz = QString::number(qint64(value_mhz));
            }
        }
    }
    if (mhz.isEmpty()) {
        return name;
    }
    return name + QLatin1Char(' ') + mhz + QStringLiteral("MHz");
}

QString getCpuName()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return cpuNameFromCpuinfo(file.readAll());
}

int allowedCoreCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Pid 0 means the calling thread. The call fails when the kernel's mask does not fit into
    // cpu_set_t; Qt's count below then answers.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) {
            return count;
        }
    }
    return qMax(1, QThread::idealThreadCount());
}
