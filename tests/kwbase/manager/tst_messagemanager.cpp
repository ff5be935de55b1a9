/*
 * Drives the one shared ZKMessageManager through arrival, login, showing, storing, receipts and
 * history. Results are checked from three sides: the signals it emits, the lists it holds in
 * memory, and the rows that sqlite() reads back from the user's store file. Before each test and
 * each data row, init() gives a reset manager, an empty friends table and an unused user name,
 * with the user not yet logged in. initTestCase() fixes the clock and records played sounds, so
 * times and sounds can be compared exactly. Where a test calls setLogined() matters, because
 * messages that arrive earlier are held until then.
 */
#include <algorithm>
#include <thread>

#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "lvpaths.h"
#include "lvsound.h"
#include "lvtestenv.h"
#include "storetesthelpers.h"
#include "userdata.h"
#include "zkfriendsdatas.h"
#include "zkmessagemanager.h"

using namespace storetest;

namespace {
// A chat window as the core sees it: an object whose "visible" property
// changes with a show or a hide event, and that closes. A chat window deletes
// itself on close and, from its close handling, takes itself out of the
// registry (here from a worker thread); a plain window only hides.
class ChatWindowStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible)

public:
    // The counter chooses the kind of window: with one, close() acts as a chat window and counts;
    // without one, it acts as a plain window. The counter is not owned and must outlive the
    // object, and peer must be the name the window is registered under, since close() removes that
    // name.
    ChatWindowStandIn(const QString &peer = QString(), int *closes = nullptr) : m_peer(peer), m_closes(closes) {}

    bool isVisible() const { return m_visible; }
    // The flag changes before the event goes out, so whoever reads the "visible" property while
    // handling the event gets the new value. sendEvent() delivers at once and does not take
    // ownership, which is why the event can live on the stack.
    void setVisible(bool on)
    {
        m_visible = on;
        QEvent event(on ? QEvent::Show : QEvent::Hide);
        QCoreApplication::sendEvent(this, &event);
    }

public slots:
    // Being a slot, it can be invoked by name through a plain QObject pointer. Both kinds hide
    // first; a plain window then returns and stays alive, so freeing it is left to someone else.
    bool close()
    {
        setVisible(false);
        if (!m_closes)
            return true;
        ++*m_closes;
        // The join makes close() wait until the worker has taken the name out of the registry. The
        // name is captured by value, so the worker never touches this object.
        std::thread([peer = m_peer] { ZKMessageManager::mmInstance()->romoveChatFrame(peer); }).join();
        // Deletion is left to the event loop, so the object still exists when close() returns to
        // its caller and goes only once events run.
        deleteLater();
        return true;
    }

private:
    QString m_peer;
    int *m_closes;
    bool m_visible = false;
};
} // namespace

class TestMessageManager : public QObject
{
    Q_OBJECT

    LvTestEnv m_env;
    // The sound files the manager plays, for the life of the test.
    QTemporaryDir m_sound;
    ZKMessageManager *mm = nullptr;
    // Paths handed to the sound player since the last init(), one entry per sound, so its size is
    // the number of sounds played.
    QStringList m_played;
    QString m_soundFolder;
    QString m_user;
    // Is not reset between tests, so the users are mgr1, mgr2 and so on, and no test or data row
    // opens the store file of another.
    int m_seq = 0;

    // Takes the first argument of emission i, counted from 0. The index must be below the spy's
    // count.
    static ZKMessage at(const QSignalSpy &spy, int i) { return spy.at(i).at(0).value<ZKMessage>(); }

    // The friend record gets this one group, and the manager's treatment of a sender depends on
    // it. Call it before the message arrives; init() empties the table again.
    void putInGroup(const QString &user, const QString &group)
    {
        UserData u;
        u.name = user.toStdString();
        u.groups = {group};
        zkFriendsDatas::datasInstance()->insertOneUser(u);
    }

