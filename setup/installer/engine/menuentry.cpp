/*
 * Writes, reads back and removes one desktop entry and its themed icons under the user's data
 * folder. write and remove take their file names from the same two path functions, so what one
 * puts down the other finds again. program tells which program the entry starts, so a caller can
 * check that before removing it.
 */
#include "menuentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "lvatomicfile.h"
#include "lvdesktopentry.h"
#include "lvpaths.h"

namespace MenuEntry {

QString entryPath()
{
    return lv::dataHome() + QStringLiteral("/applications/lorvanet.desktop");
}

QString iconPath(int size)
{
    return lv::dataHome() + QStringLiteral("/icons/hicolor/%1x%1/apps/lorvanet.png").arg(size);
}

QStringList paths()
{
    QStringList out{entryPath()};
    for (const int size : IconSizes)
        out << iconPath(size);
    return out;
}

bool write(const QString &program, QString *error)
{
    for (const int size : IconSizes) {
        QFile icon(QStringLiteral(":/engine/icons/lorvanet-%1.png").arg(size));
        const QString path = iconPath(size);
        if (!icon.open(QIODevice::ReadOnly) || !QDir().mkpath(QFileInfo(path).path())
            || !lv::writeFileAtomically(path, icon.readAll(), error)) {
            if (error && error->isEmpty())
                *error = QStringLiteral("The icon %1 cannot be written.").arg(path);
            // The first icon that fails ends the write: icons already written stay, and the entry
            // is not written.
            return false;
        }
    }
    // Written after the icons, so a menu that reads the entry finds its icon.
    return lv::writeDesktopEntry(entryPath(), program,
                                 QStringLiteral("Icon=lorvanet\nCategories=Game;\n"),
                                 error);
}

QString program()
{
    return lv::desktopEntryProgram(entryPath());
}

QStringList remove()
{
    QStringList left;
    for (const QString &path : paths()) {
        if (!lv::removeDesktopEntry(path))
            left << path;
    }
    return left;
}

} // namespace MenuEntry
