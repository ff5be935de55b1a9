// The local XMPP server's own services, seen by plain gloox peers: receipts
// and their switch, server-side session end, pushed stanzas, and the account's
// self entry in its roster.
#include <QTest>

#include "prosodyfixture.h"
#include "xmpppeer.h"

namespace {
const QString Password = QStringLiteral("secret");
const int WaitMs = 15000;

// A chat message whose request element asks for a receipt. The receipt carries the same id, so
// each test uses ids of its own to tell its receipts apart.
QString chatWithReceiptRequest(const QString &to, const QString &id)
{
    return QStringLiteral("<message to='%1' type='chat' id='%2'><body>hi</body>"
                          "<request xmlns='jabber:lorvareceipt'/></message>")
        .arg(to, id);
}
} // namespace

// One server and the peers pa and pb serve all tests; tests that need a login of their own use pc,
// pd or pe, so the shared peers stay connected. To prove that a receipt didn't come, a test sends
// a later message, waits for that one's receipt and then counts.
class TestProsodyPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void receiptAnswersEachRequest_data();
    void receiptAnswersEachRequest();
    void noReceiptWhenSwitchedOff();
    void messageWithoutRequestGetsNoReceipt();
    void delayedReceiptComesAfterLaterStanzas();
    void kickEndsTheSession();
    void injectedStanzaReachesTheUser();
    void rosterListsTheAccountItself();
    void controlNeedsTheKey();
    void demoFriendIsOnlineAndAnswers();
    void demoStrangerGrantsAFriendRequest();

private:
    ProsodyFixture m_server;
    XmppPeer *m_a = nullptr;
    XmppPeer *m_b = nullptr;
};

void TestProsodyPlatform::initTestCase()
{
    for (const char *user : {"pa", "pb", "pc", "pd", "pe", "friend", "stranger"})
        m_server.addAccount(QLatin1String(user), Password);
    m_server.setCard(QStringLiteral("friend"), {{QStringLiteral("nick_name"), QStringLiteral("小演")}});
    // Both sides hold the other with "both", so presence flows in each direction without a
    // request.
    m_server.setRoster(QStringLiteral("friend"), {{QStringLiteral("pd"), QStringLiteral("both"), false, {}, QString()}});
    m_server.setRoster(QStringLiteral("pd"),
                       {{QStringLiteral("friend"), QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()}});
    // The second argument is the folder the demo friend's picture comes from. LORVANET_SOURCE_DIR
    // must be set, or the path starts at the file system's root.
    m_server.addDemoFriend(QStringLiteral("friend"), qEnvironmentVariable("LORVANET_SOURCE_DIR")
                                                         + QStringLiteral("/localplatform/http/files"));
    m_server.setCard(QStringLiteral("stranger"), {{QStringLiteral("nick_name"), QStringLiteral("生人")}});
    // Unlike friend, stranger has no roster entry, so the friend request test starts with no
    // subscription between it and pe.
    m_server.addDemoFriend(QStringLiteral("stranger"), qEnvironmentVariable("LORVANET_SOURCE_DIR")
                                                           + QStringLiteral("/localplatform/http/files"));
    m_server.setRoster(QStringLiteral("pc"),
                       {{QStringLiteral("pc"), QStringLiteral("both"), false, {QStringLiteral("游戏运营B组")}, QString()},
                        {QStringLiteral("pa"), QStringLiteral("both"), false, {QStringLiteral("我的好友")}, QString()}});
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_a = new XmppPeer(m_server, QStringLiteral("pa"), Password);
    m_b = new XmppPeer(m_server, QStringLiteral("pb"), Password);
    QVERIFY(m_a->login());
    QVERIFY(m_b->login());
}

void TestProsodyPlatform::cleanupTestCase()
{
    // Both are still null if initTestCase failed before creating them; deleting null does nothing.
    delete m_a;
    delete m_b;
}

