#pragma once

#include <QString>

// Starting the client with the desktop session: an XDG autostart entry
// "lorvanet.desktop" in $XDG_CONFIG_HOME/autostart (the user's session, where
// a Windows program uses the machine-wide Run value). Written by the setup engine
// and the settings window.
namespace lv {

QString autostartEntryPath();
// True when the entry exists, whatever it holds (as the Run value's mere
// presence counted).
bool hasAutostartEntry();

// Writes the entry that starts `program` (an absolute path), replacing an
// older one atomically: a reader sees the old entry or the new one, never a
// part. The path is quoted and escaped by the Desktop Entry rules, so the
// session starts exactly that file. A relative path or one holding control
// characters writes nothing; on failure the entry stays as it was and
// `error` says why.
bool writeAutostartEntry(const QString &program, QString *error = nullptr);
// Removes the entry; true when none is left.
bool removeAutostartEntry();

// The program the entry starts (Exec's first argument, unquoted), empty when
// there is no entry or it cannot be read.
QString autostartProgram();

} // namespace lv
