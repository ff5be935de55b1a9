#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace platformtest {

// Permission bits of `path` itself (a link is not followed); -1 when missing.
inline int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

inline bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// An account other than ours that may own test files: only root can hand a
// file to it.
constexpr uid_t OtherUser = 65534;
inline bool canGiveAway() { return ::geteuid() == 0; }
inline bool giveAway(const QString &path)
{
    return ::lchown(QFile::encodeName(path).constData(), OtherUser, OtherUser) == 0;
}

} // namespace platformtest
