// Chat messages, receipts and notices between the account and real peers
// through a local Prosody with the platform's module.
#include <algorithm>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gloox/tag.h>

#include "../xmpp/xmpptesthelpers.h"
#include "kwglobal.h"
#include "kwmessagepictures.h"
#include "xmpppeer.h"
#include "zkincomingmessage.h"
#include "zkmessagemanager.h"

namespace {

// Shared by every account the tests create, alice and the peers alike.
const QString Pass = QStringLiteral("secret");

// Asks the sqlite3 command line tool, a process of its own, so the answer shows what has reached
// the database file and not what the manager holds in memory. The columns of a row come joined by
// '|'. If the tool fails or prints nothing the result is empty, which storedRows() turns into 0.
QString sqlite(const QString &file, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// What the message manager emits, delivered on the test's thread.
class MessageRecorder : public QObject
{
    Q_OBJECT
public:
    explicit MessageRecorder(ZKMessageManager *mm)
    {
        // The queued connection runs the lambda on the thread this recorder lives on, and only
        // while that thread handles events. The lists therefore need no lock, but they grow only
        // during a wait such as QTRY_VERIFY or qWaitFor.
        connect(mm, &ZKMessageManager::signalMessage, this, [this](ZKMessage m) { chats << m; }, Qt::QueuedConnection);
        connect(mm, &ZKMessageManager::signalRecMsgboxMessage, this, [this](ZKMessage m) { notices << m; },
                Qt::QueuedConnection);
    }
    // Matches the whole body, so each test needs a text of its own: `chats` is never emptied
    // between tests.
    bool hasChat(const std::string &body) const
    {
        return std::any_of(chats.begin(), chats.end(), [&](const ZKMessage &m) { return m.msgbody == body; });
    }
    QList<ZKMessage> chats;
    QList<ZKMessage> notices;
};

} // namespace

// All tests share one server, one connection of alice, four peers and one store, set up once in
// initTestCase(). Nothing is wiped in between, so the tests compare row counts with a count taken
// earlier, or look for texts and ids of their own. To show that something did not happen, they
// first call settle() along the route the stanza took, and only then look.
class TestMessageRoundTrip : public QObject
{
    Q_OBJECT

    ProsodyFixture m_server;
    XmppTestEnvironment m_env;
    // The process-wide instance, not owned here; null until initTestCase().
    ZKMessageManager *mm = nullptr;
    std::unique_ptr<XmppRecorder> m_rec;
    std::unique_ptr<MessageRecorder> m_msgs;
    // Not owned either; cleanupTestCase() ends it through clearInstance().
    ZKXmppThread *m_xmpp = nullptr;
    std::unique_ptr<XmppPeer> m_bob;
    std::unique_ptr<XmppPeer> m_eve;
    std::unique_ptr<XmppPeer> m_mallory;
    std::unique_ptr<XmppPeer> m_broadcast;
    // Counts the settling messages of all tests together.
    int m_marks = 0;

    QString store() const { return mm->msgInfoDir(QStringLiteral("alice")) + kw::MsgDbInfo; }

    // Sends alice a chat message from `peer` and waits until it is released:
    // everything `peer` (or the server, for injected stanzas) sent before it
    // has then been read.
    bool settle(XmppPeer *peer)
    {
        // The number makes each body new, "mark 1", then "mark 2". A repeated body would match a
        // chat already recorded, and the wait would end before anything was read.
        const std::string body = "mark " + std::to_string(++m_marks);
        const QString xml = QStringLiteral("<message to='%1' type='chat'><body>%2</body>"
                                           "<custom_msg xmlns='jabber:msgcustom'/></message>")
                                .arg(m_server.jid(QStringLiteral("alice")), QString::fromStdString(body));
        // Order holds only along one route. A mark from `peer` follows what that peer sent on its
        // own stream; with null it is injected as bob, behind the stanzas injected earlier. Either
        // way the mark is a real chat message and adds one row to the store.
        if (peer)
            peer->sendXml(xml);
        else
            m_server.inject(QString(xml).replace(QStringLiteral("<message "), QStringLiteral("<message from='bob@%1/peer' ").arg(m_server.domain())));
        // False when the mark does not come in time, so callers wrap the call in QVERIFY.
        return QTest::qWaitFor([&] { return m_msgs->hasChat(body); }, ServerWaitMs);
    }

