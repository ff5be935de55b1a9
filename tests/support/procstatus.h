#pragma once

#include <QStringList>
#include <QtGlobal>

namespace lvtest {

// Resident memory (kB) of process `pid` (0: this one), from /proc; -1 when
// the process is gone.
qint64 residentKb(qint64 pid = 0);
// Open descriptors of process `pid`, and what each names (file, socket, pipe).
int openFiles(qint64 pid);
QStringList openFileTargets(qint64 pid);

} // namespace lvtest
