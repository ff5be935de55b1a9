/*
 * Checks how the recent-contacts list is derived from stored messages. Each test files messages
 * through the message manager, then has ZKRecentContacts join that history with the friend store:
 * a peer on the roster brings its roster record, another peer becomes a stranger record that is
 * written back to the store. Both managers are singletons shared by the tests, so init() resets
 * them and names the account "me" before a test runs.
 */
#include <QTest>

#include "kwglobal.h"
#include "lvtestenv.h"
#include "storetesthelpers.h"
#include "userdata.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkrecentcontacts.h"

namespace {

// Times are written year first and zero-padded, so their text order is also their time order. The
// body is fixed because no test here looks at it.
ZKMessage message(ZKMessage::Type type, const char *from, const char *to, const char *time, const char *nick = "")
{
    ZKMessage m;
    m.type = type;
    m.msgfrom = from;
    m.msgto = to;
    m.msgbody = "hi";
    m.msgtime = time;
    m.nick = nick;
    return m;
}

// Keeps the order of the list, so one comparison checks both who is in it and how it is sorted.
QStringList names(const QList<ZKRecentContacts::Contact> &contacts)
{
    QStringList out;
    for (const ZKRecentContacts::Contact &c : contacts)
        out << QString::fromStdString(c.record.name);
    return out;
}

} // namespace

// m_env is constructed with the test object, and so is in place before initTestCase() first asks
// for the singletons.
class TestRecentContacts : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    ZKMessageManager *mm = nullptr;
    zkFriendsDatas *datas = nullptr;
    // Grows with each init(), data rows included, so stores are named recent1, recent2 and so on,
    // and no test reads back another's messages.
    int m_seq = 0;

private slots:
    void initTestCase()
    {
        mm = ZKMessageManager::mmInstance();
        datas = zkFriendsDatas::datasInstance();
    }

    // Stranger records outlive datas->clear(), which is why the tests use different stranger
    // names, such as "samkwzaldiax" here and "sam" there.
    void init()
    {
        storetest::resetManager();
        datas->clear();
        zkVCard self;
        self.username = "me";
        datas->setSelfcard(self);
        mm->loadMessageSqlite(QStringLiteral("recent%1").arg(++m_seq));
        mm->setLogined();
    }

    void nobodyInTheHistoryLeavesTheListAsItIs()
    {
        QList<ZKRecentContacts::Contact> contacts;
        QVERIFY(!ZKRecentContacts::collect(contacts));
        QVERIFY(contacts.isEmpty());
    }

    // Five messages leave three contacts. The two newest, from "me" at 13:00 and BROADCAST at
    // 12:00, are dropped, which leaves 11:00, 10:00 and 09:00 in that order.
    void theHistoryGivesFriendsAndStrangersNewestFirst()
    {
        UserData pal;
        pal.name = "pal";
        pal.card.username = "pal";
        pal.groups << QStringLiteral("friends");
        pal.status = "Online";
        datas->insertOneUser(pal);
        mm->setMessageStazan(message(ZKMessage::Received, "pal", "me", "2026/12/17 10:00:00"), -1);
        mm->setMessageStazan(message(ZKMessage::Received, "samkwzaldiax", "me", "2026/12/17 11:00:00", "Sam"), -1);
        mm->setMessageStazan(message(ZKMessage::Received, "BROADCAST", "me", "2026/12/17 12:00:00"), -1);
        mm->setMessageStazan(message(ZKMessage::Received, "me", "me", "2026/12/17 13:00:00"), -1);
        // The account wrote first to this stranger: named after the receiver.
        mm->setMessageStazan(message(ZKMessage::Sent, "me", "zed", "2026/12/17 09:00:00", "Me"), -1);

        QList<ZKRecentContacts::Contact> contacts;
        QVERIFY(ZKRecentContacts::collect(contacts));
        QCOMPARE(names(contacts), (QStringList{"samkwzaldiax", "pal", "zed"}));
        QCOMPARE(contacts.at(0).lastTime, QStringLiteral("2026/12/17 11:00:00"));
        QCOMPARE(contacts.at(1).record.status, std::string("Online"));
        QCOMPARE(contacts.at(1).record.groups, QStringList{QStringLiteral("friends")});

        const UserData sam = contacts.at(0).record;
        // The contact keeps the escaped name, while its card gets the readable one: "samkwzaldiax"
        // becomes "sam@x".
        QCOMPARE(sam.card.username, std::string("sam@x"));
        QCOMPARE(sam.card.nick_name, std::string("Sam"));
        QCOMPARE(sam.status, std::string("Unavailable"));
        QVERIFY(sam.groups.contains(QStringLiteral("stranger")));
        QCOMPARE(contacts.at(2).record.card.nick_name, std::string("Me"));
        // The strangers are kept, and a second walk takes what was kept.
        QCOMPARE(datas->getStrangerUserData(QStringLiteral("zed")).card.username, std::string("zed"));
        // A stranger must not slip into the roster; the roster lookup answers with a nameless
        // record.
        QVERIFY(datas->getUserData(QStringLiteral("zed")).name.empty());
        QList<ZKRecentContacts::Contact> again;
        QVERIFY(ZKRecentContacts::collect(again));
        QCOMPARE(names(again), names(contacts));
        // The first walk built this record with "Unavailable"; an empty status shows that the
        // second one read it from the stranger store.
        QVERIFY(again.at(0).record.status.empty());
    }

    // A message only carries a nick, so the rest of a card already kept, here the signature, must
    // survive, and the merged record must be stored again.
    void aMessageFromAStrangerKeepsItsCardAndTakesItsNick()
    {
        UserData kept = zkFriendsDatas::strangerRecord("sam", UserData());
        kept.card.signature = "sig";
        kept.card.nick_name = "old";
        datas->insertStrangerUser(kept);
        const UserData record =
            ZKRecentContacts::strangerFromMessage(message(ZKMessage::Received, "sam", "me", "2026/12/17 11:00:00", "new"));
        QCOMPARE(record.card.signature, std::string("sig"));
        QCOMPARE(record.card.nick_name, std::string("new"));
        QCOMPARE(record.groups, QStringList{QStringLiteral("stranger")});
        QCOMPARE(datas->getStrangerUserData(QStringLiteral("sam")).card.nick_name, std::string("new"));
        QCOMPARE(ZKRecentContacts::currentRecord(QStringLiteral("sam")).card.signature, std::string("sig"));
        QVERIFY(ZKRecentContacts::currentRecord(QStringLiteral("nobody")).name.empty());
    }

    void theRecentListNeverShowsTheAccountTheBroadcastOrNobody_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a peer") << "pal" << true;
        // A null name stands for a message without a peer and must not produce an empty row.
        QTest::newRow("nobody") << QString() << false;
        QTest::newRow("the account") << "me" << false;
        QTest::newRow("the broadcast, any case") << "Broadcast" << false;
    }
    void theRecentListNeverShowsTheAccountTheBroadcastOrNobody()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        QCOMPARE(ZKRecentContacts::isRecentContact(name), shown);
    }
};

QTEST_GUILESS_MAIN(TestRecentContacts)

#include "tst_recentcontacts.moc"
