/*
 * Runs the friend list of one account, "owner", on a real XMPP server and compares three places:
 * what the server stores, what zkFriendsDatas holds and what the tree shows. initTestCase fills
 * the server, logs in and builds the one zkFriendsFrame that the test slots share. Qt Test runs
 * the slots in the order they are declared, and the order matters: the mood text saved by the
 * second slot is what the third one looks for. Answers come over the network, so a test first
 * waits with a QTRY macro and then checks directly what depends on the answer.
 */
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "friendtreehelpers.h"
#include "lvtestenv.h"
#include "prosodyfixture.h"
#include "quietplatform.h"
#include "xmpppeer.h"
#include "zkfriendsframe.h"
#include "zkheaditem.h"
#include "zkmessagemanager.h"
#include "zknickwidget.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

using namespace friendtest;

namespace {
// Upper bound of one wait in milliseconds; a QTRY macro returns as soon as its condition holds, so
// the full time passes only on a failure.
const int ServerWaitMs = 20000;
const QString Password = QStringLiteral("secret");
// Goes into the server's roster and is later used to find the group in the tree. Some checks below
// spell the name out, as in "我的好友[1/", and must change together with it.
const QString Friends = QStringLiteral("我的好友");
const QString Blacklist = QStringLiteral("黑名单");
const QString Colleagues = QStringLiteral("同事");

// The username is a plain field and need not be the account that the card is set for; the mallory
// and drifter cards depend on that. An empty avatar leaves the field out instead of storing an
// empty value.
QList<QPair<QString, QString>> card(const QString &user, const QString &nick, const QString &avatar = QString())
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("username"), user}, {QStringLiteral("nick_name"), nick}};
    if (!avatar.isEmpty())
        fields << qMakePair(QStringLiteral("avatar"), avatar);
    return fields;
}
} // namespace

// The friend list of a logged-in account against a private Prosody: cards
// filed by the account that answered, a card after login, the own presence as
// a friend sees it, and the entries' menu reaching the stored roster.
class TestFriendListXmpp : public QObject
{
    Q_OBJECT

private:
    // Declared before m_server, so it is constructed first and destroyed last.
    LvTestEnv m_env;
    ProsodyFixture m_server;
    // Null until initTestCase builds the window and again once it is destroyed.
    QPointer<zkFriendsFrame> m_frame;
    int m_cardsFinished = 0;

    ZKFriendTree *logic() const { return m_frame->friendTree(); }
    // Reads the nick from the store, not from the widget, so that data and display can be checked
    // apart.
    QString nickOf(const QString &user) const
    {
        return QString::fromStdString(zkFriendsDatas::datasInstance()->getUserData(user).card.nick_name);
    }

    // The roster entry of `contact` in the account's stored roster (Prosody's file).
    QString storedEntry(const QString &contact) const
    {
        const QString roster = m_server.storedRoster(QStringLiteral("owner"));
        // With a quote on both sides the whole address has to match, so a name is not found inside
        // a longer one.
        const QString key = QLatin1Char('"') + m_server.jid(contact) + QLatin1Char('"');
        const int at = int(roster.indexOf(key));
        if (at < 0)
            return QString();
        // The entry ends where the next quoted address of the domain begins. The search starts
        // behind the key, because the key itself ends in the same text. If foe is followed by svc,
        // the slice holds foe's fields and at most the name svc, but none of svc's groups. For the
        // last entry `end` is -1, and mid() with length -1 takes the rest.
        const int end = int(roster.indexOf(QLatin1Char('@') + m_server.domain() + QLatin1Char('"'), at + key.size()));
        return roster.mid(at, end < 0 ? -1 : end - at);
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        // Static hooks, set before the window exists so that they already apply while it is built.
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::setAlertForTesting([](QWidget *) {});
        m_server.addAccount(QStringLiteral("owner"), Password);
        m_server.setCard(QStringLiteral("owner"),
                         card(QStringLiteral("owner"), QStringLiteral("主人"),
                              QStringLiteral("http://127.0.0.1:8080/avatar/owner_60.png")));
        const QStringList friends = {"pal", "foe", "mallory", "late", "svc"};
        QList<ProsodyFixture::RosterEntry> roster;
        // Each contact also gets owner in its own roster. Subscription "both" on the two sides is
        // what lets presence travel in both directions. Owner's entries are collected here and
        // stored in one go after the loop.
        for (const QString &user : friends) {
            m_server.addAccount(user, Password);
            const QString group = user == QLatin1String("late") ? Colleagues
                : user == QLatin1String("svc")                    ? QStringLiteral("LORVA_NORMAL_SERVICE")
                                                                  : Friends;
            roster << ProsodyFixture::RosterEntry{user, QStringLiteral("both"), false, {group}, QString()};
            m_server.setRoster(user, {{QStringLiteral("owner"), QStringLiteral("both"), false, {Friends}, QString()}});
        }
        m_server.setRoster(QStringLiteral("owner"), roster);
        m_server.setCard(QStringLiteral("pal"), card(QStringLiteral("pal"), QStringLiteral("小伙伴")));
        m_server.setCard(QStringLiteral("foe"), card(QStringLiteral("foe"), QStringLiteral("对头")));
        m_server.setCard(QStringLiteral("svc"), card(QStringLiteral("svc"), QStringLiteral("客服")));
        // Claims to be pal, with another nick and picture.
        m_server.setCard(QStringLiteral("mallory"),
                         card(QStringLiteral("pal"), QStringLiteral("假冒"), QStringLiteral("http://evil.example/x_60.png")));
        // Has an account and a card but no place in owner's roster, so for owner it is a stranger.
        m_server.addAccount(QStringLiteral("drifter"), Password);
        m_server.setCard(QStringLiteral("drifter"), card(QStringLiteral("pal"), QStringLiteral("路人")));
        m_server.addServiceAccount(QStringLiteral("svc"));
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_server.writePlatformIni(m_env.root + QStringLiteral("/platform.ini")));

