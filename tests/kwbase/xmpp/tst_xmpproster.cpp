// Roster, presence, subscription requests and the routing of cards, against a
// local Prosody with peers.
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "xmpppeer.h"
#include "xmpptesthelpers.h"
#include "zkmessagemanager.h"

namespace {
const QString Password = QStringLiteral("secret");
const QString Friends = QStringLiteral("我的好友");
const QString Blacklist = QStringLiteral("黑名单");
// Put on c_to's card only. cardFieldsAreCleanedAndAvatarsQueued expects two downloads from it: the
// same address ending in _22.jpg and then this one.
const QString SmallAvatarSource = QStringLiteral("http://img.example/avatar/u/abc_120.jpg");

// One row describes a contact on alice's roster and what the client should make of it. The rows
// feed the server's roster, the wait in loginAlice and two data-driven cases, so a new row is
// covered by all of them.
struct Contact
{
    const char *user;
    // Seen from alice: "to" means she gets the contact's presence, "from" that the contact gets
    // hers, "both" means both.
    const char *subscription;
    // A subscription request sent by alice that the contact has not answered yet.
    bool askOut;
    bool kept;       // stored in the friend store and given a card
    bool ownRequest; // the account asked first or has been granted
};
// kept holds when the subscription is not "none" and no request is pending. ownRequest holds for
// "to" and "both", or when a request is pending. So c_from is kept without an own request, while
// c_fromout is the reverse.
const Contact Contacts[] = {
    {"c_none", "none", false, false, false},
    {"c_noneout", "none", true, false, true},
    {"c_to", "to", false, true, true},
    {"c_from", "from", false, true, false},
    {"c_fromout", "from", true, false, true}, // our own request still pending: not settled
    {"c_both", "both", false, true, true},
};
} // namespace

// Qt Test runs the slots in the order they are declared, here on a single login of alice. The
// burst test connects as another account and drops the connection at its end, so it has to stay
// last; a case that needs alice belongs before it.
class TestXmppRoster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void subscriptionStateDecidesStorageAndCard_data();
    void subscriptionStateDecidesStorageAndCard();
    void ownEntryIsStoredWithItsGroups();
    void cardFieldsAreCleanedAndAvatarsQueued();
    void presenceReportsStatusText();
    void subscriptionRequestIsApprovedUnlessRejected_data();
    void subscriptionRequestIsApprovedUnlessRejected();
    void cardsAreFiledByTheAnsweringAccount();
    void storedOwnCardCarriesTokenUnchanged();
    void storeIsReportedWhenTheServerAnswers();
    void ownRequestFollowsSubscriptionState_data();
    void ownRequestFollowsSubscriptionState();
    void ownRequestFollowsRosterPushes();
    void guiRequestsAreServedDuringCardBurst();

private:
    void loginAlice();
    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    XmppRecorder m_rec;
    ZKXmppThread *m_xmpp = nullptr;
};

