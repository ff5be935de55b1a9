/*
 * Keeps a login alive through timers and a connection that can be rebuilt. A connection error arms
 * the reconnect timer, whose owner then calls reconnect(), and connectionBack() resumes the status
 * queries that reconnect() stopped. The account must be set before the first reconnect, because
 * the new connection takes its name and password from here.
 */
#include "zkfriendssession.h"

#include <QProcess>
#include <QThread>
#include <QTimer>

#include "kwglobal.h"
#include "lvatomicfile.h"
#include "lvpaths.h"
#include "zkfriendsdatas.h"
#include "zkxmppthread.h"

ZKFriendsSession::ZKFriendsSession(QObject *parent)
    : QObject(parent)
{
    const struct {
        TimerKind kind;
        int interval;
        bool start;
    } timers[] = {{ServiceStatusTimer, ServiceStatusIntervalMs, true},
                  {ReconnectTimer, ReconnectIntervalMs, false},
                  {UpdaterTimer, UpdaterIntervalMs, true},
                  {TokenTimer, TokenIntervalMs, true}};
    for (const auto &t : timers) {
        auto *timer = new QTimer(this);
        timer->setInterval(t.interval);
        if (t.start)
            timer->start();
        // Stored by kind, so the table above may be in any order; the timer belongs to this object
        // through its parent.
        m_timers[t.kind] = timer;
    }
}

QTimer *ZKFriendsSession::timer(TimerKind kind) const
{
    return m_timers[kind];
}

void ZKFriendsSession::setAccount(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

void ZKFriendsSession::setToken(const QString &token)
{
    m_token = token;
    zkFriendsDatas::datasInstance()->saveToken(m_token);
}

QString ZKFriendsSession::errorLogPath() const
{
    if (!m_errorLogPath.isEmpty())
        return m_errorLogPath;
    return lv::appWritableDir() + QStringLiteral("/test.txt");
}

bool ZKFriendsSession::connectionLost(gloox::ConnectionError error)
{
    if (int(error) == UserDisconnectError)
        return false;
    lv::appendToBoundedLog(errorLogPath(), "error:" + QByteArray::number(int(error)) + "\n", MaxErrorLogBytes);
    // Starting a running timer begins its interval again, so a second error 2 s after the first
    // puts the reconnect 5 s after the second.
    m_timers[ReconnectTimer]->start();
    return true;
}

void ZKFriendsSession::reconnect(const std::function<void()> &prepare)
{
    m_timers[ServiceStatusTimer]->stop();
    m_timers[ReconnectTimer]->stop();
    zkFriendsDatas::datasInstance()->clear();
    // The old instance goes before a new one is asked for, and the account and `prepare` come
    // before start(), so the thread never runs without them.
    ZKXmppThread::clearInstance();
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    xmpp->setUserAndPass(kw::replaceStr(m_user, ReplaceAt), m_password);
    if (prepare)
        prepare();
    xmpp->start(QThread::InheritPriority);
}

void ZKFriendsSession::connectionBack()
{
    m_timers[ServiceStatusTimer]->start();
}

void ZKFriendsSession::stop()
{
    m_timers[ServiceStatusTimer]->stop();
    m_timers[ReconnectTimer]->stop();
}

bool ZKFriendsSession::presenceLost(const MapStrToStr &statusByUser, const QString &self, const QString &chosen)
{
    if (!zkFriendsDatas::datasInstance()->getGroupOfOneUser(self).contains(kw::LORVA_NORMAL_SERVICE))
        return false;
    bool reported = false;
    QString status;
    for (auto it = statusByUser.cbegin(); it != statusByUser.cend(); ++it) {
        // The query may spell the account differently: "Ann@x" gives the key "annkwzaldiax", which
        // is compared with `self`.
        if (zkFriendsDatas::rosterKey(it.key()) == self) {
            reported = true;
            status = it.value();
        }
    }
    // An account missing from the answer counts as lost whatever `chosen` is.
    return !reported || status != chosen;
}

void ZKFriendsSession::startUpdater()
{
    // By its full path with no arguments: nothing of it goes through a shell.
    const QString program = m_updaterPath.isEmpty() ? lv::appDir() + QStringLiteral("/update") : m_updaterPath;
    QProcess::startDetached(program, QStringList());
}
