#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Files of the wrong kind where a program of ours reads one of its own files:
// each must cost no more than an open and an fstat (or a bounded read) and
// leave the program on its defaults.
namespace lvtest {

inline QStringList wrongKinds()
{
    return {QStringLiteral("FIFO"),        QStringLiteral("folder"),  QStringLiteral("/dev/zero behind a link"),
            QStringLiteral("/dev/urandom behind a link"), QStringLiteral("256 MB"), QStringLiteral("random bytes")};
}

// Puts a file of `kind` (one of wrongKinds()) at `path`, replacing what was
// there. The 256 MB file is sparse: it costs the disk nothing.
inline bool plantWrongKind(const QString &path, const QString &kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("/dev/zero behind a link"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("/dev/urandom behind a link"))
        return QFile::link(QStringLiteral("/dev/urandom"), path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (kind == QLatin1String("256 MB"))
        return f.write("[rpc]\nhost=http://127.0.0.2:9\n") > 0 && f.resize(256LL * 1024 * 1024);
    if (kind == QLatin1String("random bytes")) {
        QByteArray noise(4096, Qt::Uninitialized);
        QRandomGenerator(52).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        noise[7] = '\0'; // binary, as random bytes of this length always are
        return f.write(noise) == noise.size();
    }
    return false;
}

// Whether the entry at `path` is still of `kind`, untouched.
inline bool stillOfKind(const QString &path, const QString &kind)
{
    const QFileInfo info(path);
    if (kind.endsWith(QLatin1String("behind a link")))
        return info.isSymLink();
    if (kind == QLatin1String("folder"))
        return info.isDir();
    if (kind == QLatin1String("FIFO")) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }
    if (kind == QLatin1String("256 MB"))
        return info.size() == 256LL * 1024 * 1024;
    return info.isFile() && info.size() == 4096;
}

} // namespace lvtest
