#include <QThread>
#include <QtTest>

#include "lvtestenv.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkfindfriendwidget.h"
#include "zkfriendsframe.h"
#include "zkmessagemanager.h"
#include "zktrayicon.h"
#include "zkuimanager.h"

namespace {

ZKMessage received(const QString &from, const std::string &body)
{
    ZKMessage m;
    m.type = ZKMessage::Received;
    m.msgfrom = from.toStdString();
    m.msgto = "me";
    m.msgbody = body;
    m.msgtime = "2026/12/16 10:00:00";
    return m;
}

UserData friendRecord(const QString &name, const QString &nick)
{
    UserData u;
    u.name = name.toStdString();
    u.card.username = name.toStdString();
    u.card.nick_name = nick.toStdString();
    u.groups << QStringLiteral("friends");
    return u;
}

} // namespace

// The friends window's part in the shell, with the real message manager and
// friend store: messages held back until login reach the tray and the chat
// windows, answered friends join the roster, and closing ends the session's
// unread items.
class tst_ZKFriendsFrame : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    QPointer<zkFriendsFrame> m_frame;

    static ZKChatFrame *chat(const QString &peer)
    {
        return qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(peer));
    }

private slots:
    void initTestCase()
    {
        ZKMessageManager::setSoundFolderForTesting(m_env.root);
        ZKUIManager::instance();
        zkVCard self;
        self.username = "me";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        zkFriendsDatas::datasInstance()->insertOneUser(friendRecord(QStringLiteral("alice"), QStringLiteral("Alice")));
    }

    void heldBackMessagesReachTheShellAtLogin()
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        mm->setMessageStazan(received(QStringLiteral("alice"), "early"), -1);
        QVERIFY(!chat(QStringLiteral("alice")));

        m_frame = new zkFriendsFrame();
        m_frame->setSelfStatus(QStringLiteral("status_busy.png"));
        m_frame->initAfterLogin(QStringLiteral("me"), QStringLiteral("secret"));
        QCOMPARE(m_frame->windowTitle(), QStringLiteral("melorvanet"));

        ZKUIManager *ui = ZKUIManager::instance();
        QCOMPARE(ui->friendsFrame(), m_frame.data());
        QCOMPARE(ui->unreadList(), QStringList { "alice" });
        ZKTrayIcon *tray = ui->trayIcon();
        QVERIFY(tray->unreadStore().contains("alice"));
        QVERIFY(tray->isBlinking());
        QCOMPARE(tray->toolTip(), QString::fromUtf8("Lorvanet游戏中心:me"));
        ZKChatFrame *frame = chat(QStringLiteral("alice"));
        QVERIFY(frame);
        QVERIFY(!frame->isVisible());
        QCOMPARE(frame->userData().card.nick_name, std::string("Alice"));
        QCOMPARE(frame->messages().size(), 1);

        // After login a message from the XMPP thread crosses to the GUI thread.
        QThread *xmpp = QThread::create([mm] {
            mm->setMessageStazan(received(QStringLiteral("alice"), "later"), -1);
        });
        xmpp->start();
        QVERIFY(xmpp->wait(10000));
        delete xmpp;
        QTRY_COMPARE(frame->messages().size(), 2);
        QCOMPARE(frame->messages().last().msgbody, std::string("later"));
        QCOMPARE(ui->unreadList(), (QStringList { "alice", "alice" }));

        m_frame->close();
        QTRY_VERIFY(!m_frame);
        QVERIFY(ui->unreadList().isEmpty());
        QVERIFY(!ui->friendsFrame());
    }

    void answeredFriendJoinsTheRoster_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expectedUsername");
        QTest::addColumn<QString>("expectedNick");
        QTest::addColumn<QStringList>("expectedGroups");
        QTest::newRow("already a friend: unchanged") << "alice" << "alice" << "Alice" << QStringList { "friends" };
        QTest::newRow("known stranger: its card") << "carol" << "carol" << "Carol" << QStringList { "strangers-group" };
        QTest::newRow("unknown: escaped name undone")
            << "bobkwzaldiaexample.com" << "bob@example.com" << "" << QStringList { QString::fromUtf8("我的好友") };
    }

    void answeredFriendJoinsTheRoster()
    {
        QFETCH(QString, user);
        QFETCH(QString, expectedUsername);
        QFETCH(QString, expectedNick);
        QFETCH(QStringList, expectedGroups);
        zkFriendsDatas *store = zkFriendsDatas::datasInstance();
        UserData carol = friendRecord(QStringLiteral("carol"), QStringLiteral("Carol"));
        carol.groups = QStringList { QStringLiteral("strangers-group") };
        store->insertStrangerUser(carol);

        m_frame = new zkFriendsFrame();
        m_frame->slotAddFriendItem(user);
        const UserData added = store->getUserData(user);
        QCOMPARE(QString::fromStdString(added.name), user);
        QCOMPARE(QString::fromStdString(added.card.username), expectedUsername);
        QCOMPARE(QString::fromStdString(added.card.nick_name), expectedNick);
        QCOMPARE(added.groups, expectedGroups);
        m_frame->close();
        QTRY_VERIFY(!m_frame);
        store->removeUser(QStringLiteral("carol"));
    }

    // The find window deletes itself when closed (also by the window
    // manager); the friends window must then neither free it again nor
    // reach it when it closes.
    void findWindowIsFreedOnce_data()
    {
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("closed before the friends window") << true;
        QTest::newRow("closed with the friends window") << false;
    }
    void findWindowIsFreedOnce()
    {
        QFETCH(bool, closedFirst);
        m_frame = new zkFriendsFrame();
        QPointer<zkFindFriendWidget> find = m_frame->findFriendWidget();
        QVERIFY(find);
        QVERIFY(!find->isVisible());
        find->show();
        if (closedFirst) {
            find->close();
            QTRY_VERIFY(!find);
            QVERIFY(!m_frame->findFriendWidget());
        }
        m_frame->close();
        QTRY_VERIFY(!m_frame);
        QTRY_VERIFY(!find);
    }
};

QTEST_MAIN(tst_ZKFriendsFrame)
#include "tst_zkfriendsframe.moc"
