/*
 * Gives a test a small tmpfs to run out of space on, and a way to be allowed to mount it. The
 * constructor mounts through the mount program, fill() and makeRoom() write and delete one filler
 * file inside, and the destructor unmounts only if the mount succeeded. runInOwnMountNamespace()
 * tries a mount first and, where that fails, reruns the whole program under unshare; an
 * environment variable tells the inner run to go straight on.
 */
#include "tinydisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace lvtest {

namespace {

const char *const FillerName = ".filler";

bool mountTmpfs(const QString &folder, int megabytes, QString *error)
{
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1m,mode=0700").arg(megabytes), QStringLiteral("tmpfs"),
                                          folder});
    if (!mount.waitForFinished(20000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("mount: ") + QString::fromLocal8Bit(mount.readAll()).trimmed();
        return false;
    }
    return true;
}

void unmount(const QString &folder)
{
    // Lazy (-l), so the folder is detached even while a file in it is still open.
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
}

} // namespace

TinyDisk::TinyDisk(const QString &folder, int megabytes)
    : m_folder(folder)
{
    QDir().mkpath(folder);
    m_mounted = mountTmpfs(folder, megabytes, &m_error);
}

TinyDisk::~TinyDisk()
{
    if (m_mounted)
        unmount(m_folder);
}

bool TinyDisk::fill()
{
    QFile filler(QDir(m_folder).filePath(QLatin1String(FillerName)));
    // Unbuffered, so that lack of space shows in the result of the very write that met it.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(64 * 1024, 'x');
    // Large blocks first, then single bytes up to the last one.
    for (qsizetype size = block.size(); size >= 1; size /= 2) {
        // Sizes go 65536, 32768 and so on down to 1; each repeats until a write falls short, then
        // the next tries what is left.
        while (filler.write(block.constData(), size) == size) {
        }
    }
    return true;
}

void TinyDisk::makeRoom()
{
    QFile::remove(QDir(m_folder).filePath(QLatin1String(FillerName)));
}

bool runInOwnMountNamespace(int argc, char **argv, int *exitCode)
{
    static const char *const Marker = "LVTEST_OWN_MOUNT_NAMESPACE";
    if (qEnvironmentVariableIsSet(Marker))
        return false;
    {
        QTemporaryDir probe;
        QString error;
        if (probe.isValid() && mountTmpfs(probe.path(), 1, &error)) {
            // Before probe goes out of scope, because its destructor removes the folder.
            unmount(probe.path());
            return false;
        }
    }
    // No namespace to be had (user namespaces switched off): go on here.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral("true")}) != 0)
        return false;
    QStringList args{QStringLiteral("-Urm"), QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QProcess again;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(Marker), QStringLiteral("1"));
    again.setProcessEnvironment(env);
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    again.start(QStringLiteral("unshare"), args);
    if (!again.waitForStarted(20000))
        return false;
    // No time limit, since the inner run is the whole test program.
    again.waitForFinished(-1);
    if (again.exitStatus() != QProcess::NormalExit)
        return false;
    *exitCode = again.exitCode();
    return true;
}

} // namespace lvtest
