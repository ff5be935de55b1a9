/*
 * Collects the paths opened in the watched folders by reading inotify events into a set. Nothing
 * runs in the background: events queue in the kernel until waitForOpen() or wasOpened() drains
 * them. Paths are made absolute and cleaned both when watched and when asked for, so the two
 * spellings match.
 */
#include "lvopenwatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

LvOpenWatch::LvOpenWatch(const QStringList &folders)
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    for (const QString &folder : folders) {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(clean).constData(), IN_OPEN);
        // One folder that cannot be watched invalidates the whole object, so check isValid()
        // before relying on a false from wasOpened().
        if (wd < 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_folders.insert(wd, clean);
    }
}

LvOpenWatch::~LvOpenWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void LvOpenWatch::drain()
{
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        // The descriptor is non-blocking, so an empty queue ends the loop with an error instead of
        // waiting.
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            const QString folder = m_folders.value(event->wd);
            // An event without a name concerns the watched folder itself.
            if (event->len > 0)
                m_opened.insert(folder + QLatin1Char('/') + QFile::decodeName(event->name));
            else
                m_opened.insert(folder);
            // Events vary in size: len covers the name and its padding.
            at += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    }
}

bool LvOpenWatch::waitForOpen(const QString &path, int timeoutMs)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Draining before the first wait lets an open that happened before the call count.
        drain();
        if (m_opened.contains(clean))
            return true;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        struct pollfd p = {m_fd, POLLIN, 0};
        ::poll(&p, 1, int(left));
    }
}

bool LvOpenWatch::wasOpened(const QString &path)
{
    drain();
    return m_opened.contains(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}
