#include "zkxmppthread.h"

#include <sys/socket.h>

#include <iterator>

#include <QDateTime>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <gloox/connectiontcpbase.h>
#include <gloox/connectiontcpclient.h>
#include <gloox/rostermanager.h>

#include "kwglobal.h"
#include "lvconfig.h"
#include "lvsettingsfile.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zktlsclient.h"
#include "zkxmpplog.h"

namespace {
const int OwnPresencePriority = 90;
// Elements kept for the log line of a connection that ended.
const size_t TrailLength = 24;

std::string userPart(const std::string &jid)
{
    const auto at = jid.rfind('@');
    return at == std::string::npos ? jid : jid.substr(0, at);
}

QString toQ(const std::string &text) { return QString::fromUtf8(text.data(), int(text.size())); }
std::string toStd(const QString &text) { return text.toUtf8().toStdString(); }

} // namespace

ZKXmppThread *ZKXmppThread::xmppThread = nullptr;

ZKXmppThread *ZKXmppThread::xmppInstance()
{
    if (!xmppThread)
        xmppThread = new ZKXmppThread;
    return xmppThread;
}

void ZKXmppThread::clearInstance()
{
    if (!xmppThread)
        return;
    ZKXmppThread *instance = xmppThread;
    xmppThread = nullptr;
    instance->stop();
    instance->wait();
    instance->clear();
    delete instance;
}

ZKXmppThread::ZKXmppThread() : QThread(nullptr)
{
    client = new gloox::Client(toStd(kw::server));
    cardManager = new zkVCardManager(client);
    serviceStatus = new zkServiceStatusXML(client);
    usernameSearch = new zkSearchUsername(client);
    nicknameCheck = new zkCheckNickname(client);
    tokenQuery = new ZKQueryToken(client);

    kw::registerMetaTypes();

    client->registerConnectionListener(this);
    client->logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaAll, this);
    client->registerMessageSessionHandler(this, 0);
    client->rosterManager()->registerRosterListener(this, true);

    registerMessageExtensions();
}

ZKXmppThread::~ZKXmppThread() {}

void ZKXmppThread::clear()
{
    if (isRunning()) {
        stop();
        wait();
    }
    if (!client)
        return;
    removeMessageExtensions();
    client->removeConnectionListener(this);
    client->logInstance().removeLogHandler(this);
    client->rosterManager()->removeRosterListener();
    client->registerMessageSessionHandler(nullptr, 0);
    delete cardManager;
    delete serviceStatus;
    delete usernameSearch;
    delete nicknameCheck;
    delete tokenQuery;
    delete client;
    cardManager = nullptr;
    serviceStatus = nullptr;
    usernameSearch = nullptr;
    nicknameCheck = nullptr;
    tokenQuery = nullptr;
    client = nullptr;
}

void ZKXmppThread::setUserAndPass(QString user, QString password)
{
    if (!client || isRunning())
        return;
    client->setUsername(toStd(user));
    client->setPassword(toStd(password));
}

bool ZKXmppThread::onXmppThread() const
{
    return QThread::currentThread() == this;
}

void ZKXmppThread::post(std::function<void()> request)
{
    if (onXmppThread()) {
        request();
        return;
    }
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, std::move(request), Qt::QueuedConnection);
}

void ZKXmppThread::postToSession(const char *what, std::function<void()> request)
{
    post([this, what, request = std::move(request)] {
        if (!m_online) {
            qCInfo(lvXmpp).noquote() << QStringLiteral("not logged in: %1 not sent").arg(QLatin1String(what));
            return;
        }
        request();
    });
}

