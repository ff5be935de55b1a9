#include "lvpaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lv {

// What a Unix socket address holds, its terminating NUL excepted.
static constexpr int MaxSocketPathBytes = int(sizeof(sockaddr_un::sun_path)) - 1;

static QString envDir(const char *var, const char *fallbackBelowHome)
{
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty() && QDir::isAbsolutePath(v))
        return QDir::cleanPath(v);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

QString dataHome() { return envDir("XDG_DATA_HOME", ".local/share"); }
QString configHome() { return envDir("XDG_CONFIG_HOME", ".config"); }

bool makePrivateFolder(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    if (path.isEmpty() || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST))
        return false;
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 07777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

QString workFolder()
{
    const QString dir = dataHome() + QStringLiteral("/lorvanet");
    QDir().mkpath(dataHome());
    // It holds the chat history, pictures and the login record: the user's
    // alone, also when an older version made it readable by everyone.
    makePrivateFolder(dir);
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

QString socketFolder(QString *error)
{
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString dir = (!base.isEmpty() && QDir::isAbsolutePath(base) && QFileInfo(base).isDir())
        ? QDir::cleanPath(base) + QStringLiteral("/lorvanet")
        : workFolder() + QStringLiteral("/run");
    const QByteArray path = QFile::encodeName(dir);
    auto refuse = [&](const QString &why) {
        const QString text = QStringLiteral("The socket folder %1 is not used: %2.").arg(dir, why);
        qWarning("%s", qUtf8Printable(text));
        if (error)
            *error = text;
        return QString();
    };
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // The sockets carry tokens: the folder must be a real one of our own,
    // which no one else can reach. Checked on the open folder itself, so that
    // it cannot be swapped for a link between check and use.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == ELOOP || errno == ENOTDIR ? QStringLiteral("it is not a folder but a link or a file")
                                                         : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st;
    QString why;
    if (::fstat(fd, &st) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to another user");
    else if ((st.st_mode & 07777) != 0700 && (::fchmod(fd, 0700) != 0 || ::fstat(fd, &st) != 0
                                               || (st.st_mode & 07777) != 0700))
        why = QStringLiteral("others may reach it and its mode cannot be set to 0700");
    ::close(fd);
    if (!why.isEmpty())
        return refuse(why);
    if (error)
        error->clear();
    return dir;
}

QString localServerPath(const QString &name)
{
    const QString folder = socketFolder();
    // No path at all rather than one in a folder others may reach, or one
    // that names the folder itself or its parent.
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QString path = folder + QLatin1Char('/') + name;
    if (QFile::encodeName(path).size() <= MaxSocketPathBytes)
        return path;
    // A long user name still gets a server: the same digest for every
    // program that asks, so client and game windows meet.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString hashed = folder + QStringLiteral("/~") + digest;
    return QFile::encodeName(hashed).size() <= MaxSocketPathBytes ? hashed : QString();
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
