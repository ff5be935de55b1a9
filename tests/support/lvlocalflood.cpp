/*
 * Opens silent Unix-domain stream connections at an even rate and keeps them open, from this
 * process or from a forked child. Both ways share one connect helper and one schedule. Descriptors
 * opened here stay in m_fds, where a close by the server can be detected; the child's stay in the
 * child, which lives until stop() closes a pipe to it.
 */
#include "lvlocalflood.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <sys/un.h>
#include <unistd.h>

namespace lvtest {

LocalFlood::~LocalFlood()
{
    stop();
}

namespace {

// False when the path and its terminating NUL do not fit sun_path; the zeroed structure supplies
// that NUL.
bool addressOf(const QString &path, sockaddr_un *address)
{
    *address = sockaddr_un {};
    address->sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    if (name.size() >= int(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Non-blocking, so a full backlog fails at once instead of stalling the schedule. The caller owns
// the returned descriptor.
int connectOnce(const sockaddr_un &address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

qint64 nowMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

int LocalFlood::runInChild(const QString &path, int count, int durationMs)
{
    sockaddr_un address;
    int toChild[2], fromChild[2];
    // The address is built before the fork because converting a QString allocates memory, which
    // the child must avoid.
    if (!addressOf(path, &address) || ::pipe2(toChild, O_CLOEXEC) != 0)
        return 0;
    if (::pipe2(fromChild, O_CLOEXEC) != 0)
        return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: the parent's threads are not here.
        ::close(toChild[1]);
        ::close(fromChild[0]);
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        const qint64 start = nowMs();
        int made = 0;
        for (int i = 0; i < count; ++i) {
            // With 100 connections over 1,000 ms, number 5 is due at 50 ms. Counting from the
            // start keeps one late connection from delaying the rest.
            const qint64 due = start + qint64(i) * durationMs / (count > 0 ? count : 1);
            while (nowMs() < due)
                ::usleep(200);
            if (connectOnce(address) >= 0)
                ++made;
        }
        (void)!::write(fromChild[1], &made, sizeof made);
        // Blocks until stop() closes the parent's write end. The child closed its own copy above;
        // otherwise end of file would never come.
        char byte;
        (void)!::read(toChild[0], &byte, 1);
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (child < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return 0;
    }
    m_child = child;
    m_toChild = toChild[1];
    // This process's servers are served while the child floods them.
    int made = 0;
    for (;;) {
        pollfd p { fromChild[0], POLLIN, 0 };
        // A child that dies early also wakes this poll, by hang-up; the short read then counts as
        // no connections made.
        if (::poll(&p, 1, 0) == 1) {
            if (::read(fromChild[0], &made, sizeof made) != sizeof made)
                made = 0;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    ::close(fromChild[0]);
    m_refused = count - made;
    return made;
}

int LocalFlood::run(const QString &path, int count, int durationMs, bool serve)
{
    sockaddr_un address;
    if (!addressOf(path, &address))
        return 0;
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    for (int i = 0; i < count; ++i) {
        // Keeps to the rate, serving a server of this process meanwhile.
        const qint64 due = qint64(i) * durationMs / qMax(1, count);
        while (clock.elapsed() < due) {
            if (serve)
                QCoreApplication::processEvents(QEventLoop::AllEvents, int(due - clock.elapsed()));
            else
                QThread::usleep(200);
        }
        const int fd = connectOnce(address);
        if (fd < 0) {
            ++m_refused;
            continue;
        }
        m_fds.append(fd);
        ++made;
    }
    return made;
}

// Positions are those in m_fds, so refused attempts take none: if the third attempt is refused,
// index 2 is the fourth.
QList<int> LocalFlood::closedByServer() const
{
    QList<int> closed;
    for (int i = 0; i < m_fds.size(); ++i) {
        pollfd p { m_fds.at(i), POLLIN, 0 };
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLIN))) {
            char byte;
            // Poll reports both data and a close as readable; peeking tells them apart and leaves
            // the data queued.
            if (::recv(m_fds.at(i), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                closed.append(i);
        }
    }
    return closed;
}

void LocalFlood::stop()
{
    // Closing the pipe must precede waitpid, or parent and child would wait for each other.
    if (m_child > 0) {
        // The child lets go of its connections and ends.
        ::close(m_toChild);
        ::waitpid(pid_t(m_child), nullptr, 0);
        m_child = 0;
        m_toChild = -1;
    }
    for (int fd : std::as_const(m_fds))
        ::close(fd);
    m_fds.clear();
}

} // namespace lvtest