void TestXmppRoster::initTestCase()
{
    m_server.addAccount(QStringLiteral("alice"), Password);
    m_server.setCard(QStringLiteral("alice"), cardFields(QStringLiteral("alice"), QStringLiteral("小爱")));
    QList<ProsodyFixture::RosterEntry> roster;
    for (const Contact &c : Contacts) {
        const QString user = QLatin1String(c.user);
        m_server.addAccount(user, Password);
        auto fields = cardFields(user, QStringLiteral("nick of ") + user);
        // Only c_to carries the values for the cleaning test: "null" and "NULL" differ just in
        // case, to show that one is dropped and the other kept. They are appended after the fields
        // that cardFields() makes.
        if (user == QLatin1String("c_to")) {
            fields << qMakePair(QStringLiteral("country"), QStringLiteral("null"))
                   << qMakePair(QStringLiteral("province"), QStringLiteral("NULL"))
                   << qMakePair(QStringLiteral("avatar"), SmallAvatarSource);
        }
        m_server.setCard(user, fields);
        roster << ProsodyFixture::RosterEntry{user, QLatin1String(c.subscription), c.askOut,
                                              {Friends}, QString()};
    }
    m_server.addAccount(QStringLiteral("c_black"), Password);
    m_server.setCard(QStringLiteral("c_black"), cardFields(QStringLiteral("c_black"), QStringLiteral("黑")));
    // A full friend who is also blacklisted. The group must not hide the subscription:
    // ownRequestFollowsSubscriptionState expects true for this account.
    roster << ProsodyFixture::RosterEntry{QStringLiteral("c_black"), QStringLiteral("both"), false, {Blacklist},
                                          QString()};
    // The account itself, a staff member of its own roster.
    roster << ProsodyFixture::RosterEntry{QStringLiteral("alice"), QStringLiteral("both"), false,
                                          {QStringLiteral("游戏运营A组"), Friends}, QString()};
    m_server.setRoster(QStringLiteral("alice"), roster);
    // c_both is the contact whose presence is tested, so its roster must list alice too; otherwise
    // the server would not pass its presence on to her.
    m_server.setRoster(QStringLiteral("c_both"),
                       {{QStringLiteral("alice"), QStringLiteral("both"), false, {Friends}, QString()}});

    // None of these is on alice's roster at the start. Each subscription row uses up a stranger of
    // its own, so messages filed for one row cannot be counted in another.
    for (const char *user : {"stranger1", "stranger2", "stranger3", "lonely", "dora"})
        m_server.addAccount(QLatin1String(user), Password);
    // The card says "Lonely" while the account is "lonely". cardsAreFiledByTheAnsweringAccount
    // relies on this difference to tell the two sources of the name apart.
    m_server.setCard(QStringLiteral("lonely"), cardFields(QStringLiteral("Lonely"), QStringLiteral("孤独")));

    // A large roster for the burst test.
    QList<ProsodyFixture::RosterEntry> big;
    for (int i = 0; i < 150; ++i) {
        // The number is padded to three digits, so the names run from burst000 to burst149.
        const QString user = QStringLiteral("burst%1").arg(i, 3, 10, QLatin1Char('0'));
        m_server.addAccount(user, Password);
        m_server.setCard(user, cardFields(user, user));
        big << ProsodyFixture::RosterEntry{user, QStringLiteral("both"), false, {Friends}, QString()};
    }
    m_server.addAccount(QStringLiteral("busy"), Password);
    m_server.setRoster(QStringLiteral("busy"), big);

    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY(m_env.apply(m_server));
    // The message store is loaded for alice before she connects: subscription requests are filed
    // there as messages, and reject.ini is looked up in its login directory.
    ZKMessageManager::mmInstance()->loadMessageSqlite(QStringLiteral("alice"));
    ZKMessageManager::mmInstance()->setLogined();
    loginAlice();
}

void TestXmppRoster::cleanupTestCase()
{
    ZKXmppThread::clearInstance();
}

void TestXmppRoster::loginAlice()
{
    // The count of finished card rounds does not show that the contacts' cards are in, so a second
    // wait looks at the friend store itself.
    m_xmpp = startConnection(m_rec, QStringLiteral("alice"), Password);
    QTRY_COMPARE_WITH_TIMEOUT(m_rec.cardsFinished, 1, ServerWaitMs);
    // Every kept contact's card has come.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            // The lambda is called inside the macro's expression, so every poll walks the table
            // afresh. Contacts that are not kept are skipped: they never get a card, and waiting
            // for one would run into the timeout.
            for (const Contact &c : Contacts) {
                if (c.kept && zkFriendsDatas::datasInstance()->getUserData(QLatin1String(c.user)).card.nick_name.empty())
                    return false;
            }
            return true;
        }(),
        ServerWaitMs);
}

void TestXmppRoster::subscriptionStateDecidesStorageAndCard_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("kept");
    for (const Contact &c : Contacts)
        QTest::newRow(c.user) << QString::fromLatin1(c.user) << c.kept;
}

