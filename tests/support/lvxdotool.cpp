/*
 * Runs the xdotool program synchronously and builds window search and key presses on top of it.
 * The search goes through the retrying runner, and the key press polls that search until a window
 * appears, then focuses it before sending the key.
 */
#include "lvxdotool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace lvtest {

QStringList xdotool(const QStringList &arguments, int *exitCode, int timeoutMs)
{
    return xdotool(arguments, QProcessEnvironment(), exitCode, timeoutMs);
}

QStringList xdotool(const QStringList &arguments, const QProcessEnvironment &env, int *exitCode, int timeoutMs)
{
    // The timeout applies to each run, so repeated X errors can stretch a call to five times
    // timeoutMs. The fifth result is returned even if it is an X error.
    constexpr int Attempts = 5;
    for (int attempt = 1;; ++attempt) {
        QProcess p;
        if (!env.isEmpty())
            p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), arguments);
        const bool ended = p.waitForFinished(timeoutMs);
        if (!ended)
            p.kill();
        if (ended && p.readAllStandardError().contains("X Error") && attempt < Attempts)
            continue;
        // A timeout, failed start or crash gives -1; the output read so far is still returned.
        if (exitCode)
            *exitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
}

QStringList xWindowsOf(qint64 pid, const QString &pattern)
{
    // With --all a window must match both the pid and the name, not just one of them.
    return xdotool({ QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), pattern });
}

bool pressKeyInWindow(qint64 pid, const QString &pattern, const QString &key, int waitMs)
{
    QStringList ids;
    QDeadlineTimer deadline(waitMs);
    while (ids.isEmpty() && !deadline.hasExpired()) {
        ids = xWindowsOf(pid, pattern);
        if (ids.isEmpty())
            QTest::qWait(100);
    }
    if (ids.isEmpty())
        return false;
    int code = -1;
    // The key below names no window and goes to whichever has the focus, so --sync waits for the
    // focus change first.
    xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), ids.last() }, &code);
    if (code != 0)
        return false;
    xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key }, &code);
    return code == 0;
}

} // namespace lvtest
