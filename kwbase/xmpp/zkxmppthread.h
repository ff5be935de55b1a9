#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include <deque>
#include <QMap>
#include <QString>
#include <QThread>

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/loghandler.h>
#include <gloox/messagehandler.h>
#include <gloox/messagesessionhandler.h>
#include <gloox/rosterlistener.h>

#include "kwmetatypes.h"
#include "userdata.h"
#include "zkchecknickname.h"
#include "zkmessage.h"
#include "zkquerytoken.h"
#include "zksearchusername.h"
#include "zkservicestatusxml.h"
#include "zkvcard.h"
#include "zkvcardmanager.h"

using std::string;
using gloox::ConnectionError;

class QEventLoop;
class QObject;
class QTimer;

// The client's one connection to the platform's XMPP server. gloox is not
// thread-safe, so its client lives on this thread alone: `run` drives it from
// an event loop of its own, every request made from another thread is queued
// to that loop, and the signals reach the windows through queued connections.
class ZKXmppThread : public QThread,
                     public gloox::ConnectionListener,
                     public gloox::RosterListener,
                     public gloox::MessageHandler,
                     public zkVCardHandler,
                     public gloox::MessageSessionHandler,
                     public gloox::LogHandler,
                     public zkServiceStatusHandler,
                     public zkSearchUsernameHandler,
                     public zkCheckNicknameHandler,
                     public ZKTokenHandler
{
    Q_OBJECT

public:
    // Spacing of the roster's card requests, so that a large roster does not
    // flood the server; the thread keeps serving other stanzas meanwhile.
    static constexpr int CardRequestSpacingMs = 20;
    // How often the server is asked which of our stanzas it has: gloox keeps
    // each one until the answer comes.
    static constexpr int StreamAckRequestMs = 60000;
    // A connection that answers nothing is dead even where TCP does not say
    // so (a stalled relay, a peer gone without a reset): the login must be
    // done, and a request for an acknowledgement answered, within this time,
    // or the connection ends with an I/O error and the windows reconnect.
    static constexpr int AnswerWaitMs = 30000;

    static ZKXmppThread *xmppInstance();
    static void clearInstance();

    void setUserAndPass(QString user, QString password);
    void stop();
    void clear();

    void fetchCard(std::string user);
    // Asks the server for the own card again (after it failed to give it);
    // its answer becomes the own card.
    void requestOwnCard();
    // Stores the own card (taken over), every field as given. Returns the
    // number that signalCardStored names once the server has answered; the
    // answer says false when the store was refused or the connection ended
    // first. Refused at once while the own card is not known
    // (zkFriendsDatas::selfCardKnown).
    quint64 storeCard(zkVCard *card);
    void subscribe(std::string user, std::string message);
    void removesubscribe(std::string user);
    void subscribeAck(std::string user, bool accept);
    void addGroups(std::string user, std::list<std::string> groups);
    // Sends the account's presence and keeps it: every later session of this
    // instance announces it as its first presence, and before a session runs
    // the call only records it for the next one.
    void setPresence(std::string status);
    std::string selfUsername();
    // True when the account has asked `user` for a subscription and waits for
    // the answer, or has been granted it. Answered from a copy of the roster's
    // states, so any thread may ask.
    bool hasOwnRequestTo(std::string user);
    // True while a session is established, from `onConnect` until the
    // connection ends: requests made meanwhile reach the server.
    bool isOnline() const { return m_online; }

    void queryServiceStatus();
    void searchUsername(std::string nick);
    void checkNickname(std::string nick);
    void getToken();

    void sendMsg(std::list<gloox::Tag *> *tags, std::string to, std::string body, std::string stamp,
                 std::string id);

    // Tests shorten the card-request spacing; the product keeps the constant.
    void setCardRequestSpacing(int ms) { m_cardSpacingMs = ms; }
    // Tests shorten the acknowledgement requests and the wait for an answer.
    void setAnswerWaitForTesting(int ackRequestMs, int answerWaitMs)
    {
        m_ackRequestMs = ackRequestMs;
        m_answerWaitMs = answerWaitMs;
    }

    // ConnectionListener
    void onConnect() override;
    void onDisconnect(gloox::ConnectionError e) override;
    bool onTLSConnect(const gloox::CertInfo &info) override;

    // RosterListener
    void handleItemAdded(const gloox::JID &jid) override { noteSubscription(jid); }
    void handleItemSubscribed(const gloox::JID &jid) override;
    void handleItemRemoved(const gloox::JID &jid) override;
    void handleItemUpdated(const gloox::JID &jid) override { noteSubscription(jid); }
    void handleItemUnsubscribed(const gloox::JID &jid) override { noteSubscription(jid); }
    void handleRoster(const gloox::Roster &roster) override;
    void handleRosterPresence(const gloox::RosterItem &item, const std::string &resource,
                              gloox::Presence::PresenceType presence, const std::string &msg) override;
    void handleSelfPresence(const gloox::RosterItem &item, const std::string &resource,
                            gloox::Presence::PresenceType presence, const std::string &msg) override;
    bool handleSubscriptionRequest(const gloox::JID &jid, const std::string &msg) override;
    bool handleUnsubscriptionRequest(const gloox::JID &jid, const std::string &msg) override;
    void handleNonrosterPresence(const gloox::Presence &) override {}
    void handleRosterError(const gloox::IQ &) override {}

    // MessageHandler
    void handleMessage(const gloox::Message &msg, gloox::MessageSession *session = nullptr) override;

    // zkVCardHandler
    void handleZKVCard(const gloox::JID &jid, const zkVCard *card) override;
    void handleZKVCardResult(zkVCardContext context, const gloox::JID &jid,
                             gloox::StanzaError se = gloox::StanzaErrorUndefined) override;

    // MessageSessionHandler
    void handleMessageSession(gloox::MessageSession *session) override;

    // LogHandler
    void handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string &message) override;

    // Custom queries
    void handleServiceStatus(const gloox::Tag *tag) override;
    void handleSearchUsernameHandler(const gloox::Tag *tag) override;
    void handleCheckNicknameHandler(const gloox::Tag *tag) override;
    void handleToken(const gloox::Tag *tag) override;

