#pragma once

#include <QtGlobal>

namespace lv {

// The process exists (it may belong to another user).
bool processAlive(qint64 pid);
// The process exists and runs as the current user.
bool processIsOurs(qint64 pid);
// The process at the other end of a connected local socket runs as the
// current user (SO_PEERCRED); its process id goes to `pid` when given.
bool localPeerIsOurs(qintptr socketDescriptor, qint64 *pid = nullptr);

} // namespace lv