    // The parts the chat window adds to a message: nick, formatted text and font. The caller owns
    // the list. Destroying or clearing it does not delete the tags, since it holds plain pointers;
    // sendToBob() hands them to sendMsg() and does not touch them again.
    std::list<gloox::Tag *> *chatParts(const std::string &nick)
    {
        auto *tags = new std::list<gloox::Tag *>;
        gloox::Tag *n = new gloox::Tag("nick", nick);
        n->setXmlns("http://jabber.org/protocol/nick");
        tags->push_back(n);
        tags->push_back(new gloox::Tag("format", "<p>hello</p>"));
        gloox::Tag *font = new gloox::Tag("font");
        font->addAttribute("family", "Noto Sans");
        font->addAttribute("size", "11");
        font->addAttribute("italic", "false");
        font->addAttribute("bold", "true");
        font->addAttribute("underline", "false");
        font->addAttribute("color", "#112233");
        tags->push_back(font);
        return tags;
    }

    // Sends a message to bob as the chat window does; its id.
    int sendToBob(const std::string &body)
    {
        // This one number ties the pieces together: it is the id of the stored row, the id of the
        // stanza, and the id a receipt has to name for getSendedMsgStatusById() to turn true.
        const int id = mm->produceMessageId();
        // The record is kept before the message goes out: the server's
        // receipt may come back before this thread runs again.
        ZKMessage own;
        own.id = id;
        own.type = ZKMessage::Sent;
        own.msgfrom = "alice";
        own.msgto = "bob";
        own.msgbody = body;
        own.msgtime = "2026/09/10 11:12:13";
        mm->setMessageStazan(own, -1);
        std::unique_ptr<std::list<gloox::Tag *>> tags(chatParts("Alice"));
        // The same id and time as in the record above, the id as text because that is the form it
        // has in the stanza.
        m_xmpp->sendMsg(tags.get(), "bob", body, "2026/09/10 11:12:13", std::to_string(id));
        tags->clear();
        return id;
    }

    // Counts the rows on disk; `where` is a complete clause with its keyword, added as it stands.
    // A failed query counts as 0 too, so a bare comparison with 0 cannot tell the two apart.
    int storedRows(const QString &where = QString())
    {
        return sqlite(store(), QStringLiteral("select count(*) from message ") + where).toInt();
    }

private slots:
    void initTestCase()
    {
        // The accounts, the card and the roster are all in place before the server starts.
        for (const char *user : {"alice", "bob", "eve", "mallory", "broadcast"})
            m_server.addAccount(QLatin1String(user), Pass);
        m_server.setCard(QStringLiteral("alice"), cardFields(QStringLiteral("alice"), QStringLiteral("爱丽丝")));
        // Bob and mallory are on alice's roster, and it is mallory's group that makes her the
        // blacklisted peer. Eve and broadcast get accounts but no roster entry, so to alice they
        // are strangers.
        ProsodyFixture::RosterEntry bob{QStringLiteral("bob"), QStringLiteral("both"), false, {QStringLiteral("我的好友")}, {}};
        ProsodyFixture::RosterEntry mallory{QStringLiteral("mallory"), QStringLiteral("both"), false, {QStringLiteral("黑名单")}, {}};
        m_server.setRoster(QStringLiteral("alice"), {bob, mallory});
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY(m_env.apply(m_server));

        mm = ZKMessageManager::mmInstance();
        // Messages that arrive after login are stamped with the receiver's clock.
        ZKMessageManager::setClockForTesting([] { return QDateTime(QDate(2026, 12, 1), QTime(20, 30, 40)); });
        mm->clear(true);
        mm->loadMessageSqlite(QStringLiteral("alice"));
        // The store is loaded and the recorder connected before the login, so a message that comes
        // in early finds both ready.
        m_msgs = std::make_unique<MessageRecorder>(mm);
        m_rec = std::make_unique<XmppRecorder>();
        m_xmpp = startConnection(*m_rec, QStringLiteral("alice"), Pass);
        QTRY_COMPARE_WITH_TIMEOUT(m_rec->cardsFinished, 1, ServerWaitMs);
        // The blacklist test rests on mallory's group, so the setup goes on only when the roster
        // has brought it.
        QTRY_VERIFY_WITH_TIMEOUT(!zkFriendsDatas::datasInstance()->getGroupOfOneUser(QStringLiteral("mallory")).isEmpty(),
                                 ServerWaitMs);
        // Ends the login phase for the manager. From here on the test clock's time, 2026/12/01
        // 20:30:40, is what the store gets for received messages.
        mm->setLogined();

        // The peers log in last, so none of them can send before alice is ready.
        m_bob = std::make_unique<XmppPeer>(m_server, QStringLiteral("bob"), Pass);
        m_eve = std::make_unique<XmppPeer>(m_server, QStringLiteral("eve"), Pass);
        m_mallory = std::make_unique<XmppPeer>(m_server, QStringLiteral("mallory"), Pass);
        m_broadcast = std::make_unique<XmppPeer>(m_server, QStringLiteral("broadcast"), Pass);
        for (XmppPeer *p : {m_bob.get(), m_eve.get(), m_mallory.get(), m_broadcast.get()})
            QVERIFY(p->login());
    }

