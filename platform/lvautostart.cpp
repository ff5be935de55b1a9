/*
 * The functions work on the one path built from configHome(); existence is asked of the file
 * system, the rest goes to the shared desktop-entry helpers, and the entry file is the only state.
 */
#include "lvautostart.h"

#include <QFileInfo>

#include "lvdesktopentry.h"
#include "lvpaths.h"

namespace lv {

QString autostartEntryPath()
{
    return configHome() + QStringLiteral("/autostart/lorvanet.desktop");
}

bool hasAutostartEntry()
{
    return QFileInfo::exists(autostartEntryPath());
}

bool writeAutostartEntry(const QString &program, QString *error)
{
    return writeDesktopEntry(autostartEntryPath(), program, QStringLiteral("X-GNOME-Autostart-enabled=true\n"), error);
}

bool removeAutostartEntry()
{
    return removeDesktopEntry(autostartEntryPath());
}

QString autostartProgram()
{
    return desktopEntryProgram(autostartEntryPath());
}

} // namespace lv
