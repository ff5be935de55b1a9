#pragma once

#include <QStringList>
#include <QtGlobal>

namespace lvtest {

// Resident memory (kB) of process `pid` (0: this one), from /proc; -1 when
// the process is gone.
qint64 residentKb(qint64 pid = 0);
// What each open descriptor of process `pid` names (a file, socket:[…], pipe:[…]).
QStringList openFileTargets(qint64 pid);

} // namespace lvtest
