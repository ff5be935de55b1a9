#pragma once

// xdotool for tests on a real display. A window that goes away while xdotool
// walks the window tree (any program closing a window or ending, such as the
// updater the client starts) makes it stop with an X error; such a run says
// nothing about the windows looked for, so it is repeated.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace lvtest {

// The lines xdotool printed; `exitCode` receives its exit code (-1 when it
// did not end normally). An empty `env` keeps the test's own environment.
inline QStringList xdotool(const QStringList &args, const QProcessEnvironment &env = {}, int *exitCode = nullptr)
{
    constexpr int Attempts = 5;
    for (int attempt = 1;; ++attempt) {
        QProcess p;
        if (!env.isEmpty())
            p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(20000);
        if (p.readAllStandardError().contains("X Error") && attempt < Attempts)
            continue;
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
}

} // namespace lvtest