void ZKXmppThread::run()
{
    m_disconnectReported = false;
    m_ownCardPending = false;
    m_rosterCards.clear();
    m_rosterCardTimerRunning = false;
    m_loginPending = true;
    m_ackAwaited = false;
    m_streamAcks = false;
    m_abandoned = false;
    m_trail.clear();
    if (!client) {
        m_stopRequested = false;
        return;
    }

    const std::string domain = toStd(kw::server);
    const std::string host = toStd(lv::setting(QLatin1String(lv::keys::XmppHost)));
    const int port = lv::settingInt(QLatin1String(lv::keys::XmppPort));
    client->setServer(host);
    client->setPort(port);
    // A fresh transport for every run: one ended by the server may still
    // count itself as connected.
    client->setConnectionImpl(new gloox::ConnectionTCPClient(client, client->logInstance(), host, port));
    client->setCompression(false);
    // Never log in without TLS, and only to a server whose certificate
    // is valid for the XMPP domain.
    client->setTls(gloox::TLSRequired);
    client->setEncryptionImpl(
        new ZKTlsClient(client, domain, toStd(lv::setting(QLatin1String(lv::keys::XmppCaFile)))));
    // Stream management where the server offers it: the server learns which
    // stanzas reached us, and those that were on their way when a connection
    // broke are kept for the next login instead of lost. No resumption: each
    // run is a session of its own. gloox keeps the state of an earlier stream
    // until it is told to disconnect, which on a fresh transport sends nothing.
    client->disconnect();
    client->setStreamManagement(true, false);

    QEventLoop loop;
    QObject worker;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_worker = &worker;
        m_loop = &loop;
        // gloox sends this presence itself once the roster is in, so a new
        // session never shows the account with a bare available presence.
        if (m_presenceChosen)
            client->setPresence(gloox::Presence::Available, OwnPresencePriority, m_presenceStatus);
    }

    qCInfo(lvXmpp).noquote() << QStringLiteral("connecting to %1:%2").arg(toQ(host)).arg(port);
    if (!m_stopRequested && client->connect(false)) {
        auto *tcp = dynamic_cast<gloox::ConnectionTCPBase *>(client->connectionImpl());
        if (tcp && tcp->socket() >= 0 && client->state() != gloox::StateDisconnected) {
            const int socket = tcp->socket();
            QSocketNotifier notifier(socket, QSocketNotifier::Read);
            QObject::connect(&notifier, &QSocketNotifier::activated, &worker, [this, &loop, &notifier] {
                const gloox::ConnectionError e = client->recv(0);
                if (e != gloox::ConnNoError || client->state() == gloox::StateDisconnected) {
                    // gloox has closed the socket; stop watching it before the loop ends.
                    notifier.setEnabled(false);
                    loop.quit();
                }
            });
            // TCP alone never notices a peer that stopped answering: the
            // login, and each acknowledgement request, must get an answer.
            QTimer answerWatch;
            answerWatch.setSingleShot(true);
            answerWatch.setInterval(m_answerWaitMs);
            QObject::connect(&answerWatch, &QTimer::timeout, &worker, [this, &loop, &notifier, tcp, socket] {
                // Ended meanwhile: the descriptor may already belong to someone else.
                if (tcp->socket() != socket || client->state() == gloox::StateDisconnected) {
                    loop.quit();
                    return;
                }
                qCInfo(lvXmpp).noquote() << QStringLiteral("no answer within %1 ms %2: ending the connection")
                                                .arg(m_answerWaitMs)
                                                .arg(m_loginPending ? QStringLiteral("during the login")
                                                                    : QStringLiteral("to an acknowledgement request"));
                m_abandoned = true;
                notifier.setEnabled(false);
                // Nothing of the close may wait on a peer that takes nothing.
                ::shutdown(socket, SHUT_RDWR);
                client->disconnect();
                loop.quit();
            });
            m_answerWatch = &answerWatch;
            answerWatch.start();
            QTimer ackRequests;
            ackRequests.setInterval(m_ackRequestMs);
            QObject::connect(&ackRequests, &QTimer::timeout, &worker, [this, &answerWatch] {
                // Only a server that enabled stream management answers the request.
                if (!m_streamAcks || client->state() != gloox::StateConnected)
                    return;
                client->reqStreamManagement();
                m_ackAwaited = true;
                if (!answerWatch.isActive())
                    answerWatch.start();
            });
            ackRequests.start();
            if (!m_stopRequested)
                loop.exec();
            m_answerWatch = nullptr;
        }
    }

    m_online = false;
    dropAwaitedStores();
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_worker = nullptr;
        m_loop = nullptr;
    }
    if (client->state() != gloox::StateDisconnected)
        client->disconnect();
    if (!m_disconnectReported)
        emit signalErrorNum(m_stopRequested ? gloox::ConnUserDisconnected : gloox::ConnConnectionRefused);
    m_stopRequested = false;
}

void ZKXmppThread::stop()
{
    if (!isRunning())
        return;
    m_stopRequested = true;
    post([this] {
        if (client)
            client->disconnect();
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (m_loop)
            m_loop->quit();
    });
}