    // Counts rows in the file, not messages in memory, so it shows what a later login would find.
    // Output that is not a number would also read as 0.
    int rowCount() { return sqlite(storeFile(m_user), QStringLiteral("select count(*) from message")).toInt(); }

private slots:
    void initTestCase()
    {
        mm = ZKMessageManager::mmInstance();
        // From here on a sound only leaves its path in m_played. The four bytes written to the
        // sound file below are enough, because this player does not decode them.
        lv::setSoundPlayerForTesting([this](const QString &f) { m_played.append(f); });
        QFile wav(m_sound.path() + QStringLiteral("/msg.wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write("RIFF");
        m_soundFolder = m_sound.path();
        ZKMessageManager::setSoundFolderForTesting(m_soundFolder);
        // The fixed time differs from the 2026/01/02 03:04:05 that the received messages carry, so
        // a test can tell whether a time came from the clock or from the message.
        ZKMessageManager::setClockForTesting([] { return QDateTime(QDate(2030, 6, 7), QTime(8, 9, 10)); });
    }

    // The load comes last, after memory, friends and sounds have been emptied, so that whatever a
    // test finds belongs to its own user. No login happens here: a test starts in the state where
    // messages are held back.
    void init()
    {
        resetManager();
        zkFriendsDatas::datasInstance()->clear();
        m_played.clear();
        m_user = QStringLiteral("mgr%1").arg(++m_seq);
        mm->loadMessageSqlite(m_user);
    }

    // The spies are created before the first message because a spy records only what is emitted
    // after it exists. Chat messages are passed with -1 as the second argument, the broadcast
    // notices of the next test with 0.
    void chatMessagesWaitForLoginInArrivalOrder()
    {
        QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
        QSignalSpy offline(mm, &ZKMessageManager::signalRecOfflineMsgboxMessage);
        QSignalSpy notice(mm, &ZKMessageManager::signalRecMsgboxMessage);
        for (const char *peer : {"ann", "bob", "ann"})
            mm->setMessageStazan(received(peer, m_user, QStringLiteral("from ") + peer), -1);
        QCOMPARE(chat.count(), 0);

        mm->setLogined();
        QCOMPARE(chat.count(), 3);
        QCOMPARE(at(chat, 0).msgfrom, std::string("ann"));
        QCOMPARE(at(chat, 1).msgfrom, std::string("bob"));
        QCOMPARE(at(chat, 2).msgfrom, std::string("ann"));
        QCOMPARE(at(chat, 0).msgtime, std::string("2026/01/02 03:04:05")); // the time it came with
        // The batch signal for notices comes once per login even when no notice waited; its list
        // is then empty.
        QCOMPARE(offline.count(), 1);
        QCOMPARE(offline.at(0).at(0).value<QList<ZKMessage>>().size(), 0);

        // Without a cancel in between, a second login releases the same ones again.
        mm->setLogined();
        QCOMPARE(chat.count(), 6);
        QCOMPARE(offline.count(), 2);

        // Cancelling drops the held messages, so the login after it releases nothing and the count
        // stays at 6. The stored rows are not touched.
        mm->setCanceled();
        mm->setLogined();
        QCOMPARE(chat.count(), 6);
        QCOMPARE(notice.count(), 0);
        // Six showings, but three arrivals: storing and the sound belong to the arrival, and a
        // release at login repeats neither.
        QCOMPARE(rowCount(), 3);
        QCOMPARE(m_played.size(), 3);
    }

    // Notices that arrive before the login come out together in one list through the offline
    // signal. After the login each goes out by itself through signalRecMsgboxMessage.
    void noticesWaitAsOneBatch()
    {
        QSignalSpy offline(mm, &ZKMessageManager::signalRecOfflineMsgboxMessage);
        QSignalSpy notice(mm, &ZKMessageManager::signalRecMsgboxMessage);
        mm->setMessageStazan(received("BROADCAST", m_user, "{\"title\":\"a\"}"), 0);
        mm->setMessageStazan(received("BROADCAST", m_user, "{\"title\":\"b\"}"), 0);
        mm->setLogined();
        QCOMPARE(offline.count(), 1);
        const auto batch = offline.at(0).at(0).value<QList<ZKMessage>>();
        QCOMPARE(batch.size(), 2);
        QCOMPARE(batch.at(1).msgbody, std::string("{\"title\":\"b\"}"));
        QCOMPARE(notice.count(), 0);

        mm->setMessageStazan(received("BROADCAST", m_user, "{\"title\":\"c\"}"), 0);
        QCOMPARE(notice.count(), 1);
        // All three are stored as read, the two that waited included, so a later load does not
        // take them for unread messages.
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select count(*) from message where isread=1")),
                 QStringLiteral("3"));
    }

    // This message comes after the login and is shown with the clock's time, whereas one that
    // waited for the login is shown with the time it came with. The copy in memory keeps its own
    // time in both cases.
    void loggedInMessagesAreStampedNowButKeptAsTheyCame()
    {
        mm->setLogined();
        QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
        mm->setMessageStazan(received("cid", m_user, "now"), -1);
        QCOMPARE(chat.count(), 1);
        QCOMPARE(at(chat, 0).msgtime, std::string("2030/06/07 08:09:10"));
        QList<ZKMessage> kept;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("cid"), kept));
        QCOMPARE(kept.at(0).msgtime, std::string("2026/01/02 03:04:05"));
        // The shown copy and the kept one differ in their time but share the id, which is what
        // links them.
        QCOMPARE(kept.at(0).id, at(chat, 0).id);
        // The store holds the time it was shown with.
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select msgtime from message")),
                 QStringLiteral("2030/06/07 08:09:10"));
    }

    void receivedMessagesGetNewIdsSentOnesKeepTheirs()
    {
        // Asking for an id uses it up, so the received message gets the next one and its own
        // 999999 is discarded. On a fresh store this call gives 1 and the message gets 2. The sent
        // message keeps 4242, because its receipt will name that id.
        const int before = mm->produceMessageId();
        ZKMessage in = received("dan", m_user, "in");
        in.id = 999999;
        mm->setMessageStazan(in, -1);
        ZKMessage out = sent(4242, m_user, QStringLiteral("dan"), QStringLiteral("out"));
        mm->setMessageStazan(out, -1);
        QList<ZKMessage> list;
        mm->getMessageOfUser(QStringLiteral("dan"), list);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).id, qint64(before + 1));
        QCOMPARE(list.at(1).id, qint64(4242));
        QCOMPARE(rowCount(), 2); // the sent one unconfirmed until its receipt
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select isread from message where id=4242")),
                 QStringLiteral("0"));
        // Only the received message makes a sound; the sent one does not.
        QCOMPARE(m_played.size(), 1);
        QCOMPARE(mm->getMessageById(4242).msgbody, std::string("out"));
        // An unknown id yields a message whose id is -1, so a caller must look at the id before
        // using the rest.
        QCOMPARE(mm->getMessageById(4243).id, qint64(-1));
    }

    // Without a folder of the test's own, the sound is the build's chime in
    // "sound" beside the program: where an installed client finds its copy.
    void theBuiltChimeIsWhereTheProgramLooks()
    {
        ZKMessageManager::setSoundFolderForTesting(QString());
        // A failing check returns from the test at once, so the folder is put back by a guard;
        // otherwise the tests that follow would run with the wrong sound folder.
        auto restore = qScopeGuard([&] { ZKMessageManager::setSoundFolderForTesting(m_soundFolder); });
        mm->setMessageStazan(received("ann", m_user, "hello"), -1);
        const QString chime = lv::appDir() + QStringLiteral("/sound/msg.wav");
        QCOMPARE(m_played, QStringList{chime});
        QFile wav(chime);
        QVERIFY(wav.open(QIODevice::ReadOnly));
        // A WAVE file begins with "RIFF", four bytes of size and then "WAVE". The first 12 bytes
        // therefore start with one word and end with the other, whatever the size is.
        const QByteArray header = wav.read(12);
        QVERIFY(header.startsWith("RIFF") && header.endsWith("WAVE"));
    }

    void blacklistedSenderLeavesNoTrace()
    {
        // Membership in this group is what makes the manager drop the sender. One message is sent
        // before the login and one after it, so that both paths are covered.
        putInGroup(QStringLiteral("mallory"), QStringLiteral("黑名单"));
        QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
        const int before = mm->produceMessageId();
        mm->setMessageStazan(received("mallory", m_user, "spam"), -1);
        mm->setLogined();
        mm->setMessageStazan(received("mallory", m_user, "spam"), -1);
        QCOMPARE(chat.count(), 0);
        QList<ZKMessage> list;
        QVERIFY(!mm->getMessageOfUser(QStringLiteral("mallory"), list));
        QCOMPARE(rowCount(), 0);
        QVERIFY(m_played.isEmpty());
        // With before at 1, the two dropped messages take 2 and 3 and this call gives 4. Gaps in
        // the ids are therefore normal.
        QCOMPARE(mm->produceMessageId(), before + 3); // each drop still used an id
    }

    // A message is left out of memory and store only when both conditions hold: the sender is in
    // the test group and the body is the survey text. The second and third rows each change one of
    // the two and are kept.
    void surveyRequestIsShownButNotKept_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("kept");
        QTest::newRow("survey from test group") << "游戏运营部测试组" << kw::LV_SatisfactionSurvey << false;
        QTest::newRow("survey from other staff") << "游戏运营A组" << kw::LV_SatisfactionSurvey << true;
        QTest::newRow("chat from test group") << "游戏运营部测试组" << "hello" << true;
    }
    void surveyRequestIsShownButNotKept()
    {
        QFETCH(QString, group);
        QFETCH(QString, body);
        QFETCH(bool, kept);
        putInGroup(QStringLiteral("staff"), group);
        mm->setLogined();
        QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
        mm->setMessageStazan(received(QStringLiteral("staff"), m_user, body), -1);
        QCOMPARE(chat.count(), 1);
        QList<ZKMessage> list;
        mm->getMessageOfUser(QStringLiteral("staff"), list);
        QCOMPARE(list.size(), kept ? 1 : 0);
        QCOMPARE(rowCount(), kept ? 1 : 0);
        // The sound, like the signal above, comes in all three cases; only keeping and storing
        // depend on the group and the body.
        QCOMPARE(m_played.size(), 1);
    }

    void visibleChatWindowStoresTheMessageRead()
    {
        ChatWindowStandIn frame;
        // These windows live on the stack: never leave them in the registry.
        const auto unregister = qScopeGuard([this] {
            mm->romoveChatFrame(QStringLiteral("eva"));
            mm->romoveChatFrame(QStringLiteral("fox"));
        });
        mm->insertChatFrame(QStringLiteral("eva"), &frame);
        mm->setLogined();
        QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
        // The same sender writes while the window is hidden, shown and hidden again. The manager
        // has to follow each change, since the window was registered once, while hidden.
        mm->setMessageStazan(received("eva", m_user, "hidden"), -1);
        frame.setVisible(true);
        mm->setMessageStazan(received("eva", m_user, "shown"), -1);
        frame.setVisible(false);
        mm->setMessageStazan(received("eva", m_user, "hidden again"), -1);
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select msgbody,isread from message order by id")),
                 QStringLiteral("hidden|0\nshown|1\nhidden again|0"));
        // Only the stored row is marked read. The copy sent out with the signal still says unread,
        // although the window was visible.
        QCOMPARE(at(chat, 1).isread, false);

        // A window that is visible when registered counts at once.
        ChatWindowStandIn other;
        // Shown before it is registered, so no show event will follow; the manager has to ask for
        // the visibility at registration.
        other.setVisible(true);
        mm->insertChatFrame(QStringLiteral("fox"), &other);
        QCOMPARE(mm->chatFrameList(), (QList<QString>{"eva", "fox"}));
        mm->setMessageStazan(received("fox", m_user, "to a visible window"), -1);
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select isread from message where name='fox'")),
                 QStringLiteral("1"));
    }

    void chatWindowOfAnotherThreadIsReadOnItsOwnThread()
    {
        // Registered from a thread other than the window's: its visibility is
        // taken on its own thread, once that thread runs its events.
        ChatWindowStandIn frame;
        frame.setVisible(true);
        const auto unregister = qScopeGuard([this] { mm->romoveChatFrame(QStringLiteral("gil")); });
        // The join ensures that registration has finished before events are processed. The
        // visibility lookup then waits in this thread's queue, and without the processEvents()
        // below the message would arrive before it had run.
        std::thread([&frame, this] { mm->insertChatFrame(QStringLiteral("gil"), &frame); }).join();
        QCoreApplication::processEvents();
        mm->setMessageStazan(received("gil", m_user, "seen"), -1);
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select isread from message where name='gil'")),
                 QStringLiteral("1"));
    }

    void deletedChatWindowCountsAsHidden()
    {
        auto *frame = new ChatWindowStandIn;
        frame->setVisible(true);
        mm->insertChatFrame(QStringLiteral("hal"), frame);
        delete frame; // without leaving the registry
        // Looking up a window that has been deleted gives null, not a stale pointer, although
        // nobody took its name out.
        QVERIFY(!mm->getChatFrame(QStringLiteral("hal")));
        mm->setMessageStazan(received("hal", m_user, "after"), -1);
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select isread from message where name='hal'")),
                 QStringLiteral("0"));
        // The manager outlives the test, so the name is taken out here and not left for the tests
        // that follow.
        mm->romoveChatFrame(QStringLiteral("hal"));
    }

    void removeAllChatFrameClosesAndFreesEveryWindow_data()
    {
        QTest::addColumn<bool>("deletesOnClose");
        QTest::addColumn<bool>("shown");
        QTest::newRow("chat windows, shown") << true << true;
        QTest::newRow("chat windows, hidden") << true << false;
        QTest::newRow("plain windows, shown") << false << true;
    }

    void removeAllChatFrameClosesAndFreesEveryWindow()
    {
        QFETCH(bool, deletesOnClose);
        QFETCH(bool, shown);
        int closes = 0;
        // A QPointer turns null when its object is deleted, so the windows can still be asked
        // about after removeAllChatFrame() has disposed of them.
        QList<QPointer<ChatWindowStandIn>> frames;
        for (const QString &peer : {QStringLiteral("eva"), QStringLiteral("fox")}) {
            auto *frame = deletesOnClose ? new ChatWindowStandIn(peer, &closes) : new ChatWindowStandIn;
            frames << frame;
            mm->insertChatFrame(peer, frame);
            if (shown)
                frame->setVisible(true);
        }

        // A chat window leaves the registry from its close handling on another
        // thread: were the lock still held while closing, this would never return.
        mm->removeAllChatFrame();
        QVERIFY(mm->chatFrameList().isEmpty());
        QVERIFY(!mm->getChatFrame(QStringLiteral("eva")));
        // Each of the two chat windows closes exactly once. Plain windows return from close()
        // before the counter, so theirs stays 0.
        QCOMPARE(closes, deletesOnClose ? 2 : 0);
        // Deletion may still be pending here, so a window is either gone already or at least
        // hidden.
        for (const QPointer<ChatWindowStandIn> &frame : std::as_const(frames))
            QVERIFY(!frame || !frame->isVisible());
        // QTRY_VERIFY keeps running events until the condition holds or its time is up, which lets
        // the pending deletions happen. A plain window does not delete itself on close, so its
        // pointer turning null shows that the manager frees it.
        QTRY_VERIFY(std::all_of(frames.begin(), frames.end(),
                                [](const QPointer<ChatWindowStandIn> &f) { return f.isNull(); }));
    }

    void messagesOfUnknownUser()
    {
        // The list starts with one element to show that the call empties it even when it returns
        // false.
        QList<ZKMessage> out{ZKMessage()};
        QVERIFY(!mm->getMessageOfUser(QStringLiteral("nobody"), out));
        QVERIFY(out.isEmpty());
        mm->setMessageStazan(received("gus", m_user, "x"), -1);
        // True with an empty list: once memory holds messages of anyone, the result is true even
        // for a user without any. Callers must look at the list to learn whether this user has
        // messages.
        QVERIFY(mm->getMessageOfUser(QStringLiteral("nobody"), out));
        QVERIFY(out.isEmpty());
        QList<QString> users;
        QVERIFY(mm->getHistoryUserList(users));
        QCOMPARE(users, QList<QString>{"gus"});
    }

    void historyHoldsThe41NewestPartners()
    {
        // With no history the call returns false and leaves the list alone, unlike
        // getMessageOfUser(), which empties it.
        QList<QString> users{"kept"};
        QVERIFY(!mm->getHistoryUserList(users));
        QCOMPARE(users, QList<QString>{"kept"});
        users.clear();
        // Partner number i writes at 10:i, so p49 is the newest. The 41 newest run from p49 down
        // to p09, since 49 - 9 + 1 = 41, and p00 to p08 fall out. Padding to two digits keeps each
        // time valid.
        for (int i = 0; i < 50; ++i) {
            const QString peer = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
            mm->setMessageStazan(received(peer, m_user, "x", QStringLiteral("2026/03/01 10:%1:00").arg(i, 2, 10, QLatin1Char('0'))), -1);
        }
        QVERIFY(mm->getHistoryUserList(users));
        QCOMPARE(users.size(), 41);
        QCOMPARE(users.first(), QStringLiteral("p49"));
        QCOMPARE(users.last(), QStringLiteral("p09"));

        // Equal last times: descending names.
        mm->clear(true);
        users.clear();
        for (const char *peer : {"amy", "cat", "bea"})
            mm->setMessageStazan(received(peer, m_user, "x", "2026/03/01 11:00:00"), -1);
        // Its name would come first in descending order, but its time is older, so it ends up
        // last: the time decides and the name only breaks ties.
        mm->setMessageStazan(received("zed", m_user, "x", "2026/03/01 09:00:00"), -1);
        QVERIFY(mm->getHistoryUserList(users));
        QCOMPARE(users, (QList<QString>{"cat", "bea", "amy", "zed"}));
    }

    void requestsComeOldestFirst()
    {
        ZKMessage a = received("r1", m_user, "a", "2026/05/01 10:00:00");
        a.type = ZKMessage::FriendRequest;
        // A time that cannot be read sorts before the valid ones, so the expected order is b, c
        // (April), a (May). The ordinary chat message added afterwards is not in the list.
        ZKMessage b = received("r2", m_user, "b", "not a time");
        b.type = ZKMessage::AddFriendInfo;
        ZKMessage c = received("r3", m_user, "c", "2026/04/01 10:00:00");
        c.type = ZKMessage::FriendRequest;
        for (const ZKMessage &m : {a, b, c})
            mm->setMessageStazan(m, -1);
        mm->setMessageStazan(received("r4", m_user, "chat"), -1);
        const QList<ZKMessage> list = mm->getAddinfoMsgs();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).msgbody, std::string("b"));
        QCOMPARE(list.at(1).msgbody, std::string("c"));
        QCOMPARE(list.at(2).msgbody, std::string("a"));
    }

    void sentStatusTable()
    {
        // False is the answer both for an id never entered and for one still waiting, so this call
        // alone cannot tell them apart. clear(false) further down empties the table as well.
        QVERIFY(!mm->getSendedMsgStatusById("12"));
        mm->setSendedMsgStatus("12", false);
        QVERIFY(!mm->getSendedMsgStatusById("12"));
        mm->setSendedMsgStatus("12", true);
        QVERIFY(mm->getSendedMsgStatusById("12"));
        mm->removeSendedMsgById("12");
        QVERIFY(!mm->getSendedMsgStatusById("12"));
        mm->setSendedMsgStatus("13", true);
        mm->clear(false);
        QVERIFY(!mm->getSendedMsgStatusById("13"));
    }

    // In the receiptId column an empty text stands for the id of the message just sent and "-" for
    // an empty id. A receipt counts from the peer's full address, in either case of letters, or
    // from the server itself.
    void receiptCountsOnlyFromTheRightSender_data()
    {
        QTest::addColumn<QString>("receiptId");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("counts");
        const QString peer = QStringLiteral("kim@") + kw::server;
        QTest::newRow("from the peer") << "" << peer << true;
        QTest::newRow("peer in other case") << "" << peer.toUpper() << true;
        QTest::newRow("from the server") << "" << kw::server << true;
        QTest::newRow("from a stranger") << "" << (QStringLiteral("eve@") + kw::server) << false;
        QTest::newRow("peer on another server") << "" << QStringLiteral("kim@elsewhere.example") << false;
        QTest::newRow("no sender") << "" << "" << false;
        QTest::newRow("id never sent") << "77777" << kw::server << false;
        QTest::newRow("id not a number") << "12ab" << kw::server << false;
        QTest::newRow("empty id") << "-" << kw::server << false;
    }
    void receiptCountsOnlyFromTheRightSender()
    {
        QFETCH(QString, receiptId);
        QFETCH(QString, from);
        QFETCH(bool, counts);
        const int id = mm->produceMessageId();
        const std::string sid = std::to_string(id);
        mm->setSendedMsgStatus(sid, false);
        mm->setSendedMsgPeer(sid, QStringLiteral("kim@") + kw::server);
        // This id is entered as waiting too, so its receipt is refused for not being a number and
        // not for being unknown.
        mm->setSendedMsgStatus("12ab", false);
        mm->setMessageStazan(sent(id, m_user, QStringLiteral("kim"), QStringLiteral("hello kim")), -1);
        const std::string rid = receiptId.isEmpty() ? sid : receiptId == "-" ? std::string() : receiptId.toStdString();

        QCOMPARE(mm->acceptReceipt(rid, from), counts);
        QCOMPARE(mm->getSendedMsgStatusById(sid), counts);
        // The row was written when the message was sent. The receipt only switches isread from 0
        // to 1, and a refused one leaves it at 0.
        QCOMPARE(rowCount(), 1);
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select isread from message")),
                 QString::number(counts ? 1 : 0));
        if (counts) {
            // Confirmed once; a second receipt stores nothing more.
            QVERIFY(!mm->acceptReceipt(rid, from));
            QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select id,name,type,msgbody,isread from message")),
                     QStringLiteral("%1|kim|0|hello kim|1").arg(id));
        }
    }

    void receiptForAnIdWithoutKeptMessageStoresNothing()
    {
        // No peer and no message are given for this id. The server's receipt still confirms the
        // status, but there is no text to store, so no row appears.
        mm->setSendedMsgStatus("5", false);
        QVERIFY(mm->acceptReceipt("5", kw::server));
        QVERIFY(mm->getSendedMsgStatusById("5"));
        QCOMPARE(rowCount(), 0);
    }

    // However a sent record and its receipt meet, the message is stored once.
    void sentMessageIsStoredOnceWhicheverComesFirst_data()
    {
        QTest::addColumn<bool>("receiptFirst");
        QTest::newRow("record, then receipt") << false;
        QTest::newRow("receipt, then record") << true;
    }
    void sentMessageIsStoredOnceWhicheverComesFirst()
    {
        QFETCH(bool, receiptFirst);
        const int id = mm->produceMessageId();
        const std::string sid = std::to_string(id);
        const ZKMessage msg = sent(id, m_user, QStringLiteral("kim"), QStringLiteral("first or last"));
        if (!receiptFirst)
            mm->setMessageStazan(msg, -1);
        mm->setSendedMsgStatus(sid, false);
        mm->setSendedMsgPeer(sid, QStringLiteral("kim@") + kw::server);
        QVERIFY(mm->acceptReceipt(sid, kw::server));
        // A receipt that comes first finds no message and writes nothing. The record that follows
        // it is then stored as already confirmed, with isread 1.
        QCOMPARE(rowCount(), receiptFirst ? 0 : 1);
        if (receiptFirst)
            mm->setMessageStazan(msg, -1);
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select id,msgbody,isread from message")),
                 QStringLiteral("%1|first or last|1").arg(id));
        QVERIFY(!mm->acceptReceipt(sid, kw::server));
        QCOMPARE(rowCount(), 1);
        QList<ZKMessage> kept;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("kim"), kept));
        QCOMPARE(kept.size(), 1);

        // An unconfirmed record is stored too, unconfirmed.
        const int other = mm->produceMessageId();
        mm->setSendedMsgStatus(std::to_string(other), false);
        mm->setMessageStazan(sent(other, m_user, QStringLiteral("kim"), QStringLiteral("waiting")), -1);
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select msgbody,isread from message where id=%1").arg(other)),
                 QStringLiteral("waiting|0"));
    }

    // A sent message whose receipt does not come keeps its place in the
    // history across the program's end; a receipt that comes later, in this
    // session or a later one, confirms it, and it is stored once.
    void unconfirmedSentMessageOutlivesTheProgram_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("receipt");
        QTest::newRow("receipt in the same session") << false << true;
        QTest::newRow("receipt after a restart") << true << true;
        QTest::newRow("no receipt, restart") << true << false;
    }
    void unconfirmedSentMessageOutlivesTheProgram()
    {
        QFETCH(bool, restart);
        QFETCH(bool, receipt);
        const QString peerJid = QStringLiteral("kim@") + kw::server;
        const int id = mm->produceMessageId();
        const std::string sid = std::to_string(id);
        mm->setMessageStazan(sent(id, m_user, QStringLiteral("kim"), QStringLiteral("no receipt yet")), -1);
        mm->setSendedMsgStatus(sid, false);
        mm->setSendedMsgPeer(sid, peerJid);
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select id,name,type,msgbody,isread from message")),
                 QStringLiteral("%1|kim|0|no receipt yet|0").arg(id));

        if (restart) {
            // Reset and load stand for ending the program and starting it again: what memory holds
            // afterwards was rebuilt from the store.
            resetManager();
            mm->loadMessageSqlite(m_user);
            QList<ZKMessage> kept;
            QVERIFY(mm->getMessageOfUser(QStringLiteral("kim"), kept));
            QCOMPARE(kept.size(), 1);
            QCOMPARE(kept.at(0).id, qint64(id));
            QCOMPARE(kept.at(0).type, int(ZKMessage::Sent));
            // Still waiting for its receipt, so its resend link works; it is
            // not taken for an unread message.
            QVERIFY(mm->isSendedMsgPending(sid));
            QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
            mm->setLogined();
            QCOMPARE(chat.count(), 0);
            // Only the peer it went to (or the server) confirms it.
            QVERIFY(!mm->acceptReceipt(sid, QStringLiteral("eve@") + kw::server));
            // The id counter goes on above the stored row, so a new message cannot take the id of
            // one still waiting.
            QVERIFY(mm->produceMessageId() > id);
        }
        if (receipt) {
            // Nobody names the peer again after a restart, so accepting this address, and refusing
            // the stranger above, rests on what the load rebuilt.
            QVERIFY(mm->acceptReceipt(sid, peerJid));
            QVERIFY(!mm->acceptReceipt(sid, peerJid));
        }
        // Gives "1|1" with a receipt and "1|0" without: one row either way, and isread tells
        // whether it was confirmed.
        QCOMPARE(sqlite(storeFile(m_user), QStringLiteral("select count(*),max(isread) from message")),
                 QStringLiteral("1|%1").arg(receipt ? 1 : 0));

        // What a later login sees.
        resetManager();
        mm->loadMessageSqlite(m_user);
        QCOMPARE(mm->isSendedMsgPending(sid), !receipt);
    }

    // A message delivered again (sent again under its id after a lost
    // receipt, or handed out again by the server after a broken connection)
    // is stored and shown once, in this session or a later one.
    void repeatedDeliveryIsTakenOnce_data()
    {
        QTest::addColumn<QByteArray>("secondKey");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("taken");
        // The key, not the text, identifies a delivery. The same text under another key or without
        // a key counts as a new message, so taken is 2 in those rows.
        const QByteArray key = QByteArray(32, 'k');
        QTest::newRow("same key") << key << false << 1;
        QTest::newRow("same key after a restart") << key << true << 1;
        QTest::newRow("another key") << QByteArray(32, 'x') << false << 2;
        QTest::newRow("no key") << QByteArray() << false << 2;
    }
    void repeatedDeliveryIsTakenOnce()
    {
        QFETCH(QByteArray, secondKey);
        QFETCH(bool, restart);
        QFETCH(int, taken);
        mm->setLogined();
        QSignalSpy chat(mm, &ZKMessageManager::signalMessage);
        mm->setMessageStazan(received("lin", m_user, "again?"), -1, QByteArray(32, 'k'));
        if (restart) {
            resetManager();
            mm->loadMessageSqlite(m_user);
            mm->setLogined(); // shows the first one again: it is still unread
            QCOMPARE(chat.count(), 2);
            // The login after the restart adds a second showing of the first message. Removing one
            // leaves a count of 1, so the comparison with taken works the same with and without a
            // restart.
            chat.removeFirst();
        }
        mm->setMessageStazan(received("lin", m_user, "again?"), -1, secondKey);
        QCOMPARE(chat.count(), taken);
        QCOMPARE(rowCount(), taken);
        QCOMPARE(m_played.size(), taken);
        if (!restart) {
            QList<ZKMessage> kept;
            mm->getMessageOfUser(QStringLiteral("lin"), kept);
            QCOMPARE(kept.size(), taken);
        }
    }

    // What the user is shown or counted unread is in the store already when
    // it is shown.
    void messageIsStoredBeforeItIsShown()
    {
        mm->setLogined();
        QStringList atShowing;
        // The lambda runs while the signal is being emitted, so its query sees the store exactly
        // as it is at the moment of showing.
        auto seen = connect(mm, &ZKMessageManager::signalMessage, this, [&](const ZKMessage &m) {
            atShowing << sqlite(storeFile(m_user), QStringLiteral("select msgbody from message where id=%1").arg(m.id));
        });
        // The lambda refers to a local list while the test object lives on, so the connection must
        // end with this function; otherwise a later message would write to a list that is gone.
        auto guard = qScopeGuard([&] { disconnect(seen); });
        mm->setMessageStazan(received("mo", m_user, "stored first"), -1, QByteArray(32, 's'));
        QCOMPARE(atShowing, QStringList{QStringLiteral("stored first")});
    }
};

QTEST_GUILESS_MAIN(TestMessageManager)
#include "tst_messagemanager.moc"
