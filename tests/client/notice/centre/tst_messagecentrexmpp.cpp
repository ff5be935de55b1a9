/*
 * Drives the message centre over a real connection to a private XMPP server, with pictures coming
 * from a local HTTP server. The servers, the accounts and the platform ini are set up once, while
 * the centre widget is made anew for each test and the connection, pop-ups and manager state are
 * cleared after it. A test logs an account in, calls setLogined() so that notices may pop up, and
 * feeds stanzas in through the server or through an XmppPeer acting as the other person. It then
 * checks the pop-ups, the entries in the centre's tabs and what the peer receives. Accounts live
 * as long as the server, so a test that depends on a clean history needs an account of its own.
 */
#include <QTest>

#include <QDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

#include "centretesthelpers.h"
#include "kwmetatypes.h"
#include "kwpresence.h"
#include "lvhttpserver.h"
#include "lvtestenv.h"
#include "pngbytes.h"
#include "prosodyfixture.h"
#include "quietplatform.h"
#include "widgetshot.h"
#include "xmpppeer.h"
#include "zkaddpersoninfowidget.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"
#include "zkxmppthread.h"

#include "../../../kwbase/xmpp/xmpptesthelpers.h"

using namespace centretest;
using lvtest::HttpServer;

// The message centre with the client's XMPP connection to a private Prosody:
// broadcast notices routed by the server (also stored while the user is
// offline), and a friend request answered from the centre.
class TestMessageCentreXmpp : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // Started once in initTestCase(), so accounts, cards and undelivered messages carry over from
    // one test to the next.
    ProsodyFixture m_server;
    HttpServer m_http;
    // Borrowed singleton, fetched in initTestCase() and never deleted here; cleanup() empties it
    // between tests.
    ZKMessageManager *mm = nullptr;
    // Sole owner of the parentless widget; cleanup() drops it before the connection and the
    // manager state go.
    std::unique_ptr<ZKPushMsgWidget> m_centre;

    // Used both for the environment variable and for writing the file, so the client reads exactly
    // the ini that the fixture wrote.
    QString platformIni() const { return m_env.root + QStringLiteral("/platform.ini"); }

    // Logs the own account in and waits for its card, as the login window does.
    bool connectOwnAccount(const QString &user = QStringLiteral("bob"))
    {
        // The leading :: is needed: this member hides the helper of the same name, and a plain
        // call would find only the one-argument version.
        return ::connectOwnAccount(user, QStringLiteral("secret"), ServerWaitMs);
    }

    // Builds a broadcast notice as the server would route it. The type doubles as the content, so
    // a test can recognise a notice by its lbType text. DisplayStyle 2 is the layout with picture
    // and text, which is why the tests look for the picture in lbPix.
    QString noticeStanza(const QString &type, const QString &imageUrl, const QString &to = QStringLiteral("bob"))
    {
        QJsonObject body{{"type", type}, {"DisplayStyle", 2}, {"imageUrl", imageUrl}, {"content", type}};
        // The JSON is full of quotes and may hold & or <, so it is escaped to remain plain text
        // inside the body element.
        const QString text = QString::fromStdString(json(body)).toHtmlEscaped();
        // The three values go into one arg() call, which replaces them in a single pass; with
        // chained calls a %1 inside the JSON, for instance from an encoded URL, would be taken for
        // a placeholder.
        return QStringLiteral("<message from='broadcast@%1' to='%3@%1' type='chat'><body>%2</body></message>")
            .arg(m_server.domain(), text, to);
    }

    // Counts the notices the manager holds under the broadcast user, whether or not they have
    // popped up.
    int keptNotices()
    {
        QList<ZKMessage> kept;
        mm->getMessageOfUser(kw::BroadcastUser, kept);
        return kept.size();
    }