gloox::JID ZKXmppThread::jidOf(const std::string &user) const
{
    gloox::JID jid;
    jid.setUsername(toStd(kw::replaceStr(toQ(user), ReplaceAt)));
    jid.setServer(toStd(kw::server));
    return jid;
}

std::string ZKXmppThread::selfUsername()
{
    return client ? client->username() : std::string();
}

bool ZKXmppThread::hasOwnRequestTo(std::string user)
{
    // Built without gloox, which belongs to the XMPP thread: the bare JID as
    // the roster keeps it, in lower case.
    const std::string bare =
        toStd(kw::replaceStr(toQ(user), ReplaceAt).toLower() + QLatin1Char('@') + kw::server.toLower());
    std::lock_guard<std::mutex> guard(m_subscriptionLock);
    const auto it = m_subscriptions.find(bare);
    if (it == m_subscriptions.end())
        return false;
    switch (it->second) {
    case gloox::S10nNoneOut:
    case gloox::S10nNoneOutIn:
    case gloox::S10nFromOut:
    case gloox::S10nTo:
    case gloox::S10nToIn:
    case gloox::S10nBoth:
        return true;
    default:
        return false;
    }
}

void ZKXmppThread::fetchCard(std::string user)
{
    const gloox::JID jid = jidOf(user);
    postToSession("card request", [this, jid] {
        if (cardManager)
            cardManager->fetchVCard(jid, this);
    });
}

void ZKXmppThread::requestOwnCard()
{
    postToSession("own card request", [this] {
        if (cardManager)
            cardManager->fetchVCard(client->jid().bareJID(), this);
    });
}

quint64 ZKXmppThread::storeCard(zkVCard *card)
{
    // Numbered across connections: a window waiting for an answer of an
    // earlier connection never takes one of the next for it.
    static std::atomic<quint64> lastStore{0};
    if (!card)
        return 0;
    const quint64 number = ++lastStore;
    if (!zkFriendsDatas::datasInstance()->selfCardKnown()) {
        // Built on a card the server never gave: storing it would wipe
        // what the server holds.
        qCWarning(lvXmpp) << "own card not known: store refused";
        delete card;
        emit signalCardStored(number, false);
        return number;
    }
    auto request = [this, card, number] {
        if (cardManager && m_online) {
            m_storesAwaited.push_back(number);
            cardManager->storeVCard(card, this);
        } else {
            delete card;
            emit signalCardStored(number, false);
        }
    };
    if (onXmppThread()) {
        request();
        return number;
    }
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (m_worker) {
            QMetaObject::invokeMethod(m_worker, request, Qt::QueuedConnection);
            return number;
        }
    }
    delete card; // nothing is sent, so nothing else frees it
    emit signalCardStored(number, false);
    return number;
}

void ZKXmppThread::dropAwaitedStores()
{
    while (!m_storesAwaited.empty()) {
        const quint64 number = m_storesAwaited.front();
        m_storesAwaited.pop_front();
        emit signalCardStored(number, false);
    }
}

void ZKXmppThread::subscribe(std::string user, std::string message)
{
    const gloox::JID jid = jidOf(user);
    postToSession("friend request", [this, jid, message] {
        gloox::StringList groups;
        groups.push_back(toStd(kw::codec("我的好友")));
        client->rosterManager()->subscribe(jid, std::string(), groups, message);
        client->rosterManager()->synchronize();
    });
}

void ZKXmppThread::removesubscribe(std::string user)
{
    const gloox::JID jid = jidOf(user);
    postToSession("friend removal", [this, jid] {
        client->rosterManager()->remove(jid);
        client->rosterManager()->synchronize();
    });
}

void ZKXmppThread::subscribeAck(std::string user, bool accept)
{
    const gloox::JID jid = jidOf(user);
    postToSession("answer to a friend request", [this, jid, accept] {
        client->rosterManager()->ackSubscriptionRequest(jid, accept);
        client->rosterManager()->synchronize();
    });
}

void ZKXmppThread::addGroups(std::string user, std::list<std::string> groups)
{
    const gloox::JID jid = jidOf(user);
    postToSession("group change", [this, jid, groups] {
        client->rosterManager()->add(jid, std::string(), gloox::StringList(groups.begin(), groups.end()));
        client->rosterManager()->synchronize();
    });
}

