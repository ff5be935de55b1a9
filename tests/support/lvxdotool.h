#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace lvtest {

// Runs xdotool on the test's X display; its output lines, and its exit code
// (-1 when it did not end normally) in `exitCode`. A window that goes away
// while xdotool walks the window tree (any program closing a window or
// ending, such as the updater the client starts) makes it stop with an X
// error; such a run says nothing about the windows looked for, so it is
// repeated.
QStringList xdotool(const QStringList &arguments, int *exitCode = nullptr, int timeoutMs = 20000);
// The same in environment `env` (another display, another user's home).
QStringList xdotool(const QStringList &arguments, const QProcessEnvironment &env, int *exitCode = nullptr,
                    int timeoutMs = 20000);
// The visible X windows of process `pid` whose title matches `pattern`.
QStringList xWindowsOf(qint64 pid, const QString &pattern);
// Waits up to `waitMs` for a visible window of process `pid` whose title
// matches `pattern`, gives the last one found the keyboard and presses `key`
// (Return answers a box's default button). False when no such window came or
// xdotool failed.
bool pressKeyInWindow(qint64 pid, const QString &pattern, const QString &key, int waitMs);

} // namespace lvtest
