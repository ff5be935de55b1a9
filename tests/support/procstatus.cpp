/*
 * Reads what Linux reports under /proc about a process: its resident memory and the targets of its
 * open descriptors.
 */
#include "procstatus.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

namespace lvtest {

qint64 residentKb(qint64 pid)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:  1234 kB" gives 1234.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QStringList openFileTargets(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    QStringList targets;
    // QDir::System is needed to list links whose target is no file, such as sockets and pipes.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
    {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        // A descriptor closed since the listing fails here and is left out. readlink() adds no
        // terminator, so the length is passed on.
        if (n > 0)
            targets << QString::fromLocal8Bit(target, int(n));
    }
    targets.sort();
    return targets;
}

} // namespace lvtest