void ZKXmppThread::setPresence(std::string status)
{
    auto request = [this, status] {
        if (!client)
            return;
        if (m_online) {
            client->setPresence(gloox::Presence::Available, OwnPresencePriority, status);
            return;
        }
        // Kept for the session, which announces it once the roster is in;
        // sent now it would fall into the login.
        gloox::Presence &own = client->presence();
        own.setPresence(gloox::Presence::Available);
        own.setPriority(OwnPresencePriority);
        own.addStatus(status);
    };
    std::unique_lock<std::mutex> guard(m_queueLock);
    m_presenceStatus = status;
    m_presenceChosen = true;
    if (onXmppThread()) {
        guard.unlock();
        request();
    } else if (m_worker) {
        QMetaObject::invokeMethod(m_worker, std::move(request), Qt::QueuedConnection);
    }
}

void ZKXmppThread::queryServiceStatus()
{
    postToSession("service query", [this] {
        if (serviceStatus)
            serviceStatus->queryServiceStatus(this);
    });
}

void ZKXmppThread::searchUsername(std::string nick)
{
    postToSession("search", [this, nick] {
        if (usernameSearch)
            usernameSearch->searchUsername(this, nick);
    });
}

void ZKXmppThread::checkNickname(std::string nick)
{
    postToSession("nickname check", [this, nick] {
        if (nicknameCheck)
            nicknameCheck->checkNickname(this, nick);
    });
}

void ZKXmppThread::getToken()
{
    postToSession("token request", [this] {
        if (tokenQuery)
            tokenQuery->getToken(this);
    });
}

// --- connection ---------------------------------------------------------

void ZKXmppThread::onConnect()
{
    qCInfo(lvXmpp) << "session established";
    m_online = true;
    // Asked at the bare JID: the server answers for the account there, while
    // a request to the full JID would be handed to this very resource.
    m_ownCardPending = true;
    cardManager->fetchVCard(client->jid().bareJID(), this);
    emit signalConnectSuccessed();
}

void ZKXmppThread::onDisconnect(gloox::ConnectionError e)
{
    if (m_abandoned) {
        // Closing a connection that stopped answering fails or counts as our
        // own disconnect; report it once, as the broken connection it is.
        if (m_disconnectReported)
            return;
        e = gloox::ConnIoError;
    }
    QStringList last;
    for (const std::string &element : m_trail)
        last << toQ(element);
    // The server's reason, where it gave one, says why a login was refused.
    QString reason;
    if (e == gloox::ConnStreamError && client) {
        static const char *const conditions[] = {
            "bad-format", "bad-namespace-prefix", "conflict", "connection-timeout", "host-gone",
            "host-unknown", "improper-addressing", "internal-server-error", "invalid-from", "invalid-id",
            "invalid-namespace", "invalid-xml", "not-authorized", "policy-violation",
            "remote-connection-failed", "resource-constraint", "restricted-xml", "see-other-host",
            "system-shutdown", "undefined-condition", "unsupported-encoding", "unsupported-stanza-type",
            "unsupported-version", "xml-not-well-formed"};
        const int condition = int(client->streamError());
        reason = QStringLiteral(" (%1 %2)")
                     .arg(condition >= 0 && condition < int(std::size(conditions))
                              ? QLatin1String(conditions[condition])
                              : QLatin1String("unknown"))
                     .arg(toQ(client->streamErrorText()).left(200));
    }
    qCInfo(lvXmpp).noquote() << QStringLiteral("ended: %1%2%3, last: %4")
                                    .arg(int(e))
                                    .arg(reason)
                                    .arg(m_loginPending ? QStringLiteral(" during the login") : QString())
                                    .arg(last.join(QLatin1Char(' ')));
    m_online = false;
    m_disconnectReported = true;
    m_rosterCards.clear();
    {
        // gloox has closed the socket, also where a send found it broken:
        // the run ends instead of watching a descriptor that is gone.
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (m_loop)
            m_loop->quit();
    }
    dropAwaitedStores();
    emit signalErrorNum(e);
}

bool ZKXmppThread::onTLSConnect(const gloox::CertInfo &info)
{
    return info.status == gloox::CertOk;
}

// --- roster -------------------------------------------------------------

