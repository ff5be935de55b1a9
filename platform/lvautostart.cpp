#include "lvautostart.h"

#include <QFileInfo>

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

} // namespace lv
