#pragma once

#include <QString>

// Starting the client with the desktop session: an XDG autostart entry
// "lorvanet.desktop" in $XDG_CONFIG_HOME/autostart (the user's session, where
// the design had the machine-wide Run value).
namespace lv {

QString autostartEntryPath();
// True when the entry exists, whatever it holds (as the Run value's mere
// presence counted).
bool hasAutostartEntry();

} // namespace lv