void ZKXmppThread::handleRoster(const gloox::Roster &roster)
{
    zkFriendsDatas::datasInstance()->clear();
    m_rosterCards.clear();
    {
        std::lock_guard<std::mutex> guard(m_subscriptionLock);
        m_subscriptions.clear();
        for (const auto &entry : roster) {
            if (entry.second)
                m_subscriptions[entry.second->jidJID().bare()] = entry.second->subscription();
        }
    }
    const std::string self = client->jid().bare();
    for (const auto &entry : roster) {
        const gloox::RosterItem *item = entry.second;
        if (!item)
            continue;
        switch (item->subscription()) {
        case gloox::S10nTo:
        case gloox::S10nFrom:
        case gloox::S10nBoth:
            break;
        default:
            continue; // nothing settled yet: neither stored nor asked for
        }
        UserData user;
        user.name = userPart(entry.first);
        for (const std::string &group : item->groups())
            user.groups.append(toQ(kw::boundedPeerText(group)));
        zkFriendsDatas::datasInstance()->insertOneUser(user);
        if (entry.first != self)
            m_rosterCards.push_back(gloox::JID(entry.first));
    }
    if (!m_rosterCards.empty() && !m_rosterCardTimerRunning) {
        m_rosterCardTimerRunning = true;
        QTimer::singleShot(m_cardSpacingMs, m_worker, [this] { sendNextRosterCard(); });
    }
}

void ZKXmppThread::noteSubscription(const gloox::JID &jid)
{
    const gloox::RosterItem *item = client ? client->rosterManager()->getRosterItem(jid) : nullptr;
    std::lock_guard<std::mutex> guard(m_subscriptionLock);
    if (item)
        m_subscriptions[jid.bare()] = item->subscription();
    else
        m_subscriptions.erase(jid.bare());
}

void ZKXmppThread::handleItemSubscribed(const gloox::JID &jid)
{
    noteSubscription(jid);
    // Only a grant of the account's own request (the roster lists it as
    // asked or granted) makes a friend; a stray "subscribed" changes nothing.
    const gloox::RosterItem *item = client ? client->rosterManager()->getRosterItem(jid.bareJID()) : nullptr;
    if (!item)
        return;
    switch (item->subscription()) {
    case gloox::S10nNoneOut:
    case gloox::S10nNoneOutIn:
    case gloox::S10nFromOut:
    case gloox::S10nTo:
    case gloox::S10nToIn:
    case gloox::S10nBoth:
        break;
    default:
        return;
    }
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const std::string user = jid.username();
    if (!datas->getUserData(zkFriendsDatas::rosterKey(toQ(user))).name.empty())
        return;
    UserData record;
    record.name = user;
    for (const std::string &group : item->groups())
        record.groups.append(toQ(group));
    if (record.groups.isEmpty())
        record.groups.append(kw::codec("我的好友"));
    datas->insertOneUser(record);
    cardManager->fetchVCard(jid.bareJID(), this);
    emit signalFriendAccepted(user);
}

void ZKXmppThread::handleItemRemoved(const gloox::JID &jid)
{
    std::lock_guard<std::mutex> guard(m_subscriptionLock);
    m_subscriptions.erase(jid.bare());
}

void ZKXmppThread::sendNextRosterCard()
{
    if (m_rosterCards.empty() || !client || client->state() != gloox::StateConnected) {
        m_rosterCardTimerRunning = false;
        return;
    }
    const gloox::JID next = m_rosterCards.front();
    m_rosterCards.pop_front();
    cardManager->fetchVCard(next, this);
    if (m_rosterCards.empty()) {
        m_rosterCardTimerRunning = false;
        return;
    }
    QTimer::singleShot(m_cardSpacingMs, m_worker, [this] { sendNextRosterCard(); });
}

void ZKXmppThread::handleRosterPresence(const gloox::RosterItem &item, const std::string &,
                                        gloox::Presence::PresenceType presence, const std::string &msg)
{
    const std::string user = userPart(item.jidJID().bare());
    const std::string status = presence == gloox::Presence::Unavailable ? std::string("Unavailable") : msg;
    zkFriendsDatas::datasInstance()->updateUserDataStatus(user, status);
    emit signalRosterStatus(user, status);
}

void ZKXmppThread::handleSelfPresence(const gloox::RosterItem &, const std::string &,
                                      gloox::Presence::PresenceType presence, const std::string &)
{
    if (presence == gloox::Presence::Unavailable)
        emit signalSelfOffline();
}

