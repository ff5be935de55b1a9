#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Watches folders with inotify and records every file opened in them, so a test
// can show that a file was never opened. The check waits for a sign first: open
// a file it knows is read (waitForOpen), and since the kernel reports opens in
// order, every earlier open has been recorded by then.
class LvOpenWatch
{
public:
    explicit LvOpenWatch(const QStringList &folders);
    ~LvOpenWatch();

    bool isValid() const { return m_fd >= 0; }
    // Waits until `path` has been opened; false after `timeoutMs`.
    bool waitForOpen(const QString &path, int timeoutMs = 5000);
    bool wasOpened(const QString &path);

private:
    void drain();

    int m_fd = -1;
    QHash<int, QString> m_folders;
    QSet<QString> m_opened;
};
