/*
 * Runs the contact windows against a real XMPP server: a search fills the find window, which leads
 * to the card and add windows, and a request sent from there is checked both at a logged-in peer
 * and in the server's stored roster. The accounts, cards and roster are set up once, before the
 * server starts, while each test makes its own connection and cleanup drops it again. Answers
 * arrive asynchronously, so the tests poll up to ServerWaitMs before they check anything that
 * depends on them.
 */
#include <QTest>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

#include <memory>

#include "contactstesthelpers.h"
#include "kwglobal.h"
#include "kwmetatypes.h"
#include "lvtestenv.h"
#include "prosodyfixture.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "xmpppeer.h"
#include "zkaddfriendwidget.h"
#include "zkaddpersoninfowidget.h"
#include "zkcardwidget.h"
#include "zkfindfriendwidget.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

#include "../../kwbase/xmpp/xmpptesthelpers.h"

using namespace contactstest;

// Finding and adding a friend, and answering a request, with the client's
// XMPP connection to a private Prosody and foreign peers on it.
class TestContactsXmpp : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    ProsodyFixture m_server;
    ZKMessageManager *mm = nullptr;
    // Created by openFindWindow and released in cleanup; the helpers below that use it need the
    // window to be open.
    std::unique_ptr<zkFindFriendWidget> m_find;

    QString platformIni() const { return m_env.root + QStringLiteral("/platform.ini"); }

    // Drops the former connection and the friend data first, so a test starts from what the server
    // sends. The leading :: is needed to reach the free function, which this member's name hides.
    bool connectOwnAccount(const QString &user = QStringLiteral("bob"))
    {
        ZKXmppThread::clearInstance();
        zkFriendsDatas::datasInstance()->clear();
        return ::connectOwnAccount(user, QStringLiteral("secret"), ServerWaitMs);
    }

    // The find window as the friends window wires it to the connection.
    void openFindWindow()
    {
        m_find = std::make_unique<zkFindFriendWidget>(nullptr);
        // The unique_ptr owns the window; if closing deleted it as well, it would be destroyed
        // twice.
        m_find->setAttribute(Qt::WA_DeleteOnClose, false);
        // Queued delivery runs the slot from the event loop, so a search result appears only after
        // events are processed, which the polling macros do.
        connect(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalUsernameByNick, m_find.get(),
                &zkFindFriendWidget::slotFindUsername, Qt::QueuedConnection);
        m_find->show();
    }

    void pressEnter(const char *line)
    {
        QTest::keyClick(m_find->findChild<QLineEdit *>(QLatin1String(line)), Qt::Key_Return);
    }

    // Starts from the first page's field. A later search in the same window goes through
    // leFindName instead.
    void searchFromStart(const QString &key)
    {
        auto *start = m_find->findChild<QLineEdit *>(QStringLiteral("leFindName1"));
        start->setText(key);
        pressEnter("leFindName1");
    }

    QTextEdit *note() { return m_find->addFriendWindow()->findChild<QTextEdit *>(QStringLiteral("teMsg")); }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        kw::registerMetaTypes();
        // The variable names the path before the file exists; the file is written below, once the
        // server has started.
        LvTestEnv::set("LORVANET_PLATFORM_INI", platformIni());
        // Accounts nocard and ghost get no card below, so they stand for users who exist but
        // cannot be described.
        for (const char *user :
             {"bob", "alice", "carol", "nocard", "davekwzaldiaexample.com", "erin", "frank", "ghost"})
            m_server.addAccount(QLatin1String(user), QStringLiteral("secret"));
        m_server.setCard(QStringLiteral("bob"), {{QStringLiteral("nick_name"), QStringLiteral("Bob")},
                                                 {QStringLiteral("username"), QStringLiteral("bob")}});
        m_server.setCard(QStringLiteral("alice"), {{QStringLiteral("nick_name"), QStringLiteral("爱丽丝")},
                                                   {QStringLiteral("username"), QStringLiteral("alice")},
                                                   {QStringLiteral("sex"), QStringLiteral("2")},
                                                   {QStringLiteral("country"), QStringLiteral("中国")},
                                                   {QStringLiteral("province"), QStringLiteral("浙江")},
                                                   {QStringLiteral("city"), QStringLiteral("杭州")}});
        m_server.setCard(QStringLiteral("carol"), {{QStringLiteral("nick_name"), QStringLiteral("卡罗尔")},
                                                   {QStringLiteral("username"), QStringLiteral("carol")}});
        m_server.setCard(QStringLiteral("davekwzaldiaexample.com"),
                         {{QStringLiteral("nick_name"), QStringLiteral("戴夫")},
                          {QStringLiteral("username"), QStringLiteral("dave@example.com")}});
        m_server.setCard(QStringLiteral("frank"), {{QStringLiteral("nick_name"), QStringLiteral("弗兰克")},
                                                   {QStringLiteral("username"), QStringLiteral("frank")}});
        m_server.setCard(QStringLiteral("erin"), {{QStringLiteral("nick_name"), QStringLiteral("艾琳")},
                                                  {QStringLiteral("username"), QStringLiteral("erin")},
                                                  {QStringLiteral("uid"), QStringLiteral("2002")}});
        // Carol is bob's one friend at the start, with a subscription in both directions; the "a
        // friend" row depends on it.
        m_server.setRoster(QStringLiteral("bob"),
                           {{QStringLiteral("carol"), QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()}});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_server.writePlatformIni(platformIni()));
        mm = ZKMessageManager::mmInstance();
    }

    // Runs after each test and each data row, also after a failed check. The find window goes
    // before the connection it is wired to, and the message manager is emptied so that a stored
    // request does not reach the next test.
    void cleanup()
    {
        m_find.reset();
        ZKXmppThread::clearInstance();
        mm->setCanceled();
        mm->clear(true);
    }

    void findByNickThenCardThenAddWithANote()
    {
        QVERIFY(connectOwnAccount());
        // The peer must be online before the request is sent, since the test reads the stanza from
        // its stream.
        XmppPeer alice(m_server, QStringLiteral("alice"), QStringLiteral("secret"));
        QVERIFY(alice.login());
        openFindWindow();

        // Enter twice before the answer: two searches, one consistent result.
        auto *start = m_find->findChild<QLineEdit *>(QStringLiteral("leFindName1"));
        start->setText(QStringLiteral("爱丽丝"));
        pressEnter("leFindName1");
        pressEnter("leFindName1");
        // The key typed on the start page is copied to the result page's own search field.
        QCOMPARE(m_find->findChild<QLineEdit *>(QStringLiteral("leFindName"))->text(), QStringLiteral("爱丽丝"));
        QTRY_COMPARE_WITH_TIMEOUT(text(m_find.get(), "lbName"), QStringLiteral("爱丽丝"), ServerWaitMs);
        QCOMPARE(m_find->foundUser(), QStringLiteral("alice"));
        QCOMPARE(text(m_find.get(), "lbAddress"), QStringLiteral("中国 浙江 杭州"));
        QVERIFY(shown(m_find.get(), "pbAdd"));
        lvtest::saveWidgetShot(m_find.get(), QStringLiteral("contacts-find-alice"));

        button(m_find.get(), "pbInfo")->click();
        ZKCardWidget *cardWindow = m_find->cardWindow();
        QVERIFY(cardWindow->isVisible());
        // The woman's background follows from sex "2" in alice's card.
        QCOMPARE(cardWindow->backgroundForTesting(), QStringLiteral(":/img/add/find_woman_base.png"));
        button(cardWindow, "pbAdd")->click();
        ZKAddFriendWidget *add = m_find->addFriendWindow();
        QVERIFY(add->isVisible());
        QCOMPARE(add->targetUser(), QStringLiteral("alice"));

        note()->setPlainText(QStringLiteral("你好,我是鲍勃"));
        button(add, "pbOk")->click();
        // After sending, the window turns to its confirmation page, where the one-time cancel
        // button serves as the closing 确定.
        QCOMPARE(page(add, "stackedWidget"), 1);
        QVERIFY(!shown(add, "pbOk"));
        QCOMPARE(button(add, "pbCancel")->text(), QStringLiteral("确定"));
        lvtest::saveWidgetShot(add, QStringLiteral("contacts-add-sent"));

        const QString request = alice.waitFor({QStringLiteral("type='subscribe'")}, ServerWaitMs);
        QVERIFY2(request.contains(QStringLiteral("<status>你好,我是鲍勃</status>")), qPrintable(request));
        QVERIFY2(request.contains(QStringLiteral("from='bob@")), qPrintable(request));
        // Alice receiving the request does not mean the server has stored bob's roster yet, so the
        // stored copy is polled.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.storedRoster(QStringLiteral("bob")).contains(QStringLiteral("alice@")),
                                 ServerWaitMs);
        QVERIFY(m_server.storedRoster(QStringLiteral("bob")).contains(QStringLiteral("我的好友")));

        // A new target resets the window.
        add->setTarget(m_find->foundCard(), m_find->foundUser());
        QCOMPARE(page(add, "stackedWidget"), 0);
        QVERIFY(shown(add, "pbOk"));
        QCOMPARE(button(add, "pbCancel")->text(), QStringLiteral("取消"));
        QVERIFY(note()->toPlainText().isEmpty());
        alice.logout();
    }

    // A request made without a connection must be refused, not queued for later. The same window
    // is then used on a new connection to prove that nothing was held back.
    void requestWhileDisconnectedIsNotSent()
    {
        QVERIFY(connectOwnAccount());
        XmppPeer target(m_server, QStringLiteral("nocard"), QStringLiteral("secret"));
        QVERIFY(target.login());
        ZKAddFriendWidget add;
        add.setTarget(card("nocard", ""), QStringLiteral("nocard"));
        add.show();
        auto *text = add.findChild<QTextEdit *>(QStringLiteral("teMsg"));

        // The spy is set up before the kick so that the signal for the lost connection cannot slip
        // past it.
        QSignalSpy gone(ZKXmppThread::xmppInstance(), &ZKXmppThread::signalErrorNum);
        // The result 1 confirms that exactly one session of bob was ended.
        QCOMPARE(m_server.kick(QStringLiteral("bob")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!gone.isEmpty(), ServerWaitMs);
        text->setPlainText(QStringLiteral("第一次"));
        button(&add, "pbOk")->click();
        // The window stays on its first page, shows the state label and keeps the note, so the
        // user can try again.
        QCOMPARE(page(&add, "stackedWidget"), 0);
        QVERIFY(shown(&add, "lbState"));
        QCOMPARE(text->toPlainText(), QStringLiteral("第一次"));

        // Once connected again, the next request is the only one that arrives.
        QVERIFY(connectOwnAccount());
        text->setPlainText(QStringLiteral("第二次"));
        button(&add, "pbOk")->click();
        QCOMPARE(page(&add, "stackedWidget"), 1);
        QVERIFY(!shown(&add, "lbState"));
        QVERIFY(!target.waitFor({QStringLiteral("第二次")}, ServerWaitMs).isEmpty());
        // Counted after the second note has arrived: had the first request been kept and sent on
        // reconnecting, there would be two subscriptions here.
        QCOMPARE(target.count({QStringLiteral("type='subscribe'")}), 1);
        QCOMPARE(target.count({QStringLiteral("第一次")}), 0);
        target.logout();
    }

    // Each row gives the server's raw search answer and what the client should make of it: the
    // account name, the name shown, whether the row offers the add button, and whether the add
    // action opens its window.
    void searchAnswersOfEveryKind_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("foundUser");
        QTest::addColumn<QString>("name");     // shown in the row once settled
        QTest::addColumn<bool>("addOffered");
        QTest::addColumn<bool>("addOpens");    // the add action, also reached through the card window
        QTest::newRow("mixed case") << "FrAnK" << "frank" << "弗兰克" << true << true;
        QTest::newRow("at sign") << "Dave@Example.com" << "davekwzaldiaexample.com" << "戴夫" << true << true;
        // One's own account is shown by name, but neither the button nor the action may lead to
        // adding it.
        QTest::newRow("the account itself") << "Bob" << "bob" << "Bob" << false << false;
        // The row hides its button for friends; the card window decides for its own.
        QTest::newRow("a friend") << "carol" << "carol" << "卡罗尔" << false << true;
        QTest::newRow("nobody") << "" << "" << "" << false << false;
    }
    void searchAnswersOfEveryKind()
    {
        QFETCH(QString, answer);
        QFETCH(QString, foundUser);
        QFETCH(QString, name);
        QFETCH(bool, addOffered);
        QFETCH(bool, addOpens);
        QVERIFY(connectOwnAccount());
        if (foundUser == QLatin1String("carol")) {
            // The friend's card arrives after login; the row shows what the friend list holds.
            QTRY_COMPARE_WITH_TIMEOUT(
                zkFriendsDatas::datasInstance()->getUserData(foundUser).card.nick_name, std::string("卡罗尔"),
                ServerWaitMs);
        }
        openFindWindow();
        // The answer is set before searching and decides the result, so the text typed as the key
        // does not matter.
        QVERIFY(m_server.setNextSearchAnswer(answer));
        searchFromStart(QStringLiteral("key"));
        if (answer.isEmpty()) {
            // An empty answer leads to the not-found page. The row ends there, as the checks below
            // need a found user.
            QTRY_COMPARE_WITH_TIMEOUT(page(m_find.get(), "findStackedWidget"), 1, ServerWaitMs);
            QCOMPARE(page(m_find.get(), "stackedWidget"), 1);
            QCOMPARE(text(m_find.get(), "lbFindInfo"), QStringLiteral("联系人未找到"));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(text(m_find.get(), "lbName"), name, ServerWaitMs);
        // Waiting for pbInfo lets the row settle first. Two rows expect pbAdd to be hidden, and
        // that check could otherwise pass too early.
        QTRY_VERIFY_WITH_TIMEOUT(shown(m_find.get(), "pbInfo"), ServerWaitMs);
        QCOMPARE(m_find->foundUser(), foundUser);
        QCOMPARE(shown(m_find.get(), "pbAdd"), addOffered);
        // The slot is called directly because the button may be hidden. This tests the action's
        // own decision: it opens for carol, whose row has no button, and stays shut for bob.
        m_find->on_pbAdd_clicked();
        QCOMPARE(m_find->addFriendWindow()->isVisible(), addOpens);
    }

    // Frank is found first so that the row already holds a name and both buttons; the search for
    // ghost must then replace the name and hide the buttons, not leave frank's behind.
    void userWithoutACardIsNamedButNotOffered()
    {
        QVERIFY(connectOwnAccount());
        openFindWindow();
        QVERIFY(m_server.setNextSearchAnswer(QStringLiteral("frank")));
        searchFromStart(QStringLiteral("key"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(m_find.get(), "pbAdd"), ServerWaitMs);

        QVERIFY(m_server.setNextSearchAnswer(QStringLiteral("GhOst")));
        // This field still holds the key from the first search, so pressing Enter is enough to
        // search again.
        pressEnter("leFindName");
        // The answer GhOst is lowercased here too, and with no card to give a nick, the account
        // name serves as the name.
        QTRY_COMPARE_WITH_TIMEOUT(m_find->foundUser(), QStringLiteral("ghost"), ServerWaitMs);
        // The server has answered the card request once a later card, asked
        // after it on the same stream, is stored.
        QSignalSpy stored(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard);
        ZKXmppThread::xmppInstance()->fetchCard("erin");
        QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), ServerWaitMs);
        // Erin's card being the first one stored also shows that none was stored for ghost in the
        // meantime.
        QCOMPARE(stored.first().first().value<std::string>(), std::string("erin"));
        // Lets slots still queued for the stored card run, so the row is read in its final state.
        QCoreApplication::processEvents();
        QCOMPARE(text(m_find.get(), "lbName"), QStringLiteral("ghost"));
        QVERIFY(!shown(m_find.get(), "pbAdd"));
        QVERIFY(!shown(m_find.get(), "pbInfo"));
        // With the button hidden, the direct call checks that the action itself refuses a user
        // without a card.
        m_find->on_pbAdd_clicked();
        QVERIFY(!m_find->addFriendWindow()->isVisible());
    }

    // Follows an incoming request from the message manager to the entry, the card window and
    // finally the friend list and roster.
    void requestEntryOpensTheCardAndAcceptingAddsTheFriend()
    {
        QVERIFY(connectOwnAccount());
        mm->setLogined();
        ZKMessage request;
        request.type = ZKMessage::FriendRequest;
        request.msgfrom = "erin";
        request.msgto = "bob";
        request.msgbody = "<b>你好</b>";
        request.msgtime = "2030/06/07 08:09:10";
        mm->setMessageStazan(request, -1);
        // The request is read back from the manager, so the entry gets the message as it was
        // stored rather than the local one.
        request = mm->getAddinfoMsgs().first();

        ZKAddPersonInfoWidget entry(nullptr);
        entry.setMessage(request);
        QCOMPARE(text(&entry, "lbExtraInfo"), QStringLiteral("附加消息:<b>你好</b>"));
        // The sender controls this text. Plain format makes the label show <b> as typed instead of
        // rendering it as markup.
        QCOMPARE(label(&entry, "lbExtraInfo")->textFormat(), Qt::PlainText);
        // The entry was filled before erin's card was known; its name has to change when the card
        // arrives.
        ZKXmppThread::xmppInstance()->fetchCard("erin");
        QTRY_COMPARE_WITH_TIMEOUT(text(&entry, "lbName"), QStringLiteral("艾琳"), ServerWaitMs);
        QTest::mouseClick(label(&entry, "lbName"), Qt::LeftButton);
        QVERIFY(entry.cardWindow()->isVisible());
        // The card window is opened from a request that can be accepted, so it must not offer
        // adding as well.
        QVERIFY(!shown(entry.cardWindow(), "pbAdd"));
        // The window joins nick and uid, here 艾琳 and 2002 from the card set up for erin.
        QCOMPARE(text(entry.cardWindow(), "lbNick"), QStringLiteral("艾琳(2002)"));
        entry.cardWindow()->hide();

        QSignalSpy added(&entry, &ZKAddPersonInfoWidget::signalAddFriendToFriendFrame);
        button(&entry, "pbAccept")->click();
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().first().toString(), QStringLiteral("erin"));
        // Read without waiting: accepting must put erin in the local list at once, in the group
        // 我的好友 and with her fetched card kept.
        const UserData erin = zkFriendsDatas::datasInstance()->getUserData(QStringLiteral("erin"));
        QCOMPARE(erin.groups, QStringList{QStringLiteral("我的好友")});
        QCOMPARE(erin.card.nick_name, std::string("艾琳"));
        // The server's copy follows later, so it is polled separately from the local list.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.storedRoster(QStringLiteral("bob")).contains(QStringLiteral("erin@")),
                                 ServerWaitMs);
    }
};

QTEST_MAIN(TestContactsXmpp)
#include "tst_contactsxmpp.moc"
