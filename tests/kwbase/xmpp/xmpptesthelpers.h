#pragma once

#include <memory>

#include <QDir>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>

#include "lvtestenv.h"
#include "prosodyfixture.h"
#include "xmpppeer.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

// Points every per-user folder and the deployment settings of this process at
// a temporary folder, and the settings at the given server.
class XmppTestEnvironment
{
public:
    bool apply(const ProsodyFixture &server, const QString &caFile = QString())
    {
        if (!m_env.dir.isValid())
            return false;
        LvTestEnv::set("LORVANET_PLATFORM_INI", iniPath());
        return server.writePlatformIni(iniPath(), caFile);
    }
    QString iniPath() const { return m_env.root + QStringLiteral("/platform.ini"); }

private:
    LvTestEnv m_env;
};

// Starts the process-wide connection as `user`, with the message store opened
// for that user as the login window does, and waits for the own card.
inline bool connectOwnAccount(const QString &user, const QString &password, int waitMs)
{
    ZKMessageManager *mm = ZKMessageManager::mmInstance();
    ZKXmppThread::clearInstance();
    mm->setCanceled();
    mm->loadMessageSqlite(user);
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    auto cards = std::make_shared<int>(0);
    QObject::connect(xmpp, &ZKXmppThread::signalCardDataFinished, xmpp, [cards] { ++*cards; });
    xmpp->setUserAndPass(user, password);
    xmpp->start();
    return QTest::qWaitFor([cards] { return *cards == 1; }, waitMs);
}

// Collects what the connection emits, delivered (queued) on the test's thread.
class XmppRecorder : public QObject
{
    Q_OBJECT
public:
    void watch(ZKXmppThread *xmpp)
    {
        connect(xmpp, &ZKXmppThread::signalConnectSuccessed, this, [this] { ++connects; });
        connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, [this] { ++cardsFinished; });
        connect(xmpp, &ZKXmppThread::signalErrorNum, this, [this](ConnectionError e) { errors << int(e); });
        connect(xmpp, &ZKXmppThread::signalRosterStatus, this,
                [this](string name, string status) { statuses << qMakePair(name, status); });
        connect(xmpp, &ZKXmppThread::signalQueryService, this, [this](MapStrToStr map) { services << map; });
        connect(xmpp, &ZKXmppThread::signalUsernameByNick, this, [this](string u) { usernames << u; });
        connect(xmpp, &ZKXmppThread::signalNicknameStatus, this, [this](string s) { nickStatuses << s; });
        connect(xmpp, &ZKXmppThread::signalToken, this, [this](string t) { tokens << t; });
        connect(xmpp, &ZKXmppThread::signalSelfOffline, this, [this] { ++selfOffline; });
        connect(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard, this,
                [this](string user) { updatedCards << user; }, Qt::QueuedConnection);
    }

    int connects = 0;
    int cardsFinished = 0;
    int selfOffline = 0;
    QList<int> errors;
    QList<QPair<std::string, std::string>> statuses;
    QList<MapStrToStr> services;
    QList<std::string> usernames;
    QList<std::string> nickStatuses;
    QList<std::string> tokens;
    QList<std::string> updatedCards;
};

// A fresh connection for `user`, started; the caller waits for what it expects.
inline ZKXmppThread *startConnection(XmppRecorder &recorder, const QString &user, const QString &password)
{
    ZKXmppThread::clearInstance();
    ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
    recorder.watch(xmpp);
    xmpp->setUserAndPass(user, password);
    xmpp->start();
    return xmpp;
}

inline QList<QPair<QString, QString>> cardFields(const QString &user, const QString &nick)
{
    return {{QStringLiteral("uid"), QStringLiteral("1001")},
            {QStringLiteral("nick_name"), nick},
            {QStringLiteral("username"), user},
            {QStringLiteral("city"), QStringLiteral("杭州")}};
}

const int ServerWaitMs = 20000;

// Alice logged in with bob as her friend (group "我的好友", her card's nick
// "爱丽丝"), her message store loaded and released to the windows, and bob
// connected as a foreign gloox peer. Seeds `server` and starts it; false when
// any step fails (see the server's errorString()).
struct AliceAndBob
{
    std::unique_ptr<XmppRecorder> recorder;
    ZKXmppThread *xmpp = nullptr;
    std::unique_ptr<XmppPeer> bob;

    bool start(ProsodyFixture &server, XmppTestEnvironment &env, const QString &password)
    {
        server.addAccount(QStringLiteral("alice"), password);
        server.addAccount(QStringLiteral("bob"), password);
        server.setCard(QStringLiteral("alice"), cardFields(QStringLiteral("alice"), QStringLiteral("爱丽丝")));
        server.setRoster(QStringLiteral("alice"),
                         {{QStringLiteral("bob"), QStringLiteral("both"), false, {QStringLiteral("我的好友")}, {}}});
        if (!server.start() || !env.apply(server))
            return false;
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        mm->clear(true);
        mm->loadMessageSqlite(QStringLiteral("alice"));
        recorder = std::make_unique<XmppRecorder>();
        xmpp = startConnection(*recorder, QStringLiteral("alice"), password);
        if (!QTest::qWaitFor([this] { return recorder->cardsFinished == 1; }, ServerWaitMs))
            return false;
        mm->setLogined();
        bob = std::make_unique<XmppPeer>(server, QStringLiteral("bob"), password);
        return bob->login();
    }
};
