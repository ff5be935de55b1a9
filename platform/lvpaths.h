#pragma once

#include <QString>

// Where the programs keep their per-user files on Linux.
namespace lv {

// $XDG_DATA_HOME, else ~/.local/share.
QString dataHome();
// $XDG_CONFIG_HOME, else ~/.config.
QString configHome();
// The client's work folder: dataHome() + "/lorvanet", created when missing,
// with mode 0700 (an existing one of ours is set to it).
QString workFolder();
// Makes the folder `dir` with mode 0700 when it is missing; an existing real
// folder of ours gets that mode. False when it is no such folder afterwards.
bool makePrivateFolder(const QString &dir);
// The install reporter's folder "zenkit" beside the work folder (not created).
QString zenkitFolder();
// The folder of the running program.
QString appDir();
// The application folder when the user may keep files there alone
// (ownsFolderAlone), else the work folder: files that are kept beside
// the program (quick replies, test files, browser cache).
QString appWritableDir();
// True for a real folder (no link) of the current user, writable by that
// user and by nobody else: files there cannot be swapped by another user.
bool ownsFolderAlone(const QString &dir);
// Per-user folder (mode 0700) that holds the local sockets of our programs:
// $XDG_RUNTIME_DIR/lorvanet, else <work folder>/run, created when missing.
// Used only when it is a real folder (no link), ours and of mode 0700 (an own
// folder of another mode is set to it); otherwise empty, with the reason
// warned about and put into `error`.
QString socketFolder(QString *error = nullptr);
// Full path of the local server called `name` (a process id or a user name);
// empty when the socket folder is refused or `name` holds a "/" or a NUL or
// is "." or "..". A name too long for a socket address is replaced by "~"
// and its SHA-1 in hex, so every program maps it alike.
QString localServerPath(const QString &name);
// The game window's browser cache, with a trailing slash: ".cache" in the
// writable application folder, but never the desktop's own cache folder
// (~/.cache or $XDG_CACHE_HOME, as when the program lies in the home
// folder): then ".cache" in the work folder.
QString browserCacheDir();

} // namespace lv