    void init()
    {
        // Some tests turn receipts off and may fail before turning them on again; setting them
        // before each test keeps that from spreading.
        QVERIFY(m_server.setReceipts(QStringLiteral("on")));
    }

    void cleanupTestCase()
    {
        // The peers hang up first, then alice's connection ends. The clock is reset last because
        // it is a static setting that would outlast this object.
        m_bob.reset();
        m_eve.reset();
        m_mallory.reset();
        m_broadcast.reset();
        ZKXmppThread::clearInstance();
        ZKMessageManager::setClockForTesting(nullptr);
    }

    void pictureMessageFromPeerIsStoredOnce()
    {
        // Rows of earlier tests are still there, so only the difference counts.
        const int before = storedRows();
        // The text has 23 characters; a length of 24 takes in the closing zero byte as well. The
        // picture thus holds a byte above 127 and a zero, and both must come through base64 and
        // the file unchanged.
        const QByteArray picture = QByteArray("\x89PNG fake picture bytes", 24);
        // The file name tries to climb two folders up. The checks below expect only its last part,
        // "cat.png", in the store and on disk.
        m_bob->sendXml(QStringLiteral(
            "<message to='%1' type='chat' id='b1'><body>look {图片}</body>"
            "<custom_msg xmlns='jabber:msgcustom'>"
            "<MessagePicture><FileName>../../cat.png</FileName><data>%2</data></MessagePicture>"
            "<nick xmlns='http://jabber.org/protocol/nick'>鲍勃</nick><format>look [pic]</format>"
            "<font family='Noto Serif' size='14' italic='true' bold='false' underline='false' color='#ff8800'/>"
            "</custom_msg><delay xmlns='urn:xmpp:delay' from='bob' stamp='2026/08/01 07:06:05'>msgtime</delay>"
            "<request xmlns='jabber:lorvareceipt'/></message>")
                           .arg(m_server.jid(QStringLiteral("alice")), QString::fromLatin1(picture.toBase64())));
        QTRY_VERIFY_WITH_TIMEOUT(m_msgs->hasChat("look {图片}"), ServerWaitMs);
        QList<ZKMessage> kept;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("bob"), kept));
        QCOMPARE(kept.first().msgtime, std::string("2026/08/01 07:06:05")); // the sender's stamp, verbatim

        QCOMPARE(storedRows(), before + 1);
        // The time differs from the one in memory: the row has the receiver's clock, the loaded
        // message the sender's stamp. Type 1 marks a received message, where the row of a sent one
        // has 0. The font flags are stored as numbers, italic 1 and bold 0, and isread is 0.
        QCOMPARE(sqlite(store(), QStringLiteral(
                     "select name,type,msgfrom,msgto,msgbody,msgformat,msgtime,nick,fontfamily,fontsize,fontitalic,"
                     "fontbold,isread,color from message where msgbody like 'look%'")),
                 QStringLiteral("bob|1|bob|alice|look {图片}|look [pic]|2026/12/01 20:30:40|鲍勃|Noto Serif|14|1|0|0|#ff8800"));
        // Compared as hex because the name is followed by U+FFFC, which is hard to see in printed
        // output; in UTF-8 it is EF BF BC. SQLite's hex() gives capitals, hence toUpper().
        QCOMPARE(sqlite(store(), QStringLiteral("select hex(filenames) from message where msgbody like 'look%'")),
                 QString::fromLatin1(QStringLiteral("cat.png\uFFFC").toUtf8().toHex().toUpper()));
        // Found right in the temporary folder, so the "../../" had no effect on where the file
        // went.
        QFile file(mm->tempDir() + QStringLiteral("cat.png"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);
    }