void TestProsodyPlatform::init()
{
    // Tests switch receipts off, delay them or change their sender, and the peers keep what they
    // received, so both are reset before each test and each data row.
    QVERIFY(m_server.setReceipts(QStringLiteral("on")));
    m_a->clearReceived();
    m_b->clearReceived();
}

void TestProsodyPlatform::receiptAnswersEachRequest_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("expectedSender");
    QTest::newRow("from the peer") << "peer" << "pb@localhost";
    QTest::newRow("from the domain") << "domain" << "localhost";
}

void TestProsodyPlatform::receiptAnswersEachRequest()
{
    QFETCH(QString, from);
    QFETCH(QString, expectedSender);
    QVERIFY(m_server.setReceipts(QStringLiteral("on"), 0, from));
    const QString id = QStringLiteral("r-") + from;
    m_a->sendXml(chatWithReceiptRequest(QStringLiteral("pb@localhost"), id));
    const QString receipt = m_a->waitFor({QStringLiteral("<received"), QStringLiteral("id='") + id + '\''}, WaitMs);
    QVERIFY(!receipt.isEmpty());
    // The quotes at both ends make the match exact: from='localhost' isn't found in
    // from='pb@localhost', so the two rows can't pass for each other.
    QVERIFY2(receipt.contains(QStringLiteral("from='") + expectedSender + '\''), qPrintable(receipt));
    QVERIFY(receipt.contains(QStringLiteral("type='normal'")));
    QVERIFY(receipt.contains(QStringLiteral("xmlns='jabber:lorvareceipt'")));
    // The peer got the message itself.
    QVERIFY(!m_b->waitFor({QStringLiteral("id='") + id + '\'', QStringLiteral("<body>hi</body>")}, WaitMs).isEmpty());
}

void TestProsodyPlatform::noReceiptWhenSwitchedOff()
{
    QVERIFY(m_server.setReceipts(QStringLiteral("off")));
    m_a->sendXml(chatWithReceiptRequest(QStringLiteral("pb@localhost"), QStringLiteral("off-1")));
    // The message must still be delivered; only the receipt is left out. Waiting here also makes
    // sure off-1 was handled before receipts are switched on again.
    QVERIFY(!m_b->waitFor({QStringLiteral("id='off-1'")}, WaitMs).isEmpty());
    // A later message with receipts on proves the first was handled.
    QVERIFY(m_server.setReceipts(QStringLiteral("on")));
    m_a->sendXml(chatWithReceiptRequest(QStringLiteral("pb@localhost"), QStringLiteral("on-1")));
    QVERIFY(!m_a->waitFor({QStringLiteral("<received"), QStringLiteral("id='on-1'")}, WaitMs).isEmpty());
    QCOMPARE(m_a->count({QStringLiteral("id='off-1'")}), 0);
}

void TestProsodyPlatform::messageWithoutRequestGetsNoReceipt()
{
    m_a->sendXml(QStringLiteral("<message to='pb@localhost' type='chat' id='plain-1'><body>x</body></message>"));
    // The receipt for this second message shows that the server is past plain-1, so a count of 0
    // below isn't just a matter of looking too early.
    m_a->sendXml(chatWithReceiptRequest(QStringLiteral("pb@localhost"), QStringLiteral("after-plain")));
    QVERIFY(!m_a->waitFor({QStringLiteral("<received"), QStringLiteral("id='after-plain'")}, WaitMs).isEmpty());
    QCOMPARE(m_a->count({QStringLiteral("id='plain-1'")}), 0);
}

