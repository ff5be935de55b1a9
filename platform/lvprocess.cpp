#include "lvprocess.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <limits>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>

#include "lvfileread.h"
#include "lvfilelimits.h"

namespace lv {

bool processAlive(qint64 pid)
{
    // Ids that do not fit a pid_t would be cut to another one (0: our own group).
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

bool processIsOurs(qint64 pid)
{
    if (!processAlive(pid))
        return false;
    struct stat st;
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    if (::stat(path.constData(), &st) != 0)
        return false;
    if (st.st_uid != ::getuid())
        return false;
    // A zombie has ended even though its id is still taken.
    std::string stat;
    if (readBoundedFile((path + "/stat").constData(), MaxProcFileBytes, Links::Follow, &stat) != ReadResult::Read)
        return false;
    const QByteArray statLine = QByteArray::fromStdString(stat);
    const int close = statLine.lastIndexOf(')');
    return close < 0 || close + 2 >= statLine.size() || statLine.at(close + 2) != 'Z';
}

bool localPeerIsOurs(qintptr socketDescriptor, qint64 *pid)
{
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (socketDescriptor < 0
        || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0
        || size != sizeof cred)
        return false;
    if (pid)
        *pid = cred.pid;
    return cred.uid == ::getuid();
}

bool processRunsProgram(qint64 pid, const QString &program)
{
    if (!processIsOurs(pid) || program.isEmpty())
        return false;
    // The link names the program the process runs now: a process between
    // fork and exec, or one whose file was replaced, does not match.
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    const QString wanted = QFileInfo(program).canonicalFilePath();
    return !running.isEmpty() && running == wanted;
}

void closeInheritedDescriptorsOnExec()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    // Older kernels: one by one, up to the descriptor limit.
    struct rlimit limit {};
    long last = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        last = long(limit.rlim_cur);
    for (long fd = 3; fd < last; ++fd) {
        const int flags = ::fcntl(int(fd), F_GETFD);
        if (flags >= 0)
            ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace lv
