/*
 * Follows unread messages from the UI manager into the tray icon and out again through clicks,
 * blink ticks and the hover box. Before every test or data row init() builds a new peer directory
 * and friends window, and cleanup() closes them, so each row prepares its own state. Messages
 * mostly enter through arrive(); the timer slots are then called by hand, so nothing here waits
 * for a timer. Two records are checked against each other: the tray's UnreadStore, with one key
 * per sender, and the UI manager's unread list, with one entry per message. The tests of the
 * store's own rules use a local UnreadStore instead.
 */
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

#include "fakepeerdirectory.h"
#include "kwglobal.h"
#include "kwwidgethelpers.h"
#include "lvtestenv.h"
#include "routedmessage.h"
#include "unreadstore.h"
#include "zkchatframe.h"
#include "zkfriendsframe.h"
#include "zkmessagemanager.h"
#include "zkmsgboxwidget.h"
#include "zktrayicon.h"
#include "zkuimanager.h"

namespace {

// The types are passed as plain numbers: 1 is chat, 2 a friend request, 3 the answer to one. The
// data rows also use 0 and -1, which the store files like chat.
ZKMessage message(int type, const QString &from, const std::string &body = "hi")
{
    return routedMessage(type, from, body);
}

// These paths serve twice: as the text shownPicture() must return, and as the resource
// showsPicture() decodes to compare pixels.
const QString Online = QStringLiteral(":/img/zkicon/icon-online.ico");
const QString Game = QStringLiteral(":/img/zkicon/icon-game.ico");
const QString Leave = QStringLiteral(":/img/zkicon/icon-leave.ico");
const QString Busy = QStringLiteral(":/img/zkicon/icon-busy.ico");
const QString Stealth = QStringLiteral(":/img/zkicon/icon-stealth.ico");
const QString Request = QStringLiteral(":/img/msgbox/addInfo.png");

// Whether `icon` gives, at the size of the resource `picture`, exactly the
// pixels of that picture, and not a blank.
bool showsPicture(const QIcon &icon, const QString &picture)
{
    QImageReader reader(picture);
    // Both sides are brought to ARGB32 because the comparison below must see pixel values, not a
    // difference in storage format.
    const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32);
    if (expected.isNull() || icon.isNull())
        return false;
    // Asking for the picture's own size avoids scaling, which would change pixels. An icon that
    // can only give another size fails the comparison, since images of different sizes are
    // unequal.
    const QImage shown = icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32);
    if (shown != expected)
        return false;
    // Two fully transparent images would compare equal, so more than an eighth of the pixels must
    // also be mostly opaque. For a 32 x 32 picture that is 1024 / 8 = 128, so at least 129 pixels.
    int opaque = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            opaque += qAlpha(shown.pixel(x, y)) > 128;
    }
    return opaque > shown.width() * shown.height() / 8;
}

} // namespace

// The tray icon after login: its unread store, blinking, presence pictures,
// clicks, and the answers to the account's own friend requests. No tray host
// runs here; the icon is driven through its slots as the host would.
class TestZKTrayIcon : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it is constructed before the other members and destroyed after them.
    LvTestEnv m_env;
    FakePeerDirectory *m_peers = nullptr;
    // A QPointer turns null by itself if the window is deleted elsewhere during a test.
    QPointer<zkFriendsFrame> m_frame;

    ZKTrayIcon *tray() { return ZKUIManager::instance()->trayIcon(); }
    // A message released by the message manager, routed as in the program.
    void arrive(const ZKMessage &m) { ZKUIManager::instance()->slotForwardMessage(m); }
    // Null when the peer has no chat window. Tests that use the result without a check rely on an
    // earlier message having created the window, even if it is still hidden.
    ZKChatFrame *chat(const QString &peer)
    {
        return qobject_cast<ZKChatFrame *>(ZKMessageManager::mmInstance()->getChatFrame(peer));
    }