    // A stranger's message with a thousand tiny pictures writes no more files
    // than the chat window can send in one message; its text is kept.
    void picturesOfOneMessageAreCapped()
    {
        const QDir temp(mm->tempDir());
        // Listed before the message goes out: files left from elsewhere would spoil the count,
        // which is why the list has to be empty.
        const QStringList before = temp.entryList({QStringLiteral("many*.png")}, QDir::Files);
        QString pictures;
        // Each picture holds its own number as text, so picture 7 is the single byte '7', "Nw=="
        // in base64.
        for (int i = 0; i < 1000; ++i)
            pictures += QStringLiteral("<MessagePicture><FileName>many%1.png</FileName>"
                                       "<data>%2</data></MessagePicture>")
                            .arg(i)
                            .arg(QString::fromLatin1(QByteArray::number(i).toBase64()));
        // Has to be set up before the message is sent. It also acts as a check, since QTest fails
        // the test if the warning never comes. Of 1000 pictures 20 are kept, which leaves 980
        // dropped.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^A message from eve carried more pictures than one "
                                                               "message may \\(20, \\d+ bytes\\): 980 dropped\\.$")));
        m_eve->sendXml(QStringLiteral("<message to='%1' type='chat' id='e1'><body>so many {图片}</body>"
                                      "<custom_msg xmlns='jabber:msgcustom'>%2<format>so many</format></custom_msg>"
                                      "</message>")
                           .arg(m_server.jid(QStringLiteral("alice")), pictures));
        QTRY_VERIFY_WITH_TIMEOUT(m_msgs->hasChat("so many {图片}"), ServerWaitMs);
        QVERIFY(before.isEmpty());
        QStringList written = temp.entryList({QStringLiteral("many*.png")}, QDir::Files);
        // The cap holds for the files on disk, and further down for the names kept with the
        // message.
        QCOMPARE(written.size(), kw::MaxPicturesPerMessage);
        QList<ZKMessage> kept;
        QVERIFY(mm->getMessageOfUser(QStringLiteral("eve"), kept));
        QCOMPARE(kept.last().msgbody, std::string("so many {图片}"));
        QCOMPARE(kept.last().filenames.size(), kw::MaxPicturesPerMessage);
        QCOMPARE(kept.last().filenames.first().first, std::string("many0.png"));
        // The first twenty are kept in the order they came, many0 to many19, rather than some
        // other choice.
        QCOMPARE(kept.last().filenames.last().first, std::string("many19.png"));
    }

    void sentMessageIsConfirmedWhenItsReceiptArrives()
    {
        // The path of a normal message: stored, sent, seen by bob, then confirmed by the receipt.
        const int id = sendToBob("hi bob");
        const QString got = m_bob->waitFor({QStringLiteral("hi bob"), QStringLiteral("jabber:msgcustom"),
                                            QStringLiteral("jabber:lorvareceipt"), QStringLiteral("id='%1'").arg(id)});
        QVERIFY(!got.isEmpty());
        QVERIFY(got.contains(QStringLiteral("2026/09/10 11:12:13")));
        QVERIFY(got.contains(QStringLiteral("type='chat'")));
        // The status in memory and the row on disk are waited for separately, so the test does not
        // depend on which of them changes first.
        QTRY_VERIFY_WITH_TIMEOUT(mm->getSendedMsgStatusById(std::to_string(id)), ServerWaitMs);
        // The receipt confirms the row stored at sending.
        QTRY_COMPARE_WITH_TIMEOUT(
            sqlite(store(), QStringLiteral("select name,type,msgfrom,msgto,msgbody,isread from message where id=%1").arg(id)),
            QStringLiteral("bob|0|alice|bob|hi bob|1"), ServerWaitMs);
    }

    void messageWithoutIdOrPartsStillGoesOut()
    {
        // With no parts and an empty id the stanza has no id attribute at all, but it still
        // carries an empty custom_msg and the request for a receipt.
        m_xmpp->sendMsg(nullptr, "bob", "bare message", "2026/09/10 11:12:13", std::string());
        const QString got = m_bob->waitFor({QStringLiteral("bare message")});
        QVERIFY(!got.isEmpty());
        QVERIFY(!got.contains(QStringLiteral(" id=")));
        QVERIFY(got.contains(QStringLiteral("<custom_msg xmlns='jabber:msgcustom'/>")));
        QVERIFY(got.contains(QStringLiteral("<request xmlns='jabber:lorvareceipt'/>")));
    }

    void withoutReceiptTheMessageIsStoredUnconfirmed()
    {
        QVERIFY(m_server.setReceipts(QStringLiteral("off")));
        const int lost = sendToBob("no receipt for this");
        // Bob must have the message before receipts come back on, or the server might still handle
        // it under the new setting and confirm it.
        QVERIFY(!m_bob->waitFor({QStringLiteral("no receipt for this")}).isEmpty());
        QVERIFY(m_server.setReceipts(QStringLiteral("on")));
        // A later message's receipt comes after any the first one could have had.
        const int later = sendToBob("this one is answered");
        QTRY_VERIFY_WITH_TIMEOUT(mm->getSendedMsgStatusById(std::to_string(later)), ServerWaitMs);
        // Means something only now: the later receipt has arrived, so one for the first message
        // would have been seen as well.
        QVERIFY(!mm->getSendedMsgStatusById(std::to_string(lost)));
        QCOMPARE(sqlite(store(), QStringLiteral("select isread from message where id=%1").arg(lost)), QStringLiteral("0"));
        QCOMPARE(sqlite(store(), QStringLiteral("select isread from message where id=%1").arg(later)), QStringLiteral("1"));
    }

    void lateReceiptFromTheServerCounts()
    {
        QVERIFY(m_server.setReceipts(QStringLiteral("on"), 300, QStringLiteral("domain")));
        const int id = sendToBob("answered late by the server");
        QTRY_VERIFY_WITH_TIMEOUT(mm->getSendedMsgStatusById(std::to_string(id)), ServerWaitMs);
        // Still a single row: the receipt marks the one stored at sending and does not add
        // another.
        QCOMPARE(storedRows(QStringLiteral("where id=%1").arg(id)), 1);
    }

    void forgedReceiptsAreIgnored_data()
    {
        // In `from` the %1 stands for the server's domain, in `idForm` for the id of the message
        // just sent.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("idForm");
        QTest::newRow("from a stranger") << "eve@%1" << "%1";
        QTest::newRow("from another user's resource") << "eve@%1/x" << "%1";
        QTest::newRow("from another server") << "bob@elsewhere.example" << "%1";
        // This row and the next use the bare domain as sender, so that the id is the only thing
        // wrong. For id 42 they send "42x" and "942".
        QTest::newRow("id not a number") << "%1" << "%1x";
        QTest::newRow("id never sent") << "%1" << "9%1";
    }
    void forgedReceiptsAreIgnored()
    {
        QFETCH(QString, from);
        QFETCH(QString, idForm);
        // With receipts on, the true one would confirm the message and hide what the forged one
        // did.
        QVERIFY(m_server.setReceipts(QStringLiteral("off")));
        const int id = sendToBob("receipt will be forged");
        QVERIFY(!m_bob->waitFor({QStringLiteral("id='%1'").arg(id)}).isEmpty());
        const int rowsBefore = storedRows();
        QVERIFY(m_server.inject(QStringLiteral("<message from='%1' to='%2' type='normal' id='%3'><received xmlns='jabber:lorvareceipt'/></message>")
                                    .arg(QString(from).replace(QStringLiteral("%1"), m_server.domain()), m_server.jid(QStringLiteral("alice")), idForm.arg(id))));
        // The forged receipt was injected, so the mark has to be injected too in order to come
        // after it.
        QVERIFY(settle(nullptr));
        QVERIFY(!mm->getSendedMsgStatusById(std::to_string(id)));
        QCOMPARE(storedRows(), rowsBefore + 1); // the settling message only

        // The peer's own receipt still counts afterwards.
        m_bob->sendXml(QStringLiteral("<message to='%1' type='normal' id='%2'><received xmlns='jabber:lorvareceipt'/></message>")
                           .arg(m_server.jid(QStringLiteral("alice"))).arg(id));
        // Shows that the message could be confirmed all along, so the check above did not pass
        // merely because receipts had stopped working. It also shows that a forged receipt does
        // not use up the id.
        QTRY_VERIFY_WITH_TIMEOUT(mm->getSendedMsgStatusById(std::to_string(id)), ServerWaitMs);
        QCOMPARE(storedRows(QStringLiteral("where id=%1").arg(id)), 1);
    }

    void offlineNoticeCountsOnlyFromTheServer()
    {
        QSignalSpy offline(m_xmpp, &ZKXmppThread::signalOffline);
        m_eve->sendXml(QStringLiteral("<message to='%1' type='headline'><body>{\"errMsg\":\"forged\"}</body></message>")
                           .arg(m_server.jid(QStringLiteral("alice"))));
        // Eve sent the headline on her own stream, so the mark goes the same way; an injected one
        // could overtake it.
        QVERIFY(settle(m_eve.get()));
        QCOMPARE(offline.count(), 0);
        // No `from` attribute this time: a headline without a sender counts as the server's own.
        QVERIFY(m_server.inject(QStringLiteral("<message to='%1' type='headline'><body>{\"errMsg\":\"bye\"}</body></message>")
                                    .arg(m_server.jid(QStringLiteral("alice")))));
        QTRY_COMPARE_WITH_TIMEOUT(offline.count(), 1, ServerWaitMs);
        // The signal carries the body as it was sent, the JSON not taken apart.
        QCOMPARE(offline.at(0).at(0).toString(), QStringLiteral("{\"errMsg\":\"bye\"}"));
    }

    void noticesComeOnlyFromTheBroadcastAccount()
    {
        const int noticesBefore = int(m_msgs->notices.size());
        // A stranger, and the broadcast name on a client resource, are no notice.
        QVERIFY(m_server.inject(QStringLiteral("<message from='eve@%2/peer' to='%1'><body>{\"title\":\"fake\"}</body></message>")
                                    .arg(m_server.jid(QStringLiteral("alice")), m_server.domain())));
        m_broadcast->sendXml(QStringLiteral("<message to='%1'><body>{\"title\":\"from a client\"}</body></message>")
                                 .arg(m_server.jid(QStringLiteral("alice"))));
        QVERIFY(settle(nullptr));
        // Two marks for two routes: the fake notice was injected, the other one came over the
        // broadcast account's own connection.
        QVERIFY(settle(m_broadcast.get()));
        QCOMPARE(m_msgs->notices.size(), noticesBefore);
        // storedRows() joins the clause with + and not with arg(), so the % signs reach SQL
        // untouched.
        QCOMPARE(storedRows(QStringLiteral("where msgbody like '%fake%' or msgbody like '%client%'")), 0);

        // The bare address, without a resource, is what sets the real notice apart from the one
        // above.
        QVERIFY(m_server.inject(QStringLiteral("<message from='broadcast@%2' to='%1'><body>{\"title\":\"real\"}</body></message>")
                                    .arg(m_server.jid(QStringLiteral("alice")), m_server.domain())));
        QTRY_COMPARE_WITH_TIMEOUT(m_msgs->notices.size(), noticesBefore + 1, ServerWaitMs);
        // The sender is replaced by a fixed name, which is also the name the row is stored under.
        // A notice counts as read from the start.
        QCOMPARE(m_msgs->notices.last().msgfrom, std::string("BROADCAST"));
        QCOMPARE(sqlite(store(), QStringLiteral("select name,isread from message where msgbody like '%real%'")),
                 QStringLiteral("BROADCAST|1"));
    }

    void blacklistedPeerLeavesNoTrace()
    {
        const int before = storedRows();
        // Through the server, so that the settling message comes after it.
        QVERIFY(m_server.inject(QStringLiteral("<message from='mallory@%2/peer' to='%1' type='chat'><body>buy now</body>"
                                               "<custom_msg xmlns='jabber:msgcustom'/></message>")
                                    .arg(m_server.jid(QStringLiteral("alice")), m_server.domain())));
        QVERIFY(settle(nullptr));
        // Three places are checked: the signal, the rows on disk and the messages in memory.
        QVERIFY(!m_msgs->hasChat("buy now"));
        QCOMPARE(storedRows(), before + 1); // the settling message only
        QList<ZKMessage> kept;
        mm->getMessageOfUser(QStringLiteral("mallory"), kept);
        QVERIFY(kept.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMessageRoundTrip)
#include "tst_messageroundtrip.moc"