void TestXmppRoster::subscriptionStateDecidesStorageAndCard()
{
    QFETCH(QString, user);
    QFETCH(bool, kept);
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    QCOMPARE(datas->allUsers().contains(user), kept);
    const UserData data = datas->getUserData(user);
    if (kept) {
        QCOMPARE(data.groups, QStringList{Friends});
        QCOMPARE(QString::fromStdString(data.card.nick_name), QStringLiteral("nick of ") + user);
    } else {
        // For an account that is not stored, getUserData() gives an entry with empty fields, so
        // both the name and the card have to be empty.
        QVERIFY(data.name.empty());
        QVERIFY(data.card.nick_name.empty());
    }
}

void TestXmppRoster::ownEntryIsStoredWithItsGroups()
{
    zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
    QStringList groups = datas->getGroupOfOneUser(QStringLiteral("alice"));
    groups.sort(); // the server sends groups in no particular order
    QCOMPARE(groups, (QStringList{Friends, QStringLiteral("游戏运营A组")}));
    QVERIFY(datas->isCustomerLogined());
    // Unlike the groups of one user above, this list is compared unsorted, so its order is part of
    // the check: friends first, blacklist last.
    QCOMPARE(datas->getGroups(), (QStringList{Friends, QStringLiteral("游戏运营A组"), Blacklist}));
    QCOMPARE(datas->getUsersOfGroup(Blacklist).size(), 1);
    QCOMPARE(datas->getSelfCard().nick_name, std::string("小爱"));
}

void TestXmppRoster::cardFieldsAreCleanedAndAvatarsQueued()
{
    const zkVCard card = zkFriendsDatas::datasInstance()->getUserData(QStringLiteral("c_to")).card;
    QVERIFY(card.country.empty());                 // "null" means no value
    QCOMPARE(card.province, std::string("NULL"));  // only the exact word
    QCOMPARE(QString::fromStdString(card.city), QStringLiteral("杭州"));
    const QStringList queued = zkFriendsDatas::datasInstance()->remoteHps();
    const int small = queued.indexOf(QStringLiteral("http://img.example/avatar/u/abc_22.jpg"));
    // indexOf() gives -1 for a missing entry. Without this check, -1 + 1 = 0 would let the next
    // comparison pass if the large picture happened to be first in the queue.
    QVERIFY(small >= 0);
    QCOMPARE(queued.indexOf(SmallAvatarSource), small + 1);
}

void TestXmppRoster::presenceReportsStatusText()
{
    XmppPeer friendPeer(m_server, QStringLiteral("c_both"), Password);
    QVERIFY(friendPeer.login());
    friendPeer.sendPresence(QStringLiteral("游戏中"));
    // The recorder notes each status as a pair of account and text. Waiting for the exact pair
    // ignores presence that comes from other accounts.
    const auto online = qMakePair(std::string("c_both"), std::string("游戏中"));
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.statuses.contains(online), ServerWaitMs);
    QCOMPARE(zkFriendsDatas::datasInstance()->getUserStatus("c_both"), std::string("游戏中"));

    // An available presence without a status text reports an empty text.
    m_rec.statuses.clear();
    friendPeer.sendPresence(QString());
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.statuses.contains(qMakePair(std::string("c_both"), std::string())), ServerWaitMs);

    // Going offline is reported with the word "Unavailable", which keeps it apart from the empty
    // text of an online contact without a status.
    friendPeer.logout();
    const auto offline = qMakePair(std::string("c_both"), std::string("Unavailable"));
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.statuses.contains(offline), ServerWaitMs);
    QCOMPARE(zkFriendsDatas::datasInstance()->getUserStatus("c_both"), std::string("Unavailable"));
}

void TestXmppRoster::subscriptionRequestIsApprovedUnlessRejected_data()
{
    QTest::addColumn<QString>("user");
    // Three states matter: no entry, an entry that is false and an entry that is true. Only the
    // last refuses the request; the mere presence of a name does not.
    QTest::addColumn<QVariant>("listed"); // invalid: not in reject.ini
    QTest::addColumn<bool>("approved");
    QTest::newRow("not listed") << "stranger1" << QVariant() << true;
    QTest::newRow("listed false") << "stranger2" << QVariant(false) << true;
    QTest::newRow("listed true") << "stranger3" << QVariant(true) << false;
}