private slots:
    void initTestCase()
    {
        // Set once for the whole run: the empty function stands in for the alert on a window.
        ZKUIManager::setAlertForTesting([](QWidget *) {});
    }

    void init()
    {
        m_peers = new FakePeerDirectory();
        // The second argument picks the head photo: "3" leads to 3_22.png and bob's "5" to
        // 5_22.png in the blink tests.
        m_peers->addFriend(QStringLiteral("alice"), QStringLiteral("3"), QStringLiteral("Alice"));
        m_peers->addFriend(QStringLiteral("bob"), QStringLiteral("5"));
        m_frame = new zkFriendsFrame();
        // This is the presence the tray falls back to, which is why tests that set no status of
        // their own expect the Online picture.
        m_frame->setSelfStatus(QStringLiteral("status_online.png"));
    }

    void cleanup() { closeFriendsWindow(m_frame, m_peers); }

    void unreadStoreKeepsFirstArrivalOrder_data()
    {
        QTest::addColumn<QStringList>("arrivals");   // "type:sender"
        QTest::addColumn<QStringList>("senders");
        // The body of each arrival is its index in the list, so newestBody names the arrival that
        // latest() must return. That is the newest message of the last key, not the last arrival:
        // for 1:a, 1:b, 1:a the keys are a, b and the answer is "1", b's message, although a's "2"
        // came later.
        QTest::addColumn<int>("newestKeyCount");
        QTest::addColumn<QString>("newestBody");
        QTest::newRow("one sender") << QStringList { "1:a" } << QStringList { "a" } << 1 << "0";
        QTest::newRow("repeated sender keeps its place") << QStringList { "1:a", "1:b", "1:a" }
                                                         << QStringList { "a", "b" } << 1 << "1";
        QTest::newRow("requests and answers share one key") << QStringList { "2:x", "1:a", "3:y" }
                                                            << QStringList { "addinfo", "a" } << 1 << "1";
        // Arrivals 0 and 1 go to a, 2 to b, and 3 and 4 share "addinfo". The last key therefore
        // holds two messages, the newest with body "4".
        QTest::newRow("sent and unset count as chat") << QStringList { "0:a", "-1:a", "1:b", "2:c", "2:d" }
                                                      << QStringList { "a", "b", "addinfo" } << 2 << "4";
    }

    void unreadStoreKeepsFirstArrivalOrder()
    {
        QFETCH(QStringList, arrivals);
        QFETCH(QStringList, senders);
        QFETCH(int, newestKeyCount);
        QFETCH(QString, newestBody);
        UnreadStore store;
        int n = 0;
        // Splits "type:sender" at the colon; a type such as "-1" keeps its sign.
        for (const QString &a : arrivals)
            store.add(message(a.section(QLatin1Char(':'), 0, 0).toInt(), a.section(QLatin1Char(':'), 1),
                              std::to_string(n++)));
        QCOMPARE(store.senders, senders);
        for (const QString &key : senders)
            QVERIFY(store.contains(key.toStdString()));

        ZKMessage newest;
        QVERIFY(store.latest(newest));
        QCOMPARE(QString::fromStdString(newest.msgbody), newestBody);
        QList<ZKMessage> out;
        QVERIFY(store.messagesAt(out, 0));
        QCOMPARE(store.senders, senders); // copying takes nothing
        // Valid indexes end at size - 1; the first one past the end is refused.
        QVERIFY(!store.messagesAt(out, senders.size()));
        // Index -1 means the last key and, unlike index 0 above, takes its messages out of the
        // store. The checks below expect that key gone and the others in their old order.
        QVERIFY(store.messagesAt(out, -1));
        QCOMPARE(out.size(), newestKeyCount);
        QCOMPARE(out.first().msgbody, newest.msgbody);
        QCOMPARE(store.senders, senders.mid(0, senders.size() - 1));
        QVERIFY(!store.contains(senders.last().toStdString()));
    }

    void messagesOfOneKeyComeNewestFirst()
    {
        UnreadStore store;
        store.add(message(1, QStringLiteral("a"), "first"));
        store.add(message(1, QStringLiteral("b"), "other"));
        store.add(message(1, QStringLiteral("a"), "second"));
        QList<ZKMessage> out;
        // The last argument decides whether the messages are also removed: false leaves them for
        // the later calls.
        QVERIFY(store.messagesOf(out, QStringLiteral("a"), false));
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(0).msgbody, std::string("second"));
        QCOMPARE(out.at(1).msgbody, std::string("first"));
        // Keys are case-sensitive. A miss also clears `out`, so results of the previous call
        // cannot be taken for new ones.
        QVERIFY(!store.messagesOf(out, QStringLiteral("A"), true));
        QVERIFY(out.isEmpty());
        QCOMPARE(store.take("b").size(), 1);
        // Taking a key that is no longer there gives an empty list rather than an error.
        QVERIFY(store.take("b").isEmpty());
        QVERIFY(store.messagesOf(out, QStringLiteral("a"), true));
        QVERIFY(store.isEmpty());
        // `out` still holds the two messages taken above, so first() has an element to refer to.
        // On an empty store latest() returns false.
        QVERIFY(!store.latest(out.first()));
    }

    void unreadPicturesAreKeptByNameOnly()
    {
        UnreadStore store;
        ZKMessage photo = message(1, QStringLiteral("a"), "photo");
        // Each pair is a name and its content. One content is 64 KiB and the other four
        // characters, so the store must drop both whatever their size, while names and their order
        // stay.
        photo.filenames = {{"{a-1}.jpg", std::string(64 * 1024, 'A')}, {"{a-2}.png", "QUJD"}};
        store.add(photo);
        const QList<ZKMessage> out = store.take("a");
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().filenames.size(), 2);
        QCOMPARE(out.first().filenames.at(0).first, std::string("{a-1}.jpg"));
        QCOMPARE(out.first().filenames.at(1).first, std::string("{a-2}.png"));
        QVERIFY(out.first().filenames.at(0).second.empty());
        QVERIFY(out.first().filenames.at(1).second.empty());
    }

    void doubleClickOpensTheNewestSenderFirst()
    {
        arrive(message(1, QStringLiteral("alice"), "a1"));
        arrive(message(1, QStringLiteral("bob"), "b1"));
        arrive(message(1, QStringLiteral("alice"), "a2"));
        QCOMPARE(tray()->unreadStore().senders, (QStringList { "alice", "bob" }));

        // Keys keep the place of their first arrival, so bob is last and opens first, although
        // alice wrote again after him.
        tray()->trayiconDoubleClicked();
        QVERIFY(chat(QStringLiteral("bob"))->isVisible());
        QVERIFY(!chat(QStringLiteral("alice"))->isVisible());
        // One entry per message: alice's two messages are listed twice here, while the store has
        // her key once.
        QCOMPARE(ZKUIManager::instance()->unreadList(), (QStringList { "alice", "alice" }));

        tray()->trayiconDoubleClicked();
        ZKChatFrame *a = chat(QStringLiteral("alice"));
        QVERIFY(a->isVisible());
        QCOMPARE(a->shownMessageCount(), 2);
        // This name comes from the peer directory's entry, since the messages here set no nick.
        QCOMPARE(a->userData().card.nick_name, std::string("Alice"));
        QVERIFY(tray()->unreadStore().isEmpty());
        QVERIFY(ZKUIManager::instance()->unreadList().isEmpty());

        // Nothing left: the presence icon comes back.
        tray()->trayiconDoubleClicked();
        QCOMPARE(tray()->shownPicture(), Online);
    }

    void doubleClickOnASenderWithoutWindowOpensANewOne()
    {
        // The sender's window was closed after the message was listed.
        ZKMessage m = message(1, QStringLiteral("stranger"));
        // This sender is not in the directory, so the nick carried by the message is what the new
        // window has to show.
        m.nick = "Passer-by";
        arrive(m);
        // Deleting the window leaves the message in the tray's store, so the double click must
        // build a window from the stored message alone.
        delete chat(QStringLiteral("stranger"));
        QVERIFY(!chat(QStringLiteral("stranger")));

        tray()->trayiconDoubleClicked();
        ZKChatFrame *frame = chat(QStringLiteral("stranger"));
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->userData().name, std::string("stranger"));
        QCOMPARE(frame->userData().card.nick_name, std::string("Passer-by"));
        QVERIFY(frame->userData().groups.contains(QStringLiteral("stranger")));
    }

    void blinksWhileUnreadAndStopsWhenRead()
    {
        // Busy differs from the Online set by init(), so the last check proves that the current
        // status comes back, not a fixed default.
        tray()->setStatus(QStringLiteral("status_busy.png"));
        QVERIFY(!tray()->isBlinking());
        arrive(message(1, QStringLiteral("alice")));
        QVERIFY(tray()->isBlinking());

        QStringList phases;
        for (int i = 0; i < 4; ++i) {
            tray()->slotTimeout();
            phases << tray()->shownPicture();
        }
        const QString head = QStringLiteral(":/img/headphoto/3_22.png");
        // Odd ticks blank the icon and even ticks show the sender's picture, starting with the
        // blank.
        QCOMPARE(phases, (QStringList { "", head, "", head }));

        tray()->trayiconDoubleClicked();
        // One more tick runs before the check, so the blinking may end at the click or at this
        // tick.
        tray()->slotTimeout();
        QVERIFY(!tray()->isBlinking());
        QCOMPARE(tray()->shownPicture(), Busy);
    }

    void blinkingStopsWhenNoUnreadKeyIsLeftInTheStore()
    {
        arrive(message(1, QStringLiteral("alice")));
        QVERIFY(tray()->isBlinking());
        // Another path (the friend tree) took the key off the unread list.
        ZKUIManager::instance()->removeUnread(QStringLiteral("alice"), -1);
        // The store alone does not keep the icon blinking: once the key is off the UI manager's
        // unread list, the next tick ends it, though the message is still stored.
        tray()->slotTimeout();
        QVERIFY(!tray()->isBlinking());
        QVERIFY(tray()->unreadStore().contains("alice"));
    }

    void blinkCounterStartsOverPastItsLimit()
    {
        arrive(message(1, QStringLiteral("alice")));
        // One past the limit makes the next tick start over: it behaves like a first tick, blank
        // with the count at 1, and the second tick shows the picture again.
        tray()->setBlinkCountForTesting(ZKTrayIcon::BlinkCountLimit + 1);
        tray()->slotTimeout();
        QCOMPARE(tray()->shownPicture(), QString());
        QCOMPARE(tray()->blinkCount(), 1);
        tray()->slotTimeout();
        QCOMPARE(tray()->shownPicture(), QStringLiteral(":/img/headphoto/3_22.png"));
    }

    void blinkPictureFollowsTheSender_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("picture");
        QTest::newRow("friend: head photo") << 1 << "bob" << ":/img/headphoto/5_22.png";
        QTest::newRow("outside the roster: presence") << 1 << "nobody" << Game;
        QTest::newRow("friend request") << 2 << "bob" << Request;
        QTest::newRow("add-friend answer") << 3 << "nobody" << Request;
    }

    void blinkPictureFollowsTheSender()
    {
        QFETCH(int, type);
        QFETCH(QString, sender);
        QFETCH(QString, picture);
        // Game differs from init()'s Online, so the row for a sender outside the roster shows that
        // the current presence is used.
        tray()->setStatus(QStringLiteral("status_game.png"));
        ZKMessage m = message(type, sender);
        // Marked as read, an add-friend answer sets off no server calls, as the "already handled"
        // row further down shows. The flag does not keep the message from blinking.
        m.isread = true;
        arrive(m);
        // Two ticks are needed: the first is the blank phase, the second shows the picture.
        tray()->slotTimeout();
        tray()->slotTimeout();
        QCOMPARE(tray()->shownPicture(), picture);
    }

    void presencePictures_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("icon");
        QTest::newRow("picture name busy") << "status_busy.png" << Busy;
        QTest::newRow("picture name online") << "status_online.png" << Online;
        QTest::newRow("picture name leave") << "status_leave.png" << Leave;
        // The status is searched for known words rather than matched whole; with both "game" and
        // "busy" in it, busy is chosen.
        QTest::newRow("game and busy: busy wins") << "game then busy" << Busy;
        QTest::newRow("menu text stealth") << QString::fromUtf8("隐身") << Stealth;
        QTest::newRow("menu text online") << QString::fromUtf8("我在线上") << Online;
        QTest::newRow("menu text game") << QString::fromUtf8("游戏中") << Game;
        QTest::newRow("unknown keeps the icon") << "nothing known" << Leave;
    }

    void presencePictures()
    {
        QFETCH(QString, status);
        QFETCH(QString, icon);
        // Gives the icon a known starting picture, which the unknown status must leave in place.
        tray()->setStatus(QStringLiteral("status_leave.png"));
        tray()->setStatus(status);
        QCOMPARE(tray()->shownPicture(), icon);
        // The text is kept as given, even when it matches no picture.
        QCOMPARE(tray()->status(), status);
        // What the tray host is given is the picture itself, pixel for pixel.
        QVERIFY(showsPicture(tray()->icon(), icon));
        QVERIFY(showsPicture(tray()->blinkIcon(), icon));
    }

    // Every presence picture and the request picture reach the tray host as
    // pictures, whatever the pictures taken from outside may be.
    void ownPicturesAreShown_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("picture");
        QTest::newRow("online") << QString::fromUtf8("我在线上") << Online;
        QTest::newRow("game") << QString::fromUtf8("游戏中") << Game;
        QTest::newRow("leave") << QString::fromUtf8("离开") << Leave;
        QTest::newRow("busy") << QString::fromUtf8("忙碌") << Busy;
        QTest::newRow("stealth") << QString::fromUtf8("隐身") << Stealth;
        // The empty status marks the row that sends a friend request instead of setting a
        // presence.
        QTest::newRow("friend request") << QString() << Request;
    }
    void ownPicturesAreShown()
    {
        QFETCH(QString, status);
        QFETCH(QString, picture);
        if (status.isEmpty())
            arrive(message(ZKMessage::FriendRequest, QStringLiteral("carol")));
        else
            tray()->setStatus(status);
        // No blink tick has run, so a request must show its picture as soon as it arrives.
        QCOMPARE(tray()->shownPicture(), picture);
        QVERIFY(showsPicture(tray()->icon(), picture));
        // Each state has a picture of its own.
        for (const QString &other : {Online, Game, Leave, Busy, Stealth, Request}) {
            if (other != picture)
                QVERIFY2(!showsPicture(tray()->icon(), other), qPrintable(other));
        }
    }

    // A default picture of the resource file passed where a file from outside
    // may stand is read as ours, in any format Qt reads, brought to the box.
    void resourcePicturesNeverGoThroughTheOutsideReader_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("ico within its box") << Online << QSize(32, 32) << QSize(32, 32);
        QTest::newRow("ico scaled down") << Busy << QSize(16, 16) << QSize(16, 16);
        // The box is larger than the picture, and the expected size is the picture's own: a box
        // only limits, it never enlarges.
        QTest::newRow("png") << Request << QSize(400, 400) << QImageReader(Request).size();
    }
    void resourcePicturesNeverGoThroughTheOutsideReader()
    {
        QFETCH(QString, picture);
        QFETCH(QSize, box);
        QFETCH(QSize, shown);
        const QPixmap read = kw::outsidePicture(picture, box);
        QVERIFY(!read.isNull());
        QCOMPARE(read.size(), shown);
    }

    void answersToFriendRequests_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ownRequest");
        QTest::addColumn<bool>("alreadyRead");
        // The complete list of expected calls, in order; a missing, extra or swapped call fails
        // the row.
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<bool>("addedToTree");
        const QString mine = QString::fromUtf8("我的好友");
        QTest::newRow("yes to our request") << "yes" << true << false
            << QStringList { "fetchCard:zoe", "addGroups:zoe:" + mine, "subscribeAck:zoe:true" } << true;
        // Without a request of ours the card is still fetched, but nobody is added and no
        // acknowledgement is sent.
        QTest::newRow("yes without our request") << "yes" << false << false
            << QStringList { "fetchCard:zoe" } << false;
        QTest::newRow("no") << "no" << true << false
            << QStringList { "fetchCard:zoe", "subscribeAck:zoe:false" } << false;
        // Only the exact lower-case "yes" accepts; "YES" is acknowledged with false like a "no".
        QTest::newRow("anything else is a no") << "YES" << true << false
            << QStringList { "fetchCard:zoe", "subscribeAck:zoe:false" } << false;
        QTest::newRow("already handled") << "yes" << true << true << QStringList {} << false;
    }

    void answersToFriendRequests()
    {
        QFETCH(QString, answer);
        QFETCH(bool, ownRequest);
        QFETCH(bool, alreadyRead);
        QFETCH(QStringList, sent);
        QFETCH(bool, addedToTree);
        // Must be in place before the message arrives, because the answer is handled during
        // arrive().
        if (ownRequest)
            m_peers->ownRequests << QStringLiteral("zoe");
        ZKMessage m = message(ZKMessage::AddFriendInfo, QStringLiteral("zoe"));
        m.msgformat = answer.toStdString();
        m.isread = alreadyRead;
        arrive(m);

        // The log is narrowed to the three calls this test is about; filter() keeps their order.
        QStringList serverCalls = m_peers->log.filter(QRegularExpression(QStringLiteral("^(fetchCard|addGroups|subscribeAck)")));
        QCOMPARE(serverCalls, sent);
        QCOMPARE(m_peers->inserted.size(), addedToTree ? 1 : 0);
        if (addedToTree) {
            QCOMPARE(m_peers->inserted.first().name, std::string("zoe"));
            QCOMPARE(m_peers->inserted.first().groups, QStringList { QString::fromUtf8("我的好友") });
        }
        // Listed all the same, under the requests' key.
        QVERIFY(tray()->unreadStore().contains("addinfo"));
    }

    void broadcastNeverEntersTheStore()
    {
        // Handed straight to the tray's slot, not through arrive(), so it is the tray itself that
        // has to drop the broadcast.
        tray()->slotRecMessage(message(1, kw::BroadcastUser));
        QVERIFY(tray()->unreadStore().isEmpty());
        QVERIFY(!tray()->isBlinking());
    }

    void singleClickBringsTheFriendsWindowOnlyWithNothingUnread()
    {
        m_frame->hide();
        arrive(message(1, QStringLiteral("alice")));
        // With a message unread, a single click must leave the friends window hidden.
        tray()->slotActivateReason(QSystemTrayIcon::Trigger);
        QVERIFY(!m_frame->isVisible());
        tray()->slotActivateReason(QSystemTrayIcon::Context);
        // Reads the only message, so the same single click that did nothing before now brings the
        // window up.
        tray()->slotActivateReason(QSystemTrayIcon::DoubleClick);
        QVERIFY(tray()->unreadStore().isEmpty());
        QVERIFY(!m_frame->isVisible());
        tray()->slotActivateReason(QSystemTrayIcon::Trigger);
        QVERIFY(m_frame->isVisible());
    }

    void messageBoxFollowsThePointer()
    {
        ZKTrayIcon *t = tray();
        // The centre of this rectangle is (611, 711); the pointer positions (10, 10) and (5, 5)
        // lie well outside it.
        const QRect icon(600, 700, 24, 24);
        QPoint pointer(10, 10);
        t->setIconRectForTesting(icon);
        // Captured by reference, so each later assignment to `pointer` moves the cursor the tray
        // sees at its next check.
        t->setCursorSourceForTesting([&pointer] { return pointer; });

        pointer = icon.center();
        t->slotCursorPosTimeout();
        QVERIFY2(!t->msgbox()->isVisible(), "nothing unread: no box");

        arrive(message(1, QStringLiteral("alice")));
        t->slotCursorPosTimeout();
        QVERIFY(t->msgbox()->isVisible());
        // The tooltip is emptied while the box is open, so the two do not show together; it
        // returns once the box closes.
        QCOMPARE(t->toolTip(), QString());

        // The pointer has left the icon but is over the box, which must keep it open so that the
        // user can reach it.
        pointer = t->msgbox()->geometry().center();
        t->slotCursorPosTimeout();
        QVERIFY(t->msgbox()->isVisible());

        pointer = QPoint(5, 5);
        t->slotCursorPosTimeout();
        QVERIFY(!t->msgbox()->isVisible());
        QCOMPARE(t->toolTip(), QString::fromUtf8("Lorvanet游戏中心:me"));
        t->setCursorSourceForTesting(nullptr);
    }

    void withoutATrayHostTheBoxNeverOpensByHover()
    {
        ZKTrayIcon *t = tray();
        QVERIFY(t->iconRect().isEmpty());
        arrive(message(1, QStringLiteral("alice")));
        // (0, 0) is the corner of a default rectangle, so this pointer checks that an empty icon
        // area is not taken for a hit.
        t->setCursorSourceForTesting([] { return QPoint(0, 0); });
        t->slotCursorPosTimeout();
        QVERIFY(!t->msgbox()->isVisible());
        t->setCursorSourceForTesting(nullptr);
        // The double click still reaches the message.
        t->trayiconDoubleClicked();
        QVERIFY(chat(QStringLiteral("alice"))->isVisible());
    }
};

// Creates the application object before the test object, then runs the private slots in
// declaration order. The .moc file has to be included after it because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestZKTrayIcon)
#include "tst_zktrayicon.moc"