bool ZKXmppThread::handleSubscriptionRequest(const gloox::JID &jid, const std::string &msg)
{
    const std::string user = jid.username();
    // Someone the account asked itself, or whose request it already granted:
    // the request completes the friendship and is no new question for the player.
    if (const gloox::RosterItem *item = client->rosterManager()->getRosterItem(jid.bareJID())) {
        switch (item->subscription()) {
        case gloox::S10nNoneOut:
        case gloox::S10nNoneOutIn:
        case gloox::S10nTo:
        case gloox::S10nToIn:
        case gloox::S10nFrom:
        case gloox::S10nFromOut:
        case gloox::S10nBoth:
            return true;
        default:
            break;
        }
    }
    lv::SettingsFile rejectFile(ZKMessageManager::mmInstance()->loginInfoDir() + QStringLiteral("reject.ini"));
    QSettings &reject = rejectFile.ini();
    const QString key = toQ(user);
    if (reject.contains(key) && reject.value(key).toBool()) {
        client->rosterManager()->ackSubscriptionRequest(jid, false);
        return false;
    }
    ZKMessage message;
    message.type = ZKMessage::FriendRequest;
    message.msgfrom = user;
    message.msgto = selfUsername();
    message.msgtime = toStd(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    message.msgbody = kw::boundedPeerText(msg);
    ZKMessageManager::mmInstance()->setMessageStazan(message, -1);
    return true;
}

bool ZKXmppThread::handleUnsubscriptionRequest(const gloox::JID &, const std::string &)
{
    return true;
}

// --- cards --------------------------------------------------------------

void ZKXmppThread::acceptOwnCard(const zkVCard &card)
{
    m_ownCardPending = false;
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    datas->setSelfcard(card);
    datas->setSelfCardKnown(true);
    noteLoginDone();
    emit signalCardDataFinished();
}

void ZKXmppThread::ownCardUnreadable(gloox::StanzaError se)
{
    m_ownCardPending = false;
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    const bool sameAccount = zkFriendsDatas::rosterKey(toQ(datas->getSelfCard().username))
        == zkFriendsDatas::rosterKey(toQ(client->username()));
    // A reconnect keeps the card this account had; anything else is a
    // stand-in that must never be stored.
    if (!(datas->selfCardKnown() && sameAccount)) {
        datas->setSelfcard(zkVCard());
        datas->setSelfCardKnown(false);
        qCWarning(lvXmpp) << "own card not given (stanza error" << int(se) << "): not known";
    }
    noteLoginDone();
    emit signalCardDataFinished();
}

void ZKXmppThread::handleZKVCard(const gloox::JID &jid, const zkVCard *card)
{
    // The server answers for the account itself without a 'from'.
    const bool own = !jid || jid.bareJID() == client->jid().bareJID();
    if (!card) {
        // An account without a card still logs in, with an empty one.
        if (own && m_ownCardPending)
            acceptOwnCard(zkVCard());
        else if (own && !zkFriendsDatas::datasInstance()->selfCardKnown())
            zkFriendsDatas::datasInstance()->fileOwnCard(toQ(client->username()), zkVCard());
        return;
    }
    zkVCard copy(*card);
    copy.username = toStd(toQ(copy.username).toLower());
    for (std::string *field : {&copy.country, &copy.province, &copy.city}) {
        if (*field == "null")
            field->clear();
    }

    const QString avatar = toQ(copy.avatar);
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    if (!avatar.isEmpty() && !datas->defaultAvatarList().contains(avatar)) {
        datas->setImgFile(zkFriendsDatas::smallAvatar(avatar));
        datas->setImgFile(avatar);
    }

    // Filed by the account that answered, whatever user name the card claims
    // and whoever asked for it: the own card, a roster member's, or a stranger's.
    if (own) {
        datas->fileOwnCard(toQ(client->username()), copy);
        if (m_ownCardPending) {
            m_ownCardPending = false;
            noteLoginDone();
            emit signalCardDataFinished();
        }
        return;
    }
    datas->fileCard(toQ(jid.username()), copy);
}

void ZKXmppThread::handleZKVCardResult(zkVCardContext context, const gloox::JID &jid, gloox::StanzaError se)
{
    if (context == StoreVCard && !m_storesAwaited.empty()) {
        const quint64 number = m_storesAwaited.front();
        m_storesAwaited.pop_front();
        emit signalCardStored(number, se == gloox::StanzaErrorUndefined);
        return;
    }
    if (context != FetchVCard)
        return;
    const bool own = !jid || jid.bareJID() == client->jid().bareJID();
    // item-not-found: the account has no card, so an empty one is right.
    // Any other error leaves the card unknown; the login goes on either way,
    // never waiting for a card that will not come.
    if (m_ownCardPending && (own || jid.bare() == client->server())) {
        if (se == gloox::StanzaErrorItemNotFound)
            acceptOwnCard(zkVCard());
        else
            ownCardUnreadable(se);
    } else if (own && se == gloox::StanzaErrorItemNotFound
               && !zkFriendsDatas::datasInstance()->selfCardKnown()) {
        zkFriendsDatas::datasInstance()->fileOwnCard(toQ(client->username()), zkVCard());
    }
}

// --- log ----------------------------------------------------------------

void ZKXmppThread::handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string &message)
{
    if (area == gloox::LogAreaXmlOutgoing)
        kw::zkInfo("out:" + message + "\n");
    else if (area == gloox::LogAreaXmlIncoming)
        kw::zkInfo("in:" + message + "\n");
    if (!onXmppThread())
        return;
    if (area == gloox::LogAreaXmlIncoming) {
        noteElement("in:", message);
        noteInbound(message);
    } else if (area == gloox::LogAreaXmlOutgoing) {
        noteElement("out:", message);
    } else if (level >= gloox::LogLevelWarning) {
        // gloox's own warnings and errors name the failed call, never a secret.
        qCInfo(lvXmpp).noquote() << "gloox:" << toQ(message);
    }
}

