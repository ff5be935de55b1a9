#pragma once

#include <QList>
#include <QString>

namespace lvtest {

// A same-user program flooding a local server: it opens connections to
// `path` at a steady rate and holds them, saying nothing, until stop() or
// its end. Connections the server's backlog refuses count as refused.
class LocalFlood
{
public:
    ~LocalFlood();

    // Opens `count` connections over `durationMs` (1,000 in 1,000 ms: one a
    // millisecond), running the event loop meanwhile (unless `serve` is
    // false) so that a server in this process is served. Returns the
    // connections made.
    int run(const QString &path, int count, int durationMs, bool serve = true);
    // The same from a child process of its own (a program apart, whose
    // descriptors do not count against this one's limit); the child holds
    // its connections until stop(). Returns the connections it made.
    int runInChild(const QString &path, int count, int durationMs);
    int held() const { return int(m_fds.size()); }
    int refused() const { return m_refused; }
    // The held connections (by their order of making) that the server has
    // closed by now.
    QList<int> closedByServer() const;
    void stop();

private:
    QList<int> m_fds;
    qint64 m_child = 0;
    int m_toChild = -1;
    int m_refused = 0;
};

} // namespace lvtest
