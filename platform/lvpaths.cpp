#include "lvpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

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

QString appWritableDir()
{
    const QString dir = appDir();
    if (QFileInfo(dir).isWritable())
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

} // namespace lv