void ZKXmppThread::noteElement(const char *direction, const std::string &xml)
{
    // The element's name only: its contents are messages and credentials.
    size_t start = xml.find('<');
    while (start != std::string::npos && start + 1 < xml.size() && xml[start + 1] == '?')
        start = xml.find('<', start + 1);
    if (start == std::string::npos)
        return;
    const size_t end = xml.find_first_of(" />", start + 1);
    const std::string name = xml.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    const std::string entry = direction + name;
    m_trail.push_back(entry);
    while (m_trail.size() > TrailLength)
        m_trail.pop_front();
    // The steady traffic stays out of the live log; the stages of a login show.
    if (name != "message" && name != "presence" && name != "r" && name != "a")
        qCDebug(lvXmpp).noquote() << toQ(entry);
}

void ZKXmppThread::noteInbound(const std::string &xml)
{
    if (xml.compare(0, 8, "<enabled") == 0)
        m_streamAcks = true;
    if (!m_ackAwaited)
        return;
    m_ackAwaited = false;
    qCDebug(lvXmpp) << "acknowledgement answered";
    if (!m_loginPending && m_answerWatch)
        m_answerWatch->stop();
}

void ZKXmppThread::noteLoginDone()
{
    if (!m_loginPending)
        return;
    qCInfo(lvXmpp) << "logged in";
    m_loginPending = false;
    if (!m_ackAwaited && m_answerWatch)
        m_answerWatch->stop();
}

// --- custom queries -----------------------------------------------------

void ZKXmppThread::handleServiceStatus(const gloox::Tag *tag)
{
    MapStrToStr map;
    for (const gloox::Tag *child : tag->children()) {
        const std::string status = child->findAttribute("status");
        const std::string jid = child->findAttribute("jid");
        const auto at = jid.rfind('@');
        const std::string user = at == std::string::npos ? std::string() : jid.substr(0, at);
        map.insert(toQ(user), toQ(status));
        zkFriendsDatas::datasInstance()->updateUserDataStatus(user, status);
    }
    emit signalQueryService(map);
}

void ZKXmppThread::handleSearchUsernameHandler(const gloox::Tag *tag)
{
    const gloox::Tag *username = tag->findChild("username");
    emit signalUsernameByNick(username ? username->cdata() : std::string());
}

void ZKXmppThread::handleCheckNicknameHandler(const gloox::Tag *tag)
{
    const gloox::Tag *result = tag->findChild("result");
    if (result)
        emit signalNicknameStatus(result->cdata());
}

void ZKXmppThread::handleToken(const gloox::Tag *tag)
{
    emit signalToken(tag->cdata());
}