void TestXmppRoster::subscriptionRequestIsApprovedUnlessRejected()
{
    QFETCH(QString, user);
    QFETCH(QVariant, listed);
    QFETCH(bool, approved);
    {
        // The inner block ends the life of the settings object before the request is sent: its
        // destructor writes pending changes to the file, and the client has to find them there.
        QSettings reject(ZKMessageManager::mmInstance()->loginInfoDir() + QStringLiteral("reject.ini"),
                         QSettings::IniFormat);
        // Removes the entry of the row before, so the file never holds more than the account under
        // test.
        reject.clear();
        if (listed.isValid())
            reject.setValue(user, listed);
    }

    XmppPeer requester(m_server, user, Password);
    QVERIFY(requester.login());
    requester.sendXml(QStringLiteral("<presence to='alice@localhost' type='subscribe'><status>加个好友</status></presence>"));
    const QString answer = approved ? QStringLiteral("type='subscribed'") : QStringLiteral("type='unsubscribed'");
    // The second text stops before the closing quote and so matches alice's address with or
    // without a resource. The answers cannot be confused either, as type='subscribed' is not
    // contained in type='unsubscribed'.
    QVERIFY(!requester.waitFor({answer, QStringLiteral("from='alice@localhost")}).isEmpty());

    QList<ZKMessage> messages;
    if (approved) {
        // The answer to the peer and the filing of the message are separate steps, so the message
        // may turn up a little later and is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(ZKMessageManager::mmInstance()->getMessageOfUser(user, messages), ServerWaitMs);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().type, int(ZKMessage::FriendRequest));
        QCOMPARE(QString::fromStdString(messages.first().msgbody), QStringLiteral("加个好友"));
        QCOMPARE(messages.first().msgto, std::string("alice"));
    } else {
        // Either outcome counts as no message: the lookup reports none, or it succeeds with an
        // empty list.
        QVERIFY(!ZKMessageManager::mmInstance()->getMessageOfUser(user, messages) || messages.isEmpty());
    }
}

void TestXmppRoster::cardsAreFiledByTheAnsweringAccount()
{
    m_rec.updatedCards.clear();
    // Kept for the last check: cards fetched one by one must not be reported as another finished
    // round.
    const int finishedBefore = m_rec.cardsFinished;
    m_xmpp->fetchCard("lonely");
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.updatedCards.contains(std::string("lonely")), ServerWaitMs);
    const UserData stranger = zkFriendsDatas::datasInstance()->getStrangerUserData(QStringLiteral("lonely"));
    QCOMPARE(QString::fromStdString(stranger.card.nick_name), QStringLiteral("孤独"));
    // A stranger's entry is given the friends group although the account is not on the roster;
    // allUsers() must still leave it out.
    QCOMPARE(stranger.groups, QStringList{Friends});
    QVERIFY(!zkFriendsDatas::datasInstance()->allUsers().contains(QStringLiteral("lonely")));

    // A window having asked for a card changes nothing of where cards go: a
    // friend's card stays the friend's, the own card the own.
    m_xmpp->fetchCard("c_both");
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.updatedCards.contains(std::string("c_both")), ServerWaitMs);
    // An empty name means that there is no stranger entry, so the fetched card did not make a
    // second copy of the friend.
    QVERIFY(zkFriendsDatas::datasInstance()->getStrangerUserData(QStringLiteral("c_both")).name.empty());
    QCOMPARE(QString::fromStdString(zkFriendsDatas::datasInstance()->getUserData(QStringLiteral("c_both")).card.nick_name),
             QStringLiteral("nick of c_both"));
    m_xmpp->fetchCard("alice");
    QTRY_VERIFY_WITH_TIMEOUT(m_rec.updatedCards.contains(std::string("alice")), ServerWaitMs);
    QVERIFY(zkFriendsDatas::datasInstance()->getStrangerUserData(QStringLiteral("alice")).name.empty());
    QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().nick_name, std::string("小爱"));
    QCOMPARE(m_rec.cardsFinished, finishedBefore);
}

