#pragma once

// Servers started by the tests print the port they listen on as their first
// line; this reads it, or gives 0 when the server ends or stays silent. The
// wait is generous: on a loaded machine an interpreter can take seconds to start.

#include <QDeadlineTimer>
#include <QProcess>

namespace lvtest {

inline quint16 readPortLine(QProcess &process, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine() && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(200) && process.state() != QProcess::Running)
            return 0;
    }
    if (!process.canReadLine())
        return 0;
    return static_cast<quint16>(process.readLine().trimmed().toUInt());
}

} // namespace lvtest
