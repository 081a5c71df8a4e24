#pragma once

// A process's memory as /proc reports it, for the tests and benchmarks that
// bound what a flood or a large picture costs.

#include <QByteArray>
#include <QFile>
#include <QString>

// The KiB of a line of /proc/<process>/status ("VmRSS:" resident now,
// "VmHWM:" its peak since the last reset), or -1 when it cannot be read
// (the process is gone).
inline qint64 statusKiB(const QString &process, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// The same line of this process's own status.
inline qint64 ownStatusKiB(const char *field)
{
    return statusKiB(QStringLiteral("self"), field);
}

// The same in MiB, or -1.
inline qint64 ownStatusMiB(const char *field)
{
    const qint64 kib = ownStatusKiB(field);
    return kib < 0 ? -1 : kib / 1024;
}

// Resident memory of another process, in KiB (0 once it is gone).
inline qint64 residentKiB(qint64 pid)
{
    return qMax<qint64>(0, statusKiB(QString::number(pid), "VmRSS:"));
}

// This process's peak resident size starts again from the present one.
inline bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
