#pragma once

#include <QtGlobal>

namespace lv {

// The process exists (it may belong to another user).
bool processAlive(qint64 pid);
// The process exists and runs as the current user.
bool processIsOurs(qint64 pid);

} // namespace lv
