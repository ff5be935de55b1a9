#pragma once

#include <QString>
#include <QtGlobal>

namespace lv {

// The process exists (it may belong to another user).
bool processAlive(qint64 pid);
// The process exists and runs as the current user.
bool processIsOurs(qint64 pid);
// The process at the other end of a connected local socket runs as the
// current user (SO_PEERCRED); its process id goes to `pid` when given.
bool localPeerIsOurs(qintptr socketDescriptor, qint64 *pid = nullptr);

// The process runs as the current user and its program is `program` (both
// paths compared with links resolved).
bool processRunsProgram(qint64 pid, const QString &program);
// For a child between fork and exec: every descriptor above 2 is closed on
// exec, so a child inherits only its standard streams. Async-signal-safe.
void closeInheritedDescriptorsOnExec();

} // namespace lv
