/*
 * Puts the friends window, message manager and friend store through a full client session against
 * a private Prosody, with scripted XMPP peers at the other end. An action starts either in a
 * widget or as a raw stanza from a peer, and its effect is then read from the stanzas the peers
 * received, from the rosters Prosody stored, and from the widgets. One server, one window and the
 * peers are shared by the steps, so the friendships made early are what the presence, restart and
 * card steps work on. Waiting goes through the Qt event loop, which lets client and window work
 * while a step waits.
 */
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "lvtestenv.h"
#include "prosodyfixture.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "xmpppeer.h"
#include "zkaddfriendwidget.h"
#include "zkaddpersoninfowidget.h"
#include "zkcardwidget.h"
#include "zkchatframe.h"
#include "zkfindfriendwidget.h"
#include "zkfriendrowitem.h"
#include "zkfriendsdatas.h"
#include "zkfriendsframe.h"
#include "zkfriendssession.h"
#include "zkfriendtree.h"
#include "zkmessagemanager.h"
#include "zknickwidget.h"
#include "zkpushmsgwidget.h"
#include "zkuimanager.h"
#include "zkxmppthread.h"

namespace {
// An upper limit for one wait, 20 seconds, and no fixed delay: the waits below return as soon as
// their condition holds.
const int ServerWaitMs = 20000;
// One password serves the player and the four peers, so peer() needs only the user name.
const QString Password = QStringLiteral("secret");
// The stanzas written out by hand below address demo@localhost literally, so a change here has to
// be made there too.
const QString Player = QStringLiteral("demo");
// The player's presence as a peer receives it: from one of the player's resources.
const QString FromPlayer = QStringLiteral("from='demo@localhost/");

// A missing label and an empty one both give an empty string. A comparison with an expected text
// then fails cleanly instead of following a null pointer.
QString labelText(QWidget *w, const char *name)
{
    auto *label = w->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}
} // namespace

