#pragma once

#include <QList>
#include <QString>

#include "kwgame.h"

// The shared file of open game windows, read and written by the client and
// every game window.
namespace kw {

QString openGameFilePath();
void writeAlmanac(Game entry);
// Live entries of one game and account, in ascending text order of their
// process ids; groups of windows that are gone are removed from the file.
QList<Game> getAlmanacByUidAndSubUid(QString game, QString uid, QString subuid);
// Removes the group of one game window.
void removeAlmanac(qint64 pid);
// Non-zero while `pid` is a game window of this user that answers on its
// local server, or one still starting (our game program, alive, not yet
// listening); the value identifies the window for the caller.
quintptr getWindowHandleByPid(unsigned long pid);
// The game window program: "lorvanetgame" beside the running program.
QString gameWindowProgram();
// Tests start a stand-in instead (empty: the real one again).
void setGameWindowProgramForTesting(const QString &path);
// Process ids of every group in the file that is named by one: game windows
// message each other through this list (a window that is gone just does not
// answer).
QList<qint64> openGamePids();
// The process id a group of the file names: its decimal form exactly (no
// sign, blank or leading zero), else 0, so that no group can point a message
// at anything but a process's own server.
qint64 gamePidOfGroup(const QString &group);

} // namespace kw