void TestProsodyPlatform::delayedReceiptComesAfterLaterStanzas()
{
    // late-1 is to be receipted 1500 ms after the server handles it, quick-1 at once. The wait for
    // pb below keeps them apart: changing the delay before late-1 was handled could give it no
    // delay as well.
    QVERIFY(m_server.setReceipts(QStringLiteral("on"), 1500));
    m_a->sendXml(chatWithReceiptRequest(QStringLiteral("pb@localhost"), QStringLiteral("late-1")));
    QVERIFY(!m_b->waitFor({QStringLiteral("id='late-1'")}, WaitMs).isEmpty()); // handled by the server
    QVERIFY(m_server.setReceipts(QStringLiteral("on"), 0));
    m_a->sendXml(chatWithReceiptRequest(QStringLiteral("pb@localhost"), QStringLiteral("quick-1")));
    QVERIFY(!m_a->waitFor({QStringLiteral("<received"), QStringLiteral("id='quick-1'")}, WaitMs).isEmpty());
    QVERIFY(!m_a->waitFor({QStringLiteral("<received"), QStringLiteral("id='late-1'")}, WaitMs).isEmpty());
    const QStringList got = m_a->received();
    int quick = -1, late = -1;
    for (int i = 0; i < got.size(); ++i) {
        if (got[i].contains(QStringLiteral("id='quick-1'")))
            quick = i;
        if (got[i].contains(QStringLiteral("id='late-1'")))
            late = i;
    }
    // Guards the comparison: with quick still at -1, the next check would hold for any receipt of
    // late-1. A missing late-1 fails that check by itself.
    QVERIFY(quick >= 0);
    QVERIFY(quick < late);
}

void TestProsodyPlatform::kickEndsTheSession()
{
    XmppPeer c(m_server, QStringLiteral("pc"), Password, QStringLiteral("kickme"));
    QVERIFY(c.login());
    // The count is per account, so 1 shows that c is pc's only session and that kick must report
    // exactly one ended.
    QCOMPARE(m_server.sessionCount(QStringLiteral("pc")), 1);
    QCOMPARE(m_server.kick(QStringLiteral("pc")), 1);
    // The peer notices the closed stream and the server drops the session each at its own pace, so
    // both are polled.
    QTRY_VERIFY_WITH_TIMEOUT(!c.isConnected(), WaitMs);
    QTRY_COMPARE(m_server.sessionCount(QStringLiteral("pc")), 0);
}

void TestProsodyPlatform::injectedStanzaReachesTheUser()
{
    // The stanza names no sender; pb must see the server's domain as from.
    QVERIFY(m_server.inject(QStringLiteral("<message to='pb@localhost' type='headline'>"
                                           "<body>{\"errMsg\":\"下线\"}</body></message>")));
    const QString got = m_b->waitFor({QStringLiteral("type='headline'"), QStringLiteral("errMsg")}, WaitMs);
    QVERIFY(got.contains(QStringLiteral("from='localhost'")));
}

void TestProsodyPlatform::rosterListsTheAccountItself()
{
    XmppPeer c(m_server, QStringLiteral("pc"), Password, QStringLiteral("roster"));
    QVERIFY(c.login());
    const QString roster = c.waitFor({QStringLiteral("jabber:iq:roster")}, WaitMs);
    QVERIFY(roster.contains(QStringLiteral("jid='pc@localhost'")));
    QVERIFY(roster.contains(QStringLiteral("游戏运营B组")));
    QVERIFY(roster.contains(QStringLiteral("jid='pa@localhost'")));
    // Presence still works with the self entry in place.
    c.sendPresence(QStringLiteral("在线"));
    // An XMPP server sends a user's presence back to the user's own sessions, so c waits for its
    // own status text.
    QVERIFY(!c.waitFor({QStringLiteral("<presence"), QStringLiteral("在线")}, WaitMs).isEmpty());
}

void TestProsodyPlatform::controlNeedsTheKey()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server.httpPort());
    QVERIFY(socket.waitForConnected(2000));
    socket.write("POST /lorvanet/kick?user=pa&key=wrong HTTP/1.0\r\nHost: localhost\r\n\r\n");
    QByteArray reply;
    // Reads until the server closes the connection or nothing comes for 2 seconds, since the reply
    // may arrive in several pieces.
    while (socket.waitForReadyRead(2000))
        reply += socket.readAll();
    QVERIFY(reply.startsWith("HTTP/1.1 403") || reply.startsWith("HTTP/1.0 403"));
    QVERIFY(m_a->isConnected());
}