signals:
    void signalCardDataFinished();
    void signalErrorNum(ConnectionError e);
    void signalRosterStatus(string name, string status);
    void signalQueryService(MapStrToStr map);
    void signalUsernameByNick(string username);
    void signalNicknameStatus(string status);
    void signalCardStored(quint64 request, bool stored);
    void signalToken(string token);
    void signalConnectSuccessed();
    void signalSelfOffline();
    void signalOffline(QString msgBody);
    // A user the account asked granted the request and is now in the friend
    // data: clients that send no add-friend answer are friends all the same.
    void signalFriendAccepted(string user);

protected:
    void run() override;

private:
    ZKXmppThread();
    ~ZKXmppThread() override;

    gloox::JID jidOf(const std::string &user) const;
    // Runs `request` on the XMPP thread: at once when called there, queued
    // otherwise; dropped while no connection runs.
    void post(std::function<void()> request);
    // As post, for a request that sends a stanza: it runs only in a session
    // that is up, since a stanza sent while the login is still under way
    // stands where the server awaits the login's next step and ends it.
    void postToSession(const char *what, std::function<void()> request);
    bool onXmppThread() const;
    void sendNextRosterCard();
    // Copies the roster item's subscription state for readers on other threads.
    void noteSubscription(const gloox::JID &jid);
    void acceptOwnCard(const zkVCard &card);
    // The server failed to give the own card: the login goes on, the card
    // stays unknown unless this account's was known already.
    void ownCardUnreadable(gloox::StanzaError se);
    // The own card is in: the login is done and no longer has to be answered.
    void noteLoginDone();
    // Anything the server sent answers a pending acknowledgement request.
    void noteInbound(const std::string &xml);
    // The last elements of the connection (names only), for the log line
    // that says how it ended.
    void noteElement(const char *direction, const std::string &xml);
    // Stores that will not be answered any more are reported as not stored.
    void dropAwaitedStores();
    // The message part (custom message and receipt extensions) of the
    // connection, registered with the client and removed again by `clear`.
    void registerMessageExtensions();
    void removeMessageExtensions();

    gloox::Client *client = nullptr;
    zkVCardManager *cardManager = nullptr;
    zkServiceStatusXML *serviceStatus = nullptr;
    zkSearchUsername *usernameSearch = nullptr;
    zkCheckNickname *nicknameCheck = nullptr;
    ZKQueryToken *tokenQuery = nullptr;

    static ZKXmppThread *xmppThread;

    std::mutex m_queueLock;       // guards m_worker and m_loop
    QObject *m_worker = nullptr;  // lives on the XMPP thread while `run` runs
    QEventLoop *m_loop = nullptr;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_disconnectReported{false};
    std::atomic<bool> m_ownCardPending{false};
    std::atomic<bool> m_online{false};
    // The presence chosen by the player; guarded by m_queueLock, so that a
    // choice made while a session starts is either applied by `run` or
    // queued to it, never lost.
    std::string m_presenceStatus;
    bool m_presenceChosen = false;
    std::deque<gloox::JID> m_rosterCards; // XMPP thread only
    // Stores sent and not yet answered, in the order the server answers them.
    std::deque<quint64> m_storesAwaited; // XMPP thread only
    bool m_rosterCardTimerRunning = false;
    int m_cardSpacingMs = CardRequestSpacingMs;
    int m_ackRequestMs = StreamAckRequestMs;
    int m_answerWaitMs = AnswerWaitMs;
    // XMPP thread only, reset by each run: the wait for an answer (armed
    // during the login and after each acknowledgement request), whether the
    // server enabled stream management, and whether the connection was
    // ended for want of an answer.
    QTimer *m_answerWatch = nullptr;
    bool m_loginPending = false;
    bool m_ackAwaited = false;
    bool m_streamAcks = false;
    bool m_abandoned = false;
    std::deque<std::string> m_trail;

    std::mutex m_subscriptionLock; // written on the XMPP thread, read anywhere
    std::map<std::string, gloox::SubscriptionType> m_subscriptions; // by bare JID
};
