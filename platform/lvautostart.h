#pragma once

#include <QString>

// Starting the client at login: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/lorvanet.desktop whose Exec holds the client's
// full path, quoted. Written by the setup engine and the settings window.
namespace lv {

QString autostartEntryPath();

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