// The token is a field of the card like the others: what the server holds
// there comes back in the own card and goes out again with the next store.
void TestXmppRoster::storedOwnCardCarriesTokenUnchanged()
{
    // Starts from a copy of the own card so that the other fields go out as they are. The pointer
    // is handed to storeCard() and not touched here again.
    auto *card = new zkVCard(zkFriendsDatas::datasInstance()->getSelfCard());
    card->signature = "fresh signature";
    card->token = "web-token-123";
    m_xmpp->storeCard(card);
    // Read from the server's storage rather than from the client, since only that proves the card
    // arrived. Once the new signature is there, the token of the same store must be there too.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.storedCard(QStringLiteral("alice")).contains(QStringLiteral("fresh signature")),
                             ServerWaitMs);
    QCOMPARE(m_server.storedCardField(QStringLiteral("alice"), QStringLiteral("token")), QStringLiteral("web-token-123"));

    // The way back is checked on the friend store alone, with a card made here instead of one
    // fetched from the server.
    zkVCard withToken;
    withToken.token = "web-token-123";
    zkFriendsDatas::datasInstance()->setSelfcard(withToken);
    QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().token, std::string("web-token-123"));
}

// Each store is named by its number once the server has answered it; one
// made without a connection is reported as not stored at once.
void TestXmppRoster::storeIsReportedWhenTheServerAnswers()
{
    // Attached before the first store, so that no answer can slip by unseen.
    QSignalSpy answers(m_xmpp, &ZKXmppThread::signalCardStored);
    zkVCard card = zkFriendsDatas::datasInstance()->getSelfCard();
    card.signature = "confirmed signature";
    const quint64 first = m_xmpp->storeCard(new zkVCard(card));
    const quint64 second = m_xmpp->storeCard(new zkVCard(card));
    QVERIFY(first != 0 && second != first);
    // The answer to an earlier test's store may still come in between.
    const auto answered = [&answers, first, second] {
        // Flattens the matching answers into number and result, one after the other. With stores 4
        // and 5 and a late answer to 3, the signals (3, true), (4, true), (5, true) give {4, 1, 5,
        // 1}. A failed store would show 0, and a repeated answer would make the list too long.
        QList<quint64> mine;
        for (const QVariantList &answer : answers) {
            const quint64 number = answer.at(0).toULongLong();
            if (number == first || number == second)
                mine << number << answer.at(1).toBool();
        }
        return mine;
    };
    QTRY_COMPARE_WITH_TIMEOUT(answered(), (QList<quint64>{first, 1, second, 1}), ServerWaitMs);
    QVERIFY(m_server.storedCard(QStringLiteral("alice")).contains(QStringLiteral("confirmed signature")));
}

void TestXmppRoster::ownRequestFollowsSubscriptionState_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("ownRequest");
    for (const Contact &c : Contacts)
        QTest::newRow(c.user) << QString::fromLatin1(c.user) << c.ownRequest;
    // These rows go beyond the table: an unknown account gives false rather than an error, the
    // blacklist changes nothing, and C_Both has to find the entry of c_both.
    QTest::newRow("not on the roster") << QStringLiteral("nobody") << false;
    QTest::newRow("blacklisted friend") << QStringLiteral("c_black") << true;
    QTest::newRow("name in other case") << QStringLiteral("C_Both") << true;
}

void TestXmppRoster::ownRequestFollowsSubscriptionState()
{
    QFETCH(QString, user);
    QFETCH(bool, ownRequest);
    // Asked from this thread, which is the GUI thread of the windows.
    QCOMPARE(m_xmpp->hasOwnRequestTo(user.toStdString()), ownRequest);
}