        ZKMessageManager::mmInstance()->loadMessageSqlite(QStringLiteral("owner"));
        // Clearing comes before xmppInstance(), so that the signal, the account and start() all
        // concern the same new instance.
        ZKXmppThread::clearInstance();
        ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
        xmpp->setCardRequestSpacing(1);
        // Connected before start(), or the first finish could go by uncounted.
        connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, [this] { ++m_cardsFinished; });
        xmpp->setUserAndPass(QStringLiteral("owner"), Password);
        xmpp->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_cardsFinished, 1, ServerWaitMs);

        m_frame = new zkFriendsFrame();
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(QStringLiteral("owner"), Password);
        // Every roster card has come (late has none on the server).
        QTRY_VERIFY_WITH_TIMEOUT(nickOf(QStringLiteral("mallory")) == QStringLiteral("假冒")
                                     && nickOf(QStringLiteral("svc")) == QStringLiteral("客服"),
                                 ServerWaitMs);
        // Opened before the tests read entries below it; the Colleagues group is opened in the
        // same way before late's entry is read.
        logic()->groupItem(Friends)->setExpanded(true);
    }

    void cleanupTestCase()
    {
        // The window was built on the running connection, so it is closed before the instance is
        // cleared. The check covers a set-up that failed before the window was made.
        if (m_frame)
            m_frame->close();
        ZKXmppThread::clearInstance();
    }

    void cardClaimingAnotherUsernameChangesNobodyElse()
    {
        // mallory's card carries the username pal and the nick 假冒. Filed by that field, it would
        // have turned pal's nick into 假冒; filed by the sender, pal keeps 小伙伴 and the other nick
        // lands on mallory.
        QCOMPARE(nickOf(QStringLiteral("pal")), QStringLiteral("小伙伴"));
        QCOMPARE(entryOf(logic(), QStringLiteral("pal"), Friends)->nameText(), QStringLiteral("小伙伴"));
        QCOMPARE(entryOf(logic(), QStringLiteral("mallory"), Friends)->nameText(), QStringLiteral("假冒"));
        // pal's card names no avatar, so a built-in picture is expected; the address from
        // mallory's card would mean that the two were mixed.
        QCOMPARE(entryOf(logic(), QStringLiteral("pal"), Friends)->headItem()->photoPath(),
                 QStringLiteral(":/img/headphoto/1_22.png"));

        // A stranger's card claiming the same name, fetched by some window.
        ZKXmppThread::xmppInstance()->fetchCard("drifter");
        // Only once drifter's own nick has arrived is its card known to be processed, so the
        // checks that follow cannot pass merely by being early.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(
                                      zkFriendsDatas::datasInstance()->getStrangerUserData(QStringLiteral("drifter")).card.nick_name),
                                  QStringLiteral("路人"), ServerWaitMs);
        QCOMPARE(nickOf(QStringLiteral("pal")), QStringLiteral("小伙伴"));
        QVERIFY(zkFriendsDatas::datasInstance()->getStrangerUserData(QStringLiteral("pal")).name.empty());
        QCOMPARE(entryOf(logic(), QStringLiteral("pal"), Friends)->nameText(), QStringLiteral("小伙伴"));
    }

    void moodSaveKeepsLaterCardsAndSendsRelativeAvatar()
    {
        // Edit the mood line as a user does.
        auto *mood = m_frame->findChild<QLineEdit *>(QStringLiteral("leMood"));
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        // The line edit takes the focus only in an active window, and processEvents() lets the
        // focus change be handled before the first key.
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
        mood->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClicks(mood, QStringLiteral(" and more"));
        QTest::keyClick(mood, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.storedCard(QStringLiteral("owner")).contains(QStringLiteral(" and more")),
                                 ServerWaitMs);
        const QString stored = m_server.storedCard(QStringLiteral("owner"));
        // The quotes belong to the search: the stored value has to be exactly the path, with the
        // host part cut off, while the client's own card keeps the full address.
        QVERIFY2(stored.contains(QStringLiteral("\"avatar/owner_60.png\"")), qPrintable(stored));
        QCOMPARE(QString::fromStdString(zkFriendsDatas::datasInstance()->getSelfCard().avatar),
                 QStringLiteral("http://127.0.0.1:8080/avatar/owner_60.png"));

        // The friend's card comes after the tree was built, and after the save.
        logic()->groupItem(Colleagues)->setExpanded(true);
        // Without a card the entry falls back to the account name, which also shows that the nick
        // seen later comes from the fetch.
        QCOMPARE(entryOf(logic(), QStringLiteral("late"), Colleagues)->nameText(), QStringLiteral("late"));
        m_server.setCard(QStringLiteral("late"), card(QStringLiteral("late"), QStringLiteral("迟到"),
                                                      QStringLiteral("http://127.0.0.1:8080/avatar/default/3_60.png")));
        ZKXmppThread::xmppInstance()->fetchCard("late");
        QTRY_COMPARE_WITH_TIMEOUT(entryOf(logic(), QStringLiteral("late"), Colleagues)->nameText(),
                                  QStringLiteral("迟到"), ServerWaitMs);
        // An address under avatar/default/ is shown with a built-in picture: 3_60.png in the card
        // becomes 3_22.png in the entry.
        QCOMPARE(entryOf(logic(), QStringLiteral("late"), Colleagues)->headItem()->photoPath(),
                 QStringLiteral(":/img/headphoto/3_22.png"));
        QVERIFY(zkFriendsDatas::datasInstance()->getStrangerUserData(QStringLiteral("late")).name.empty());
    }

    // Every end of editing stores the own card again, also when nothing
    // was typed or the text came back to what was stored.
    void moodLineStoresTheCardAtEveryEndOfEditing()
    {
        auto *mood = m_frame->findChild<QLineEdit *>(QStringLiteral("leMood"));
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
        const std::string signature = zkFriendsDatas::datasInstance()->getSelfCard().signature;
        // Needs the text saved by the previous test and stops here if it is not there.
        QVERIFY(QString::fromStdString(signature).endsWith(QStringLiteral(" and more")));
        // The empty string presses nothing but Return. "x<" types an x and takes it back, as '<'
        // means Backspace here, so the text ends as it began.
        for (const QString &keys : {QString(), QStringLiteral("x<")}) {
            // Another place stored a card meanwhile.
            m_server.setCard(QStringLiteral("owner"), card(QStringLiteral("owner"), QStringLiteral("别处")));
            // The marker must be gone from the server first, or the wait below would be met by the
            // card of an earlier save.
            QVERIFY(!m_server.storedCard(QStringLiteral("owner")).contains(QStringLiteral(" and more")));
            mood->setFocus();
            QCoreApplication::processEvents();
            for (const QChar key : keys) {
                if (key == QLatin1Char('<'))
                    QTest::keyClick(mood, Qt::Key_Backspace);
                else
                    QTest::keyClicks(mood, QString(key));
            }
            QTest::keyClick(mood, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(m_server.storedCard(QStringLiteral("owner")).contains(QStringLiteral(" and more")),
                                     ServerWaitMs);
            QCOMPARE(zkFriendsDatas::datasInstance()->getSelfCard().signature, signature);
        }
    }

    void presenceBetweenTheAccountAndAFriend()
    {
        XmppPeer pal(m_server, QStringLiteral("pal"), Password);
        QVERIFY(pal.login());
        pal.sendPresence(QStringLiteral("游戏中"));
        QTRY_COMPARE_WITH_TIMEOUT(entryOf(logic(), QStringLiteral("pal"), Friends)->headItem()->status(),
                                  QStringLiteral("游戏中"), ServerWaitMs);
        // The number before the slash counts online members: 1, as pal is the only contact of this
        // group that is logged in, and 0 after pal turns to 隐身.
        QTRY_VERIFY(logic()->header(logic()->groupItem(Friends))->text().startsWith(QStringLiteral("我的好友[1/")));

        // "隐身" from the nick strip: an available presence, priority 90, that status.
        pal.clearReceived();
        zkNickWidget *nick = m_frame->nickWidget();
        nick->presenceMenu()->actions().at(4)->trigger();
        const QString seen = pal.waitFor({QStringLiteral("<status>隐身</status>"), QStringLiteral("owner@localhost")});
        QVERIFY2(!seen.isEmpty(), qPrintable(pal.received().join(QLatin1Char('\n'))));
        QVERIFY(seen.contains(QStringLiteral("<priority>90</priority>")));
        QVERIFY(!seen.contains(QStringLiteral("type=")));

        // A friend who chooses it shows grey and counts offline here.
        pal.sendPresence(QStringLiteral("隐身"));
        QTRY_COMPARE_WITH_TIMEOUT(entryOf(logic(), QStringLiteral("pal"), Friends)->headItem()->status(),
                                  QStringLiteral("隐身"), ServerWaitMs);
        QTRY_VERIFY(logic()->header(logic()->groupItem(Friends))->text().startsWith(QStringLiteral("我的好友[0/")));
        // The grey look is a graphics effect on the head item, so a non-null effect shows that it
        // is applied.
        QVERIFY(entryOf(logic(), QStringLiteral("pal"), Friends)->headItem()->graphicsEffect());

        // The service account's row follows the service query.
        XmppPeer svc(m_server, QStringLiteral("svc"), Password);
        QVERIFY(svc.login());
        svc.sendPresence(QStringLiteral("我在线上"));
        // The comma expression calls slotTimer() before each look at the status, so the test does
        // not depend on when the window's own timer fires. svc is looked up without a group
        // because its row has no parent.
        QTRY_VERIFY_WITH_TIMEOUT((m_frame->slotTimer(),
                                  entryOf(logic(), QStringLiteral("svc"))->headItem()->status() == QStringLiteral("我在线上")),
                                 ServerWaitMs);
        // Takes the account off 隐身 again for the test that follows.
        nick->presenceMenu()->actions().at(0)->trigger();
    }

    void menuMovesAndDeletesInTheStoredRoster()
    {
        // Three steps on one contact, each starting where the last one ended: to the blacklist,
        // back to the friends, and out of the roster.
        QVERIFY(storedEntry(QStringLiteral("foe")).contains(QStringLiteral("我的好友")));
        QStringList texts;
        // The entry that runs the action is freed only afterwards.
        QPointer<zkFriendItemWidget> moved = entryOf(logic(), QStringLiteral("foe"), Friends);
        // Index 0 is the move and 1 the deletion; the helper presses Down index + 1 times and then
        // Return.
        chooseFromMenu(moved, 0, &texts);
        QCOMPARE(texts, (QStringList { "移至黑名单", "删除" }));
        QTRY_VERIFY(!moved);
        QTRY_VERIFY2_WITH_TIMEOUT(storedEntry(QStringLiteral("foe")).contains(Blacklist), qPrintable(m_server.storedRoster(QStringLiteral("owner"))), ServerWaitMs);
        // The move has to replace the group, not add a second one.
        QVERIFY(!storedEntry(QStringLiteral("foe")).contains(Friends));
        QVERIFY(entryOf(logic(), QStringLiteral("foe"), Blacklist));
        QVERIFY(logic()->groupItem(Blacklist)->isExpanded());
        QCOMPARE(zkFriendsDatas::datasInstance()->getGroupOfOneUser(QStringLiteral("foe")), QStringList { Blacklist });

        texts.clear();
        QPointer<zkFriendItemWidget> back = entryOf(logic(), QStringLiteral("foe"), Blacklist);
        chooseFromMenu(back, 0, &texts);
        QCOMPARE(texts, (QStringList { "移出黑名单", "删除" }));
        QTRY_VERIFY(!back);
        QTRY_VERIFY_WITH_TIMEOUT(storedEntry(QStringLiteral("foe")).contains(Friends), ServerWaitMs);
        QVERIFY(!storedEntry(QStringLiteral("foe")).contains(Blacklist));

        texts.clear();
        QPointer<zkFriendItemWidget> gone = entryOf(logic(), QStringLiteral("foe"), Friends);
        // chooseFromMenu() uses the entry without a null check, so it has to exist.
        QVERIFY(gone);
        chooseFromMenu(gone, 1, &texts);
        QCOMPARE(texts, (QStringList { "移至黑名单", "删除" }));
        QTRY_VERIFY(!gone);
        // storedEntry() gives a null string once the address is no longer in the file, and that
        // counts as empty.
        QTRY_VERIFY_WITH_TIMEOUT(storedEntry(QStringLiteral("foe")).isEmpty(), ServerWaitMs);
        QVERIFY(!m_frame->isInFriendTree(QStringLiteral("foe")));
        QVERIFY(zkFriendsDatas::datasInstance()->getUserData(QStringLiteral("foe")).name.empty());
    }
};

QTEST_MAIN(TestFriendListXmpp)
#include "tst_friendlistxmpp.moc"
