#include "runningprograms.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QLoggingCategory>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "lvatomicfile.h"
#include "lvfilelimits.h"

Q_DECLARE_LOGGING_CATEGORY(lvSetup)

namespace RunningPrograms {

namespace {

// How often the wait for quitting programs looks again.
constexpr int PollMs = 50;
// After SIGKILL the kernel ends a process at once; this only bounds the wait.
constexpr int KillWaitMs = 5000;

// The real user of process `pid`, -1 when it cannot be read.
qint64 processUser(qint64 pid)
{
    QByteArray status;
    if (lv::readFile(QStringLiteral("/proc/%1/status").arg(pid), lv::MaxProcFileBytes, &status) != lv::ReadResult::Read)
        return -1;
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("Uid:")) {
            bool ok = false;
            const qint64 uid = line.mid(4).simplified().split(' ').value(0).toLongLong(&ok);
            return ok ? uid : -1;
        }
    }
    return -1;
}

// The program file of `pid`; empty for a process that has ended (a zombie
// has none) or that we may not look at.
QString programFile(qint64 pid)
{
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A file replaced or removed after the start keeps its old name, marked.
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

// The kernel names program files by their real path: links in the folder's
// path are resolved before comparing.
QString realFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isInside(const QString &path, const QString &folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

bool stillRuns(const Program &program, const QString &folder)
{
    // A process that has ended, or whose number now belongs to another program.
    return isInside(programFile(program.pid), folder);
}

QList<Program> stillRunning(const QList<Program> &programs, const QString &folder)
{
    QList<Program> left;
    for (const Program &p : programs) {
        if (stillRuns(p, folder))
            left << p;
    }
    return left;
}

QList<Program> waitForEnd(QList<Program> programs, const QString &folder, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!(programs = stillRunning(programs, folder)).isEmpty() && !deadline.hasExpired())
        QThread::msleep(PollMs);
    return programs;
}

} // namespace

QList<Program> in(const QString &folder, const QStringList &programs)
{
    const QString root = realFolder(folder);
    QSet<QString> files;
    for (const QString &p : programs)
        files.insert(root + QLatin1Char('/') + QDir::cleanPath(p));
    const qint64 self = ::getpid();
    const qint64 user = ::getuid();
    QList<Program> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == self)
            continue;
        const QString path = programFile(pid);
        // Only this user's: whoever may signal others' processes (root) must not.
        if (files.contains(path) && processUser(pid) == user)
            found << Program{pid, path};
    }
    return found;
}

QList<Program> quitAll(const QString &folder, const QStringList &programs, int timeoutMs)
{
    const QString root = realFolder(folder);
    const QList<Program> running = in(root, programs);
    for (const Program &p : running) {
        qCInfo(lvSetup).noquote() << "asked to quit:" << p.pid << p.path;
        ::kill(pid_t(p.pid), SIGTERM);
    }
    QList<Program> left = waitForEnd(running, root, timeoutMs);
    for (const Program &p : std::as_const(left)) {
        qCWarning(lvSetup).noquote() << "did not quit, ended:" << p.pid << p.path;
        ::kill(pid_t(p.pid), SIGKILL);
    }
    left = waitForEnd(left, root, KillWaitMs);
    for (const Program &p : std::as_const(left))
        qCWarning(lvSetup).noquote() << "still running:" << p.pid << p.path;
    if (!running.isEmpty())
        qCInfo(lvSetup).noquote() << "programs ended:" << running.size() - left.size() << "of" << running.size();
    return running;
}

} // namespace RunningPrograms