void TestXmppRoster::ownRequestFollowsRosterPushes()
{
    const std::string dora = "dora";
    // Precondition for all that follows: dora must not be on alice's roster yet, so no earlier
    // case may subscribe to her.
    QVERIFY(!m_xmpp->hasOwnRequestTo(dora));

    // Our own request, still unanswered while the peer is away.
    m_xmpp->subscribe(dora, "hi");
    // The call only sends the request; the answer turns true later, when the pending request has
    // reached the client's copy of the roster. Hence the polling.
    QTRY_VERIFY_WITH_TIMEOUT(m_xmpp->hasOwnRequestTo(dora), ServerWaitMs);

    // The peer grants it.
    XmppPeer peer(m_server, QStringLiteral("dora"), Password);
    QVERIFY(peer.login());
    // From here on, a status from dora can only come from after the grant, which the wait below
    // depends on.
    m_rec.statuses.clear();
    peer.sendXml(QStringLiteral("<presence to='alice@localhost' type='subscribed'/>"));
    // The peer's presence reaches the account only once the grant is on its roster.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(m_rec.statuses.begin(), m_rec.statuses.end(), [](const auto &s) { return s.first == "dora"; }),
        ServerWaitMs);
    // The request is no longer pending, but the subscription it led to now counts in its place, so
    // the answer stays true.
    QVERIFY(m_xmpp->hasOwnRequestTo(dora));

    // Removed from the roster: no longer.
    m_xmpp->removesubscribe(dora);
    // The removal must be through before dora sends her own request, or the old state could still
    // be seen in the last check.
    QTRY_VERIFY_WITH_TIMEOUT(!m_xmpp->hasOwnRequestTo(dora), ServerWaitMs);

    // A request the peer makes first, approved by the account, is not ours.
    peer.sendXml(QStringLiteral("<presence to='alice@localhost' type='subscribe'/>"));
    // The approval needs dora to be absent from reject.ini. The subscription cases leave only
    // stranger3 listed there.
    QVERIFY(!peer.waitFor({QStringLiteral("type='subscribed'"), QStringLiteral("from='alice@localhost")}).isEmpty());
    // Her entry is now like c_from: she may see alice, but alice has asked for nothing.
    QVERIFY(!m_xmpp->hasOwnRequestTo(dora));
    peer.logout();
}

void TestXmppRoster::guiRequestsAreServedDuringCardBurst()
{
    XmppRecorder rec;
    ZKXmppThread *xmpp = startConnection(rec, QStringLiteral("busy"), Password);
    // That pointer belonged to alice's login and must not be used once another account is
    // connected.
    m_xmpp = nullptr;
    QTRY_COMPARE_WITH_TIMEOUT(rec.cardsFinished, 1, ServerWaitMs);
    // The roster is complete before its cards are. Exactly 150 also shows that none of alice's
    // contacts are left in the friend store.
    QTRY_COMPARE_WITH_TIMEOUT(zkFriendsDatas::datasInstance()->allUsers().size(), 150, ServerWaitMs);

    // Counts the stored users whose card has come; a nickname is the sign, as every burst account
    // was given one.
    auto cardsIn = [] {
        int n = 0;
        for (const QString &user : zkFriendsDatas::datasInstance()->allUsers())
            n += zkFriendsDatas::datasInstance()->getUserData(user).card.nick_name.empty() ? 0 : 1;
        return n;
    };
    // Requests made on this (the GUI) thread while the roster's cards are
    // still being fetched 20 ms apart are answered in between.
    xmpp->getToken();
    xmpp->checkNickname("nobody has this");
    xmpp->setPresence("我在线上");
    QTRY_COMPARE_WITH_TIMEOUT(rec.tokens.size(), 1, ServerWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rec.nickStatuses.size(), 1, ServerWaitMs);
    // At 20 ms apart, 150 cards take about 3 seconds. If all were in by now, the three requests
    // would have been queued behind them, and the case would show nothing.
    QVERIFY2(cardsIn() < 150, "the answers waited for the whole card burst");

    // The burst must also run to its end after being interrupted. The recorder is local to this
    // function, so the connection is cleared before it goes out of scope.
    QTRY_COMPARE_WITH_TIMEOUT(cardsIn(), 150, 60000);
    ZKXmppThread::clearInstance();
}

QTEST_GUILESS_MAIN(TestXmppRoster)
#include "tst_xmpproster.moc"
