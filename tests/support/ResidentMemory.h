#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A process's resident memory in KiB (VmRSS; pid 0: this process), or -1 where /proc cannot tell.
inline qint64 residentKiB(qint64 pid = 0)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
