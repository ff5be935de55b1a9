#pragma once

#include <QString>

// Starting the client with the desktop session: an XDG autostart entry
// "lorvanet.desktop" in $XDG_CONFIG_HOME/autostart (the user's session, where
// the design had the machine-wide Run value) whose Exec holds the client's
// full path, quoted. Written by the setup engine and the settings window.
namespace lv {

QString autostartEntryPath();
// True when the entry exists, whatever it holds (as the Run value's mere
// presence counted).
bool hasAutostartEntry();

// Writes (atomically, replacing an older entry) the entry that starts
// `program`. Refuses a relative path and one holding control characters; on
// failure nothing changes and `error` says why.
bool writeAutostartEntry(const QString &program, QString *error = nullptr);

// Removes the entry; true when none is left.
bool removeAutostartEntry();

// The program the entry starts (Exec's first argument, unquoted), empty when
// there is no entry or it cannot be read.
QString autostartProgram();

} // namespace lv