// A demo friend no one logs into is online for its contacts and answers each
// chat message after its receipt, the third time with a picture of the HTTP
// file server's folder.
void TestProsodyPlatform::demoFriendIsOnlineAndAnswers()
{
    XmppPeer player(m_server, QStringLiteral("pd"), Password, QStringLiteral("player"));
    QVERIFY(player.login());
    player.sendPresence(QStringLiteral("我在线上"));
    // The player's own presence can come back with the same text, so the match on from is what
    // picks out the friend's presence.
    const QString online = player.waitFor({QStringLiteral("<presence"), QStringLiteral("from='friend@localhost/lorvanet'"),
                                           QStringLiteral("<status>我在线上</status>")},
                                          WaitMs);
    QVERIFY2(!online.isEmpty(), qPrintable(player.received().join('\n')));

    // The second text holds angle brackets to check that the answer escapes what it quotes.
    // Received stanzas are compared as raw XML, hence the escaped form in its expected answer.
    const QStringList bodies{QStringLiteral("你好"), QStringLiteral("第二条<消息>"), QStringLiteral("第三条")};
    const QStringList answers{QStringLiteral("你好，我是小演！"), QStringLiteral("收到：“第二条&lt;消息&gt;”"),
                              QStringLiteral("收到：“第三条”")};
    QString last;
    for (int n = 0; n < bodies.size(); ++n) {
        const QString id = QStringLiteral("to-friend-%1").arg(n);
        // %2 fills both body and format, and all places are replaced in one pass. The text must be
        // escaped first, or the brackets of the second message would break the stanza.
        player.sendXml(QStringLiteral("<message to='friend@localhost' type='chat' id='%1'><body>%2</body>"
                                      "<custom_msg xmlns='jabber:msgcustom'><format>%2</format></custom_msg>"
                                      "<request xmlns='jabber:lorvareceipt'/></message>")
                           .arg(id, bodies.at(n).toHtmlEscaped()));
        const QString receipt = player.waitFor({QStringLiteral("<received"), QStringLiteral("id='") + id + '\''}, WaitMs);
        QVERIFY(receipt.contains(QStringLiteral("from='friend@localhost'")));
        // The receipt comes from the bare address, the answer from the resource lorvanet. last
        // keeps the final answer after the loop for the picture checks.
        last = player.waitFor({QStringLiteral("from='friend@localhost/lorvanet'"), QStringLiteral("<custom_msg"),
                               answers.at(n)},
                              WaitMs);
        QVERIFY2(!last.isEmpty(), qPrintable(player.received().join('\n')));
        QVERIFY(last.contains(QStringLiteral("type='chat'")));
        QVERIFY(last.contains(QStringLiteral("小演</nick>")));
        QVERIFY(last.contains(QStringLiteral("<font ")));
        QVERIFY(last.contains(QStringLiteral("stamp='")));
        const QStringList got = player.received();
        QVERIFY(got.indexOf(receipt) < got.indexOf(last));
        QCOMPARE(last.contains(QStringLiteral("<MessagePicture>")), n == 2);
    }
    // Read from the same folder that was passed to addDemoFriend, so the comparison covers the
    // whole file, byte for byte, as Base64.
    QFile picture(qEnvironmentVariable("LORVANET_SOURCE_DIR") + QStringLiteral("/localplatform/http/files/games/1001/app.png"));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QVERIFY(last.contains(QStringLiteral("<FileName>lorvanet-demo-1001.png</FileName><data>")
                          + QString::fromLatin1(picture.readAll().toBase64()) + QStringLiteral("</data>")));
    QVERIFY(last.contains(QStringLiteral("{图片}</body>")));
    // U+FFFC is Unicode's object replacement character, the usual mark for an embedded object in
    // text.
    QVERIFY(last.contains(QChar(0xFFFC)));
}

