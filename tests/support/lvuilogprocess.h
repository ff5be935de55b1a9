#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace lvtest {

// A program of ours run by a test with one log category of what it shows the
// user switched on (e.g. "lorvanetgame.ui"): its lines are read from the
// program's standard error. The program is killed when the object goes.
class UiLogProcess
{
public:
    explicit UiLogProcess(const QString &category);
    ~UiLogProcess();

    // Starts from the test's environment plus the category; change it first.
    QProcessEnvironment &environment() { return m_environment; }
    bool start(const QString &program, const QStringList &arguments, const QString &workingDirectory = QString());

    // The category's lines so far, without the category in front.
    QStringList lines();
    int count(const QString &line);
    // Waits, running the event loop, until a line equal to `line` was logged
    // more than `seen` times.
    bool waitForLine(const QString &line, int timeoutMs, int seen = 0);
    bool waitForFinished(int timeoutMs);
    QString log();

    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

private:
    QString m_category;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QByteArray m_err;
};

} // namespace lvtest
