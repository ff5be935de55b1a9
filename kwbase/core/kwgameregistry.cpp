#include "kwgameregistry.h"

#include <limits>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>
#include <QDeadlineTimer>

#include "kwglobal.h"
#include "lvpaths.h"
#include "lvprocess.h"
#include "lvsettingsfile.h"

namespace kw {

namespace {

// Long enough for a slow writer, short enough that a stuck one cannot hang the UI.
constexpr int LockWaitMs = 3000;
constexpr int ServerAnswerMs = 300;
constexpr int LockRetryMs = 5;
QString g_gameWindowProgramForTesting;

// Holds the registry's lock for one read-modify-write: QSettings alone merges
// concurrent writers by key, but a group removed by one process could be
// written back by another. (QSettings takes "<file>.lock" itself while it
// syncs, hence a name of our own.)
class RegistryLock
{
public:
    RegistryLock()
        : m_lock(openGameFilePath() + QStringLiteral(".registry.lock"))
    {
        m_lock.setStaleLockTime(10000);
        // QLockFile's own waiting backs off to seconds between tries, so a
        // waiter could miss every chance while other writers take turns.
        QDeadlineTimer deadline(LockWaitMs);
        while (!(m_locked = m_lock.tryLock(0)) && !deadline.hasExpired())
            QThread::msleep(LockRetryMs);
        if (!m_locked)
            qWarning("The list of open game windows is used without its lock.");
    }
    ~RegistryLock()
    {
        if (m_locked)
            m_lock.unlock();
    }

private:
    QLockFile m_lock;
    bool m_locked = false;
};

} // namespace

QString openGameFilePath()
{
    const QString dir = workDir() + QStringLiteral("/tmp");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/tmporary_opened_gamewnd.ini");
}

void writeAlmanac(Game entry)
{
    RegistryLock lock;
    lv::SettingsFile iniFile(openGameFilePath());
    QSettings &ini = iniFile.ini();
    ini.beginGroup(QString::number(entry.pid));
    ini.setValue(QStringLiteral("id"), entry.id);
    ini.setValue(QStringLiteral("uid"), entry.uid);
    ini.setValue(QStringLiteral("subuid"), entry.subuid);
    ini.setValue(QStringLiteral("gid"), entry.gid);
    ini.setValue(QStringLiteral("sid"), entry.sid);
    ini.endGroup();
    ini.sync();
}

QList<Game> getAlmanacByUidAndSubUid(QString game, QString uid, QString subuid)
{
    QList<Game> result;
    RegistryLock lock;
    lv::SettingsFile iniFile(openGameFilePath());
    QSettings &ini = iniFile.ini();
    const QStringList groups = ini.childGroups();
    for (const QString &group : groups) {
        Game entry;
        ini.beginGroup(group);
        entry.id = ini.value(QStringLiteral("id"), QString()).toString();
        entry.uid = ini.value(QStringLiteral("uid"), QString()).toString();
        entry.subuid = ini.value(QStringLiteral("subuid"), QString()).toString();
        entry.gid = ini.value(QStringLiteral("gid"), QString()).toString();
        entry.sid = ini.value(QStringLiteral("sid"), QString()).toString();
        ini.endGroup();
        entry.pid = int(gamePidOfGroup(group));
        if (getWindowHandleByPid(static_cast<unsigned long>(entry.pid)) != 0) {
            if (entry.id == game && entry.uid == uid && entry.subuid == subuid)
                result.append(entry);
        } else {
            ini.remove(group);
        }
    }
    ini.sync();
    return result;
}

void removeAlmanac(qint64 pid)
{
    RegistryLock lock;
    lv::SettingsFile iniFile(openGameFilePath());
    QSettings &ini = iniFile.ini();
    ini.remove(QString::number(pid));
    ini.sync();
}

quintptr getWindowHandleByPid(unsigned long pid)
{
    if (pid == 0 || !lv::processIsOurs(static_cast<qint64>(pid)))
        return 0;
    // A process id can be reused by an unrelated program: only a game window
    // listens on the local server named by its id.
    const QString path = lv::localServerPath(QString::number(pid));
    if (path.isEmpty())
        return 0;
    // A window that has not made its socket yet is starting: it counts as
    // open, or a quick second launch would start a duplicate.
    if (!QFileInfo::exists(path))
        return lv::processRunsProgram(static_cast<qint64>(pid), gameWindowProgram()) ? static_cast<quintptr>(pid) : 0;
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answered = socket.waitForConnected(ServerAnswerMs);
    socket.abort();
    return answered ? static_cast<quintptr>(pid) : 0;
}

QString gameWindowProgram()
{
    if (!g_gameWindowProgramForTesting.isEmpty())
        return g_gameWindowProgramForTesting;
    return lv::appDir() + QStringLiteral("/lorvanetgame");
}

void setGameWindowProgramForTesting(const QString &path)
{
    g_gameWindowProgramForTesting = path;
}

QList<qint64> openGamePids()
{
    QList<qint64> pids;
    RegistryLock lock;
    lv::SettingsFile iniFile(openGameFilePath());
    QSettings &ini = iniFile.ini();
    const QStringList groups = ini.childGroups();
    for (const QString &group : groups) {
        if (const qint64 pid = gamePidOfGroup(group))
            pids.append(pid);
    }
    return pids;
}

qint64 gamePidOfGroup(const QString &group)
{
    static const QRegularExpression decimal(QStringLiteral("^[1-9][0-9]{0,9}$"));
    if (!decimal.match(group).hasMatch())
        return 0;
    const qint64 pid = group.toLongLong();
    return pid <= std::numeric_limits<int>::max() ? pid : 0;
}

} // namespace kw