private slots:
    void initTestCase()
    {
        lvtest::silencePlatformNotices();
        kw::registerMetaTypes();
        // Only the path is set here. The file itself is written further down, after the server has
        // started and before the first login.
        LvTestEnv::set("LORVANET_PLATFORM_INI", platformIni());
        m_server.addAccount(QStringLiteral("bob"), QStringLiteral("secret"));
        m_server.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
        // carol must stay logged out until her notices have been injected, so no other test uses
        // her. dave and erin send the requests that are ignored and rejected.
        for (const char *user : {"carol", "dave", "erin"})
            m_server.addAccount(QLatin1String(user), QStringLiteral("secret"));
        // The own... names are the receiving accounts, built in the test as "own" plus the
        // requester's name. nocard is left without a card on purpose.
        for (const char *user : {"ownalice", "owndave", "ownerin", "ownnocard", "nocard"})
            m_server.addAccount(QLatin1String(user), QStringLiteral("secret"));
        m_server.setCard(QStringLiteral("bob"), {{QStringLiteral("nick_name"), QStringLiteral("Bob")},
                                                 {QStringLiteral("username"), QStringLiteral("bob")}});
        // The only requester with a card from the start. Province and city should appear in the
        // request entry as "浙江 杭州", without the country.
        m_server.setCard(QStringLiteral("alice"), {{QStringLiteral("nick_name"), QStringLiteral("爱丽丝")},
                                                   {QStringLiteral("username"), QStringLiteral("alice")},
                                                   {QStringLiteral("country"), QStringLiteral("中国")},
                                                   {QStringLiteral("province"), QStringLiteral("浙江")},
                                                   {QStringLiteral("city"), QStringLiteral("杭州")}});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_server.writePlatformIni(platformIni()));
        QVERIFY(m_http.start());
        mm = ZKMessageManager::mmInstance();
    }

    void init() { m_centre = std::make_unique<ZKPushMsgWidget>(nullptr); }

    void cleanup()
    {
        // The widgets go first, while the connection and the manager are still there. The manager
        // is emptied last, after the connection has been dropped, so that the next test starts
        // with no kept notices and no pop-ups allowed yet.
        m_centre.reset();
        closePopups();
        ZKXmppThread::clearInstance();
        mm->setCanceled();
        mm->clear(true);
    }

    void broadcastNoticePopsUpWithTheDownloadedPicture()
    {
        QVERIFY(connectOwnAccount());
        mm->setLogined();
        // A square picture of one colour: the pop-up must stretch it to its 96 x 110 frame, and
        // the centre point (48, 55) is then red whatever the scaling does at the edges.
        const QString url = m_http.putFile(QStringLiteral("live/banner.png"), lvtest::pngBytes(100, 100, "#ff0000"));
        QVERIFY(m_server.inject(noticeStanza(QStringLiteral("直播"), url)));
        QTRY_COMPARE_WITH_TIMEOUT(popups().size(), 1, ServerWaitMs);
        ZKPushmsgTypeWidget *popup = popups().first();
        QCOMPARE(labelText(popup, "lbType"), QStringLiteral("直播"));
        const QPixmap shown = labelPixmap(popup, "lbPix");
        QCOMPARE(shown.size(), QSize(96, 110));
        QCOMPARE(shown.toImage().pixelColor(48, 55), QColor(Qt::red));
        // One request shows that the picture was fetched, and fetched just once for one notice.
        QCOMPARE(m_http.requestCount(QStringLiteral("/live/banner.png")), 1);
    }

    void noticeFromAnotherAccountNeverPopsUp()
    {
        QVERIFY(connectOwnAccount());
        mm->setLogined();
        const QString url = m_http.putFile(QStringLiteral("fake/banner.png"), lvtest::pngBytes(10, 10));
        QString stanza = noticeStanza(QStringLiteral("fake"), url);
        // Only the sender's name changes. Domain, recipient and body stay those of a valid notice,
        // so a refusal can come only from who sent it.
        stanza.replace(QStringLiteral("from='broadcast@"), QStringLiteral("from='alice@"));
        QVERIFY(m_server.inject(stanza));
        // A genuine notice sent after it shows that the first one was handled.
        QVERIFY(m_server.inject(noticeStanza(QStringLiteral("real"), QString())));
        // Had the first notice been accepted, there would be a second pop-up or one labelled
        // "fake".
        QTRY_COMPARE_WITH_TIMEOUT(popups().size(), 1, ServerWaitMs);
        QCOMPARE(labelText(popups().first(), "lbType"), QStringLiteral("real"));
        // The refused notice must not even cause its picture to be downloaded.
        QCOMPARE(m_http.requestCount(QStringLiteral("/fake/banner.png")), 0);
    }

    void offlineBatchOfFiveGivesThreePopupsAfterLogin()
    {
        const QString url = m_http.putFile(QStringLiteral("offline/pic.png"), lvtest::pngBytes(40, 40, "#0000ff"));
        // Injected while carol is logged out, so the server has to store the five notices. They
        // are named off1 to off5 to tell later which ones popped up.
        for (int i = 1; i <= 5; ++i)
            QVERIFY(m_server.inject(noticeStanza(QStringLiteral("off%1").arg(i), url, QStringLiteral("carol"))));
        QVERIFY(connectOwnAccount(QStringLiteral("carol")));
        // The server hands the stored notices over at login; they wait for the
        // friends window's hand-over.
        QTRY_COMPARE_WITH_TIMEOUT(keptNotices(), 5, ServerWaitMs);
        // The notices have arrived, yet nothing may pop up before setLogined().
        QCOMPARE(popups().size(), 0);
        mm->setLogined();
        QTRY_COMPARE_WITH_TIMEOUT(popups().size(), 3, ServerWaitMs);
        QStringList types;
        for (ZKPushmsgTypeWidget *p : popups()) {
            types << labelText(p, "lbType");
            QCOMPARE(labelPixmap(p, "lbPix").toImage().pixelColor(48, 55), QColor(Qt::blue));
        }
        // The order of the pop-ups on screen is not part of the check, so the names are sorted
        // before comparing. Of the five stored notices the first three must be the ones shown.
        types.sort();
        QCOMPARE(types, (QStringList{"off1", "off2", "off3"}));
        // The notices share one address, and the picture is downloaded once for all of them.
        QCOMPARE(m_http.requestCount(QStringLiteral("/offline/pic.png")), 1);

        // All five are listed in the notices tab.
        m_centre->setCurrentTab(1);
        // The tab also lists off4 and off5, which got no pop-up.
        QTRY_COMPARE(entries(m_centre.get()).size(), 5);
    }

    void friendRequestAnsweredFromTheCentreReachesTheRequester_data()
    {
        // "button" is the object name of the button to click, except for "reject", which selects
        // the path through the dialog. "status" is the value expected in the store, "shown" the
        // text in the entry, and "body" the text of the message to the requester; in the reject
        // row it is also the reason typed into the dialog.
        QTest::addColumn<QString>("requester");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("presence");   // what the requester's server sends back
        QTest::addColumn<QString>("answer");     // text of the one addfriendinfo element; empty: no message
        QTest::addColumn<QString>("body");
        QTest::newRow("accept") << "alice" << "pbAccept" << "accept" << "已同意" << "type='subscribed'" << "yes" << "accepted";
        QTest::newRow("ignore") << "dave" << "pbIgnore" << "ignore" << "已忽略" << "type='unsubscribed'" << "" << "";
        QTest::newRow("reject") << "erin" << "reject" << "reject" << "已拒绝" << "type='unsubscribed'" << "no" << "不认识";
    }
    // Follows one request from the peer's subscribe stanza to the entry in the centre, answers it
    // there, and checks the answer in three places: the entry, the peer and the store.
    void friendRequestAnsweredFromTheCentreReachesTheRequester()
    {
        QFETCH(QString, requester);
        QFETCH(QString, button);
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QFETCH(QString, presence);
        QFETCH(QString, answer);
        QFETCH(QString, body);
        // An own account per row: answered requests come back from the store.
        const QString owner = QStringLiteral("own") + requester;
        QVERIFY(connectOwnAccount(owner));
        mm->setLogined();
        XmppPeer peer(m_server, requester, QStringLiteral("secret"));
        QVERIFY(peer.login());
        peer.sendXml(QStringLiteral("<presence to='%3@%1' type='subscribe'><status>我是%2</status></presence>")
                         .arg(m_server.domain(), requester, owner));
        // The tab is opened only after the manager holds the request, so the entry is there at
        // once and needs no waiting.
        QTRY_COMPARE_WITH_TIMEOUT(mm->getAddinfoMsgs().size(), 1, ServerWaitMs);

        m_centre->setCurrentTab(2);
        QCOMPARE(entries(m_centre.get()).size(), 1);
        QWidget *entry = entries(m_centre.get()).first();
        QCOMPARE(labelText(entry, "lbExtraInfo"), QStringLiteral("附加消息:我是") + requester);
        // Page 0 of the entry holds the buttons, page 1 the text of the answer given.
        QCOMPARE(entry->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(), 0);
        QVERIFY(entry->findChild<QPushButton *>(QStringLiteral("pbAccept"))->isVisibleTo(entry));
        QVERIFY(entry->findChild<QPushButton *>(QStringLiteral("pbIgnore"))->isVisibleTo(entry));
        if (requester == QLatin1String("alice")) {
            // The requester's card, asked for by the centre, fills the entry.
            QTRY_COMPARE_WITH_TIMEOUT(labelText(entry, "lbName"), QStringLiteral("爱丽丝"), ServerWaitMs);
            QCOMPARE(labelText(entry, "lbAddress"), QStringLiteral("浙江 杭州"));
            lvtest::saveWidgetShot(m_centre.get(), QStringLiteral("messagecentre-request-card"));
        }

        // Taken before answering, so that the stored record can be looked up afterwards under the
        // same id.
        const qint64 id = mm->getAddinfoMsgs().first().id;
        if (button == QLatin1String("reject")) {
            // The reject dialog is modal: type the reason and confirm it once it shows.
            bool answered = false;
            // Queued before the slot is called: slotReject blocks in the dialog's own event loop,
            // and that loop runs this timer. The flag is captured by reference because it is
            // checked after the slot returns.
            QTimer::singleShot(0, this, [body, &answered] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                // Leaves the flag false, so a dialog that never showed fails the check below.
                if (!dialog)
                    return;
                if (auto *reason = dialog->findChild<QLineEdit *>(QStringLiteral("leRejectInfo")))
                    reason->setText(body);
                if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("pbOk")))
                    ok->click();
                answered = true;
                // Never leave the test waiting on a dialog it could not answer.
                if (dialog->isVisible())
                    dialog->reject();
            });
            // Called by name, and directly since the entry lives in this thread; it returns once
            // the dialog has closed.
            QMetaObject::invokeMethod(entry, "slotReject");
            QVERIFY(answered);
        } else {
            QTest::mouseClick(entry->findChild<QPushButton *>(button), Qt::LeftButton);
        }
        // No waiting here: the entry must show the answer at once, without a reply from the
        // server.
        QCOMPARE(labelText(entry, "lbRemoteInfo"), shown);
        QCOMPARE(entry->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(), 1);

        // waitFor() gives back the matching stanza, or an empty string when the time runs out.
        QVERIFY(!peer.waitFor({QStringLiteral("<presence"), presence}, ServerWaitMs).isEmpty());
        if (answer.isEmpty()) {
            // The presence answer went out after anything sent before it.
            QCOMPARE(peer.count({QStringLiteral("addfriendinfo")}), 0);
        } else {
            const QString message = peer.waitFor({QStringLiteral("<message"), QStringLiteral("addfriendinfo")}, ServerWaitMs);
            QVERIFY2(message.contains(QStringLiteral("<addfriendinfo>%1</addfriendinfo>").arg(answer)), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("<body>%1</body>").arg(body)), qPrintable(message));
            QCOMPARE(peer.count({QStringLiteral("addfriendinfo")}), 1);
        }
        // The accepted requester is a friend seen online: its presence comes
        // once the account's subscription back is granted.
        if (status == QLatin1String("accept")) {
            // Reads the friend's data afresh on each call. A copy taken once would keep the old
            // status, and the retry below would never see the change.
            auto seen = [&requester] { return zkFriendsDatas::datasInstance()->getUserData(requester); };
            QVERIFY(!seen().name.empty());
            QTRY_VERIFY_WITH_TIMEOUT(!kw::isOfflineStatus(seen().status), ServerWaitMs);
        }

        // The answer is stored and comes back when the tab is opened again.
        QTRY_COMPARE(storedStatus(owner, id), status);
        // Opening the tab again may rebuild its entries, so the old pointer is not used further
        // and the entry is looked up anew.
        m_centre->setCurrentTab(2);
        entry = entries(m_centre.get()).first();
        QCOMPARE(entry->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(), 1);
        QCOMPARE(labelText(entry, "lbRemoteInfo"), shown);
        peer.logout();
    }

    // The requester keeps no card on the server: the centre's card request
    // is answered item-not-found. The entry shows at once, named by the
    // requester, and its buttons answer; a card stored later fills it in.
    // Before the request the messages tab has nothing to show.
    void requestFromAnAccountWithoutACard()
    {
        // An account with no earlier requests, since the first check expects an empty messages
        // tab.
        const QString owner = QStringLiteral("ownnocard");
        QVERIFY(connectOwnAccount(owner));
        mm->setLogined();
        m_centre->setCurrentTab(2);
        QVERIFY(m_centre->isVisible());
        // Page 1 is the one shown when there is nothing new, page 0 the list of entries.
        QCOMPARE(shownPage(m_centre.get()), 1);
        lvtest::saveWidgetShot(m_centre.get(), QStringLiteral("messagecentre-nothing-new"));

        XmppPeer peer(m_server, QStringLiteral("nocard"), QStringLiteral("secret"));
        QVERIFY(peer.login());
        peer.sendXml(QStringLiteral("<presence to='%2@%1' type='subscribe'><status>没有名片</status></presence>")
                         .arg(m_server.domain(), owner));
        QTRY_COMPARE_WITH_TIMEOUT(mm->getAddinfoMsgs().size(), 1, ServerWaitMs);
        m_centre->setCurrentTab(2);
        QCOMPARE(shownPage(m_centre.get()), 0);
        QCOMPARE(entries(m_centre.get()).size(), 1);
        auto *entry = qobject_cast<ZKAddPersonInfoWidget *>(entries(m_centre.get()).first());
        QVERIFY(entry);
        QTRY_VERIFY(entry->isVisible());
        QCOMPARE(labelText(entry, "lbName"), QStringLiteral("nocard"));
        // The card request has been answered once a later one, asked on the
        // same stream, is filed.
        QSignalSpy filed(zkFriendsDatas::datasInstance(), &zkFriendsDatas::signalUpdateCard);
        ZKXmppThread::xmppInstance()->fetchCard("alice");
        QTRY_VERIFY_WITH_TIMEOUT(!filed.isEmpty() && filed.last().first().value<std::string>() == "alice",
                                 ServerWaitMs);
        // Lets queued deliveries reach the entry first; otherwise the checks that nothing changed
        // could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(!entry->hasCard());
        QCOMPARE(labelText(entry, "lbName"), QStringLiteral("nocard"));
        QVERIFY(entry->isVisible());

        // The requester makes a card; the tab opened again asks once more.
        peer.sendXml(QStringLiteral("<iq type='set' id='card1'><vCard xmlns='vcard-temp'>"
                                    "<nick_name>无名氏</nick_name><username>nocard</username></vCard></iq>"));
        // The server must have confirmed the new card before the tab asks for it, or the request
        // could overtake it and find no card again.
        QVERIFY(!peer.waitFor({QStringLiteral("id='card1'"), QStringLiteral("type='result'")}, ServerWaitMs).isEmpty());
        m_centre->setCurrentTab(2);
        entry = qobject_cast<ZKAddPersonInfoWidget *>(entries(m_centre.get()).first());
        QTRY_COMPARE_WITH_TIMEOUT(labelText(entry, "lbName"), QStringLiteral("无名氏"), ServerWaitMs);

        QTest::mouseClick(entry->findChild<QPushButton *>(QStringLiteral("pbAccept")), Qt::LeftButton);
        QCOMPARE(labelText(entry, "lbRemoteInfo"), QStringLiteral("已同意"));
        QVERIFY(!peer.waitFor({QStringLiteral("<presence"), QStringLiteral("type='subscribed'")}, ServerWaitMs).isEmpty());
        // Accepting must also leave the requester's card, including the new nickname, with the
        // friends data.
        QCOMPARE(zkFriendsDatas::datasInstance()->getUserData(QStringLiteral("nocard")).card.nick_name,
                 std::string("无名氏"));
        peer.logout();
    }
};

QTEST_MAIN(TestMessageCentreXmpp)
#include "tst_messagecentrexmpp.moc"
