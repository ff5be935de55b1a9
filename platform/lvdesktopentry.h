#pragma once

#include <QString>

// Desktop entries (the XDG Desktop Entry format) that start one of our
// programs: the autostart entry and the menu entry share one writer and one
// reader, so both quote a path the same way.
namespace lv {

// Writes an application entry at `path` named "Lorvanet游戏中心" whose Exec
// starts `program` (an absolute path) with no arguments, followed by
// `extraLines` (whole "Key=value\n" lines), replacing an older entry
// atomically. The path is quoted and escaped by the Desktop Entry rules; a
// relative path or one holding control characters writes nothing. On failure
// the entry stays as it was and `error` says why.
bool writeDesktopEntry(const QString &path, const QString &program, const QString &extraLines,
                       QString *error = nullptr);

// The program the entry at `path` starts (Exec's first argument, unquoted),
// empty when there is no entry or it cannot be read.
QString desktopEntryProgram(const QString &path);

// Removes the entry (a link in its place as a link); true when none is left.
bool removeDesktopEntry(const QString &path);

} // namespace lv
