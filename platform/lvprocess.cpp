#include "lvprocess.h"

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

namespace lv {

bool processAlive(qint64 pid)
{
    if (pid <= 0)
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
    QByteArray statLine(256, '\0');
    FILE *f = ::fopen((path + "/stat").constData(), "r");
    if (!f)
        return false;
    const size_t n = ::fread(statLine.data(), 1, statLine.size() - 1, f);
    ::fclose(f);
    statLine.truncate(int(n));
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

} // namespace lv
