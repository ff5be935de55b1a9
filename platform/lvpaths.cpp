#include "lvpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace lv {

static QString envDir(const char *var, const char *fallbackBelowHome)
{
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty() && QDir::isAbsolutePath(v))
        return QDir::cleanPath(v);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

QString dataHome() { return envDir("XDG_DATA_HOME", ".local/share"); }
QString configHome() { return envDir("XDG_CONFIG_HOME", ".config"); }

QString workFolder()
{
    const QString dir = dataHome() + QStringLiteral("/lorvanet");
    QDir().mkpath(dir);
    return dir;
}

QString zenkitFolder()
{
    // Not created here: the reporter keeps its answer only where the folder
    // already exists (the setup engine makes it).
    return dataHome() + QStringLiteral("/zenkit");
}

QString appDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

bool ownsFolderAlone(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st;
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0
        && ::access(path.constData(), W_OK) == 0;
}

QString appWritableDir()
{
    const QString dir = appDir();
    if (ownsFolderAlone(dir))
        return dir;
    return workFolder();
}

QString socketFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString dir = (!base.isEmpty() && QFileInfo(base).isDir())
        ? base + QStringLiteral("/lorvanet")
        : workFolder() + QStringLiteral("/run");
    QDir().mkpath(dir);
    // Only the user may reach the sockets: they carry tokens.
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

QString localServerPath(const QString &name)
{
    return socketFolder() + QLatin1Char('/') + name;
}

// The path with every link resolved, also when its last part does not exist yet.
static QString resolved(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QDir::cleanPath(path) : parent + QLatin1Char('/') + info.fileName();
}

QString browserCacheDir()
{
    QString dir = appWritableDir() + QStringLiteral("/.cache");
    const QString target = resolved(dir);
    QStringList desktopCaches { resolved(QDir::homePath() + QStringLiteral("/.cache")) };
    const QString xdgCache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!xdgCache.isEmpty())
        desktopCaches << resolved(xdgCache);
    // Clearing the game's cache empties this folder: it must be ours alone.
    if (desktopCaches.contains(target))
        dir = workFolder() + QStringLiteral("/.cache");
    return dir + QLatin1Char('/');
}

} // namespace lv
