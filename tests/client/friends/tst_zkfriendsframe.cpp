/*
 * Checks the friends window by feeding it messages, cards, downloaded photos and key presses
 * through direct calls and then reading its widgets, the tray and the shared stores. The message
 * manager, friend store and UI manager are singletons that outlive each window. A test therefore
 * builds its own window, closes it and waits until the window has deleted itself before the next
 * one starts. Order matters: the login test measures the real set-up pause and has to run before
 * the tests that set that pause to zero, since nothing sets it back.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "kwglobal.h"
#include "kwpicturefiles.h"
#include "lvtestenv.h"
#include "zkchatframe.h"
#include "zkfriendsdatas.h"
#include "zkfindfriendwidget.h"
#include "zksettingframe.h"
#include "zkfriendsframe.h"
#include "zkownstrip.h"
#include "zkheaditem.h"
#include "zkfrienditemwidget.h"
#include "zkmessagemanager.h"
#include "zktrayicon.h"
#include "zkuimanager.h"

namespace {

// Builds a message as if the peer had sent it to the account "me". The time is fixed, so tests
// tell messages apart by their body or their count.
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

// The name serves both as the key of the store and as the card's username, so a lookup by peer
// finds the record. Callers who want a stranger replace the group afterwards.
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
class TestZKFriendsFrame : public QObject
{
    Q_OBJECT

private:
    LvTestEnv m_env;
    // The window deletes itself after close(), which turns this pointer null. The tests wait for
    // that at their end, so no old window is left to answer calls meant for the next one.
    QPointer<zkFriendsFrame> m_frame;

    // Gives null when the peer has no chat window yet, so the tests use it to prove that none was
    // made as well as to reach one.
    static ZKChatFrame *chat(const QString &peer)
    {
        return qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(peer));
    }

private slots:
    void initTestCase()
    {
        ZKMessageManager::setSoundFolderForTesting(m_env.root);
        // Called for its effect: the UI manager exists before the first message is handed over.
        ZKUIManager::instance();
        zkVCard self;
        self.username = "me";
        zkFriendsDatas::datasInstance()->setSelfcard(self);
        // Alice is a friend before any window exists. The login test takes her nick from this
        // record, and the roster test expects it unchanged.
        zkFriendsDatas::datasInstance()->insertOneUser(friendRecord(QStringLiteral("alice"), QStringLiteral("Alice")));
    }

    void heldBackMessagesReachTheShellAtLogin()
    {
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        // Arrives before there is a friends window. It must be kept without opening a chat, and be
        // delivered when the login set-up has run.
        mm->setMessageStazan(received(QStringLiteral("alice"), "early"), -1);
        QVERIFY(!chat(QStringLiteral("alice")));

        m_frame = new zkFriendsFrame();
        m_frame->setSelfStatus(QStringLiteral("status_busy.png"));
        m_frame->initAfterLogin(QStringLiteral("me"), QStringLiteral("secret"));
        QCOMPARE(m_frame->windowTitle(), QStringLiteral("melorvanet"));
        // The set-up runs after its pause, the event loop running meanwhile;
        // the window shows once it has run.
        QVERIFY(m_frame->isLoginPending());
        QVERIFY(!chat(QStringLiteral("alice")));
        // Showing the window during the pause must not bring it up yet. The request is remembered,
        // and the window is visible once the set-up is done, without a second call.
        m_frame->show();
        QVERIFY(!m_frame->isVisible());
        QElapsedTimer paused;
        paused.start();
        bool turned = false;
        // A zero timer fires only if the event loop turns. Its firing while the login is still
        // pending shows that the pause does not block the GUI thread.
        QTimer::singleShot(0, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
        QVERIFY(m_frame->isLoginPending());
        // Attached before the wait, so the signal cannot slip by between the end of the set-up and
        // the count.
        QSignalSpy done(m_frame.data(), &zkFriendsFrame::signalLoginDone);
        QTRY_VERIFY(!m_frame->isLoginPending());
        QCOMPARE(done.count(), 1);
        // The clock was started a little after the pause itself, so slightly less than the full
        // pause may be measured; 50 ms are allowed for that.
        QVERIFY(paused.elapsed() >= zkFriendsFrame::SelfInfoPauseMs - 50);
        QVERIFY(m_frame->isVisible());

        ZKUIManager *ui = ZKUIManager::instance();
        QCOMPARE(ui->friendsFrame(), m_frame.data());
        // The list holds one entry for each unread message, not for each sender: after the second
        // message alice stands in it twice.
        QCOMPARE(ui->unreadList(), QStringList { "alice" });
        ZKTrayIcon *tray = ui->trayIcon();
        QVERIFY(tray->unreadStore().contains("alice"));
        QVERIFY(tray->isBlinking());
        QCOMPARE(tray->toolTip(), QString::fromUtf8("Lorvanet游戏中心:me"));
        ZKChatFrame *frame = chat(QStringLiteral("alice"));
        QVERIFY(frame);
        // The held message creates alice's chat window and fills it, but leaves it hidden; the
        // tray blinks instead of a window coming up.
        QVERIFY(!frame->isVisible());
        QCOMPARE(frame->userData().card.nick_name, std::string("Alice"));
        QCOMPARE(frame->shownMessageCount(), 1);

        // After login a message from the XMPP thread crosses to the GUI thread.
        QThread *xmpp = QThread::create([mm] {
            mm->setMessageStazan(received(QStringLiteral("alice"), "later"), -1);
        });
        xmpp->start();
        // Waiting for the thread does not run the GUI thread's event loop. The message handed over
        // to this thread can therefore be shown only while QTRY_COMPARE below processes events.
        QVERIFY(xmpp->wait(10000));
        delete xmpp;
        QTRY_COMPARE(frame->shownMessageCount(), 2);
        QCOMPARE(frame->lastMessage().msgbody, std::string("later"));
        QCOMPARE(ui->unreadList(), (QStringList { "alice", "alice" }));

        // The UI manager lives on, so closing has to empty its unread list and take away its
        // pointer to the window.
        m_frame->close();
        QTRY_VERIFY(!m_frame);
        QVERIFY(ui->unreadList().isEmpty());
        QVERIFY(!ui->friendsFrame());
    }

    void formNamesSizesAndTips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QString>("toolTip");
        // An invalid size, by which the test function knows to leave out both size checks for that
        // row.
        const QSize any(-1, -1);
        QTest::newRow("window") << "zkFriendsFrame" << "zkFriendsFrame" << QSize(280, 620) << QSize(280, 620) << "";
        // 16777215 is Qt's own default maximum for a widget, so such a row says that this
        // direction has no upper limit. Where minimum and maximum are equal, as in the help row,
        // the size is fixed.
        QTest::newRow("title bar") << "widget_2" << "QWidget" << QSize(0, 26) << QSize(16777215, 26) << "";
        QTest::newRow("help") << "help" << "QToolButton" << QSize(27, 22) << QSize(27, 22) << "帮助";
        QTest::newRow("minimize") << "minimize" << "QToolButton" << QSize(27, 22) << QSize(27, 22) << "最小化";
        QTest::newRow("close") << "close" << "QToolButton" << QSize(35, 22) << QSize(35, 22) << "关闭";
        QTest::newRow("own info") << "widget" << "QWidget" << QSize(0, 71) << QSize(280, 71) << "";
        QTest::newRow("own photo") << "lbPhoto" << "QLabel" << QSize(60, 60) << QSize(60, 60) << "";
        QTest::newRow("nick") << "nickWidget" << "zkNickWidget" << QSize(0, 30) << QSize(16777215, 30) << "";
        QTest::newRow("mood") << "leMood" << "QLineEdit" << QSize(190, 22) << QSize(190, 22) << "";
        QTest::newRow("search bar") << "widget_7" << "QWidget" << QSize(0, 27) << QSize(16777215, 27) << "";
        QTest::newRow("find") << "leFind" << "QLineEdit" << QSize(254, 27) << QSize(254, 27) << "";
        QTest::newRow("search") << "pbSearch" << "QPushButton" << QSize(18, 18) << QSize(18, 18) << "";
        QTest::newRow("separator") << "line_3" << "QFrame" << QSize(0, 1) << QSize(16777215, 1) << "";
        QTest::newRow("page buttons") << "widgetSwitch" << "QWidget" << QSize(278, 32) << QSize(278, 32) << "";
        QTest::newRow("games page") << "pbGame" << "QPushButton" << QSize(92, 32) << QSize(92, 32) << "";
        QTest::newRow("friends page") << "pbFriends" << "QPushButton" << QSize(92, 32) << QSize(92, 32) << "";
        QTest::newRow("recent page") << "pbHistory" << "QPushButton" << QSize(92, 32) << QSize(92, 32) << "";
        QTest::newRow("main column") << "widget_3" << "QWidget" << QSize(0, 0) << QSize(1666666, 1666666) << "";
        QTest::newRow("bottom bar") << "widget_6" << "QWidget" << QSize(0, 40) << QSize(280, 40) << "";
        QTest::newRow("menu") << "lbMenu" << "QLabel" << QSize(30, 30) << QSize(30, 30) << "";
        QTest::newRow("add") << "pbAdd" << "QPushButton" << QSize(18, 18) << QSize(18, 18) << "添加好友";
        QTest::newRow("messages") << "pbMsgs" << "QPushButton" << QSize(18, 18) << QSize(18, 18) << "通知盒子";
        QTest::newRow("wallet") << "pbMoney" << "QPushButton" << QSize(18, 18) << QSize(18, 18) << "电子钱包";
        QTest::newRow("forum") << "pbBbs" << "QPushButton" << QSize(18, 18) << QSize(18, 18) << "Fernhold";
        QTest::newRow("office") << "pbOA" << "QPushButton" << QSize(18, 18) << QSize(18, 18) << "Brayworks";
        QTest::newRow("games") << "lwGame" << "QListWidget" << any << any << "";
        QTest::newRow("friends") << "twFriends" << "QTreeWidget" << any << any << "";
        QTest::newRow("recent") << "lwNear" << "QTreeWidget" << any << any << "";
        QTest::newRow("results") << "twSearch" << "QTreeWidget" << any << any << "";
    }

    void formNamesSizesAndTips()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        QFETCH(QString, toolTip);
        m_frame = new zkFriendsFrame();
        // findChild() looks only below the window and never returns the window itself, so the row
        // for the window is served directly.
        QWidget *w = name == QLatin1String("zkFriendsFrame") ? m_frame.data() : m_frame->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
        if (minimum.isValid()) {
            QCOMPARE(w->minimumSize(), minimum);
            QCOMPARE(w->maximumSize(), maximum);
        }
        QCOMPARE(w->toolTip(), toolTip);
        m_frame->close();
        QTRY_VERIFY(!m_frame);
    }

    void formStartsOnRecentPageWithItsTexts()
    {
        m_frame = new zkFriendsFrame();
        // Page 2 is the recent page, which is shown until the user picks another.
        QCOMPARE(m_frame->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex(), 2);
        // The hint is real text in the line, leading spaces included, and no placeholder; text()
        // would be empty otherwise.
        QCOMPARE(m_frame->findChild<QLineEdit *>(QStringLiteral("leFind"))->text(), QStringLiteral("  搜索:联系人,游戏"));
        QCOMPARE(m_frame->findChild<QLineEdit *>(QStringLiteral("leMood"))->maxLength(), 35);
        QCOMPARE(m_frame->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Lorvanet游戏中心"));
        QCOMPARE(m_frame->size(), QSize(280, 620));
        auto *friends = m_frame->findChild<QTreeWidget *>(QStringLiteral("twFriends"));
        QVERIFY(friends->isHeaderHidden());
        QCOMPARE(friends->indentation(), 0);
        // Neither the view's expanding nor its double click may open a group, so the state of the
        // groups is left to the window's own code.
        QVERIFY(!friends->itemsExpandable());
        QVERIFY(!friends->expandsOnDoubleClick());
        QCOMPARE(friends->selectionMode(), QAbstractItemView::NoSelection);
        // The window has not been shown, so isVisible() would be false for every child.
        // isVisibleTo() tells whether the button would appear along with the window.
        QVERIFY(!m_frame->findChild<QPushButton *>(QStringLiteral("pbOA"))->isVisibleTo(m_frame));
        QVERIFY(!m_frame->hasGames());
        m_frame->close();
        QTRY_VERIFY(!m_frame);
    }

    void mainMenuOpensAboveItsButton()
    {
        m_frame = new zkFriendsFrame();
        m_frame->move(40, 60);
        m_frame->show();
        // Returns with the menu still open, which is why the test can go on to examine it as the
        // active popup.
        m_frame->popupMainMenu();
        QWidget *menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        auto *button = m_frame->findChild<QLabel *>(QStringLiteral("lbMenu"));
        const QPoint buttonTop = button->mapToGlobal(QPoint(0, 0));
        // The menu's height and the gap are taken off the button's top, so the menu ends
        // MainMenuGap pixels above the button, with the left edges aligned.
        QCOMPARE(menu->geometry().topLeft(),
                 buttonTop - QPoint(0, menu->sizeHint().height() + zkFriendsFrame::MainMenuGap));
        menu->close();
        m_frame->close();
        QTRY_VERIFY(!m_frame);
    }

    void moodLineStoresOnlyWhatTheUserTyped()
    {
        // Without a pause the set-up is done inside initAfterLogin(), so the line can be read
        // straight after it. The setting is static and stays in force for the tests that follow.
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        zkFriendsDatas *store = zkFriendsDatas::datasInstance();
        zkVCard self;
        self.username = "me";
        self.nick_name = "我";
        // Wider than the line: shown shortened with "...".
        const std::string full = "一二三四五六七八九十一二三四五六七八九十";
        self.signature = full;
        store->setSelfcard(self);
        // As the server gave it at login.
        store->setSelfCardKnown(true);
        m_frame = new zkFriendsFrame();
        m_frame->initAfterLogin(QStringLiteral("me"), QStringLiteral("secret"));
        auto *mood = m_frame->findChild<QLineEdit *>(QStringLiteral("leMood"));
        // Expects the same shortening to MoodWidth that the line applies. The check for the dots
        // makes sure that the text really was too wide, as the rest of the test depends on it.
        QCOMPARE(mood->text(), kw::getSomeChar(QString::fromStdString(full), ZKOwnStrip::MoodWidth));
        QVERIFY(mood->text().endsWith(QStringLiteral("...")));

        // Into the line and out again, and Return: the card stored as it
        // stands, the full text kept.
        m_frame->show();
        // Focus events reach only a widget in the active window. Without this, setFocus() would
        // not make the line switch to the full text.
        QApplication::setActiveWindow(m_frame);
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
        mood->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(mood->text(), QString::fromStdString(full));
        // Ends the edit without a key having been typed. If the shortened text were stored here,
        // the user would lose the rest of the signature just by passing through the line.
        m_frame->on_leMood_editingFinished();
        QCOMPARE(store->getSelfCard().signature, full);
        QVERIFY(mood->text().endsWith(QStringLiteral("...")));

        // Typed: stored once, as typed.
        mood->setFocus();
        QCoreApplication::processEvents();
        // The exclamation mark has to land at the end, so taking the focus must leave the cursor
        // behind the last character.
        QTest::keyClicks(mood, QStringLiteral("!"));
        QTest::keyClick(mood, Qt::Key_Return);
        QCOMPARE(store->getSelfCard().signature, full + "!");
        // The card is changed behind the line's back. Ending an edit once more with nothing typed
        // must not write the old text over it: what was typed counts for one store only.
        self.signature = "changed elsewhere";
        store->setSelfcard(self);
        m_frame->on_leMood_editingFinished();
        QCOMPARE(store->getSelfCard().signature, std::string("changed elsewhere"));
        m_frame->close();
        QTRY_VERIFY(!m_frame);
    }

    // A signature longer than the line's own limit (the settings window
    // allows 70) is kept whole: taking the focus shows all of it, and only a
    // real change is stored, never a text the limit cut.
    void moodLineKeepsTheWholeSignature_data()
    {
        // Each row gives the length of the signature at the start, the keys pressed, and the
        // length expected in the store. The last column tells which text must begin with the
        // other: the stored one is a prefix of the original when nothing new was added, and an
        // extension of it otherwise.
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("keys"); // "<" is Backspace, "@" the signature's last character
        QTest::addColumn<int>("storedLength");
        QTest::addColumn<bool>("storedIsPrefix");
        QTest::newRow("50, focus and Return") << 50 << "" << 50 << true;
        // One Backspace leaves 49 characters and the same character typed again makes 50, so the
        // stored text must equal the original.
        QTest::newRow("50, a character taken back and typed again") << 50 << "<@" << 50 << true;
        QTest::newRow("50, one Backspace") << 50 << "<" << 49 << true;
        QTest::newRow("50, typing past it refused") << 50 << "!!" << 50 << true;
        QTest::newRow("70, one Backspace") << 70 << "<" << 69 << true;
        // The form test finds the line's limit to be 35, so of the ten letters only the first five
        // fit behind the 30 characters.
        QTest::newRow("30, typing up to the line's limit") << 30 << "abcdefghij" << ZKOwnStrip::MoodMaxLength
                                                           << false;
    }

    void moodLineKeepsTheWholeSignature()
    {
        QFETCH(int, length);
        QFETCH(QString, keys);
        QFETCH(int, storedLength);
        QFETCH(bool, storedIsPrefix);
        zkFriendsFrame::setSelfInfoPauseForTesting(0);
        zkFriendsDatas *store = zkFriendsDatas::datasInstance();
        QString full;
        // Adds four characters a round and cuts the excess: 13 rounds make 52, cut to 50.
        // Character 50 is then a plain b, which keyClicks() can type for "@".
        while (full.size() < length)
            full += QStringLiteral("ab签名");
        full.truncate(length);
        zkVCard self;
        self.username = "me";
        self.signature = full.toStdString();
        store->setSelfcard(self);
        store->setSelfCardKnown(true);
        m_frame = new zkFriendsFrame();
        m_frame->initAfterLogin(QStringLiteral("me"), QStringLiteral("secret"));
        auto *mood = m_frame->findChild<QLineEdit *>(QStringLiteral("leMood"));
        m_frame->show();
        QApplication::setActiveWindow(m_frame);
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
        mood->setFocus();
        QCoreApplication::processEvents();
        // Holds for 50 and 70 characters too, so taking the focus has to lift the line's usual
        // limit instead of cutting the text.
        QCOMPARE(mood->text(), full);
        for (const QChar key : keys) {
            if (key == QLatin1Char('<'))
                QTest::keyClick(mood, Qt::Key_Backspace);
            else if (key == QLatin1Char('@'))
                QTest::keyClicks(mood, full.right(1));
            else
                QTest::keyClicks(mood, QString(key));
        }
        QTest::keyClick(mood, Qt::Key_Return);

        const QString stored = QString::fromStdString(store->getSelfCard().signature);
        // Checked together with the prefix below: the length alone would also accept a text of the
        // right size with other characters in it.
        QCOMPARE(stored.size(), storedLength);
        if (storedIsPrefix)
            QVERIFY(full.startsWith(stored));
        else
            QVERIFY(stored.startsWith(full));
        // Back to the shortened form, and the full one again at the next focus.
        QVERIFY(mood->text().size() < stored.size() || stored.size() <= ZKOwnStrip::MoodMaxLength);
        // The focus is given up first, because setFocus() on a widget that already has it sends no
        // event and the text would not change.
        mood->clearFocus();
        mood->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(mood->text(), stored);
        m_frame->close();
        QTRY_VERIFY(!m_frame);
    }

    // A finished head-photo download (the large or the small picture of an
    // avatar) reaches the open chat window and the recent page, for a friend
    // and for a stranger; a card that came refreshes the recent row.
    void headPhotoReachesChatAndRecentPage_data()
    {
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("smallFirst");
        QTest::newRow("friend, large photo") << true << false;
        QTest::newRow("friend, small photo") << true << true;
        QTest::newRow("stranger, large photo") << false << false;
        QTest::newRow("stranger, small photo") << false << true;
    }

    void headPhotoReachesChatAndRecentPage()
    {
        QFETCH(bool, isFriend);
        QFETCH(bool, smallFirst);
        // Each row gets a peer of its own, pic1 to pic4. The message manager and the saved photo
        // files outlive a row, and a used name would no longer start with the default photo.
        static int round = 0;
        ++round;
        zkFriendsDatas *datas = zkFriendsDatas::datasInstance();
        zkVCard self;
        self.username = "me";
        datas->setSelfcard(self);
        const QString peer = QStringLiteral("pic%1").arg(round);
        const QString avatar = QStringLiteral("http://127.0.0.1:9/avatar/%1_60.png").arg(peer);
        UserData user = friendRecord(peer, QStringLiteral("相片") + QString::number(round));
        user.card.avatar = avatar.toStdString();
        // Friends and strangers are kept through different calls of the store, and the photo has
        // to be found for both kinds.
        if (isFriend) {
            datas->insertOneUser(user);
        } else {
            user.groups = QStringList{QStringLiteral("stranger")};
            datas->insertStrangerUser(user);
        }
        m_frame = new zkFriendsFrame();
        m_frame->initAfterLogin(QStringLiteral("me"), QStringLiteral("secret"));
        ZKMessageManager *mm = ZKMessageManager::mmInstance();
        ZKMessage hello = received(peer, "hello");
        hello.nick = user.card.nick_name;
        // This one message creates the chat window and the row on the recent page, the two places
        // that the photo must reach.
        mm->setMessageStazan(hello, -1);
        QTRY_VERIFY(chat(peer));
        // Its form is built now, as when the player opened it, so the photo
        // below is a refresh of a window already showing.
        chat(peer)->formForTesting();
        auto *recent = m_frame->findChild<QTreeWidget *>(QStringLiteral("lwNear"));
        // Looks the row up anew on each call and keeps no pointer, so it stays right if a refresh
        // replaces the row's widget. Null means that the peer has no row yet.
        auto recentEntry = [recent, peer]() -> zkFriendItemWidget * {
            for (int i = 0; i < recent->topLevelItemCount(); ++i) {
                auto *e = qobject_cast<zkFriendItemWidget *>(recent->itemWidget(recent->topLevelItem(i), 0));
                if (e && QString::fromStdString(e->userData().name) == peer)
                    return e;
            }
            return nullptr;
        };
        QTRY_VERIFY(recentEntry());
        const QString defaultSmall = QStringLiteral(":/img/headphoto/1_22.png");
        // No picture has been saved yet, so the row shows the default one. This proves that the
        // change seen later comes from the report.
        QCOMPARE(recentEntry()->headItem()->photoPath(), defaultSmall);

        // The downloader saves both pictures; each report refreshes what shows it.
        const QString largeFile = kw::localHeadPhotoVariant(avatar, 60);
        const QString smallFile = kw::localHeadPhotoVariant(avatar, 22);
        QImage large(60, 60, QImage::Format_RGB32);
        large.fill(Qt::darkGreen);
        QVERIFY(large.save(largeFile, "PNG"));
        QImage small(22, 22, QImage::Format_RGB32);
        small.fill(Qt::magenta);
        QVERIFY(small.save(smallFile, "PNG"));
        const QString smallAddress = zkFriendsDatas::smallAvatar(avatar);
        QCOMPARE(smallAddress, QStringLiteral("http://127.0.0.1:9/avatar/%1_22.png").arg(peer));
        // Reports one address only, for example pic2_22.png in the second row. Both files exist by
        // now, and either report has to refresh both places.
        m_frame->updateImgFromDownload(smallFirst ? smallAddress : avatar);

        // The recent row takes the small file and the chat window the large one, whichever of the
        // two was reported.
        QCOMPARE(recentEntry()->headItem()->photoPath(), smallFile);
        const QImage shown = chat(peer)->findChild<QLabel *>(QStringLiteral("lbPhoto"))->pixmap().toImage();
        // PNG keeps the pixels exactly, but the pixmap may use another format, so the image is
        // converted before it is compared.
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), large);

        // A card that came: the recent row shows it at once.
        zkVCard card = user.card;
        card.nick_name = "新名字";
        // The card is stored first and then announced: the refresh is given just the name and has
        // to find the new nick in the store.
        datas->fileCard(peer, card);
        ZKUIManager::instance()->updateHeadImg(peer.toStdString());
        QCOMPARE(recentEntry()->findChild<QLabel *>(QStringLiteral("lbName"))->text(), QStringLiteral("新名字"));

        m_frame->close();
        QTRY_VERIFY(!m_frame);
        // Takes the peer out of the shared store, so later tests do not find it there.
        datas->removeUser(peer);
    }

    void answeredFriendJoinsTheRoster_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expectedUsername");
        QTest::addColumn<QString>("expectedNick");
        QTest::addColumn<QStringList>("expectedGroups");
        QTest::newRow("already a friend: unchanged") << "alice" << "alice" << "Alice" << QStringList { "friends" };
        // A stranger keeps the card and the group already on record and is not filed anew as an
        // unknown person.
        QTest::newRow("known stranger: its card") << "carol" << "carol" << "Carol" << QStringList { "strangers-group" };
        // In the name, kwzaldia stands in the place of @. The record keeps the escaped form as its
        // key while the card's username gets the @ back; with no card known the nick stays empty,
        // and the default group is used.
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
        // Put in for every row and removed at its end, so carol is a stranger again whenever her
        // row begins.
        store->insertStrangerUser(carol);

        m_frame = new zkFriendsFrame();
        m_frame->slotAddFriendItem(user);
        const UserData added = store->getUserData(user);
        // Looking up a user who was not added would give an empty name, so this comparison also
        // proves that the record exists.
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
    // The settings and find-friend windows are built when first asked for;
    // once the friends window closes none is made again.
    void ownWindowsAreBuiltWhenFirstAskedFor()
    {
        // Counts the application's top-level windows of a class, hidden ones included. The
        // window's own pointers would not show a second copy that had been left behind.
        const auto count = [](const char *className) {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                n += w->inherits(className) ? 1 : 0;
            return n;
        };
        // The count covers the whole program, so it starts from zero only if the earlier tests
        // have freed their windows.
        QCOMPARE(count("ZKSettingFrame"), 0);
        QCOMPARE(count("zkFindFriendWidget"), 0);
        m_frame = new zkFriendsFrame();
        QCOMPARE(count("ZKSettingFrame"), 0);
        QCOMPARE(count("zkFindFriendWidget"), 0);
        QPointer<ZKSettingFrame> settings = m_frame->settingFrame();
        QVERIFY(settings);
        QCOMPARE(m_frame->settingFrame(), settings.data());
        QCOMPARE(count("ZKSettingFrame"), 1);
        QVERIFY(m_frame->findFriendWidget());
        QCOMPARE(count("zkFindFriendWidget"), 1);
        m_frame->close();
        // Checked without waiting: the settings window must be gone when close() returns, while
        // the friends window is deleted later, from the event loop.
        QVERIFY(!settings);
        QTRY_VERIFY(!m_frame);
        QTRY_COMPARE(count("ZKSettingFrame") + count("zkFindFriendWidget"), 0);
    }

    void findWindowIsFreedOnce_data()
    {
        // The two orders of closing differ in who frees the find window: by itself in the first
        // row, along with the friends window in the second.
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
            // A find window that was closed is not replaced: the method gives null from then on,
            // so callers have to test its result.
            QVERIFY(!m_frame->findFriendWidget());
        }
        m_frame->close();
        QTRY_VERIFY(!m_frame);
        // In the first row the pointer is null already. In the second the window was still open,
        // and closing the friends window must take it along.
        QTRY_VERIFY(!find);
    }
};

// Supplies a main() with a QApplication, which the widgets need, and runs the private slots in the
// order they are declared.
QTEST_MAIN(TestZKFriendsFrame)
#include "tst_zkfriendsframe.moc"
