#pragma once

#include <QString>
#include <QStringList>

namespace lvtest {

// Runs xdotool on the test's X display; its output lines, and its exit code
// (-1 when it did not end normally) in `exitCode`.
QStringList xdotool(const QStringList &arguments, int *exitCode = nullptr, int timeoutMs = 20000);
// The visible X windows of process `pid` whose title matches `pattern`.
QStringList xWindowsOf(qint64 pid, const QString &pattern);

} // namespace lvtest
