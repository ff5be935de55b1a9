#include "lvuilogprocess.h"

#include <QTest>

#include <signal.h>
#include <sys/prctl.h>

namespace lvtest {

UiLogProcess::UiLogProcess(const QString &category)
    : m_category(category)
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(QStringLiteral("QT_LOGGING_RULES"), category + QStringLiteral(".info=true"));
}

UiLogProcess::~UiLogProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool UiLogProcess::start(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    m_process.setProcessEnvironment(m_environment);
    if (!workingDirectory.isEmpty())
        m_process.setWorkingDirectory(workingDirectory);
    // A test that is killed takes its programs along.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(program, arguments);
    return m_process.waitForStarted(20000);
}

QStringList UiLogProcess::lines()
{
    m_err += m_process.readAllStandardError();
    m_process.readAllStandardOutput();
    // Qt's default message pattern puts the category in front.
    const QByteArray prefix = m_category.toUtf8() + ": ";
    QStringList out;
    for (const QByteArray &line : m_err.split('\n')) {
        if (line.startsWith(prefix))
            out.append(QString::fromUtf8(line.mid(prefix.size())));
    }
    return out;
}

int UiLogProcess::count(const QString &line)
{
    return int(lines().count(line));
}

bool UiLogProcess::waitForLine(const QString &line, int timeoutMs, int seen)
{
    // The caller's event loop keeps running: a window of the test may be
    // the one that has to act first.
    const bool settled =
        QTest::qWaitFor([&] { return count(line) > seen || m_process.state() == QProcess::NotRunning; }, timeoutMs);
    return settled && count(line) > seen;
}

bool UiLogProcess::waitForFinished(int timeoutMs)
{
    const bool finished = m_process.waitForFinished(timeoutMs);
    lines();
    return finished;
}

QString UiLogProcess::log()
{
    lines();
    return QString::fromUtf8(m_err);
}

} // namespace lvtest