// The social loop of a new player against a private Prosody, with foreign
// XMPP clients as the other people: finding and adding a friend with a note,
// answering a request, presence both ways, the chosen presence across a
// server restart, no request entry without its card, and cards from the chat
// window. The steps run in order and build on each other.
class TestSocialLoop : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order: the peers go before the server they were given, and
    // the server before the environment whose root folder holds the platform.ini.
    LvTestEnv m_env;
    ProsodyFixture m_server;
    // Turns null by itself once the window is deleted, so cleanupTestCase() can test it even when
    // set-up ended before a window was made.
    QPointer<zkFriendsFrame> m_frame;
    std::unique_ptr<XmppPeer> m_amy;   // found and added by the player
    std::unique_ptr<XmppPeer> m_frank; // asks the player, who accepts
    std::unique_ptr<XmppPeer> m_eve;   // accepts the player, then asks herself
    std::unique_ptr<XmppPeer> m_sam;   // a stranger who writes

    // Needs a running server and an account made in initTestCase(). A failed login destroys the
    // client and gives null, so callers check the result before using it.
    std::unique_ptr<XmppPeer> peer(const QString &user)
    {
        auto p = std::make_unique<XmppPeer>(m_server, user, Password);
        return p->login() ? std::move(p) : nullptr;
    }

    // The first stanza `p` received holding every one of `parts`; the
    // window's event loop runs meanwhile.
    static QString awaited(XmppPeer *p, const QStringList &parts)
    {
        // The peer is asked with a zero timeout again and again, which leaves the waiting to
        // qWaitFor() and its event processing. Its result can be dropped: found stays empty if
        // time runs out. Stanzas from earlier steps count as well, so the parts must be specific
        // enough to tell them apart.
        QString found;
        (void)QTest::qWaitFor([&] { return !(found = p->waitFor(parts, 0)).isEmpty(); }, ServerWaitMs);
        return found;
    }

    // The subscription of `contact` in a stored roster of Prosody:
    // ["amy@localhost"] = { ["subscription"] = "both"; ... }
    static QString subscription(const QString &roster, const QString &contact)
    {
        // The opening quote and the domain belong to the search text, so looking for amy does not
        // stop at a longer name that ends in amy. A contact missing from the roster gives an empty
        // string.
        const int at = int(roster.indexOf(QLatin1Char('"') + contact + QStringLiteral("@localhost\"")));
        if (at < 0)
            return QString();
        // Accepts the key with or without brackets and quotes: both ["subscription"] = "both" and
        // subscription = "both" capture the word both. Matching starts at the contact's own key,
        // so the entries before it are passed over.
        static const QRegularExpression field(QStringLiteral("subscription\"?\\]?\\s*=\\s*\"([a-z]+)\""));
        const QRegularExpressionMatch match = field.match(roster, at);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // Reads the first of the contact's rows. The text for a missing row differs from an empty
    // status, so a failed comparison tells which of the two happened.
    QString rowStatus(const QString &user) const
    {
        const QList<QTreeWidgetItem *> rows = m_frame->friendTree()->index().rows(user);
        return rows.isEmpty() ? QStringLiteral("<no row>") : static_cast<ZKFriendRowItem *>(rows.first())->status();
    }

    // Finds `nick` in the find window and sends the request with `note`.
    void findAndAsk(const QString &nick, const QString &user, const QString &note)
    {
        // A failed check in this helper returns from the helper alone: the failure is recorded,
        // and the calling step goes on to its own checks.
        m_frame->on_pbAdd_clicked();
        zkFindFriendWidget *find = m_frame->findFriendWidget();
        QVERIFY(find);
        auto *start = find->findChild<QLineEdit *>(QStringLiteral("leFindName1"));
        auto *again = find->findChild<QLineEdit *>(QStringLiteral("leFindName"));
        // The find window has two name lines, and the one in view takes the nick. A second search
        // may therefore begin on whatever page the first one left.
        QLineEdit *line = start->isVisible() ? start : again;
        line->setText(nick);
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(find, "lbName"), nick, ServerWaitMs);
        // The search goes by nick but the request goes to an account, so the account behind the
        // result is checked before anything is sent.
        QCOMPARE(find->foundUser(), user);
        auto *add = find->findChild<QPushButton *>(QStringLiteral("pbAdd"));
        QVERIFY(add->isVisibleTo(find));
        add->click();
        ZKAddFriendWidget *window = find->addFriendWindow();
        QVERIFY(window->isVisible());
        window->findChild<QTextEdit *>(QStringLiteral("teMsg"))->setPlainText(note);
        window->findChild<QPushButton *>(QStringLiteral("pbOk"))->click();
        // Hidden by hand, so the visibility check of a later call cannot be met by a window left
        // open from this one.
        window->hide();
    }

    // The message centre's entry whose note reads `note`, once it is in sight.
    ZKAddPersonInfoWidget *requestEntry(const QString &note)
    {
        // Entries are matched by their note because the name label is filled only when the card
        // arrives. Hidden entries are passed over, and null means no match yet, which lets callers
        // poll this method as a condition.
        for (ZKAddPersonInfoWidget *entry : m_frame->pushMsgWidget()->findChildren<ZKAddPersonInfoWidget *>()) {
            if (labelText(entry, "lbExtraInfo") == QStringLiteral("附加消息:") + note && entry->isVisible())
                return entry;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        // With no pause, initAfterLogin() has done its set-up by the time it returns, and the
        // window can be shown right after it.
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        ZKUIManager::setAlertForTesting([](QWidget *) {});
        const QList<QPair<QString, QString>> people = {{Player, QStringLiteral("新玩家")},
                                                       {QStringLiteral("amy"), QStringLiteral("艾米")},
                                                       {QStringLiteral("frank"), QStringLiteral("弗兰克")},
                                                       {QStringLiteral("eve"), QStringLiteral("伊芙")},
                                                       {QStringLiteral("sam"), QStringLiteral("路过的山姆")}};
        // Each card follows one pattern that the card step relies on: amy has the nick 艾米, the
        // signature 艾米的签名 and the uid 3000, so her card must read 艾米(3000). Accounts and cards are
        // in place before the server starts.
        for (const auto &[user, nick] : people) {
            m_server.addAccount(user, Password);
            m_server.setCard(user, {{QStringLiteral("username"), user},
                                    {QStringLiteral("nick_name"), nick},
                                    {QStringLiteral("signature"), nick + QStringLiteral("的签名")},
                                    {QStringLiteral("uid"), QStringLiteral("3000")}});
        }
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_server.writePlatformIni(m_env.root + QStringLiteral("/platform.ini")));

        ZKMessageManager::mmInstance()->loadMessageSqlite(Player);
        // Drops a client made earlier, so the one started below is created after platform.ini was
        // written.
        ZKXmppThread::clearInstance();
        int cards = 0;
        ZKXmppThread *xmpp = ZKXmppThread::xmppInstance();
        // Counts in the GUI thread, because the test object is the context of the connection. The
        // lambda refers to a local variable, so it has to be disconnected before this function
        // ends; a later card would otherwise write to a dead stack slot.
        auto first = connect(xmpp, &ZKXmppThread::signalCardDataFinished, this, [&cards] { ++cards; });
        xmpp->setUserAndPass(Player, Password);
        // This text is what amy and frank must receive as the player's status in
        // bothSeeEachOthersPresence().
        xmpp->setPresence("我在线上");
        xmpp->start();
        // The window is built only after the first card has come in, so initAfterLogin() runs with
        // the client already logged in.
        QTRY_COMPARE_WITH_TIMEOUT(cards, 1, ServerWaitMs);
        disconnect(first);
        m_frame = new zkFriendsFrame();
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
        m_frame->initAfterLogin(Player, Password);
        m_frame->show();

        // Each pair ties a member to its account name. A login that fails ends the set-up with
        // that name in the message, and Qt Test then runs none of the steps.
        for (auto [slot, user] : {std::pair{&m_amy, "amy"}, std::pair{&m_frank, "frank"}, std::pair{&m_eve, "eve"},
                                  std::pair{&m_sam, "sam"}}) {
            *slot = peer(QLatin1String(user));
            QVERIFY2(*slot, user);
        }
    }

    // Runs after a failed set-up too, hence the test for a window. The window is closed before the
    // client instance is cleared.
    void cleanupTestCase()
    {
        if (m_frame)
            m_frame->close();
        ZKXmppThread::clearInstance();
    }

    void findAddWithANoteAndThePeerAccepts()
    {
        findAndAsk(QStringLiteral("艾米"), QStringLiteral("amy"), QStringLiteral("我是新玩家,一起玩吧"));
        const QString request = awaited(m_amy.get(), {QStringLiteral("type='subscribe'")});
        QVERIFY2(request.contains(QStringLiteral("<status>我是新玩家,一起玩吧</status>")), qPrintable(request));
        // amy's client grants it: she joins the player's friends without any
        // answer message of the platform.
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isInFriendTree(QStringLiteral("amy")), ServerWaitMs);
        // The card comes separately from the roster entry, so being in the tree does not yet mean
        // that the nick is known.
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromStdString(zkFriendsDatas::datasInstance()->getUserData(QStringLiteral("amy")).card.nick_name),
            QStringLiteral("艾米"), ServerWaitMs);
        // She asks back, as people do: that completes the friendship and is no
        // new question for the player.
        m_amy->sendXml(QStringLiteral("<presence to='demo@localhost' type='subscribe'/>"));
        QVERIFY(!awaited(m_amy.get(), {QStringLiteral("type='subscribed'"), QStringLiteral("from='demo@localhost")})
                     .isEmpty());
        // Polled because the server stores the roster in its own time. The value is both only when
        // each side is subscribed to the other, so it proves that amy's request was granted as
        // well.
        QTRY_COMPARE_WITH_TIMEOUT(subscription(m_server.storedRoster(Player), QStringLiteral("amy")),
                                  QStringLiteral("both"), ServerWaitMs);
        QCOMPARE(subscription(m_server.storedRoster(QStringLiteral("amy")), Player), QStringLiteral("both"));
        for (const ZKMessage &msg : ZKMessageManager::mmInstance()->getAddinfoMsgs())
            QVERIFY2(msg.msgfrom != "amy", msg.msgbody.c_str());
    }

    void peersRequestAcceptedByThePlayer()
    {
        m_frank->sendXml(QStringLiteral("<presence to='demo@localhost' type='subscribe'>"
                                        "<status>我是弗兰克</status></presence>"));
        QTRY_VERIFY_WITH_TIMEOUT(!ZKMessageManager::mmInstance()->getAddinfoMsgs().isEmpty(), ServerWaitMs);
        ZKPushMsgWidget *centre = m_frame->pushMsgWidget();
        // The tab is chosen first because requestEntry() accepts visible entries only.
        centre->setCurrentTab(2);
        // The entry shows at once; the card, asked for by the centre, then
        // says who asks.
        QTRY_VERIFY_WITH_TIMEOUT(requestEntry(QStringLiteral("我是弗兰克")), ServerWaitMs);
        ZKAddPersonInfoWidget *entry = requestEntry(QStringLiteral("我是弗兰克"));
        QTRY_COMPARE_WITH_TIMEOUT(labelText(entry, "lbName"), QStringLiteral("弗兰克"), ServerWaitMs);
        lvtest::saveWidgetShot(centre, QStringLiteral("socialloop-request"));
        entry->findChild<QPushButton *>(QStringLiteral("pbAccept"))->click();
        // Checked without waiting: the click itself must change the text and put frank into the
        // tree, before any answer from the server.
        QCOMPARE(labelText(entry, "lbRemoteInfo"), QStringLiteral("已同意"));
        QVERIFY(m_frame->isInFriendTree(QStringLiteral("frank")));

        // Accepting also asks for frank's presence, so the friendship runs both ways.
        QVERIFY(!awaited(m_frank.get(), {QStringLiteral("type='subscribe'"), QStringLiteral("from='demo@localhost")})
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(subscription(m_server.storedRoster(Player), QStringLiteral("frank")),
                                  QStringLiteral("both"), ServerWaitMs);
        QCOMPARE(subscription(m_server.storedRoster(QStringLiteral("frank")), Player), QStringLiteral("both"));
    }

    void bothSeeEachOthersPresence()
    {
        m_amy->sendPresence(QStringLiteral("游戏中"));
        m_frank->sendPresence(QStringLiteral("我在线上"));
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(QStringLiteral("amy")), QStringLiteral("游戏中"), ServerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(QStringLiteral("frank")), QStringLiteral("我在线上"), ServerWaitMs);
        for (XmppPeer *p : {m_amy.get(), m_frank.get()}) {
            // The player's presence may have reached the peer in an earlier step; awaited() finds
            // it among the stanzas already received.
            const QString seen = awaited(p, {FromPlayer, QStringLiteral("<status>我在线上</status>")});
            QVERIFY2(seen.contains(QStringLiteral("<priority>90</priority>")), qPrintable(seen));
        }
        auto *tree = m_frame->findChild<QTreeWidget *>(QStringLiteral("twFriends"));
        tree->expandAll();
        lvtest::saveWidgetShot(m_frame, QStringLiteral("socialloop-friends"));
    }

    // eve grants the player's request and then sends her own: no third
    // entry, and every entry the centre shows names its user.
    void grantedFriendsOwnRequestMakesNoEntry()
    {
        findAndAsk(QStringLiteral("伊芙"), QStringLiteral("eve"), QStringLiteral("你好伊芙"));
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isInFriendTree(QStringLiteral("eve")), ServerWaitMs);
        m_eve->sendXml(QStringLiteral("<presence to='demo@localhost' type='subscribe'><status>也加你</status></presence>"));
        // Her answer is awaited first. Only when her request has been handled does the absence of
        // an entry from her mean anything.
        QVERIFY(!awaited(m_eve.get(), {QStringLiteral("type='subscribed'"), QStringLiteral("from='demo@localhost")})
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(subscription(m_server.storedRoster(Player), QStringLiteral("eve")),
                                  QStringLiteral("both"), ServerWaitMs);
        for (const ZKMessage &msg : ZKMessageManager::mmInstance()->getAddinfoMsgs())
            QVERIFY2(msg.msgfrom != "eve", msg.msgbody.c_str());

        ZKPushMsgWidget *centre = m_frame->pushMsgWidget();
        centre->setCurrentTab(2);
        QTRY_VERIFY_WITH_TIMEOUT(requestEntry(QStringLiteral("我是弗兰克")), ServerWaitMs);
        // Frank's accepted request is the one entry expected. Hidden widgets are left out of the
        // count, and a visible one without card or name fails at once.
        int shown = 0;
        for (ZKAddPersonInfoWidget *entry : centre->findChildren<ZKAddPersonInfoWidget *>()) {
            if (!entry->isVisible())
                continue;
            ++shown;
            QVERIFY(entry->hasCard());
            QVERIFY(!labelText(entry, "lbName").isEmpty());
        }
        QCOMPARE(shown, 1);
    }

    // The player goes invisible; the server goes away and comes back; the
    // peers, back first, see the player invisible again, and nothing else.
    void invisibleSurvivesServerRestart()
    {
        // Stands for the menu entry: the slot is called directly with an action that carries just
        // the text.
        QAction invisible(QStringLiteral("隐身"));
        m_frame->nickWidget()->actionTriggered(&invisible);
        for (XmppPeer *p : {m_amy.get(), m_frank.get()})
            QVERIFY(!awaited(p, {FromPlayer, QStringLiteral("<status>隐身</status>")}).isEmpty());

        QTimer *reconnect = m_frame->session()->timer(ZKFriendsSession::ReconnectTimer);
        // Ten minutes keep the client from coming back by itself. The timer becoming active shows
        // that the loss was noticed; it is then stopped, the peers log in, and start(300) lets the
        // client return after 300 ms, when both are there to watch.
        reconnect->setInterval(600000);
        m_server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(reconnect->isActive(), ServerWaitMs);
        reconnect->stop();
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
        // New clients begin with no stanzas, so what they hold from the player was sent after the
        // restart.
        m_amy = peer(QStringLiteral("amy"));
        m_frank = peer(QStringLiteral("frank"));
        QVERIFY(m_amy && m_frank);
        reconnect->start(300);

        for (XmppPeer *p : {m_amy.get(), m_frank.get()}) {
            // Asks for any status at all, not for the invisible one. A client that first announced
            // itself as online would be caught here, and the count of one below catches a second
            // presence that has already arrived.
            const QString seen = awaited(p, {FromPlayer, QStringLiteral("<status>")});
            QVERIFY2(seen.contains(QStringLiteral("<status>隐身</status>"))
                         && seen.contains(QStringLiteral("<priority>90</priority>")),
                     qPrintable(seen));
            QCOMPARE(p->count({FromPlayer}), 1);
        }
        QCOMPARE(m_frame->nickWidget()->statusIcon(), QStringLiteral("status_stealth.png"));
        // Eve has not logged in again, yet she must be in the tree: membership comes from the
        // roster, not from presence.
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->isInFriendTree(QStringLiteral("amy"))
                                     && m_frame->isInFriendTree(QStringLiteral("frank"))
                                     && m_frame->isInFriendTree(QStringLiteral("eve")),
                                 ServerWaitMs);
    }

    void cardsOpenFromTheChatWindow_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("isFriend");
        QTest::newRow("friend") << "amy" << "艾米" << true;
        QTest::newRow("stranger") << "sam" << "路过的山姆" << false;
    }

    void cardsOpenFromTheChatWindow()
    {
        QFETCH(QString, user);
        QFETCH(QString, nick);
        QFETCH(bool, isFriend);
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        if (!isFriend) {
            // The restart ended sam's first connection, so he logs in anew. His message is what
            // creates the stranger's chat window, while amy's is asked for directly.
            m_sam = peer(QStringLiteral("sam"));
            QVERIFY(m_sam);
            m_sam->sendXml(QStringLiteral("<message to='demo@localhost' type='chat'><body>你好,路过</body>"
                                          "<custom_msg xmlns='jabber:msgcustom'/></message>"));
            QTRY_VERIFY_WITH_TIMEOUT(mm->getChatFrame(user), ServerWaitMs);
        }
        ZKChatFrame *chat = ZKUIManager::instance()->chatFrame(user);
        // No message opened the friend's window here, so it is given her stored record by hand.
        if (isFriend)
            chat->setUserData(zkFriendsDatas::datasInstance()->getUserData(user));
        chat->show();
        QVERIFY(QTest::qWaitForWindowExposed(chat));
        ZKCardWidget *card = chat->cardWidgetForTesting();
        QVERIFY(card->isHidden());
        QTest::mousePress(chat->findChild<QLabel *>(QStringLiteral("lbPhoto")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), ServerWaitMs);
        QCOMPARE(labelText(card, "lbNick"), nick + QStringLiteral("(3000)"));
        QCOMPARE(labelText(card, "lbMood"), nick + QStringLiteral("的签名"));
        QCOMPARE(chat->windowTitle(), nick);
        QCOMPARE(labelText(chat, "lbMood"), nick + QStringLiteral("的签名"));
        // The card offers to add a stranger, but not somebody who is a friend already.
        QCOMPARE(card->findChild<QPushButton *>(QStringLiteral("pbAdd"))->isVisibleTo(card), !isFriend);
        lvtest::saveWidgetShot(card, QStringLiteral("socialloop-card-") + user);
        // Looking at a stranger's card does not make a friend.
        QCOMPARE(!zkFriendsDatas::datasInstance()->getUserData(user).name.empty(), isFriend);
        QCOMPARE(m_frame->isInFriendTree(user), isFriend);
        card->hide();
        chat->close();
    }
};

// The Q_OBJECT class is defined in this source file, so the code moc generates for it has to be
// included here as well.
QTEST_MAIN(TestSocialLoop)
#include "tst_socialloop.moc"
