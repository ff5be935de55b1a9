#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The running programs of one installation: processes of the current user
// whose program file lies in the installation's folder. Before the setup
// engine replaces or removes the files it asks them to quit, so no program
// goes on running old code over new files.
namespace RunningPrograms {

struct Program {
    qint64 pid = 0;
    QString path; // the program file, as it was when the process started
};

// The current user's processes (this one excepted) running one of
// `programs` (paths relative to `folder`, the installation's files). A file
// replaced since its process started still counts under its old path; other
// programs in the folder are none of the installation's business.
QList<Program> in(const QString &folder, const QStringList &programs);

// Asks those programs to quit (SIGTERM), waits up to `timeoutMs` for them to
// end, then ends those still running (SIGKILL). Returns the programs that
// were running.
QList<Program> quitAll(const QString &folder, const QStringList &programs, int timeoutMs);

} // namespace RunningPrograms