// A demo friend no one logs into grants a stranger's friend request after a
// moment, as a player's client would: presence granted and asked for back,
// both stored rosters holding the other, the "yes" answer, and the friend
// online for the new friend.
void TestProsodyPlatform::demoStrangerGrantsAFriendRequest()
{
    XmppPeer player(m_server, QStringLiteral("pe"), Password, QStringLiteral("player"));
    QVERIFY(player.login());
    player.sendPresence(QStringLiteral("我在线上"));
    // Without a subscription the stranger's presence must not be seen yet; otherwise the wait for
    // it below would prove nothing.
    QVERIFY(!player.count({QStringLiteral("from='stranger@localhost/lorvanet'")}));
    // As the client asks: the entry in its group, then the request.
    player.sendXml(QStringLiteral("<iq type='set' id='add-stranger'><query xmlns='jabber:iq:roster'>"
                                  "<item jid='stranger@localhost'><group>我的好友</group></item></query></iq>"));
    player.sendXml(QStringLiteral("<presence to='stranger@localhost' type='subscribe'><status>交个朋友</status></presence>"));

    // The subscription answer comes from the bare address, while the stranger's chat answer and
    // presence come from its resource, so the matches differ.
    const QString granted = player.waitFor({QStringLiteral("<presence"), QStringLiteral("from='stranger@localhost'"),
                                            QStringLiteral("type='subscribed'")},
                                           WaitMs);
    QVERIFY2(!granted.isEmpty(), qPrintable(player.received().join('\n')));
    const QString answer = player.waitFor({QStringLiteral("<message"), QStringLiteral("from='stranger@localhost/lorvanet'"),
                                           QStringLiteral("<addfriendinfo>yes</addfriendinfo>")},
                                          WaitMs);
    QVERIFY2(!answer.isEmpty(), qPrintable(player.received().join('\n')));
    QVERIFY(answer.contains(QStringLiteral("type='chat'")));
    QVERIFY(answer.contains(QStringLiteral("stamp='")));
    const QString online = player.waitFor({QStringLiteral("<presence"), QStringLiteral("from='stranger@localhost/lorvanet'"),
                                           QStringLiteral("<status>我在线上</status>")},
                                          WaitMs);
    QVERIFY2(!online.isEmpty(), qPrintable(player.received().join('\n')));

    // The player granted the friend's own request (the peer grants every
    // one): both sides share presence both ways, the player in the friend's
    // "我的好友".
    auto entry = [this](const QString &owner, const QString &contact) {
        const QString roster = m_server.storedRoster(owner);
        const QString key = QLatin1Char('"') + m_server.jid(contact) + QLatin1Char('"');
        const qsizetype at = roster.indexOf(key);
        if (at < 0)
            return QString();
        const qsizetype end = roster.indexOf(QLatin1Char('@') + m_server.domain() + QLatin1Char('"'), at + key.size());
        return roster.mid(at, end < 0 ? -1 : end - at);
    };
    // The stored roster may be written after the stanzas went out, so it is polled rather than
    // read once.
    QTRY_VERIFY_WITH_TIMEOUT(entry(QStringLiteral("stranger"), QStringLiteral("pe")).contains(QStringLiteral("\"both\"")),
                             WaitMs);
    QVERIFY2(entry(QStringLiteral("stranger"), QStringLiteral("pe")).contains(QStringLiteral("我的好友")),
             qPrintable(m_server.storedRoster(QStringLiteral("stranger"))));
    QTRY_VERIFY_WITH_TIMEOUT(entry(QStringLiteral("pe"), QStringLiteral("stranger")).contains(QStringLiteral("\"both\"")),
                             WaitMs);
    // Answers come as from any demo friend.
    player.sendXml(QStringLiteral("<message to='stranger@localhost' type='chat' id='to-stranger'><body>你好</body>"
                                  "<custom_msg xmlns='jabber:msgcustom'><format>你好</format></custom_msg></message>"));
    QVERIFY(!player.waitFor({QStringLiteral("from='stranger@localhost/lorvanet'"), QStringLiteral("你好，我是生人！")},
                            WaitMs)
                 .isEmpty());
}

QTEST_GUILESS_MAIN(TestProsodyPlatform)
#include "tst_prosodyplatform.moc"
