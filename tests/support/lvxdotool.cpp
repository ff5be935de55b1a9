#include "lvxdotool.h"

#include <QProcess>

namespace lvtest {

QStringList xdotool(const QStringList &arguments, int *exitCode, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    const bool ended = p.waitForFinished(timeoutMs);
    if (exitCode)
        *exitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (!ended)
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList xWindowsOf(qint64 pid, const QString &pattern)
{
    return xdotool({ QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), pattern });
}

} // namespace lvtest
