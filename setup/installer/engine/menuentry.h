#pragma once

#include <QString>
#include <QStringList>

// The installation's entry in the desktop's application menu:
// "lorvanet.desktop" in $XDG_DATA_HOME/applications and the program's icon
// "lorvanet" in the hicolor theme under $XDG_DATA_HOME/icons.
namespace MenuEntry {

// The icon's sizes in the theme (pixels, square).
inline constexpr int IconSizes[] = {48, 128, 256};

QString entryPath();
QString iconPath(int size);
// The entry and every icon file.
QStringList paths();

// Writes the entry that starts `program` and the icons; false with the
// reason in `error` when one of them could not be written.
bool write(const QString &program, QString *error);
// The program the entry starts; empty without an entry.
QString program();
// Removes the entry and the icons; the paths that could not be removed.
QStringList remove();

} // namespace MenuEntry
